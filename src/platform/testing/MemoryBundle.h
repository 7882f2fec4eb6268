#pragma once
// The bundle double: information keys from a map, with the same reading rules as Info.json.
#include "platform/BundleInfo.h"

#include <functional>
#include <map>
#include <utility>

class MemoryBundle final : public BundleInfo {
public:
    using Values = std::map<std::string, std::string, std::less<>>;

    MemoryBundle() = default;
    explicit MemoryBundle(Values values) : values_(std::move(values)) {}

    void set(std::string_view key, std::string value) { values_.insert_or_assign(std::string(key), std::move(value)); }
    void erase(std::string_view key) {
        if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
    }
    void setExecutablePath(std::optional<std::string> path) { executablePath_ = std::move(path); }

    std::optional<std::string> string(std::string_view key) const override {
        auto it = values_.find(key);
        if (it == values_.end() || it->second.empty()) return std::nullopt;
        return it->second;
    }
    std::optional<std::string> bundleIdentifier() const override { return string(InfoKey::bundleIdentifier); }
    std::string version() const override { return string(InfoKey::version).value_or("0"); }
    std::string build() const override { return string(InfoKey::build).value_or("0"); }
    std::optional<std::string> executablePath() const override { return executablePath_; }

private:
    Values values_;
    std::optional<std::string> executablePath_;
};
