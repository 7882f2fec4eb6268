#include "Base/core/UnicodeSpace.h"

#include <optional>
#include <utility>

namespace UnicodeSpace {
namespace {
// The scalar whose encoding starts at `at` and its length; nothing for a byte that does not start
// one. Overlong forms are not looked at: no white space has one that a writer would produce.
std::optional<std::pair<char32_t, std::size_t>> scalarAt(std::string_view s, std::size_t at) {
    const auto lead = static_cast<unsigned char>(s[at]);
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || at + length > s.size()) return std::nullopt;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(s[at + i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (next & 0x3F);
    }
    return std::pair{c, length};
}

// The length of the white space that ends at `end`, or 0.
std::size_t spaceEndingAt(std::string_view s, std::size_t end) {
    for (std::size_t length = 1; length <= 3 && length <= end; ++length) {
        const auto scalar = scalarAt(s, end - length);
        if (scalar && scalar->second == length) return isWhitespaceOrNewline(scalar->first) ? length : 0;
    }
    return 0;
}
}

bool isWhitespaceOrNewline(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trimmed(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const auto scalar = scalarAt(text, begin);
        if (!scalar || !isWhitespaceOrNewline(scalar->first)) break;
        begin += scalar->second;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t length = spaceEndingAt(text, end);
        if (length == 0) break;
        end -= length;
    }
    return text.substr(begin, end - begin);
}
}
