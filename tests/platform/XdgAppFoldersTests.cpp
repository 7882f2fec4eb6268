#include "platform/testing/FixedAppFolders.h"
#include "platform/linux/XdgAppFolders.h"

#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}
}

TEST(XdgAppFolders, FoldersFollowTheXdgBaseDirectories) {
    TempDir temp;
    ScopedEnv data("XDG_DATA_HOME", (temp / "d").string()), state("XDG_STATE_HOME", (temp / "s").string()),
        cache("XDG_CACHE_HOME", (temp / "c").string()), config("XDG_CONFIG_HOME", (temp / "g").string());
    XdgAppFolders folders;
    EXPECT_EQ(folders.data(), temp / "d/Quillory");
    EXPECT_EQ(folders.logs(), temp / "s/Quillory/Logs");
    EXPECT_EQ(folders.caches(), temp / "c/Quillory");
    EXPECT_EQ(folders.config(), temp / "g/Quillory");
}

TEST(XdgAppFolders, PrivateTempIsUnderTheRuntimeFolderWhenThereIsAnAbsoluteOne) {
    TempDir temp;
    const auto runtime = temp / "runtime";
    fs::create_directory(runtime);
    struct Case { std::optional<std::string> runtimeDir; fs::path expected; };
    const Case cases[] = {
        {runtime.string(), runtime / "Quillory"},
        {std::nullopt, temp / "cache/Quillory/private"},
        {"", temp / "cache/Quillory/private"},
        {"relative/runtime", temp / "cache/Quillory/private"},
    };
    for (const auto& c : cases) {
        ScopedEnv runtimeDir("XDG_RUNTIME_DIR", c.runtimeDir), cache("XDG_CACHE_HOME", (temp / "cache").string());
        const auto folder = XdgAppFolders().privateTemp();
        EXPECT_EQ(folder, c.expected) << c.runtimeDir.value_or("(unset)");
        EXPECT_TRUE(fs::is_directory(folder));
        EXPECT_EQ(modeOf(folder), 0700u) << folder;
    }
}

TEST(XdgAppFolders, AnExistingFolderOfOursIsMadeExactlyPrivate) {
    TempDir temp;
    const auto folder = temp / "private";
    for (mode_t mode : {0777u, 0755u, 0711u, 0500u}) {
        fs::create_directory(folder);
        ASSERT_EQ(chmod(folder.c_str(), mode), 0);
        XdgAppFolders::ensurePrivate(folder);
        EXPECT_EQ(modeOf(folder), 0700u) << std::oct << mode;
        fs::remove(folder);
    }
}

TEST(XdgAppFolders, RefusesAPlaceThatIsNotOurOwnRealFolder) {
    TempDir temp;
    fs::create_directory(temp / "elsewhere");
    chmod((temp / "elsewhere").c_str(), 0700);
    struct Case { const char* name; std::function<void(const fs::path&)> plant; bool needsRoot; };
    const Case cases[] = {
        {"link to a private folder", [&](const fs::path& p) { fs::create_directory_symlink(temp / "elsewhere", p); }, false},
        {"dangling link", [&](const fs::path& p) { fs::create_symlink(temp / "nowhere", p); }, false},
        {"file", [](const fs::path& p) { writeFile(p, "x"); }, false},
        {"someone else's folder", [](const fs::path& p) {
             fs::create_directory(p);
             ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0);
             ASSERT_EQ(chmod(p.c_str(), 0700), 0);
         }, true},
    };
    for (const auto& c : cases) {
        if (c.needsRoot && geteuid() != 0) continue;   // only root can give a folder away
        const auto place = temp / c.name;
        c.plant(place);
        try {
            XdgAppFolders::ensurePrivate(place);
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(place.string()), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(modeOf(temp / "elsewhere"), 0700u);
}

TEST(FixedAppFolders, EverythingLivesUnderTheRootAndPrivateTempIsPrivate) {
    TempDir temp;
    FixedAppFolders folders(temp.path());
    for (const auto& folder : {folders.data(), folders.logs(), folders.caches(), folders.config()})
        EXPECT_EQ(folder.parent_path(), temp.path()) << folder;
    const auto privateTemp = folders.privateTemp();
    EXPECT_EQ(privateTemp.parent_path(), temp.path());
    EXPECT_EQ(modeOf(privateTemp), 0700u);
}
