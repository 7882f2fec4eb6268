// Every file store of the desk under the one load policy: a file that cannot be read is left as it is
// and nothing of the run is saved over it, and opening a store removes the temporaries a killed save
// left behind. The unreadable file is a link to a folder: reading it fails even for root, and a save
// that went ahead would replace the link.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "Desk/core/CopyStore.h"
#include "Desk/core/EmojiStore.h"
#include "Desk/core/Placements.h"
#include "Desk/services/CopyEvents.h"
#include "Market/services/SeasonStore.h"
#include "platform/testing/FakeClock.h"
#include "support/ApiTestClient.h"
#include "support/LocalServerFixture.h"
#include "support/ScopedEnv.h"
#include "support/TestFiles.h"
#include "support/TraceCapture.h"

namespace fs = std::filesystem;

namespace {
class StoreLoadPolicyTest : public LocalServerFixture {
protected:
    struct Store {
        std::string name;
        std::function<fs::path()> file;
        std::function<std::size_t()> load;   // how many records a fresh load finds
        std::function<void()> save;          // saves one record
    };

    void SetUp() override {
        LocalServerFixture::SetUp();
        client = std::make_unique<ApiTestClient>(server);
    }
    void TearDown() override {
        client.reset();
        LocalServerFixture::TearDown();
    }

    std::vector<Store> stores() {
        const Placement placement{"0F8FAD5B-D9CB-469F-A165-70867728950E", "st_starter_cat",
                                  "37D8832A-2D66-02CA-B9F7-8F30A301B230", 320, 180, 150, 0};
        return {
            {"placements.json", PlacementStore::url, [] { return PlacementStore::load().size(); },
             [placement] { PlacementStore::save({placement}); }},
            {"copies.json", CopyStore::url, [] { return CopyStore::load().size(); },
             [] { CopyStore::save({"st_popular_cactus"}); }},
            {"emoji.json", EmojiStore::url, [] { return EmojiStore::load().size(); }, [] { EmojiStore::save({"😀"}); }},
            {"taken.json", [] { return SeasonStore::root() / "taken.json"; },
             [] { return SeasonStore::load().size(); },
             [] { SeasonStore::save({SeasonalCopy::from({{"stickerId", "st_season_1"}})}); }},
            {"copy-events.json", CopyEvents::defaultFile, [this] { return queue()->queue().size(); },
             [this] { queue()->record("st_popular_cactus", CopyEvent::kPlaced); }},
        };
    }
    std::unique_ptr<CopyEvents> queue() {
        return std::make_unique<CopyEvents>(clock, client->api(), client->defaults, CopyEvents::defaultFile());
    }

    TempDir home;
    ScopedEnv dataHome{"XDG_DATA_HOME", home.path().string()};
    FakeClock clock{Clock::WallTime{}};
    std::unique_ptr<ApiTestClient> client;
};
}  // namespace

TEST_F(StoreLoadPolicyTest, AFileThatCannotBeReadIsLeftAsItIsAndNotSavedOver) {
    for (const auto& store : stores()) {
        SCOPED_TRACE(store.name);
        const auto file = store.file();
        const auto folder = home / ("unreadable-" + store.name);
        fs::create_directories(folder);
        fs::create_directories(file.parent_path());
        fs::create_directory_symlink(folder, file);

        TraceCapture trace;
        EXPECT_EQ(store.load(), 0u);
        EXPECT_EQ(trace.linesStartingWith("files: " + store.name + " cannot be read").size(), 1u);
        store.save();
        EXPECT_TRUE(fs::is_symlink(file));
        EXPECT_TRUE(fs::is_empty(folder));
        EXPECT_FALSE(fs::exists(file.string() + ".bad"));

        // Mended between runs: the store reads and saves as usual again.
        fs::remove(file);
        EXPECT_EQ(store.load(), 0u);
        store.save();
        EXPECT_EQ(store.load(), 1u);
    }
}

TEST_F(StoreLoadPolicyTest, OpeningRemovesTheTemporariesOfAKilledSave) {
    for (const auto& store : stores()) {
        SCOPED_TRACE(store.name);
        const auto file = store.file();
        fs::create_directories(file.parent_path());
        const auto stale = file.parent_path() / ("." + store.name + ".k1ll3dmid0.tmp");
        const auto foreign = file.parent_path() / (".not-" + store.name + ".k1ll3dmid0.tmp");
        writeFile(stale, "[\"token\"]");
        writeFile(foreign, "kept");
        store.load();
        EXPECT_FALSE(fs::exists(stale));
        EXPECT_EQ(readFile(foreign), "kept");
    }
}

TEST_F(StoreLoadPolicyTest, AFileNestedPastTheReadersLimitIsKeptAside) {
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    for (const auto& store : stores()) {
        SCOPED_TRACE(store.name);
        const auto file = store.file();
        fs::create_directories(file.parent_path());
        writeFile(file, deep);
        EXPECT_EQ(store.load(), 0u);
        EXPECT_EQ(readFile(file.string() + ".bad"), deep);
        store.save();
        EXPECT_EQ(store.load(), 1u);
    }
}
