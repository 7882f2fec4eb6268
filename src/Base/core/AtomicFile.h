#pragma once
// Whole-file writes that either land completely or leave the previous file as it was.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

// A file could not be read or written. The message names the path and the system's reason.
class FileError : public std::runtime_error {
public:
    FileError(std::string_view action, const std::filesystem::path& path, std::error_code reason);

    const std::filesystem::path& path() const noexcept { return path_; }
    std::error_code reason() const noexcept { return reason_; }

private:
    std::filesystem::path path_;
    std::error_code reason_;
};

namespace AtomicFile {
enum class Mode {
    Normal,    // a new file gets 0666 less the umask
    Private,   // a new file gets 0600; an existing one never keeps group or other bits
};

// Writes through a temporary in the same folder, synced and renamed over the target, so a reader sees
// either the old or the new bytes. Missing parent folders are made. An existing file keeps its
// permission bits. The temporary is owner-only while it exists. Throws FileError; the temporary never
// outlives a failure, but a killed process leaves it behind (see removeStaleTemporaries).
void write(const std::filesystem::path& path, std::string_view bytes, Mode mode = Mode::Normal);

// Deletes the temporaries that writes of `path` left when their process was killed, and nothing else.
// Meant for a store opening its file, before its own first write. Returns how many went; never throws.
// Temporaries that a write of this process has open right now are never taken for stale.
std::size_t removeStaleTemporaries(const std::filesystem::path& path);
// The same for every file of `folder`: for a store whose records are the files of one folder of its
// own (sealed blobs, pictures), where any temporary there can only be a write of one of them.
std::size_t removeStaleTemporariesIn(const std::filesystem::path& folder);

// The file's bytes, or nothing when there is no file. Throws FileError when it exists but cannot be read.
std::optional<std::string> read(const std::filesystem::path& path);
}
