#pragma once
// The one way stores read and write their JSON files. A file that exists but cannot be read as
// expected is renamed aside ("<name>.bad") before anything is returned, so the store's next save
// starts a fresh file instead of overwriting what the user may still want back.
#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "Base/core/AtomicFile.h"
#include "Base/core/Decode.h"

namespace JsonFile {
// Compact JSON, written whole and atomically. Throws FileError.
void write(const std::filesystem::path& path, const nlohmann::json& value,
           AtomicFile::Mode mode = AtomicFile::Mode::Normal);

// The parsed file; nothing when it is missing or was damaged (and is now kept aside).
// Throws FileError when the file cannot be read or cannot be moved aside.
std::optional<nlohmann::json> read(const std::filesystem::path& path);

// Renames a damaged file to the first free "<name>.bad", "<name>.2.bad", … and writes a trace line.
// Returns the new path. Throws FileError.
std::filesystem::path keepAside(const std::filesystem::path& path);

// The file decoded as T; a file that parses but does not decode is kept aside like a damaged one.
template <class T>
std::optional<T> readAs(const std::filesystem::path& path) {
    auto json = read(path);
    if (!json) return std::nullopt;
    try {
        return Decode::value<T>(*json);
    } catch (const DecodeError&) {
    } catch (const nlohmann::json::exception&) {
    }
    keepAside(path);
    return std::nullopt;
}
}
