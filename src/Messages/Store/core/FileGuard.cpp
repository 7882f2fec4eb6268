#include "Messages/Store/core/FileGuard.h"

#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <system_error>

#include "Messages/Store/core/SafePath.h"
#include "Base/core/Hex.h"
#include "Base/core/SystemLog.h"
#include "Base/core/Text.h"

namespace FileGuard {
namespace {
constexpr std::array<std::string_view, 7> kProgramMagics{
    "feedface", "feedfacf", "cefaedfe", "cffaedfe",   // Mach-O, either byte order
    "cafebabe", "bebafeca",                           // universal, several architectures
    "7f454c46",                                       // ELF, AppImages included
};
constexpr std::string_view kInstallerMagic = "78617221";   // "xar!", a flat installer package
constexpr std::string_view kDesktopEntryGroup = "[Desktop Entry]";

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view extension) {
    return std::find(list.begin(), list.end(), extension) != list.end();
}

bool beginsWith(ByteView bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin(), [](char c, std::uint8_t b) {
               return static_cast<std::uint8_t>(c) == b;
           });
}

// A desktop entry opens with its "[Desktop Entry]" group, after any blank and comment lines; a file
// manager that sniffs content launches one whatever it is called.
bool isDesktopEntry(ByteView head) {
    std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::size_t start = line.find_first_not_of(" \t");
        if (start != std::string_view::npos && line[start] != '#') return line.substr(start).starts_with(kDesktopEntryGroup);
        if (end == std::string_view::npos) return false;
        text.remove_prefix(end + 1);
    }
    return false;
}

bool isRunnableExtension(std::string_view extension) {
    return listed(runnableExtensions, extension) || listed(linuxRunnableExtensions, extension);
}

std::uint16_t u16(ByteView data, std::size_t at) {
    return static_cast<std::uint16_t>(data[at] | (data[at + 1] << 8));
}

std::uint32_t u32(ByteView data, std::size_t at) {
    return std::uint32_t{data[at]} | (std::uint32_t{data[at + 1]} << 8) | (std::uint32_t{data[at + 2]} << 16) |
           (std::uint32_t{data[at + 3]} << 24);
}

std::optional<std::size_t> endRecordAt(ByteView data) {
    constexpr std::size_t kEndRecordBytes = 22, kLongestComment = 65'535;
    const std::size_t lowest = data.size() > kEndRecordBytes + kLongestComment ? data.size() - kEndRecordBytes - kLongestComment : 0;
    for (std::size_t at = data.size() - kEndRecordBytes + 1; at-- > lowest;)
        if (data[at] == 0x50 && data[at + 1] == 0x4B && data[at + 2] == 0x05 && data[at + 3] == 0x06) return at;
    return std::nullopt;
}

bool isUtf8(std::string_view s) {
    for (std::size_t at = 0; at < s.size();) {
        const auto lead = static_cast<unsigned char>(s[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF5 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
        if (length == 0 || at + length > s.size()) return false;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(s[at + i]);
            if ((next & 0xC0) != 0x80) return false;
            c = (c << 6) | (next & 0x3F);
        }
        static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        at += length;
    }
    return true;
}

// Up to `count` bytes from `offset`; fewer (or none) when the file ends or reading fails.
std::vector<std::uint8_t> readAt(std::ifstream& in, std::uint64_t offset, std::size_t count) {
    std::vector<std::uint8_t> out(count);
    in.clear();
    if (!in.seekg(static_cast<std::streamoff>(offset))) return {};
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(count));
    out.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return out;
}

void logMarkFailure(const std::filesystem::path& file, const std::string& description) {
    SystemLog::write("Quillory: could not mark " + file.filename().string() + " as downloaded: " + description);
}
}

std::optional<std::string> contentKind(ByteView head, ByteView tail) {
    if (head.size() < 2) return std::nullopt;
    if (beginsWith(head, "MZ")) return "windows program";
    if (beginsWith(head, "#!")) return "script";
    if (head.size() >= 4) {
        const std::string magic = Hex::encode(head.first(4));
        if (listed(kProgramMagics, magic)) return "program";
        if (magic == kInstallerMagic) return "installer";
    }
    if (tail.size() >= kTailBytes && beginsWith(tail.last(kTailBytes), "koly")) return "disk image";
    if (isDesktopEntry(head)) return "desktop entry";
    return std::nullopt;
}

Verdict judge(std::string_view name, ByteView head, ByteView tail, std::uint64_t bytes) {
    if (bytes == 0) return Verdict::empty();
    if (bytes > kMaxBytes) return Verdict::tooBig();
    if (auto kind = contentKind(head, tail)) return Verdict::runnable(std::move(*kind));
    const std::string extension = Text::asciiLowered(SafePath::extension(name));
    if (isRunnableExtension(extension)) return Verdict::runnable(extension);
    return Verdict::ok();
}

Verdict judge(const std::filesystem::path& file) {
    // Only plain files have a size; asking first also keeps a named pipe from blocking the open.
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return Verdict::empty();
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) return Verdict::empty();
    const std::uint64_t size = std::filesystem::file_size(file, error);
    if (error || size == 0) return Verdict::empty();
    const auto head = readAt(in, 0, kHeadBytes);
    std::vector<std::uint8_t> tail;
    if (size > kTailBytes) {
        tail = readAt(in, size - kTailBytes, kTailBytes);
        if (size > kMaxBytes) return Verdict::tooBig();
    }
    return judge(file.filename().string(), head, tail, size);
}

bool savesOnly(std::string_view name) {
    const std::string safe = SafePath::component(name, "file");
    const std::string extension = Text::asciiLowered(SafePath::extension(safe));
    return listed(saveOnlyExtensions, extension) || listed(webPageExtensions, extension) || isRunnableExtension(extension);
}

std::optional<std::vector<std::string>> zipListing(ByteView data, std::size_t limit) {
    if (data.size() <= 22 || !beginsWith(data, "PK")) return std::nullopt;
    const auto endRecord = endRecordAt(data);
    if (!endRecord) return std::nullopt;
    const std::size_t entries = u16(data, *endRecord + 10);
    std::size_t at = u32(data, *endRecord + 16);
    std::vector<std::string> names;
    constexpr std::size_t kHeaderBytes = 46;
    for (std::size_t i = 0; i < entries && names.size() < limit; ++i) {
        if (at > data.size() || data.size() - at < kHeaderBytes || u32(data, at) != 0x02014B50) break;
        const std::size_t nameLength = u16(data, at + 28);
        if (data.size() - at - kHeaderBytes < nameLength) break;
        const std::string name(reinterpret_cast<const char*>(data.data() + at + kHeaderBytes), nameLength);
        if (isUtf8(name)) names.push_back(name);
        at += kHeaderBytes + nameLength + u16(data, at + 30) + u16(data, at + 32);
    }
    return names;
}

void quarantine(const std::filesystem::path& file) {
    using std::filesystem::perms;
    std::error_code error;
    std::filesystem::permissions(file, perms::owner_exec | perms::group_exec | perms::others_exec,
                                 std::filesystem::perm_options::remove, error);
    if (error) return logMarkFailure(file, error.message());
    if (setxattr(file.c_str(), kOriginAttribute, kOrigin.data(), kOrigin.size(), 0) == 0) return;
    const int code = errno;
    // Some file systems (FAT drives, some network shares) keep no attributes; the missing execute
    // bits still keep the file from running.
    if (code == ENOTSUP || code == EOPNOTSUPP) return;
    logMarkFailure(file, std::generic_category().message(code));
}

bool isQuarantined(const std::filesystem::path& file) {
    return getxattr(file.c_str(), kOriginAttribute, nullptr, 0) >= 0;
}
}
