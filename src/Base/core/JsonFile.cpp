#include "Base/core/JsonFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

#include "Base/core/Trace.h"

namespace JsonFile {
namespace {
std::filesystem::path badName(const std::filesystem::path& path, int number) {
    std::string name = path.filename().string();
    name += number == 1 ? ".bad" : "." + std::to_string(number) + ".bad";
    return path.parent_path() / name;
}

// RENAME_NOREPLACE keeps an earlier .bad file even when another process takes the same name between
// our look and our move. File systems without it get the plain look-then-rename.
bool renameIfFree(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS) throw FileError("keep aside", from, {errno, std::generic_category()});
    std::error_code error;
    if (std::filesystem::exists(to, error)) return false;
    std::filesystem::rename(from, to, error);
    if (error) throw FileError("keep aside", from, error);
    return true;
}
}

void write(const std::filesystem::path& path, const nlohmann::json& value, AtomicFile::Mode mode) {
    AtomicFile::write(path, value.dump(), mode);
}

std::optional<nlohmann::json> read(const std::filesystem::path& path) {
    auto bytes = AtomicFile::read(path);
    if (!bytes) return std::nullopt;
    // The parser refuses an empty file too, which is right: a crash mid-write can leave one behind on
    // some systems, and it is damage, not "no data".
    auto json = nlohmann::json::parse(*bytes, nullptr, false);
    if (json.is_discarded()) {
        keepAside(path);
        return std::nullopt;
    }
    return json;
}

std::filesystem::path keepAside(const std::filesystem::path& path) {
    for (int number = 1;; ++number) {
        auto target = badName(path, number);
        if (!renameIfFree(path, target)) continue;
        Trace::log("files: " + path.filename().string() + " could not be read, kept aside as " +
                   target.filename().string());
        return target;
    }
}
}
