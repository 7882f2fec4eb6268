#include "platform/linux/XdgAppFolders.h"

#include "Base/core/AppPaths.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr mode_t kPrivateMode = 0700;

[[noreturn]] void refuse(const std::filesystem::path& folder, const std::string& why) {
    throw std::runtime_error("the private folder " + folder.string() + " " + why);
}

void make(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder.parent_path(), error);
    if (error) refuse(folder, "could not be made: " + error.message());
    // Made private from the start, so there is no moment in which others could enter it.
    if (mkdir(folder.c_str(), kPrivateMode) != 0 && errno != EEXIST)
        refuse(folder, std::string("could not be made: ") + std::strerror(errno));
}
}

void XdgAppFolders::ensurePrivate(const std::filesystem::path& folder) {
    make(folder);
    // lstat, not stat: a link planted in our place must not lead our private files elsewhere.
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0) refuse(folder, std::string("cannot be checked: ") + std::strerror(errno));
    if (S_ISLNK(info.st_mode)) refuse(folder, "is a symbolic link, not a folder");
    if (!S_ISDIR(info.st_mode)) refuse(folder, "is not a folder");
    if (info.st_uid != geteuid()) refuse(folder, "belongs to another user");
    if ((info.st_mode & 07777) != kPrivateMode && chmod(folder.c_str(), kPrivateMode) != 0)
        refuse(folder, std::string("cannot be made private: ") + std::strerror(errno));
}

std::filesystem::path XdgAppFolders::data() const { return AppPaths::data(); }
std::filesystem::path XdgAppFolders::logs() const { return AppPaths::logs(); }
std::filesystem::path XdgAppFolders::caches() const { return AppPaths::caches(); }
std::filesystem::path XdgAppFolders::config() const { return AppPaths::config(); }

std::filesystem::path XdgAppFolders::privateTemp() const {
    const auto runtime = AppPaths::runtimeDir();
    auto folder = runtime ? *runtime / "Quillory" : caches() / "private";
    ensurePrivate(folder);
    return folder;
}
