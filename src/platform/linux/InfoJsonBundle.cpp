#include "platform/linux/InfoJsonBundle.h"

#include "Base/core/JsonReader.h"
#include "Base/core/SystemLog.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <system_error>

namespace {
// Keys whose value may be supplied when the app starts rather than when it is built: secrets stay out
// of the tree, and ./run points the app at the local server.
struct Override {
    std::string_view key;
    const char* variable;
};
constexpr Override kOverrides[] = {
    {InfoKey::apiBase, "QUILLORY_API_BASE"},
    {InfoKey::testerToken, "QUILLORY_TESTER_TOKEN"},
};

std::optional<std::string> environmentOverride(std::string_view key) {
    for (const auto& o : kOverrides) {
        if (o.key != key) continue;
        const char* value = std::getenv(o.variable);
        if (value && *value) return std::string(value);
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> runningExecutable() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    return path;
}

nlohmann::json parse(const std::filesystem::path& infoJson) {
    std::ifstream in(infoJson, std::ios::binary);
    if (!in) throw std::runtime_error(infoJson.string() + ": " + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    nlohmann::json json;
    try {
        json = JsonReader::parse(text.str());
    } catch (const DecodeError& e) {
        throw std::runtime_error(infoJson.string() + ": " + e.what());
    }
    if (!json.is_object()) throw std::runtime_error(infoJson.string() + ": the top level is not an object");
    return json;
}
}

InfoJsonBundle::InfoJsonBundle() {
    auto executable = runningExecutable();
    load(executable ? executable->parent_path() / "Info.json" : std::filesystem::path("Info.json"));
}

InfoJsonBundle::InfoJsonBundle(const std::filesystem::path& infoJson) { load(infoJson); }

// Never throws: without its information the app still starts, with the built-in defaults.
void InfoJsonBundle::load(const std::filesystem::path& infoJson) {
    try {
        const auto json = parse(infoJson);
        for (const auto& [key, value] : json.items()) {
            if (value.is_string() && !value.get_ref<const std::string&>().empty())
                texts_.emplace(key, value.get<std::string>());
        }
    } catch (const std::exception& e) {
        texts_.clear();
        SystemLog::write(std::string("Quillory: Info.json could not be read: ") + e.what());
    }
}

std::optional<std::string> InfoJsonBundle::string(std::string_view key) const {
    if (auto value = environmentOverride(key)) return value;
    auto it = texts_.find(key);
    if (it == texts_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> InfoJsonBundle::bundleIdentifier() const { return string(InfoKey::bundleIdentifier); }
std::string InfoJsonBundle::version() const { return string(InfoKey::version).value_or("0"); }
std::string InfoJsonBundle::build() const { return string(InfoKey::build).value_or("0"); }

std::optional<std::string> InfoJsonBundle::executablePath() const {
    auto executable = runningExecutable();
    if (!executable) return std::nullopt;
    return executable->string();
}
