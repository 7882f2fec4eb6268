#pragma once
// The desktop entry that makes this program the opener of quillory:// links: the same entry the
// installed program ships (resources/linux), with Exec naming the program that writes it, so a
// checkout's own build takes the links it is handed while it is the one in use.
#include <optional>
#include <string>
#include <string_view>

namespace DesktopEntry {
inline constexpr std::string_view kFileName = "quillory.desktop";
inline constexpr std::string_view kLinkType = "x-scheme-handler/quillory";

// The Exec value that runs `program` with one link: the path as it is when it needs no quoting, else
// in double quotes with `"`, `` ` ``, `$` and `\` escaped, then written as a desktop entry string
// (each `\` doubled, `%` as `%%`), followed by " %u". Nothing for a path with control characters,
// which no entry can carry.
std::optional<std::string> exec(std::string_view program);

// The whole entry for `program`, or nothing when exec() has none.
std::optional<std::string> text(std::string_view program);
}
