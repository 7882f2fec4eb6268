#pragma once
// Identifiers and file names chosen by other people, made into one harmless path component, so that
// nothing a sender picks can reach outside the folder it is written into. Pure; safe on any thread.
#include <string>
#include <string_view>

namespace SafePath {
inline constexpr std::size_t kMaxComponentBytes = 200;
inline constexpr std::size_t kMaxKeptExtensionBytes = 16;

// The last piece between "/", "\" and ":", without control characters, leading dots and spaces or
// surrounding white space, cut to 200 bytes keeping a short extension; the fallback when nothing safe
// is left. Bytes that are not UTF-8 are dropped.
std::string component(std::string_view text, std::string_view fallback);
// 8 to 64 of A-Z, a-z, 0-9, ".", "_", ":" and "-".
bool isRef(std::string_view text);
// What follows the last "." of the name's last "/" piece; empty when there is no dot, or the only one
// starts a hidden name. Not lower-cased.
std::string_view extension(std::string_view name);
}
