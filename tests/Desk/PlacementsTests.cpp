// Placement ids, the placements file and the small collection files, over a scratch data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Base/core/AppPaths.h"
#include "Desk/core/CopyStore.h"
#include "Base/core/Decode.h"
#include "Desk/core/EmojiStore.h"
#include "Desk/core/Placements.h"
#include "support/ScopedEnv.h"
#include "support/SystemLogRecorder.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "support/TraceCapture.h"
#include "Base/core/Uuid.h"

using nlohmann::json;

static void PrintTo(const Placement& p, std::ostream* out) { *out << json(p).dump(); }

namespace {
const std::string kUnreadable = "Quillory: placements.json unreadable, starting clean: ";
const std::string kCouldNotSave = "Quillory: could not save placements: ";

Placement cat() { return {"0F8FAD5B-D9CB-469F-A165-70867728950E", "st_starter_cat", "37D8832A-2D66-02CA-B9F7-8F30A301B230", 320, 180.5, 150, -2.5}; }
Placement duck() { return {"7C9E6679-7425-40DE-944B-E07FC1F90AE7", "st_popular_rubber_duck", "37D8832A-2D66-02CA-B9F7-8F30A301B230", 0.1, 1e-3, 212.25, 3.5}; }

json catJson() {
    return {{"id", "0f8fad5b-d9cb-469f-a165-70867728950e"}, {"stickerId", "st_starter_cat"},
            {"display", "37D8832A-2D66-02CA-B9F7-8F30A301B230"}, {"x", 320}, {"y", 180.5}, {"size", 150}, {"tilt", -2.5}};
}

class DataFolderTest : public ::testing::Test {
protected:
    TempDir dir;
    ScopedEnv dataHome{"XDG_DATA_HOME", dir.path().string()};

    std::filesystem::path folder() const { return dir / "Quillory"; }
    std::filesystem::path placementsFile() const { return folder() / "placements.json"; }
    // Anything beside the named files, such as a temporary left behind by a failed write.
    std::set<std::string> filesInFolder() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder())) names.insert(entry.path().filename());
        return names;
    }
};

using PlacementStoreTest = DataFolderTest;
}

TEST(Uuid, RandomIsCanonicalVersionFour) {
    const std::regex shape("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const std::string id = Uuid::random();
        EXPECT_TRUE(std::regex_match(id, shape)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 64u);
}

TEST(Uuid, Canonical) {
    struct Case {
        std::string_view in;
        std::optional<std::string> out;
    };
    const Case cases[] = {
        {"0f8fad5b-d9cb-469f-a165-70867728950e", "0F8FAD5B-D9CB-469F-A165-70867728950E"},
        {"0F8FAD5B-D9cb-469F-A165-70867728950E", "0F8FAD5B-D9CB-469F-A165-70867728950E"},
        {"0f8fad5bd9cb469fa16570867728950e", std::nullopt},
        {"0f8fad5b-d9cb-469f-a165-70867728950", std::nullopt},
        {"0f8fad5b-d9cb-469f-a165-70867728950e0", std::nullopt},
        {"0f8fad5b-d9cb-469f-a165_70867728950e", std::nullopt},
        {"0g8fad5b-d9cb-469f-a165-70867728950e", std::nullopt},
        {"{0f8fad5b-d9cb-469f-a165-70867728950e}", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Uuid::canonical(c.in), c.out) << c.in;
}

TEST(Uuid, NamedIsStableAndDistinct) {
    const std::string a = Uuid::named("Acme|Model X|123|DP-1");
    EXPECT_EQ(a, Uuid::named("Acme|Model X|123|DP-1"));
    EXPECT_NE(a, Uuid::named("Acme|Model X|123|DP-2"));
    EXPECT_EQ(Uuid::canonical(a), a);
    EXPECT_EQ(a[14], '5');
}

TEST(Placement, DecodingIsStrict) {
    EXPECT_EQ(Decode::value<Placement>(catJson()), cat());

    json extra = catJson();
    extra["note"] = "kept by a later version";
    EXPECT_EQ(Decode::value<Placement>(extra), cat());

    struct Case {
        const char* key;
        json value;   // null: the key is removed
    };
    const Case cases[] = {
        {"id", nullptr}, {"stickerId", nullptr}, {"display", nullptr}, {"x", nullptr}, {"y", nullptr},
        {"size", nullptr}, {"tilt", nullptr}, {"id", "not-a-uuid"}, {"id", 5}, {"x", "10"},
        {"tilt", true}, {"display", 1}, {"stickerId", json::array()},
    };
    for (const auto& c : cases) {
        json j = catJson();
        if (c.value.is_null())
            j.erase(c.key);
        else
            j[c.key] = c.value;
        EXPECT_THROW(Decode::value<Placement>(j), DecodeError) << c.key << " = " << c.value;
    }
}

TEST_F(PlacementStoreTest, UrlMakesTheFolder) {
    ASSERT_FALSE(std::filesystem::exists(folder()));
    EXPECT_EQ(PlacementStore::url(), placementsFile());
    EXPECT_TRUE(std::filesystem::is_directory(folder()));
}

TEST_F(PlacementStoreTest, SavedListReadsBackEqual) {
    SystemLogRecorder log;
    PlacementStore::save({cat(), duck(), cat()});
    EXPECT_EQ(PlacementStore::load(), (std::vector<Placement>{cat(), duck(), cat()}));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(PlacementStoreTest, FileIsPrettyWithSortedKeys) {
    PlacementStore::save({cat()});
    const std::string text = readFile(placementsFile());
    std::vector<std::size_t> positions;
    for (const char* key : {"\"display\"", "\"id\"", "\"size\"", "\"stickerId\"", "\"tilt\"", "\"x\"", "\"y\""})
        positions.push_back(text.find(key));
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << text;
    EXPECT_EQ(std::count(positions.begin(), positions.end(), std::string::npos), 0) << text;
    EXPECT_NE(text.find("\n    \"display\": "), std::string::npos) << text;   // two spaces per level
    EXPECT_EQ(json::parse(text)[0]["size"], 150);
}

TEST_F(PlacementStoreTest, EmptyListIsTheEmptyArray) {
    PlacementStore::save({cat()});
    PlacementStore::save({});
    EXPECT_EQ(json::parse(readFile(placementsFile())), json::array());
    EXPECT_TRUE(PlacementStore::load().empty());
}

TEST_F(PlacementStoreTest, LowerCaseIdsAreReadAndWrittenUpperCase) {
    std::filesystem::create_directories(folder());
    writeFile(placementsFile(), json::array({catJson()}).dump());
    const auto loaded = PlacementStore::load();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].id, "0F8FAD5B-D9CB-469F-A165-70867728950E");
    PlacementStore::save(loaded);
    EXPECT_EQ(json::parse(readFile(placementsFile()))[0]["id"], "0F8FAD5B-D9CB-469F-A165-70867728950E");
}

TEST_F(PlacementStoreTest, MissingFileStartsEmptyWithoutAWord) {
    SystemLogRecorder log;
    EXPECT_TRUE(PlacementStore::load().empty());
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(filesInFolder().empty());
}

// One bad object spoils the list; the file is kept for the user instead of being overwritten later.
TEST_F(PlacementStoreTest, UnreadableFileIsLoggedAndKeptAside) {
    json withoutTilt = catJson();
    withoutTilt.erase("tilt");
    json complete = catJson();
    complete["id"] = duck().id;
    const std::string damagedLists[] = {
        json::array({complete, withoutTilt}).dump(),
        "[{\"id\": ",
        json{{"placements", json::array()}}.dump(),
    };
    for (const auto& damaged : damagedLists) {
        std::filesystem::remove_all(folder());
        std::filesystem::create_directories(folder());
        writeFile(placementsFile(), damaged);
        SystemLogRecorder log;
        TraceCapture trace;

        EXPECT_TRUE(PlacementStore::load().empty()) << damaged;
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u) << damaged;
        EXPECT_EQ(lines[0].rfind(kUnreadable, 0), 0u) << lines[0];
        EXPECT_GT(lines[0].size(), kUnreadable.size()) << "the reason follows";
        EXPECT_EQ(readFile(folder() / "placements.json.bad"), damaged);
        EXPECT_FALSE(std::filesystem::exists(placementsFile()));
        EXPECT_EQ(trace.linesStartingWith("files: placements.json").size(), 1u);

        PlacementStore::save({duck()});
        EXPECT_EQ(readFile(folder() / "placements.json.bad"), damaged) << "a later save keeps it";
    }
}

TEST_F(PlacementStoreTest, FailedSaveLogsOnceAndLeavesWhatWasThere) {
    // A folder in the file's place: root may write anywhere, but not replace a folder by a file.
    std::filesystem::create_directories(placementsFile() / "earlier");
    writeFile(placementsFile() / "earlier" / "keep", "x");
    SystemLogRecorder log;
    PlacementStore::save({cat()});
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(kCouldNotSave, 0), 0u) << lines[0];
    EXPECT_EQ(readFile(placementsFile() / "earlier" / "keep"), "x");
    EXPECT_EQ(filesInFolder(), std::set<std::string>{"placements.json"}) << "no temporary left behind";
}

TEST_F(PlacementStoreTest, NumbersJsonCannotHoldAreNotWritten) {
    PlacementStore::save({cat()});
    Placement broken = duck();
    broken.tilt = std::numeric_limits<double>::quiet_NaN();
    SystemLogRecorder log;
    PlacementStore::save({cat(), broken});
    EXPECT_EQ(log.containing(kCouldNotSave).size(), 1u);
    EXPECT_EQ(PlacementStore::load(), std::vector<Placement>{cat()});
}

TEST_F(DataFolderTest, CollectionFiles) {
    struct Store {
        const char* file;
        const char* failure;
        std::function<std::filesystem::path()> url;
        std::function<void(const std::vector<std::string>&)> save;
        std::function<std::vector<std::string>()> load;
        std::vector<std::string> sample;
    };
    const Store stores[] = {
        {"copies.json", "Quillory: could not save copies: ", CopyStore::url, CopyStore::save, CopyStore::load,
         {"st_popular_rubber_duck", "st_popular_cactus"}},
        {"emoji.json", "Quillory: could not save emoji: ", EmojiStore::url, EmojiStore::save, EmojiStore::load,
         {"😀", "❤️", "👨‍👩‍👧"}},
    };
    for (const auto& store : stores) {
        std::filesystem::remove_all(folder());
        SCOPED_TRACE(store.file);
        EXPECT_EQ(store.url(), folder() / store.file);

        // Missing: nothing, silently.
        SystemLogRecorder log;
        EXPECT_TRUE(store.load().empty());

        store.save(store.sample);
        EXPECT_EQ(json::parse(readFile(folder() / store.file)), json(store.sample));
        EXPECT_EQ(store.load(), store.sample);

        // Unreadable: nothing, kept aside, and no system-log line.
        for (const char* damaged : {"[\"a\", 1]", "{\"a\": 1}", "[\"a\""}) {
            writeFile(folder() / store.file, damaged);
            EXPECT_TRUE(store.load().empty()) << damaged;
            EXPECT_FALSE(std::filesystem::exists(folder() / store.file)) << damaged;
        }
        EXPECT_TRUE(std::filesystem::exists(folder() / (std::string(store.file) + ".bad")));
        EXPECT_TRUE(log.lines().empty());

        std::filesystem::create_directories(folder() / store.file / "x");
        store.save(store.sample);
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind(store.failure, 0), 0u) << lines[0];
    }
}
