#include "Base/core/AppPaths.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace AppPaths {
namespace {
// XDG says relative values are invalid and must be ignored.
std::optional<std::filesystem::path> absoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    std::filesystem::path path(value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

std::filesystem::path xdg(const char* name, const char* fallbackUnderHome) {
    if (auto path = absoluteEnv(name)) return *path;
    return home() / fallbackUnderHome;
}
}

std::filesystem::path home() {
    if (auto path = absoluteEnv("HOME")) return *path;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

std::filesystem::path dataHome() { return xdg("XDG_DATA_HOME", ".local/share"); }
std::filesystem::path configHome() { return xdg("XDG_CONFIG_HOME", ".config"); }
std::filesystem::path stateHome() { return xdg("XDG_STATE_HOME", ".local/state"); }
std::filesystem::path cacheHome() { return xdg("XDG_CACHE_HOME", ".cache"); }
std::optional<std::filesystem::path> runtimeDir() { return absoluteEnv("XDG_RUNTIME_DIR"); }

std::filesystem::path data() { return dataHome() / "Quillory"; }
std::filesystem::path logs() { return stateHome() / "Quillory" / "Logs"; }
std::filesystem::path caches() { return cacheHome() / "Quillory"; }
std::filesystem::path config() { return configHome() / "Quillory"; }
}
