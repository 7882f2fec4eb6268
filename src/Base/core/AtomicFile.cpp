#include "Base/core/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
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

// A temporary's name: "." + the target's name (its first kMaxStemBytes bytes) + "." + kSuffixLength
// of kDigits + ".tmp". Never longer than the folder allows, hidden, and unlikely to meet another
// writer's; the clean-up at a store's opening recognises exactly this shape and nothing else.
constexpr std::size_t kMaxStemBytes = 200;
constexpr std::size_t kSuffixLength = 10;
constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kTemporaryEnd = ".tmp";

std::string temporaryPrefix(const std::filesystem::path& target) {
    return "." + target.filename().string().substr(0, kMaxStemBytes) + ".";
}

std::filesystem::path temporaryName(const std::filesystem::path& target) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    std::string suffix(kSuffixLength, '0');
    for (char& c : suffix) c = kDigits[random() % kDigits.size()];
    return target.parent_path() / (temporaryPrefix(target) + suffix + std::string(kTemporaryEnd));
}

bool hasTemporarySuffix(std::string_view name) {
    if (name.size() < 1 + kSuffixLength + kTemporaryEnd.size() || !name.ends_with(kTemporaryEnd)) return false;
    const auto suffix = name.substr(name.size() - kTemporaryEnd.size() - kSuffixLength, kSuffixLength);
    return std::all_of(suffix.begin(), suffix.end(), [](char c) { return kDigits.find(c) != kDigits.npos; });
}

bool isTemporaryOf(const std::filesystem::path& target, std::string_view name) {
    const auto prefix = temporaryPrefix(target);
    return name.size() == prefix.size() + kSuffixLength + kTemporaryEnd.size() && name.starts_with(prefix) &&
           hasTemporarySuffix(name);
}

// A temporary of any target: "." + a stem of 1 to kMaxStemBytes bytes + "." + the suffix + ".tmp".
bool isTemporary(std::string_view name) {
    const std::size_t fixed = 2 + kSuffixLength + kTemporaryEnd.size();   // the two dots, suffix, ending
    if (name.size() <= fixed || name.size() > fixed + kMaxStemBytes || name.front() != '.') return false;
    return name[name.size() - kTemporaryEnd.size() - kSuffixLength - 1] == '.' && hasTemporarySuffix(name);
}

// The temporaries this process's writes have open right now, by name. A store that opens while
// another of this process is mid-write in the same folder must not take the write's temporary for one
// a killed process left. Names only (their suffix is random): a name that matched a live write in
// another folder would only keep a stale file one opening longer.
std::mutex liveMutex;
std::multiset<std::string> liveTemporaries;

// Holds a temporary's name as live from before it is created until after it is renamed or removed.
class LiveTemporary {
public:
    explicit LiveTemporary(std::string name) : name_(std::move(name)) {
        std::lock_guard lock(liveMutex);
        liveTemporaries.insert(name_);
    }
    ~LiveTemporary() {
        std::lock_guard lock(liveMutex);
        liveTemporaries.erase(liveTemporaries.find(name_));
    }
    LiveTemporary(const LiveTemporary&) = delete;
    LiveTemporary& operator=(const LiveTemporary&) = delete;

private:
    std::string name_;
};

// Removes the regular files in `folder` that `matches` names, except live ones; how many went.
template <class Matches>
std::size_t removeStale(const std::filesystem::path& folder, Matches&& matches) {
    std::size_t removed = 0;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder.empty() ? "." : folder, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const auto name = entries->path().filename().string();
        if (!matches(name) || !entries->is_regular_file(error)) continue;
        // Checked and removed under the lock: a writer names its temporary live before creating it.
        std::lock_guard lock(liveMutex);
        if (liveTemporaries.contains(name)) continue;
        if (::unlink(entries->path().c_str()) == 0) ++removed;
    }
    return removed;
}

// The process's umask without changing it (reading it through umask() would race other threads that
// create files); 022 where /proc does not say.
mode_t currentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("Umask:")) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8) & 0777);
    return 022;
}

std::optional<mode_t> existingPermissions(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return info.st_mode & 07777;
}

// The permissions the new file must end with.
mode_t wantedPermissions(const std::filesystem::path& path, AtomicFile::Mode mode) {
    auto existing = existingPermissions(path);
    if (mode == AtomicFile::Mode::Private) return existing ? (*existing & ~mode_t{077}) : mode_t{0600};
    return existing ? *existing : (0666 & ~currentUmask());
}

void makeParent(const std::filesystem::path& path) {
    if (path.parent_path().empty()) return;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) throw FileError("make the folder of", path, error);
}

Descriptor createTemporary(const std::filesystem::path& target, std::filesystem::path& name,
                           std::optional<LiveTemporary>& live) {
    static constexpr int kAttempts = 20;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        name = temporaryName(target);
        live.emplace(name.filename().string());
        // Owner-only while it exists: a temporary left by a killed write is a full copy of the file,
        // and a settings file can hold tokens.
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) return Descriptor(fd);
        const auto reason = lastError();
        live.reset();
        if (reason.value() != EEXIST) throw FileError("write", target, reason);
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

// Permissions that open the file to others go on only once it is in place (see write), so the
// temporary stays owner-only for as long as it exists.
std::error_code fill(Descriptor& file, std::string_view bytes, mode_t permissions) {
    if (auto error = writeAll(file.get(), bytes)) return error;
    if (::fsync(file.get()) != 0) return lastError();
    if ((permissions & 077) == 0 && ::fchmod(file.get(), permissions) != 0) return lastError();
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
    std::optional<LiveTemporary> live;   // declared before the descriptor, so it outlives the file's writing
    Descriptor file = createTemporary(path, temporary, live);
    std::error_code error = fill(file, bytes, permissions);
    if (!error && ::rename(temporary.c_str(), path.c_str()) != 0) error = lastError();
    if (error) {
        ::unlink(temporary.c_str());
        throw FileError("write", path, error);
    }
    if ((permissions & 077) != 0 && ::chmod(path.c_str(), permissions) != 0)
        throw FileError("set the permissions of", path, lastError());
    syncFolder(path.parent_path());
}

std::size_t removeStaleTemporaries(const std::filesystem::path& path) {
    return removeStale(path.parent_path(), [&](std::string_view name) { return isTemporaryOf(path, name); });
}

std::size_t removeStaleTemporariesIn(const std::filesystem::path& folder) {
    return removeStale(folder, [](std::string_view name) { return isTemporary(name); });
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
