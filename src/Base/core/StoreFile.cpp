#include "Base/core/StoreFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <mutex>

#include "Base/core/Trace.h"

namespace StoreFile {
namespace {
// The files this run found it must not replace, with the reason, for the refusal's message.
std::mutex heldMutex;
std::map<std::filesystem::path, std::error_code> held;

void hold(const std::filesystem::path& path, std::error_code reason) {
    std::lock_guard lock(heldMutex);
    held.insert_or_assign(path.lexically_normal(), reason);
}

void release(const std::filesystem::path& path) {
    std::lock_guard lock(heldMutex);
    held.erase(path.lexically_normal());
}

std::string name(const std::filesystem::path& path) { return path.filename().string(); }

std::filesystem::path badName(const std::filesystem::path& path, int number) {
    return path.parent_path() / (name(path) + (number == 1 ? ".bad" : "." + std::to_string(number) + ".bad"));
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

Found open(const std::filesystem::path& path) {
    if (auto stale = AtomicFile::removeStaleTemporaries(path))
        Trace::log("files: removed " + std::to_string(stale) + " temporaries of " + name(path) +
                   " left by an interrupted save");
    try {
        auto bytes = AtomicFile::read(path);
        release(path);
        return {std::move(bytes), false};
    } catch (const FileError& error) {
        hold(path, error.reason());
        Trace::log("files: " + name(path) + " cannot be read, left as it is and not saved over in this run: " +
                   error.reason().message());
        return {std::nullopt, true};
    }
}

void openFolder(const std::filesystem::path& folder) {
    if (auto stale = AtomicFile::removeStaleTemporariesIn(folder))
        Trace::log("files: removed " + std::to_string(stale) + " temporaries in " + name(folder) +
                   " left by interrupted saves");
}

void keepAside(const std::filesystem::path& path, std::string_view why) {
    try {
        for (int number = 1;; ++number) {
            auto target = badName(path, number);
            if (!renameIfFree(path, target)) continue;
            Trace::log("files: " + name(path) + " could not be read, kept aside as " + name(target) + ": " +
                       std::string(why));
            return;
        }
    } catch (const FileError& error) {
        hold(path, error.reason());
        Trace::log("files: " + name(path) + " could not be read nor kept aside, so it is not saved over in this run: " +
                   std::string(why) + "; " + error.reason().message());
    }
}

bool isHeldBack(const std::filesystem::path& path) {
    std::lock_guard lock(heldMutex);
    return held.contains(path.lexically_normal());
}

void write(const std::filesystem::path& path, std::string_view bytes, AtomicFile::Mode mode) {
    {
        std::lock_guard lock(heldMutex);
        if (auto it = held.find(path.lexically_normal()); it != held.end())
            throw FileError("replace the unreadable", path, it->second);
    }
    AtomicFile::write(path, bytes, mode);
}
}
