#pragma once
// The small collection files that hold a plain JSON array of strings (copies.json, emoji.json).
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "Base/core/JsonFile.h"
#include "Base/core/SystemLog.h"

namespace StringListFile {
// `name` inside `folder`; the folder is made when missing (a failure surfaces when writing).
inline std::filesystem::path in(const std::filesystem::path& folder, std::string_view name) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder / name;
}

// Writes the list atomically; a failure becomes one system-log line, `failureLine` + the reason.
inline void save(const std::filesystem::path& path, const std::vector<std::string>& list,
                 std::string_view failureLine) noexcept {
    try {
        JsonFile::write(path, nlohmann::json(list));
    } catch (const std::exception& error) {
        SystemLog::write(std::string(failureLine) + error.what());
    }
}

// The list; empty when the file is missing, cannot be read (it is then not saved over in this run), or
// is not an array of strings (such a file is kept aside by JsonFile, with its trace line).
inline std::vector<std::string> load(const std::filesystem::path& path) noexcept {
    try {
        return JsonFile::readAs<std::vector<std::string>>(path).value_or(std::vector<std::string>{});
    } catch (const std::exception&) {
        return {};
    }
}
}
