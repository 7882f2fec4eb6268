#pragma once
// File-name stems for things the server names. Server identifiers come from outside, so one never
// becomes a path as it is unless it is short, plain ASCII and cannot be taken for an option or for
// another identifier's digest name.
#include <string>
#include <string_view>

namespace ServerIdFile {
// 1–100 of [A-Za-z0-9_-], not beginning with "-", and not beginning with "id-" in any case: that
// prefix belongs to the digest names below, so no identifier can take another identifier's file.
bool isPlain(std::string_view id);
// A plain identifier unchanged; anything else "id-" and the first 32 lower-case hexadecimal digits
// of the SHA-256 of its UTF-8 bytes (35 characters).
std::string name(std::string_view id);
}
