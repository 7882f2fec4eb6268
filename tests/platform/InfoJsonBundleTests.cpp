#include "platform/linux/InfoJsonBundle.h"
#include "platform/testing/MemoryBundle.h"

#include "support/ScopedEnv.h"
#include "Base/core/SystemLog.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {
// Captures the system log's lines for the life of a test.
class SystemLogRecorder {
public:
    SystemLogRecorder() {
        SystemLog::setSink([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~SystemLogRecorder() { SystemLog::setSink({}); }
    std::vector<std::string> lines;
};

class InfoJsonBundleTest : public testing::Test {
protected:
    fs::path writeInfo(const std::string& text) {
        const auto path = temp / "Info.json";
        writeFile(path, text);
        return path;
    }
    TempDir temp;
    // Unset so the machine running the tests cannot steer them.
    ScopedEnv apiBase{"QUILLORY_API_BASE"}, testerToken{"QUILLORY_TESTER_TOKEN"};
};

const char* const kFullInfo = R"({
  "CFBundleIdentifier": "com.quillory.mac",
  "CFBundleShortVersionString": "0.1.0",
  "CFBundleVersion": "42",
  "QuilloryAPIBase": "https://127.0.0.1:8443",
  "QuilloryTesterToken": "",
  "TarnwhiskFeedbackKey": "",
  "number": 5, "flag": true, "nothing": null, "list": ["a"], "object": {"a": "b"}
})";
}

TEST_F(InfoJsonBundleTest, OnlyNonEmptyTextsAreValues) {
    InfoJsonBundle bundle(writeInfo(kFullInfo));
    struct Case { std::string_view key; std::optional<std::string> expected; };
    const Case cases[] = {
        {InfoKey::apiBase, "https://127.0.0.1:8443"},
        {InfoKey::testerToken, std::nullopt},   // the build wrote "" for a secret it was not given
        {InfoKey::feedbackKey, std::nullopt},
        {InfoKey::updateFeed, std::nullopt},    // missing
        {"number", std::nullopt}, {"flag", std::nullopt}, {"nothing", std::nullopt},
        {"list", std::nullopt},   {"object", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(bundle.string(c.key), c.expected) << c.key;
    EXPECT_EQ(bundle.bundleIdentifier(), "com.quillory.mac");
    EXPECT_EQ(bundle.version(), "0.1.0");
    EXPECT_EQ(bundle.build(), "42");
}

TEST_F(InfoJsonBundleTest, MissingIdentityKeysGiveNoIdentifierAndVersionZero) {
    InfoJsonBundle bundle(writeInfo(R"({"CFBundleIdentifier": "", "CFBundleVersion": 7})"));
    EXPECT_EQ(bundle.bundleIdentifier(), std::nullopt);
    EXPECT_EQ(bundle.version(), "0");
    EXPECT_EQ(bundle.build(), "0");
}

TEST_F(InfoJsonBundleTest, AnUnreadableInfoJsonLeavesAnEmptyBundleAndOneLogLine) {
    struct Case { const char* name; std::optional<std::string> text; };
    const Case cases[] = {
        {"missing", std::nullopt},
        {"empty file", ""},
        {"cut short", R"({"CFBundleIdentifier": "com.quillory.mac",)"},
        {"not an object", R"(["CFBundleIdentifier", "com.quillory.mac"])"},
    };
    for (const auto& c : cases) {
        fs::remove(temp / "Info.json");
        const auto path = c.text ? writeInfo(*c.text) : temp / "Info.json";
        SystemLogRecorder log;
        std::optional<InfoJsonBundle> bundle;
        ASSERT_NO_THROW(bundle.emplace(path)) << c.name;
        EXPECT_EQ(bundle->bundleIdentifier(), std::nullopt) << c.name;
        EXPECT_EQ(bundle->version(), "0") << c.name;
        ASSERT_EQ(log.lines.size(), 1u) << c.name;
        EXPECT_TRUE(log.lines[0].starts_with("Quillory: Info.json could not be read: ")) << log.lines[0];
    }
}

TEST_F(InfoJsonBundleTest, TheEnvironmentOverridesTheApiBaseAndTesterTokenWhenNotEmpty) {
    const auto path = writeInfo(kFullInfo);
    struct Case { std::optional<std::string> base, token; std::optional<std::string> expectedBase, expectedToken; };
    const Case cases[] = {
        {std::nullopt, std::nullopt, "https://127.0.0.1:8443", std::nullopt},
        {"https://quillory.test", "tok", "https://quillory.test", "tok"},
        {"", "", "https://127.0.0.1:8443", std::nullopt},
    };
    for (const auto& c : cases) {
        if (c.base) apiBase.set(*c.base);
        if (c.token) testerToken.set(*c.token);
        InfoJsonBundle bundle(path);
        EXPECT_EQ(bundle.string(InfoKey::apiBase), c.expectedBase) << c.base.value_or("(unset)");
        EXPECT_EQ(bundle.string(InfoKey::testerToken), c.expectedToken) << c.token.value_or("(unset)");
        // Only those two keys listen to the environment.
        EXPECT_EQ(bundle.string(InfoKey::feedbackKey), std::nullopt);
    }
}

TEST_F(InfoJsonBundleTest, TheDefaultBundleBelongsToTheRunningExecutable) {
    SystemLogRecorder log;   // no Info.json beside the test executable: one line, no harm
    InfoJsonBundle bundle;
    ASSERT_TRUE(bundle.executablePath());
    EXPECT_EQ(fs::path(*bundle.executablePath()), fs::read_symlink("/proc/self/exe"));
}

TEST(MemoryBundle, ReadsLikeInfoJson) {
    MemoryBundle bundle({{std::string(InfoKey::apiBase), "https://quillory.test"},
                         {std::string(InfoKey::testerToken), ""}});
    EXPECT_EQ(bundle.string(InfoKey::apiBase), "https://quillory.test");
    EXPECT_EQ(bundle.string(InfoKey::testerToken), std::nullopt);
    EXPECT_EQ(bundle.bundleIdentifier(), std::nullopt);
    EXPECT_EQ(bundle.version(), "0");
    bundle.set(InfoKey::bundleIdentifier, "com.quillory.mac");
    bundle.erase(InfoKey::apiBase);
    EXPECT_EQ(bundle.bundleIdentifier(), "com.quillory.mac");
    EXPECT_EQ(bundle.string(InfoKey::apiBase), std::nullopt);
}
