#pragma once
// The one way stores read and write their JSON files, under the stores' one load policy (StoreFile):
// a missing or unreadable file reads as nothing (an unreadable one is left alone and not written over
// in this run); a file that does not parse, nests past JsonReader's limit or does not decode is kept
// aside ("<name>.bad") before anything is returned, so the store's next save starts a fresh file
// instead of overwriting what the user may still want back.
#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "Base/core/AtomicFile.h"
#include "Base/core/Decode.h"
#include "Base/core/StoreFile.h"

namespace JsonFile {
// Compact JSON, written whole and atomically. Throws FileError, also for a file held back.
void write(const std::filesystem::path& path, const nlohmann::json& value,
           AtomicFile::Mode mode = AtomicFile::Mode::Normal);

// The parsed file; nothing when it is missing, cannot be read, or was damaged (and is now kept aside).
// Never throws for the file's sake.
std::optional<nlohmann::json> read(const std::filesystem::path& path);

// The file decoded as T; a file that parses but does not decode is kept aside like a damaged one.
template <class T>
std::optional<T> readAs(const std::filesystem::path& path) {
    auto json = read(path);
    if (!json) return std::nullopt;
    try {
        return Decode::value<T>(*json);
    } catch (const DecodeError& error) {
        StoreFile::keepAside(path, error.what());
    } catch (const nlohmann::json::exception& error) {
        StoreFile::keepAside(path, error.what());
    }
    return std::nullopt;
}
}
