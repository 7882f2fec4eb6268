#include "Base/core/Base64.h"

#include <algorithm>

#include <sodium.h>

namespace Base64 {
std::string encode(std::span<const std::uint8_t> bytes) {
    std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    text.pop_back();   // libsodium counts the terminating zero
    return text;
}

namespace {
bool isBase64Character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
}
}

std::optional<Bytes> decode(std::string_view text) {
    if (text.empty()) return Bytes{};
    // libsodium maps some bytes of 0x80 and above onto letters of the alphabet; anything outside the
    // alphabet and its fill is refused before it can give a value a second spelling.
    if (!std::all_of(text.begin(), text.end(), isBase64Character)) return std::nullopt;
    Bytes bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    // No characters to ignore, so a line break or a misplaced fill is refused too.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}
}
