#pragma once
// The one load policy of every store's file. A missing file is an empty store. A file that exists but
// cannot be read (permissions, an I/O error) is left as it is, gets a trace line, and is held back:
// no save of this run replaces it, so a passing fault cannot cost the user what the file holds. A
// file that reads but does not decode or open is kept aside as "<name>.bad" ("<name>.2.bad", … when
// earlier ones are still there) with a trace line, and the store starts empty. Nothing a file holds
// can make a load throw. Opening also removes the temporaries that killed writes left behind.
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Base/core/AtomicFile.h"

namespace StoreFile {
// What a store found when it opened its file.
struct Found {
    std::optional<std::string> bytes;   // nothing when there is no file or it could not be read
    bool heldBack = false;              // it exists but could not be read
};

// Removes the file's stale temporaries, then reads it. Never throws.
Found open(const std::filesystem::path& path);

// For a store whose records are the files of a folder of its own (sealed blobs, pictures): removes the
// temporaries that killed writes left anywhere in it, with a trace line. Call it when the store opens.
// Never throws.
void openFolder(const std::filesystem::path& folder);

// Moves a file that did not decode or open to the first free ".bad" name, with a trace line that says
// why. When even the move fails, the file is held back instead. Never throws.
void keepAside(const std::filesystem::path& path, std::string_view why);

// Whether this run must leave the file alone: it could not be read, or could not be kept aside.
// A later open that reads it (or finds it gone) lifts the hold.
bool isHeldBack(const std::filesystem::path& path);

// AtomicFile::write, refused with FileError for a file that is held back.
void write(const std::filesystem::path& path, std::string_view bytes, AtomicFile::Mode mode = AtomicFile::Mode::Normal);

// The whole policy in one call: `decode(std::string_view)` of the file's bytes, or T{} when the file
// is missing, cannot be read, or does not decode (decode may throw any std::exception; the file is
// then kept aside). Never throws for the file's sake.
template <class T, class Decoder>
T load(const std::filesystem::path& path, Decoder&& decode) {
    auto found = open(path);
    if (!found.bytes) return T{};
    try {
        return decode(std::string_view(*found.bytes));
    } catch (const std::exception& error) {
        keepAside(path, error.what());
    }
    return T{};
}
}
