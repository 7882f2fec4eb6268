#include "Base/core/AtomicFile.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::string describe(std::string_view action, const std::filesystem::path& path, std::error_code reason) {
    return "could not " + std::string(action) + " " + path.string() + ": " + reason.message();
}

std::error_code lastError() { return {errno, std::generic_category()}; }

// Closes on every path out, so an early throw cannot leak the descriptor.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    // Closing can report a late write error (NFS, quotas), so the writer checks it.
    std::error_code close() {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? std::error_code{} : lastError();
    }

private:
    int fd_;
};

// A file name never longer than the folder allows, hidden, and unlikely to meet another writer's.
std::filesystem::path temporaryName(const std::filesystem::path& target) {
    static constexpr std::size_t kMaxStemBytes = 200;
    static thread_local std::mt19937_64 random{std::random_device{}()};
    std::string stem = target.filename().string().substr(0, kMaxStemBytes);
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix(10, '0');
    for (char& c : suffix) c = kDigits[random() % (sizeof(kDigits) - 1)];
    return target.parent_path() / ("." + stem + "." + suffix + ".tmp");
}

std::optional<mode_t> existingPermissions(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return info.st_mode & 07777;
}

// The permissions the new file must end with, or nothing when the umask may decide.
std::optional<mode_t> wantedPermissions(const std::filesystem::path& path, AtomicFile::Mode mode) {
    auto existing = existingPermissions(path);
    if (mode == AtomicFile::Mode::Private) return existing ? (*existing & ~mode_t{077}) : mode_t{0600};
    return existing;
}

void makeParent(const std::filesystem::path& path) {
    if (path.parent_path().empty()) return;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) throw FileError("make the folder of", path, error);
}

Descriptor createTemporary(const std::filesystem::path& target, std::filesystem::path& name) {
    static constexpr int kAttempts = 20;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        name = temporaryName(target);
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return Descriptor(fd);
        if (errno != EEXIST) throw FileError("write", target, lastError());
    }
    throw FileError("write", target, std::make_error_code(std::errc::file_exists));
}

std::error_code writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::error_code fill(Descriptor& file, std::string_view bytes, std::optional<mode_t> permissions) {
    if (permissions && ::fchmod(file.get(), *permissions) != 0) return lastError();
    if (auto error = writeAll(file.get(), bytes)) return error;
    if (::fsync(file.get()) != 0) return lastError();
    return file.close();
}

// The rename is already done when this runs; a folder that cannot be synced (some file systems refuse)
// only weakens durability after a crash, so it is not reported as a failed write.
void syncFolder(const std::filesystem::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}
}

FileError::FileError(std::string_view action, const std::filesystem::path& path, std::error_code reason)
    : std::runtime_error(describe(action, path, reason)), path_(path), reason_(reason) {}

namespace AtomicFile {
void write(const std::filesystem::path& path, std::string_view bytes, Mode mode) {
    makeParent(path);
    auto permissions = wantedPermissions(path, mode);
    std::filesystem::path temporary;
    Descriptor file = createTemporary(path, temporary);
    std::error_code error = fill(file, bytes, permissions);
    if (!error && ::rename(temporary.c_str(), path.c_str()) != 0) error = lastError();
    if (error) {
        ::unlink(temporary.c_str());
        throw FileError("write", path, error);
    }
    syncFolder(path.parent_path());
}

std::optional<std::string> read(const std::filesystem::path& path) {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno == ENOENT) return std::nullopt;
        throw FileError("read", path, lastError());
    }
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
        ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got == 0) return bytes;
        if (got < 0) {
            if (errno == EINTR) continue;
            throw FileError("read", path, lastError());
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}
}
