#pragma once
// The small text helpers every layer needs, in one place. ASCII only: texts people type go through
// UnicodeSpace and Graphemes instead. Trimming and splitting return views into their argument, so a
// temporary std::string is refused at compile time rather than left to dangle.
#include <concepts>
#include <string>
#include <string_view>
#include <vector>

namespace Text {
template <class S>
concept TemporaryString = std::same_as<S, std::string>;

// Without ASCII white space (space, \t, \n, \v, \f, \r) at either end.
std::string_view trimmed(std::string_view text);
std::string_view trimmed(TemporaryString auto&&) = delete;

// Without spaces and tabs at either end; line breaks and other controls stay.
std::string_view trimmedSpacesAndTabs(std::string_view text);
std::string_view trimmedSpacesAndTabs(TemporaryString auto&&) = delete;

// Every field between separators, empty ones included: "" is one empty field, ",a," is three.
std::vector<std::string_view> split(std::string_view text, char separator);
std::vector<std::string_view> split(TemporaryString auto&&, char) = delete;

// A-Z lowered; every other byte, UTF-8 included, as it was.
std::string asciiLowered(std::string_view text);

// 0-15 for 0-9, a-f and A-F; -1 for any other character.
constexpr int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}
