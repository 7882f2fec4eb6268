#include "Shell/core/DesktopEntry.h"

#include <algorithm>

namespace DesktopEntry {
namespace {
// The characters the desktop entry format reserves in an Exec argument.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

bool hasControl(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// An Exec argument as the format quotes it.
std::string quotedArgument(std::string_view program) {
    if (program.find_first_of(kReserved) == std::string_view::npos) return std::string(program);
    std::string quoted = "\"";
    for (char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

// A value of type string: backslashes are escapes there too, and in Exec a lone % is a field code.
std::string asStringValue(std::string_view argument) {
    std::string value;
    for (char c : argument) {
        if (c == '\\') value += "\\\\";
        else if (c == '%') value += "%%";
        else value += c;
    }
    return value;
}

std::string escapedString(std::string_view text) {
    std::string value;
    for (char c : text) {
        if (c == '\\') value += "\\\\";
        else value += c;
    }
    return value;
}
}

std::optional<std::string> exec(std::string_view program) {
    if (program.empty() || hasControl(program)) return std::nullopt;
    return asStringValue(quotedArgument(program)) + " %u";
}

std::optional<std::string> text(std::string_view program) {
    const auto line = exec(program);
    if (!line) return std::nullopt;
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Quillory\n"
           "Comment=Stickers on your desktop, and your friends beside them\n"
           "Exec=" + *line + "\n"
           "TryExec=" + escapedString(program) + "\n"
           "Terminal=false\n"
           "Categories=Utility;\n"
           "MimeType=" + std::string(kLinkType) + ";\n"
           "StartupNotify=false\n";
}
}
