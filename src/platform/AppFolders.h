#pragma once
// Where the application keeps its files.
#include <filesystem>

class AppFolders {
public:
    virtual ~AppFolders() = default;
    // Application data: ~/.local/share/Quillory.
    virtual std::filesystem::path data() const = 0;
    // Logs: ~/.local/state/Quillory/Logs.
    virtual std::filesystem::path logs() const = 0;
    // Caches: ~/.cache/Quillory.
    virtual std::filesystem::path caches() const = 0;
    // Settings (user-defaults suites): ~/.config/Quillory.
    virtual std::filesystem::path config() const = 0;
    // A folder only this user can enter (0700), for decrypted or private files. Created on demand;
    // throws std::runtime_error when it cannot be made private.
    virtual std::filesystem::path privateTemp() const = 0;
};
