// The request path as both signature schemes decode it, on arbitrary bytes: every escape of two hex
// digits becomes its byte and everything else stays, so the result is never longer than the text, a
// text without '%' decodes to itself, and any bytes escaped in full decode back to themselves.
#include <cstdint>
#include <string>

#include "Api/core/DeviceSignature.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = Fuzz::text(data, size);
    const auto decoded = DeviceSignature::decodedPath(text);
    Fuzz::require(decoded.size() <= text.size(), "a decoded path longer than its text");
    if (text.find('%') == std::string_view::npos) Fuzz::require(decoded == text, "a path without escapes changed");

    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (const unsigned char byte : text) {
        escaped += '%';
        escaped += kHex[byte >> 4];
        escaped += kHex[byte & 0xF];
    }
    Fuzz::require(DeviceSignature::decodedPath(escaped) == text, "bytes escaped in full did not decode back");
    return 0;
}
