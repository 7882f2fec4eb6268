#pragma once
// The bundle's information keys, read once from the Info.json the build writes beside the executable.
// A few keys can be overridden from the environment at run time (see string()).
#include "platform/BundleInfo.h"

#include <filesystem>
#include <functional>
#include <map>

class InfoJsonBundle final : public BundleInfo {
public:
    // Info.json beside the running executable.
    InfoJsonBundle();
    // A given Info.json, for tests.
    explicit InfoJsonBundle(const std::filesystem::path& infoJson);

    // Empty texts count as missing: the build writes "" for secrets it was not given. QUILLORY_API_BASE
    // and QUILLORY_TESTER_TOKEN, when set and not empty, win over QuilloryAPIBase and QuilloryTesterToken.
    std::optional<std::string> string(std::string_view key) const override;
    std::optional<std::string> bundleIdentifier() const override;
    std::string version() const override;   // "0" when missing
    std::string build() const override;     // "0" when missing
    std::optional<std::string> executablePath() const override;

private:
    void load(const std::filesystem::path& infoJson);

    std::map<std::string, std::string, std::less<>> texts_;   // the non-empty text values only
};
