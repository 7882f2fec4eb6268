#pragma once
// What may travel between friends as a file. Anything that can run (a program, a script, an
// installer, a disk image, and on Linux desktop entries, AppImages and app bundles) is never sent,
// accepted or opened, whatever its name claims; links, profiles and web pages are only ever saved.
// The rules are pure and run on any thread; the file operations run on the caller's thread.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Base/core/Bytes.h"

namespace FileGuard {
inline constexpr std::uint64_t kMaxBytes = 26'214'400;   // 25 MiB
inline constexpr std::size_t kHeadBytes = 4'096;
inline constexpr std::size_t kTailBytes = 512;

inline constexpr std::array<std::string_view, 61> runnableExtensions{
    "app", "pkg", "mpkg", "dmg", "iso", "exe", "msi", "dll", "scr", "com", "pif", "cpl", "apk", "ipa", "jar", "sh",
    "bash", "zsh", "csh", "fish", "command", "tool", "terminal", "bat", "cmd", "ps1", "psm1", "vbs", "vbe", "js",
    "jse", "wsf", "wsh", "hta", "lnk", "scpt", "scptd", "applescript", "workflow", "action", "osax", "py", "pl",
    "rb", "php", "appex", "kext", "prefpane", "saver", "service", "xpc", "plugin", "bundle", "framework", "dylib",
    "so", "o", "run", "bin", "deb", "rpm",
};
// What a Linux desktop runs or installs with a double click: desktop entries launch their Exec line,
// AppImages are programs, flatpak and snap bundles install.
inline constexpr std::array<std::string_view, 5> linuxRunnableExtensions{
    "desktop", "appimage", "flatpak", "flatpakref", "snap",
};
inline constexpr std::array<std::string_view, 21> saveOnlyExtensions{
    "webloc", "inetloc", "fileloc", "afploc", "ftploc", "mailloc", "newsloc", "atloc", "url", "website", "desktop",
    "shortcut", "wflow", "mobileconfig", "configprofile", "provisionprofile", "mobileprovision", "savedsearch",
    "searchconnector-ms", "library-ms", "settingcontent-ms",
};
inline constexpr std::array<std::string_view, 15> webPageExtensions{
    "html", "htm", "xhtml", "xht", "shtml", "shtm", "dhtml", "svg", "svgz", "webarchive", "mht", "mhtml", "xsl",
    "xslt", "webbookmark",
};

// The verdict on one file. `what` says, for a runnable file, what it is: a content kind or its
// lower-case extension.
struct Verdict {
    enum class Kind { ok, runnable, tooBig, empty };
    Kind kind = Kind::ok;
    std::string what;

    static Verdict ok() { return {}; }
    static Verdict runnable(std::string what) { return {Kind::runnable, std::move(what)}; }
    static Verdict tooBig() { return {Kind::tooBig, {}}; }
    static Verdict empty() { return {Kind::empty, {}}; }
    bool operator==(const Verdict&) const = default;
};

// "windows program", "script", "program", "installer", "disk image" or "desktop entry", from the
// first bytes and the last 512; nothing for anything else.
std::optional<std::string> contentKind(ByteView head, ByteView tail);
// The verdict from the name, the first bytes (at most 4,096 are looked at by callers), the last
// bytes (at most 512) and the size.
Verdict judge(std::string_view name, ByteView head, ByteView tail, std::uint64_t bytes);
// The verdict on a file on disk; one that cannot be read is empty. Never throws.
Verdict judge(const std::filesystem::path& file);
// Whether the file is only ever offered for saving: never opened or previewed.
bool savesOnly(std::string_view name);
// The entry names of a zip archive in directory order, at most `limit`; nothing when the bytes are
// not a readable zip archive. Never throws.
std::optional<std::vector<std::string>> zipListing(ByteView data, std::size_t limit);

// Where a saved file says it came from ("user.xdg.origin.url"), the mark that file managers and
// browsers use for downloads.
inline constexpr const char* kOriginAttribute = "user.xdg.origin.url";
inline constexpr std::string_view kOrigin = "quillory:messages";
// Marks a saved or opened file as downloaded and takes away its execute bits. A file system without
// extended attributes is skipped quietly; any other failure only goes to the system log.
void quarantine(const std::filesystem::path& file);
// Whether the file carries a download mark (ours or any downloader's).
bool isQuarantined(const std::filesystem::path& file);
}
