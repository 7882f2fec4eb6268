#pragma once
// Trimming "whitespaces and newlines" as the other platforms do: every Unicode White_Space character,
// not only ASCII blanks, since names typed on phones and pasted from the web carry U+00A0 and U+3000.
#include <string_view>

namespace UnicodeSpace {
bool isWhitespaceOrNewline(char32_t c);
// The text without white space and line breaks at either end. Bytes that are not UTF-8 stay as they are.
std::string_view trimmed(std::string_view text);
}
