// Base64 on arbitrary text and bytes: a value has exactly one spelling, so text that decodes is the
// encoding of what it decodes to; and any bytes encode to text that decodes back to them.
#include <cstdint>
#include <span>
#include <string>

#include "Base/core/Base64.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = Fuzz::text(data, size);
    if (const auto decoded = Base64::decode(text))
        Fuzz::require(Base64::encode(*decoded) == text, "text that decodes but is not the encoding of what it decodes to");
    const auto encoded = Base64::encode(std::span(data, size));
    Fuzz::require(encoded.size() == (size + 2) / 3 * 4, "an encoding of the wrong length");
    const auto back = Base64::decode(encoded);
    Fuzz::require(back && *back == Bytes(data, data + size), "an encoding that does not decode to its bytes");
    return 0;
}
