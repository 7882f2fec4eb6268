#include "Api/core/ApiError.h"
#include "Base/core/CanonicalJSON.h"
#include "Base/core/JsonReader.h"
#include "Base/core/Decode.h"
#include "Api/core/StickerSignature.h"
#include "Base/core/SystemLog.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace {
using nlohmann::json;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

std::string canonical(std::string_view text) { return CanonicalJSON::string(CanonicalJSON::parse(text)); }

// Where RFC 8785 and our rules agree, its authors' vectors hold byte for byte.
TEST(CanonicalJSON, MatchesTheRfc8785Vectors) {
    const auto folder = std::filesystem::path(QUILLORY_SOURCE_DIR) / "resources/fixtures/rfc8785";
    for (const char* name : {"arrays.json", "french.json", "structures.json", "unicode.json", "values.json", "weird.json"}) {
        const std::string input = readFile(folder / "input" / name);
        ASSERT_FALSE(input.empty()) << name;
        EXPECT_EQ(canonical(input), readFile(folder / "output" / name)) << name;
    }
}

TEST(CanonicalJSON, WritesDoublesAsECMAScriptDoes) {
    struct Case { double value; std::string_view text; };
    const Case cases[] = {
        {0.1, "0.1"}, {-2.5, "-2.5"}, {123.456, "123.456"}, {0.875, "0.875"},
        {1e-7, "1e-7"}, {1.5e-7, "1.5e-7"}, {-1e-7, "-1e-7"}, {1.234e-7, "1.234e-7"},
        {1e-6, "0.000001"}, {1.234e-6, "0.000001234"}, {1e-5, "0.00001"}, {1e-4, "0.0001"},
        {1e20, "100000000000000000000"}, {5e20, "500000000000000000000"},
        {1e21, "1e+21"}, {1.5e21, "1.5e+21"}, {1e30, "1e+30"},
        {9007199254740993.0, "9007199254740992"}, {1024.0, "1024"}, {3.0, "3"},
        {333333333.33333329, "333333333.3333333"}, {1.7976931348623157e308, "1.7976931348623157e+308"},
        // Both 4e-324 and 5e-324 read back as the smallest double; the closer one wins.
        {5e-324, "5e-324"},
        {0.0, "0"}, {-0.0, "0"},
        {kNaN, "null"}, {kInfinity, "null"}, {-kInfinity, "null"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(CanonicalJSON::doubleText(value), text) << text;
}

TEST(CanonicalJSON, WritesNumbersByTheirKind) {
    struct Case { json value; std::string_view text; };
    const Case cases[] = {
        {true, "true"},
        {false, "false"},
        {json(std::int64_t{12}), "12"},
        {json(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {json(std::uint64_t{9223372036854775807u}), "9223372036854775807"},
        // No signed 64-bit integer holds it, so it is the double it rounds to.
        {json(std::numeric_limits<std::uint64_t>::max()), "18446744073709552000"},
        {json(3.0), "3"},
        {json("3"), "null"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(CanonicalJSON::number(value), text) << text;
}

TEST(CanonicalJSON, QuotesStrings) {
    struct Case { std::string_view in, out; };
    const Case cases[] = {
        {"", R"("")"},
        {"plain", R"("plain")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {"\"\\", R"("\"\\")"},
        {std::string_view("\x00\x01\x0b\x1f", 4), R"("\u0000\u0001\u000b\u001f")"},
        {"https://quillory.app/a?b=c", R"("https://quillory.app/a?b=c")"},   // no escaped slashes
        {"\x7f", "\"\x7f\""},
        {"“café” 👻 \u2028", "\"“café” 👻 \u2028\""},   // non-ASCII stays literal, U+2028 too
        {"a\xff" "b", "\"a\uFFFDb\""},                    // not UTF-8: the replacement character
        {"\xed\xa0\x80", "\"\uFFFD\uFFFD\uFFFD\""},       // a surrogate written as UTF-8 is not a scalar
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(CanonicalJSON::quote(in), out) << out;
}

TEST(CanonicalJSON, OrdersKeysByUtf16CodeUnits) {
    struct Case { std::string_view in, out; };
    const Case cases[] = {
        {R"({"b":1,"a":2,"B":3,"_":4})", R"({"B":3,"_":4,"a":2,"b":1})"},
        {R"({"frames":1,"frameSide":2,"frameInner":3})", R"({"frameInner":3,"frameSide":2,"frames":1})"},
        {R"({"aa":1,"a":2,"":3})", R"({"":3,"a":2,"aa":1})"},
        {R"({"é":1,"z":2})", R"({"z":2,"é":1})"},
        // UTF-16 puts a surrogate pair (😂) before U+FB33, where UTF-8 byte order would put it last.
        {R"({"\ufb33":1,"\ud83d\ude02":2,"\u20ac":3})", "{\"\u20ac\":3,\"\U0001F602\":2,\"\uFB33\":1}"},
        {R"({"b":{"y":1,"x":2},"a":[{"d":1,"c":2}]})", R"({"a":[{"c":2,"d":1}],"b":{"x":2,"y":1}})"},
        {R"({})", R"({})"},
        {R"([])", R"([])"},
        {R"([true,false,null])", R"([true,false,null])"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(canonical(in), out) << in;
}

// Where our rules depart from RFC 8785: nothing ever fails, and integers are not doubles.
TEST(CanonicalJSON, DepartsFromRfc8785) {
    const std::vector<std::uint8_t> bytes = {1, 2, 3};
    struct Case { std::string name; json value; std::string_view text; };
    const Case cases[] = {
        {"non-finite numbers", json::array({kNaN, kInfinity, -kInfinity, 1}), "[null,null,null,1]"},
        // RFC 8785 would write 9007199254740992: it reads every number as a double.
        {"integers past 2^53", CanonicalJSON::parse("[9007199254740993,-9007199254740993]"),
         "[9007199254740993,-9007199254740993]"},
        {"an unsupported kind in an array", json::array({json::binary(bytes), 1}), "[null,1]"},
        {"an unsupported kind in an object", json{{"at", json::binary(bytes)}, {"n", 1}}, R"({"at":null,"n":1})"},
        {"an unsupported kind alone", json::binary(bytes), "null"},
    };
    for (const auto& [name, value, text] : cases) EXPECT_EQ(CanonicalJSON::string(value), text) << name;
    EXPECT_EQ(CanonicalJSON::string(std::optional<json>()), "null");
}

TEST(CanonicalJSON, WritesNestedContainers) {
    struct Case { std::string_view in, out; };
    const Case cases[] = {
        {"[]", "[]"},
        {"{}", "{}"},
        {"[[],{},[[]],{\"a\":{}}]", "[[],{},[[]],{\"a\":{}}]"},
        {R"({"b":[{"d":[],"c":{}}],"a":[[1,[2,{"y":null,"x":[]}]]]})",
         R"({"a":[[1,[2,{"x":[],"y":null}]]],"b":[{"c":{},"d":[]}]})"},
        {R"([{"\u00e9":[true,{"\ud83d\ude00":1,"\uffff":2}]},"s"])", "[{\"é\":[true,{\"😀\":1,\"\uffff\":2}]},\"s\"]"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(canonical(in), out) << in;
}

// A document built in memory can be deeper than any call stack; its text comes out all the same.
TEST(CanonicalJSON, WritesDocumentsOfAnyDepth) {
    constexpr std::size_t kLevels = 100'000;
    json document = json::object();
    json* innermost = &document;
    std::string opening;
    std::vector<std::string_view> closings;   // level by level, outermost first
    for (std::size_t level = 0; level < kLevels; ++level) {
        const bool last = level + 1 == kLevels;
        if (level % 2 == 0) {
            (*innermost)["z"] = last ? json() : json::array();
            (*innermost)["a"] = level;
            opening += R"({"a":)" + std::to_string(level) + R"(,"z":)";
            closings.push_back("}");
            innermost = &(*innermost)["z"];
        } else {
            innermost->push_back(last ? json() : json::object());
            innermost->push_back(true);
            opening += '[';
            closings.push_back(",true]");
            innermost = &(*innermost)[0];
        }
    }
    std::string expected = opening + "null";
    for (auto closing = closings.rbegin(); closing != closings.rend(); ++closing) expected += *closing;
    const std::string text = CanonicalJSON::string(document);
    EXPECT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text == expected) << "the deep document's text differs";
    EXPECT_EQ(CanonicalJSON::data(document), Bytes(expected.begin(), expected.end()));
}

TEST(CanonicalJSON, ReaderKeepsIntegersDoublesAndBooleansApart) {
    struct Case { std::string_view text; json::value_t kind; };
    const Case cases[] = {
        {"1", json::value_t::number_unsigned},
        {"-1", json::value_t::number_integer},
        {"-9223372036854775808", json::value_t::number_integer},
        {"1.0", json::value_t::number_float},
        {"1e2", json::value_t::number_float},
        {"18446744073709551615", json::value_t::number_float},   // past the signed range
        {"true", json::value_t::boolean},
    };
    for (const auto& [text, kind] : cases) {
        EXPECT_EQ(CanonicalJSON::parse(text).type(), kind) << text;
        EXPECT_EQ(CanonicalJSON::parse(std::string("[") + std::string(text) + "]")[0].type(), kind) << text;
    }
    EXPECT_EQ(canonical("[1, 1.0, 1e2, true, 0, -0, -0.0]"), "[1,1,100,true,0,0,0]");
    for (const char* bad : {"", "{", "[1,]", "1e400", "\"\\ud800\""}) EXPECT_THROW(CanonicalJSON::parse(bad), DecodeError) << bad;
}

// Large unsigned numbers are narrowed wherever they sit, however long the list around them, and a key
// written twice keeps its last value, as the shared reader does.
TEST(CanonicalJSON, ReaderNarrowsEveryLargeNumberAndKeepsTheLastOfADuplicateKey) {
    struct Case { std::string_view in, out; };
    const Case cases[] = {
        {R"({"a":1,"a":2})", R"({"a":2})"},
        {R"([{"n":{"deep":[18446744073709551615]}},9223372036854775807])",
         R"([{"n":{"deep":[18446744073709552000]}},9223372036854775807])"},
        {R"({"a":{"x":1},"a":{"y":18446744073709551615}})", R"({"a":{"y":18446744073709552000}})"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(canonical(in), out) << in;

    std::string list = "[";
    for (int i = 0; i < 10'000; ++i) list += std::string(i ? "," : "") + R"({"big":18446744073709551615,"n":)" + std::to_string(i) + "}";
    const auto read = CanonicalJSON::parse(list + "]");
    ASSERT_EQ(read.size(), 10'000u);
    EXPECT_TRUE(std::all_of(read.begin(), read.end(), [](const json& entry) { return entry["big"].is_number_float(); }));
    EXPECT_EQ(read.back()["n"], 9'999);
}

// The reader of signed manifests is a reader of outside input: it shares the one nesting limit.
TEST(CanonicalJSON, ReaderRefusesDocumentsNestedPastTheLimit) {
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_NO_THROW(CanonicalJSON::parse(nested(JsonReader::kMaxDepth)));
    EXPECT_THROW(CanonicalJSON::parse(nested(JsonReader::kMaxDepth + 1)), DecodeError);
    EXPECT_THROW(CanonicalJSON::parse(nested(100'000)), DecodeError);
}

TEST(CanonicalJSON, EncodesServerManifestsBackToTheirBytes) {
    const char* manifests[] = {
        R"({"createdAt":"2025-05-01T09:30:00Z","cutout":"subject","finish":"gloss","id":"st_pet_boo",)"
        R"("link":"https://quillory.app/pets/boo?from=sticker&size=big","living":{"Zed":null,"_under":1e-7,)"
        R"("behaviour":"pet","big":1e+21,"frameInner":0.875,"frameSide":1024,"frames":["f1","f2","f3"],)"
        R"("moods":["calm","glad","sly"],"name":"Boo","neg":-2.5,"small":0.00001,"source":"starter",)"
        R"("sourceKind":"pet","starter":true,"tab":"\t\u0001"},"maker":"Quillory","style":"vinyl",)"
        R"("title":"“Boo” \\ the\nghost 👻 café","v":1})",
        R"({"createdAt":"2025-06-02T12:00:00.123Z","finish":"holo","id":"st_0123456789abcdef0123456789abcdef",)"
        R"("kind":"recipe","maker":"Quillory","recipe":{"discovered":true,"firstCookedAt":"2025-06-02T12:00:00Z",)"
        R"("ingredients":["🍞","🧀"],"key":"toast+cheese","number":7},"style":"die-cut","title":"Cheese toast","v":2})",
        R"({"edition":{"n":3,"of":100},"fan":"Acme","id":"st_ed","link":"https://acme.example/","linkDomain":"acme.example",)"
        R"("paid":true,"private":false,"seller":{"contact":"hi@acme.example","domain":"acme.example","name":"Acme Öl"},)"
        R"("title":"Nº 3 — «Acme»","travel":{"from":"Zürich"},"v":1})",
    };
    for (const char* manifest : manifests) {
        EXPECT_EQ(canonical(manifest), manifest);
        EXPECT_EQ(CanonicalJSON::data(CanonicalJSON::parse(manifest)), Bytes(manifest, manifest + std::strlen(manifest)));
    }
}

TEST(StickerSignature, CanonicalJSONTakesOnlyObjects) {
    std::vector<std::string> logged;
    SystemLog::setSink([&](std::string_view line) { logged.emplace_back(line); });
    const auto bytes = StickerSignature::canonicalJSON(json{{"v", 1}, {"id", "st_a"}});
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), R"({"id":"st_a","v":1})");
    try {
        StickerSignature::canonicalJSON(json::array({1}));
        ADD_FAILURE() << "an array was taken for a manifest";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.code, "bad_response");
    }
    SystemLog::setSink({});
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("a manifest that is not an object"), std::string::npos) << logged[0];
}
}
