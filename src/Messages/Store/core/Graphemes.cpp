#include "Messages/Store/core/Graphemes.h"

#include <utility>

#include "Base/core/UnicodeSpace.h"

namespace Graphemes {
namespace {
struct Scalar {
    char32_t c;
    std::size_t length;
};

// A byte that does not start a well-formed scalar stands alone as one character.
Scalar scalarAt(std::string_view s, std::size_t at) {
    const auto lead = static_cast<unsigned char>(s[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || at + length > s.size()) return {0xFFFD, 1};
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(s[at + i]);
        if ((next & 0xC0) != 0x80) return {0xFFFD, 1};
        c = (c << 6) | (next & 0x3F);
    }
    return {c, length};
}

constexpr std::pair<char32_t, char32_t> kExtending[] = {
    {0x0300, 0x036F},   {0x0483, 0x0489},   {0x0591, 0x05BD},   {0x05BF, 0x05BF},   {0x05C1, 0x05C2},
    {0x05C4, 0x05C5},   {0x05C7, 0x05C7},   {0x0610, 0x061A},   {0x064B, 0x065F},   {0x0670, 0x0670},
    {0x06D6, 0x06DC},   {0x06DF, 0x06E4},   {0x06E7, 0x06E8},   {0x06EA, 0x06ED},   {0x0900, 0x0903},
    {0x093A, 0x093C},   {0x093E, 0x094F},   {0x0951, 0x0957},   {0x0962, 0x0963},   {0x0E31, 0x0E31},
    {0x0E34, 0x0E3A},   {0x0E47, 0x0E4E},   {0x1AB0, 0x1AFF},   {0x1DC0, 0x1DFF},   {0x200C, 0x200D},
    {0x20D0, 0x20FF},   {0xFE00, 0xFE0F},   {0xFE20, 0xFE2F},   {0x1F3FB, 0x1F3FF}, {0xE0020, 0xE007F},
    {0xE0100, 0xE01EF},
};
constexpr char32_t kJoiner = 0x200D;

bool extends(char32_t c) {
    for (const auto& [low, high] : kExtending)
        if (c >= low && c <= high) return true;
    return false;
}

bool regionalIndicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

// The byte length of the character that starts at `at`.
std::size_t clusterLength(std::string_view s, std::size_t at) {
    Scalar first = scalarAt(s, at);
    std::size_t end = at + first.length;
    if (first.c == '\r' && end < s.size() && s[end] == '\n') return 2;
    if (first.c == '\r' || first.c == '\n') return 1;
    if (regionalIndicator(first.c) && end < s.size()) {
        const Scalar second = scalarAt(s, end);
        if (regionalIndicator(second.c)) end += second.length;
    }
    char32_t previous = first.c;
    while (end < s.size()) {
        const Scalar next = scalarAt(s, end);
        if (!extends(next.c) && previous != kJoiner) break;
        end += next.length;
        previous = next.c;
    }
    return end - at;
}
}

std::size_t count(std::string_view utf8) {
    std::size_t n = 0;
    for (std::size_t at = 0; at < utf8.size(); at += clusterLength(utf8, at)) ++n;
    return n;
}

std::string prefix(std::string_view utf8, std::size_t limit) {
    std::size_t at = 0;
    for (std::size_t n = 0; n < limit && at < utf8.size(); ++n) at += clusterLength(utf8, at);
    return std::string(utf8.substr(0, at));
}

std::size_t scalarCount(std::string_view utf8) {
    std::size_t n = 0;
    for (std::size_t at = 0; at < utf8.size(); at += scalarAt(utf8, at).length) ++n;
    return n;
}

std::string_view clipped(std::string_view utf8, std::size_t chars, std::size_t scalars) {
    std::size_t at = 0, characters = 0, used = 0;
    while (at < utf8.size() && characters < chars) {
        const auto length = clusterLength(utf8, at);
        const auto inCluster = scalarCount(utf8.substr(at, length));
        if (used + inCluster > scalars) break;
        used += inCluster;
        at += length;
        ++characters;
    }
    return utf8.substr(0, at);
}

bool isWhitespace(std::string_view character) {
    if (character.empty()) return false;
    const Scalar s = scalarAt(character, 0);
    return s.length == character.size() && UnicodeSpace::isWhitespaceOrNewline(s.c);
}
}

namespace Graphemes {
namespace {
bool lineBreak(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }
bool blank(char32_t c) { return !lineBreak(c) && UnicodeSpace::isWhitespaceOrNewline(c); }
}

std::string_view trimmedBlanks(std::string_view utf8) {
    std::size_t begin = 0;
    while (begin < utf8.size()) {
        const Scalar s = scalarAt(utf8, begin);
        if (!blank(s.c)) break;
        begin += s.length;
    }
    std::size_t end = utf8.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(utf8[start]) & 0xC0) == 0x80) --start;
        const Scalar s = scalarAt(utf8, start);
        if (start + s.length != end || !blank(s.c)) break;
        end = start;
    }
    return utf8.substr(begin, end - begin);
}
}
