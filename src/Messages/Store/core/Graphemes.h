#pragma once
// Texts shown to people are measured in the characters people see: an emoji with its skin tone, a
// flag, a family joined by zero-width joiners or a letter with its accents counts as one. Core has no
// Unicode library, so the clusters are found by the rules that matter for names and short texts:
// combining marks, variation selectors, emoji modifiers and tags stay with their base, joiners bind
// the next character, and regional indicators pair up.
#include <cstddef>
#include <string>
#include <string_view>

namespace Graphemes {
std::size_t count(std::string_view utf8);
// The first `limit` characters; the whole text when it is not longer.
std::string prefix(std::string_view utf8, std::size_t limit);
// Unicode scalars, as a sender could pile them into one character.
std::size_t scalarCount(std::string_view utf8);
// The longest prefix of whole characters that holds at most `chars` characters and `scalars` scalars.
std::string_view clipped(std::string_view utf8, std::size_t chars, std::size_t scalars);
// One character alone that is white space or a line break.
bool isWhitespace(std::string_view character);
// The text without white space at either end; line breaks stay, as names typed with them show them.
std::string_view trimmedBlanks(std::string_view utf8);
}
