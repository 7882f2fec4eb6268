#pragma once
// The one reader of JSON that comes from outside: files, server answers, frames, links. Nothing we
// write nests anywhere near kMaxDepth levels, and a document that does is refused before it is
// parsed, so no deep tree is built and no later recursive walk over it can run out of stack.
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Base/core/Decode.h"

namespace JsonReader {
// Arrays and objects nested inside one another; the top level counts as one.
inline constexpr std::size_t kMaxDepth = 256;

// The document. Throws DecodeError for text that is not JSON, has anything after the value, or nests
// deeper than kMaxDepth. Its message says where and what kind of damage ("not JSON: syntax error at
// byte 236: unexpected end of input; ...") and never quotes the text, which may be a private file's.
nlohmann::json parse(std::string_view text);
// The same over raw bytes (a server answer, a decrypted record).
nlohmann::json parse(std::span<const std::uint8_t> bytes);

// The document, or nothing where parse would throw.
std::optional<nlohmann::json> tryParse(std::string_view text);
std::optional<nlohmann::json> tryParse(std::span<const std::uint8_t> bytes);
}
