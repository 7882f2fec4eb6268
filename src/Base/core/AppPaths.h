#pragma once
// The XDG base folders and Quillory's folders inside them, worked out from the environment.
#include <filesystem>
#include <optional>

namespace AppPaths {
std::filesystem::path home();          // $HOME, else the password database's entry
std::filesystem::path dataHome();      // $XDG_DATA_HOME (when absolute), else ~/.local/share
std::filesystem::path configHome();    // $XDG_CONFIG_HOME, else ~/.config
std::filesystem::path stateHome();     // $XDG_STATE_HOME, else ~/.local/state
std::filesystem::path cacheHome();     // $XDG_CACHE_HOME, else ~/.cache
std::optional<std::filesystem::path> runtimeDir();   // $XDG_RUNTIME_DIR when absolute

std::filesystem::path data();          // dataHome()/Quillory
std::filesystem::path logs();          // stateHome()/Quillory/Logs
std::filesystem::path caches();        // cacheHome()/Quillory
std::filesystem::path config();        // configHome()/Quillory
}
