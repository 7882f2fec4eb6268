#include "Base/core/JsonFile.h"

#include <gtest/gtest.h>

#include "Base/core/Decode.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {
struct Device {
    std::string name;
    std::optional<int> port;
};

void from_json(const json& j, Device& d) {
    d.name = Decode::required<std::string>(j, "name");
    d.port = Decode::optional<int>(j, "port");
}

// A from_json written with nlohmann's own accessors, which throw its exceptions rather than ours.
struct Legacy {
    int n = 0;
};

void from_json(const json& j, Legacy& l) { l.n = j.at("n").get<int>(); }
}

TEST(JsonFile, WritesCompactAndReadsBack) {
    TempDir dir;
    const auto path = dir / "copies.json";
    JsonFile::write(path, json{{"a", {1, 2}}, {"b", "x"}});
    EXPECT_EQ(readFile(path), R"({"a":[1,2],"b":"x"})");
    EXPECT_EQ(JsonFile::read(path), (json{{"a", {1, 2}}, {"b", "x"}}));
}

TEST(JsonFile, MissingFileIsNothingAndLeavesNoTrace) {
    TempDir dir;
    EXPECT_EQ(JsonFile::read(dir / "none.json"), std::nullopt);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(JsonFile, DamagedFileIsKeptAsideWithItsBytes) {
    for (std::string_view damaged : {"", "{", "not json", "{\"a\":1} trailing", "\"\xff\""}) {
        TempDir dir;
        const auto path = dir / "placements.json";
        writeFile(path, damaged);
        EXPECT_EQ(JsonFile::read(path), std::nullopt) << damaged;
        EXPECT_FALSE(fs::exists(path)) << damaged;
        EXPECT_EQ(readFile(dir / "placements.json.bad"), damaged);
    }
}

TEST(JsonFile, KeepingAsideNeverOverwritesAnEarlierBadFile) {
    TempDir dir;
    const auto path = dir / "taken.json";
    for (std::string_view damaged : {"first", "second", "third"}) {
        writeFile(path, damaged);
        EXPECT_EQ(JsonFile::read(path), std::nullopt);
    }
    EXPECT_EQ(readFile(dir / "taken.json.bad"), "first");
    EXPECT_EQ(readFile(dir / "taken.json.2.bad"), "second");
    EXPECT_EQ(readFile(dir / "taken.json.3.bad"), "third");
}

TEST(JsonFile, SaveAfterDamageStartsAFreshFile) {
    TempDir dir;
    const auto path = dir / "emoji.json";
    writeFile(path, "{broken");
    ASSERT_EQ(JsonFile::read(path), std::nullopt);
    JsonFile::write(path, json::array());
    EXPECT_EQ(readFile(path), "[]");
    EXPECT_EQ(readFile(dir / "emoji.json.bad"), "{broken");
}

TEST(JsonFile, ReadAsKeepsAsideWhatDoesNotDecode) {
    struct Case {
        const char* file;
        bool decodes;
    };
    for (auto [file, decodes] : {Case{R"([{"name":"a","port":1}])", true}, Case{R"([{"name":"a","port":"1"}])", false},
                                 Case{R"([{"port":1}])", false}, Case{R"({"name":"a"})", false}}) {
        TempDir dir;
        writeFile(dir / "devices.json", file);
        auto devices = JsonFile::readAs<std::vector<Device>>(dir / "devices.json");
        EXPECT_EQ(devices.has_value(), decodes) << file;
        EXPECT_EQ(fs::exists(dir / "devices.json.bad"), !decodes) << file;
    }
}

TEST(JsonFile, ReadAsKeepsAsideOnNlohmannErrorsToo) {
    TempDir dir;
    writeFile(dir / "legacy.json", R"({"m":1})");
    EXPECT_EQ(JsonFile::readAs<Legacy>(dir / "legacy.json").has_value(), false);
    EXPECT_EQ(readFile(dir / "legacy.json.bad"), R"({"m":1})");
}

// Swift's decoder rules, as the wire and file formats expect them.
TEST(Decode, IntegerRules) {
    struct Case {
        const char* in;
        std::optional<std::int64_t> out;   // nothing: DecodeError
    };
    for (auto [in, out] : {Case{"5", 5}, Case{"-5", -5}, Case{"5.0", 5}, Case{"1e2", 100}, Case{"5.5", {}},
                           Case{"true", {}}, Case{"\"5\"", {}}, Case{"null", {}}, Case{"1e300", {}},
                           Case{"9223372036854775807", INT64_MAX}, Case{"9223372036854775808", {}},
                           Case{"-9223372036854775808", INT64_MIN}, Case{"-9223372036854775809", {}},
                           Case{"-9223372036854776000", {}}, Case{"-9.223372036854775808e18", {}}}) {
        const auto j = json::parse(in);
        if (out) EXPECT_EQ(Decode::value<std::int64_t>(j), *out) << in;
        else EXPECT_THROW(Decode::value<std::int64_t>(j), DecodeError) << in;
    }
    EXPECT_THROW(Decode::value<int>(json::parse("3000000000")), DecodeError);
    // Narrower types hold their bounds exactly as doubles, so there the bound written as a double is kept.
    EXPECT_EQ(Decode::value<int>(json::parse("-2147483648.0")), INT32_MIN);
    EXPECT_THROW(Decode::value<int>(json::parse("-2147483649")), DecodeError);
    EXPECT_THROW(Decode::value<unsigned>(json::parse("-1")), DecodeError);
}

TEST(Decode, OtherScalarRules) {
    EXPECT_EQ(Decode::value<double>(json::parse("2")), 2.0);
    EXPECT_EQ(Decode::value<double>(json::parse("2.5")), 2.5);
    EXPECT_THROW(Decode::value<double>(json::parse("true")), DecodeError);
    EXPECT_THROW(Decode::value<double>(json::parse("\"2\"")), DecodeError);
    EXPECT_EQ(Decode::value<bool>(json::parse("false")), false);
    EXPECT_THROW(Decode::value<bool>(json::parse("1")), DecodeError);
    EXPECT_EQ(Decode::value<std::string>(json::parse("\"x\"")), "x");
    EXPECT_THROW(Decode::value<std::string>(json::parse("1")), DecodeError);
    EXPECT_THROW(Decode::value<std::vector<int>>(json::parse("[1, true]")), DecodeError);
}

TEST(Decode, RequiredAndOptionalMembers) {
    const auto j = json::parse(R"({"n":1,"nil":null,"s":"x"})");
    EXPECT_EQ(Decode::required<int>(j, "n"), 1);
    EXPECT_EQ(Decode::optional<int>(j, "absent"), std::nullopt);
    EXPECT_EQ(Decode::optional<int>(j, "nil"), std::nullopt);
    EXPECT_EQ(Decode::lenient<int>(j, "s"), std::nullopt);
    struct Case {
        std::function<void()> decode;
        std::string key;
    };
    const Case failures[] = {
        {[&] { Decode::required<int>(j, "absent"); }, "absent"},
        {[&] { Decode::required<int>(j, "nil"); }, "nil"},
        {[&] { Decode::optional<int>(j, "s"); }, "s"},
        {[&] { Decode::required<int>(json::array(), "n"); }, "n"},
    };
    for (const auto& c : failures) {
        try {
            c.decode();
            ADD_FAILURE() << c.key << " should not decode";
        } catch (const DecodeError& e) {
            EXPECT_EQ(e.key(), c.key);
            EXPECT_NE(std::string(e.what()).find(c.key), std::string::npos) << e.what();
        }
    }
}

TEST(Decode, NestedErrorsNameTheWholePath) {
    const auto j = json::parse(R"({"devices":[{"name":"a"},{"name":"b","port":1.5}]})");
    try {
        Decode::required<std::vector<Device>>(j, "devices");
        FAIL();
    } catch (const DecodeError& e) {
        EXPECT_EQ(e.key(), "devices[1].port");
    }
}
