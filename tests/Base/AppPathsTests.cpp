#include "Base/core/AppPaths.h"

#include <functional>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "support/ScopedEnv.h"

namespace fs = std::filesystem;

TEST(AppPaths, XdgFoldersHonourOnlyAbsoluteValues) {
    struct Folder {
        const char* variable;
        std::function<fs::path()> home;
        const char* fallback;
    };
    const Folder folders[] = {
        {"XDG_DATA_HOME", AppPaths::dataHome, "/home/tester/.local/share"},
        {"XDG_CONFIG_HOME", AppPaths::configHome, "/home/tester/.config"},
        {"XDG_STATE_HOME", AppPaths::stateHome, "/home/tester/.local/state"},
        {"XDG_CACHE_HOME", AppPaths::cacheHome, "/home/tester/.cache"},
    };
    struct Case {
        const char* value;
        bool honoured;
    };
    ScopedEnv home("HOME", "/home/tester");
    for (const auto& folder : folders) {
        for (auto [value, honoured] : {Case{"/srv/xdg", true}, Case{"relative/xdg", false}, Case{"", false},
                                       Case{nullptr, false}}) {
            ScopedEnv variable(folder.variable, value);
            EXPECT_EQ(folder.home(), honoured ? fs::path(value) : fs::path(folder.fallback))
                << folder.variable << "=" << (value ? value : "(unset)");
        }
    }
}

TEST(AppPaths, QuilloryFoldersSitInsideTheXdgFolders) {
    ScopedEnv home("HOME", "/home/tester");
    ScopedEnv data("XDG_DATA_HOME", "/d");
    ScopedEnv state("XDG_STATE_HOME", nullptr);
    ScopedEnv cache("XDG_CACHE_HOME", "/c");
    ScopedEnv config("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(AppPaths::data(), fs::path("/d/Quillory"));
    EXPECT_EQ(AppPaths::logs(), fs::path("/home/tester/.local/state/Quillory/Logs"));
    EXPECT_EQ(AppPaths::caches(), fs::path("/c/Quillory"));
    EXPECT_EQ(AppPaths::config(), fs::path("/cfg/Quillory"));
}

TEST(AppPaths, RuntimeDirOnlyWhenAbsolute) {
    struct Case {
        const char* value;
        std::optional<fs::path> expected;
    };
    for (const auto& [value, expected] : {Case{"/run/user/1000", fs::path("/run/user/1000")},
                                          Case{"run/user", std::nullopt}, Case{nullptr, std::nullopt}}) {
        ScopedEnv runtime("XDG_RUNTIME_DIR", value);
        EXPECT_EQ(AppPaths::runtimeDir(), expected) << (value ? value : "(unset)");
    }
}

TEST(AppPaths, HomeFallsBackToThePasswordDatabase) {
    const passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative/home"}) {
        ScopedEnv home("HOME", value);
        EXPECT_EQ(AppPaths::home(), fs::path(entry->pw_dir)) << (value ? value : "(unset)");
    }
}
