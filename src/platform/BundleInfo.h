#pragma once
// The bundle's information keys (Info.json beside the executable) and who this build is.
#include <optional>
#include <string>
#include <string_view>

class BundleInfo {
public:
    virtual ~BundleInfo() = default;
    // The text value of an information key, or nothing when it is missing or not text.
    virtual std::optional<std::string> string(std::string_view key) const = 0;
    // "com.quillory.mac" in a normal build; nothing when the bundle has no identifier.
    virtual std::optional<std::string> bundleIdentifier() const = 0;
    virtual std::string version() const = 0;       // marketing version, e.g. "0.1.0"
    virtual std::string build() const = 0;         // build number
    // The path of the running executable, or nothing when it cannot be told.
    virtual std::optional<std::string> executablePath() const = 0;
};

// Information keys in use.
namespace InfoKey {
inline constexpr std::string_view apiBase = "QuilloryAPIBase";
inline constexpr std::string_view testerToken = "QuilloryTesterToken";
inline constexpr std::string_view feedbackKey = "TarnwhiskFeedbackKey";
inline constexpr std::string_view updateFeed = "QuilloryUpdateFeed";
inline constexpr std::string_view serverCA = "QuilloryServerCA";
inline constexpr std::string_view bundleIdentifier = "CFBundleIdentifier";
inline constexpr std::string_view version = "CFBundleShortVersionString";
inline constexpr std::string_view build = "CFBundleVersion";
}
