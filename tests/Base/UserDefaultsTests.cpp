#include "Base/core/UserDefaults.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <thread>

#include "Base/core/AtomicFile.h"
#include "Base/core/JsonReader.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "support/TraceCapture.h"

namespace fs = std::filesystem;
using nlohmann::json;
using Array = DefaultsValue::Array;
using Dictionary = DefaultsValue::Dictionary;

namespace {
constexpr const char* kSuite = "com.quillory.test";

json fileOf(const TempDir& dir) {
    return json::parse(readFile(dir / (std::string(kSuite) + ".json")));
}
}

TEST(UserDefaults, KindsSurviveARoundTrip) {
    TempDir dir;
    const Dictionary nested{{"inner", Array{1, 2.5, "three", Bytes{0xff}}}, {"flag", false}};
    const Dictionary values{
        {"bool", true},
        {"int", 5},
        {"big", INT64_MIN},
        {"double", 2.0},
        {"text", "text"},
        {"empty", std::string()},
        {"data", Bytes{0x00, 0x01}},
        {"array", Array{true, 1, Array{}, Dictionary{}}},
        {"dict", nested},
    };
    {
        UserDefaults store(dir.path(), kSuite);
        for (const auto& [key, value] : values) store.set(key, value);
    }
    UserDefaults reread(dir.path(), kSuite);
    for (const auto& [key, value] : values) EXPECT_EQ(reread.object(key), value) << key;
    EXPECT_TRUE(reread.object("double")->is<double>());
    EXPECT_TRUE(reread.object("text")->is<std::string>());
}

TEST(UserDefaults, FileUsesTheTaggedForm) {
    TempDir dir;
    UserDefaults store(dir.path(), kSuite);
    store.set("d", 2.0);
    store.set("x", Bytes{0x00, 0x01});
    store.set("m", Dictionary{{"k", "v"}});
    EXPECT_EQ(fileOf(dir).dump(),
              R"({"v":1,"values":{"d":{"double":2.0},"m":{"dict":{"k":{"string":"v"}}},"x":{"data":"AAE="}}})");
}

TEST(UserDefaults, DoublesThatJsonCannotHoldSurvive) {
    TempDir dir;
    {
        UserDefaults store(dir.path(), kSuite);
        store.set("nan", std::nan(""));
        store.set("inf", -INFINITY);
    }
    UserDefaults reread(dir.path(), kSuite);
    EXPECT_TRUE(std::isnan(reread.number("nan")));
    EXPECT_EQ(reread.number("inf"), -INFINITY);
}

TEST(UserDefaults, TypedReadsConvertLikeTheMac) {
    struct Case {
        const char* name;
        std::optional<DefaultsValue> stored;
        bool boolean;
        std::int64_t integer;
        double number;
        std::optional<std::string> string;
    };
    const Case cases[] = {
        {"missing", std::nullopt, false, 0, 0, std::nullopt},
        {"true", true, true, 1, 1, "1"},
        {"zero", 0, false, 0, 0, "0"},
        {"seven", 7, true, 7, 7, "7"},
        {"2.9", 2.9, true, 2, 2.9, "2.9"},
        {"-2.9", -2.9, true, -2, -2.9, "-2.9"},
        {"0.4", 0.4, true, 0, 0.4, "0.4"},
        {"text", "yes", false, 0, 0, "yes"},
        {"data", Bytes{1}, false, 0, 0, std::nullopt},
        {"array", Array{1}, false, 0, 0, std::nullopt},
    };
    TempDir dir;
    UserDefaults store(dir.path(), kSuite);
    for (const auto& c : cases) {
        if (c.stored) store.set(c.name, *c.stored);
        EXPECT_EQ(store.boolean(c.name), c.boolean) << c.name;
        EXPECT_EQ(store.integer(c.name), c.integer) << c.name;
        EXPECT_EQ(store.number(c.name), c.number) << c.name;
        EXPECT_EQ(store.string(c.name), c.string) << c.name;
    }
    EXPECT_EQ(store.data("data"), Bytes{1});
    EXPECT_EQ(store.data("text"), std::nullopt);
    EXPECT_EQ(store.array("array"), Array{1});
    EXPECT_EQ(store.dictionary("array"), std::nullopt);
}

TEST(UserDefaults, TextLiteralIsStoredAsText) {
    TempDir dir;
    UserDefaults store(dir.path(), kSuite);
    store.set("k", "text");
    EXPECT_EQ(store.object("k"), DefaultsValue(std::string("text")));
}

TEST(UserDefaults, RegisteredValuesAnswerOnlyWhileUnsetAndStayOffDisk) {
    TempDir dir;
    UserDefaults store(dir.path(), kSuite);
    store.registerDefaults({{"sounds", true}, {"limit", 3}});
    EXPECT_TRUE(store.boolean("sounds"));
    store.set("sounds", false);
    EXPECT_FALSE(store.boolean("sounds"));
    store.remove("sounds");
    EXPECT_TRUE(store.boolean("sounds"));
    EXPECT_EQ(store.keys(), std::vector<std::string>{});
    store.set("other", 1);
    EXPECT_EQ(fileOf(dir)["values"].size(), 1u);
    UserDefaults reread(dir.path(), kSuite);
    EXPECT_EQ(reread.object("limit"), std::nullopt);
}

TEST(UserDefaults, DamagedFileIsKeptAsideAndTheSuiteStartsEmpty) {
    for (std::string_view damaged :
         {"{", "[]", R"({"v":2,"values":{}})", R"({"v":1,"values":[]})", R"({"values":{}})", R"({"v":1})",
          R"({"v":1,"value":{"k":{"int":1}}})"}) {
        TempDir dir;
        const auto file = dir / (std::string(kSuite) + ".json");
        writeFile(file, damaged);
        UserDefaults store(dir.path(), kSuite);
        EXPECT_EQ(store.keys(), std::vector<std::string>{}) << damaged;
        EXPECT_TRUE(fs::exists(dir / (std::string(kSuite) + ".json.bad"))) << damaged;
        store.set("k", 1);
        EXPECT_EQ(UserDefaults(dir.path(), kSuite).integer("k"), 1) << damaged;
    }
}

// A value nested past the shared reader's limit makes the whole file damaged, so no launch walks it;
// one just inside the limit reads back as it was written.
TEST(UserDefaults, ValueNestedPastTheReadersLimitKeepsTheFileAside) {
    const auto nested = [](std::size_t levels) {
        json value = {{"int", 7}};
        for (std::size_t i = 0; i < levels; ++i) value = {{"array", json::array({value})}};
        return json{{"v", 1}, {"values", {{"deep", value}}}};
    };
    // The file's nesting: the top object, "values", an object and an array per level, the innermost value.
    const auto depthOf = [](std::size_t levels) { return 2 + 2 * levels + 1; };
    const std::size_t insideLevels = (JsonReader::kMaxDepth - 3) / 2, pastLevels = insideLevels + 1;
    ASSERT_LE(depthOf(insideLevels), JsonReader::kMaxDepth);
    ASSERT_GT(depthOf(pastLevels), JsonReader::kMaxDepth);
    const json inside = nested(insideLevels);
    const json past = nested(pastLevels);

    TempDir dir;
    const auto file = dir / (std::string(kSuite) + ".json");
    writeFile(file, inside.dump());
    auto value = UserDefaults(dir.path(), kSuite).object("deep");
    ASSERT_TRUE(value);
    EXPECT_EQ(json::parse(readFile(file)), inside);
    std::size_t levels = 0;
    for (const DefaultsValue* at = &*value; at->is<Array>(); at = &at->get<Array>()->front()) ++levels;
    EXPECT_EQ(levels, insideLevels);

    writeFile(file, past.dump());
    UserDefaults store(dir.path(), kSuite);
    EXPECT_EQ(store.keys(), std::vector<std::string>{});
    EXPECT_EQ(json::parse(readFile(dir / (std::string(kSuite) + ".json.bad"))), past);
}

// A suite file that exists but cannot be read (here a link to a folder, which fails even for root) is
// left as it is: the run goes on with what it sets held in memory.
TEST(UserDefaults, UnreadableSuiteIsLeftAloneAndNotWrittenOver) {
    TempDir dir;
    fs::create_directories(dir / "elsewhere");
    const auto file = dir / (std::string(kSuite) + ".json");
    fs::create_directory_symlink(dir / "elsewhere", file);
    TraceCapture trace;
    UserDefaults store(dir.path(), kSuite);
    EXPECT_EQ(store.keys(), std::vector<std::string>{});
    EXPECT_EQ(trace.linesStartingWith("files: " + file.filename().string() + " cannot be read").size(), 1u);

    store.set("k", 1);
    EXPECT_EQ(store.integer("k"), 1);
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    EXPECT_FALSE(fs::exists(dir / (std::string(kSuite) + ".json.bad")));
}

TEST(UserDefaults, UnreadableValueIsSkippedAlone) {
    TempDir dir;
    writeFile(dir / (std::string(kSuite) + ".json"), R"({"v":1,"values":{
        "good":{"int":1}, "wrongType":{"int":"1"}, "badBase64":{"data":"!!"}, "unknownKind":{"date":1},
        "twoKinds":{"int":1,"bool":true}, "badElement":{"array":[{"int":1},{"int":true}]}, "bare":5}})");
    UserDefaults store(dir.path(), kSuite);
    EXPECT_EQ(store.keys(), std::vector<std::string>{"good"});
    EXPECT_FALSE(fs::exists(dir / (std::string(kSuite) + ".json.bad")));
}

TEST(UserDefaults, SuiteNames) {
    TempDir dir;
    struct Case {
        std::string name;
        bool ok;
    };
    for (const auto& [name, ok] : {Case{"com.quillory.mac", true}, Case{"a_b-C.9", true}, Case{std::string(200, 'a'), true},
                                   Case{std::string(201, 'a'), false}, Case{"", false}, Case{".hidden", false},
                                   Case{"..", false}, Case{"a/b", false}, Case{"a b", false}, Case{"ü", false}}) {
        EXPECT_EQ(UserDefaults::isSuiteName(name), ok) << name;
        if (!ok) {
            EXPECT_THROW(UserDefaults(dir.path(), name), std::invalid_argument) << name;
        }
    }
}

TEST(UserDefaults, FailedWriteLeavesTheStoreAsItWas) {
    TempDir dir;
    UserDefaults store(dir.path(), kSuite);
    store.set("kept", 1);
    fs::remove(store.file());
    fs::create_directory(store.file());   // the next save cannot rename over a folder
    EXPECT_THROW(store.set("kept", 2), FileError);
    EXPECT_THROW(store.set("added", 1), FileError);
    EXPECT_THROW(store.remove("kept"), FileError);
    EXPECT_EQ(store.integer("kept"), 1);
    EXPECT_EQ(store.object("added"), std::nullopt);
    EXPECT_EQ(store.keys(), std::vector<std::string>{"kept"});
}

TEST(UserDefaults, RemoveSuiteDeletesTheFileAndValues) {
    TempDir dir;
    UserDefaults store(dir.path(), kSuite);
    store.registerDefaults({{"registered", 1}});
    store.set("a", 1);
    store.removeSuite();
    EXPECT_FALSE(fs::exists(store.file()));
    EXPECT_EQ(store.object("a"), std::nullopt);
    EXPECT_EQ(store.integer("registered"), 1);
    EXPECT_EQ(UserDefaults(dir.path(), kSuite).keys(), std::vector<std::string>{});
}

TEST(UserDefaults, ConcurrentSetsAllLand) {
    TempDir dir;
    UserDefaults store(dir.path(), kSuite);
    constexpr int kThreads = 4, kEach = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&store, t] {
            for (int i = 0; i < kEach; ++i) store.set("k" + std::to_string(t) + "-" + std::to_string(i), i);
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(UserDefaults(dir.path(), kSuite).keys().size(), std::size_t{kThreads * kEach});
}

// Runs in the child of the death test below: the standard store lives as long as the process.
static int useStandardStore(const fs::path& folder) {
    UserDefaults::setStandardFolder(folder);
    UserDefaults::standard().set("k", 1);
    const bool landed = fs::exists(folder / "com.quillory.mac.json");
    bool refused = false;
    try {
        UserDefaults::setStandardFolder("/elsewhere");
    } catch (const std::logic_error&) {
        refused = true;
    }
    fs::remove_all(folder);
    return landed && refused ? 0 : 1;
}

TEST(UserDefaultsDeathTest, StandardUsesTheChosenFolderAndRefusesALateChange) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    EXPECT_EXIT(std::exit(useStandardStore(dir.path())), ::testing::ExitedWithCode(0), "");
}

// The suite is owner-only and the trace log is not: a damaged suite's line names the file, where the
// damage is and its kind, and never a byte of what the suite holds, however the text breaks off.
TEST(UserDefaults, DamagedSuiteTracesWhereItBrokeAndNothingItHolds) {
    const std::string secret = "qsk_7Hc9ZpL2wXe4Vb";
    const std::string name = std::string(kSuite) + ".json";
    std::string whole;
    {
        TempDir dir;
        UserDefaults store(dir.path(), kSuite);
        store.set("account", "someone@example.org");
        store.set("token", secret);
        store.set("zoom", 2);
        whole = readFile(dir / name);
    }
    const auto inSecret = whole.find(secret) + secret.size() / 2;
    const auto afterSecret = whole.find(secret) + secret.size() + 1;
    const auto zoom = whole.find("\"int\":2") + 6;
    const std::string huge = "9e99999";
    struct Case {
        std::string name, text;
        std::size_t offset;   // the byte the reader stopped at: the end when the text ends too soon
    };
    const Case cases[] = {
        {"cut inside the token", whole.substr(0, inSecret), inSecret},
        {"cut after the token", whole.substr(0, afterSecret), afterSecret},
        {"a line break inside the token", whole.substr(0, inSecret) + "\n" + whole.substr(inSecret), inSecret},
        {"a word after the token", whole.substr(0, afterSecret) + secret + whole.substr(afterSecret),
         afterSecret},
        {"a number too large", whole.substr(0, zoom) + huge + whole.substr(zoom + 1), zoom + huge.size() - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir / name, c.text);
        TraceCapture trace;
        UserDefaults store(dir.path(), kSuite);
        EXPECT_EQ(store.keys(), std::vector<std::string>{});
        const auto lines = trace.linesStartingWith("files: " + name + " could not be read, kept aside as " + name + ".bad");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines.front().find(" at byte " + std::to_string(c.offset)), std::string::npos) << lines.front();
        for (const auto& line : trace.lines()) {
            for (std::size_t at = 0; at + 4 <= secret.size(); ++at)
                EXPECT_EQ(line.find(secret.substr(at, 4)), std::string::npos) << line;
            EXPECT_EQ(line.find(huge), std::string::npos) << line;
        }
    }
}
