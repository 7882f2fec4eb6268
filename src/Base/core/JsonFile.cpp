#include "Base/core/JsonFile.h"

#include "Base/core/JsonReader.h"

namespace JsonFile {
void write(const std::filesystem::path& path, const nlohmann::json& value, AtomicFile::Mode mode) {
    StoreFile::write(path, value.dump(), mode);
}

std::optional<nlohmann::json> read(const std::filesystem::path& path) {
    // The reader refuses an empty file too, which is right: a crash mid-write can leave one behind on
    // some systems, and it is damage, not "no data".
    return StoreFile::load<std::optional<nlohmann::json>>(
        path, [](std::string_view bytes) { return std::optional(JsonReader::parse(bytes)); });
}
}
