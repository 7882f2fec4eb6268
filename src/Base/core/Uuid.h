#pragma once
// UUID text as the desk writes it: canonical upper-case 8-4-4-4-12 hexadecimal.
#include <optional>
#include <string>
#include <string_view>

namespace Uuid {
// A fresh random (version 4) UUID.
std::string random();
// The canonical upper-case text of a UUID written in any letter case; nothing when the text is not
// 32 hexadecimal digits in 8-4-4-4-12 groups.
std::optional<std::string> canonical(std::string_view text);
// A UUID derived from a name (version-5 layout over SHA-256 rather than SHA-1): the same name always
// gives the same UUID, different names practically never share one.
std::string named(std::string_view name);
}
