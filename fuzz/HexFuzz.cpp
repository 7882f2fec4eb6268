// Hexadecimal digests and byte values on arbitrary bytes: two lower-case digits per byte, most
// significant first, and a SHA-256 is always 64 of them.
#include <cstdint>
#include <span>
#include <string>

#include "Base/core/Hex.h"
#include "FuzzSupport.h"

namespace {
int digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool isLowerHex(const std::string& text) {
    for (char c : text)
        if (digit(c) < 0) return false;
    return true;
}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = Hex::encode(std::span(data, size));
    Fuzz::require(text.size() == 2 * size && isLowerHex(text), "not two lower-case hex digits per byte");
    for (std::size_t i = 0; i < size; ++i)
        Fuzz::require(digit(text[2 * i]) * 16 + digit(text[2 * i + 1]) == data[i], "a byte written as other digits");
    const auto digest = Hex::sha256(std::span(data, size));
    Fuzz::require(digest.size() == 64 && isLowerHex(digest), "a digest that is not 64 lower-case hex digits");
    Fuzz::require(Hex::sha256(Fuzz::text(data, size)) == digest, "the digest of text differs from that of its bytes");
    return 0;
}
