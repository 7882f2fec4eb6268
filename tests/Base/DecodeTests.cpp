// The strict whole-number reader that frames, read marks and sequence numbers go through: a member
// counts only when it is written as an integer that a 64-bit signed number holds.
#include "Base/core/Decode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Base/core/JsonReader.h"

TEST(Decode, WholeNumbersAreIntegersASignedSixtyFourBitNumberHolds) {
    constexpr auto kTop = std::numeric_limits<std::int64_t>::max();
    constexpr auto kBottom = std::numeric_limits<std::int64_t>::min();
    struct Case {
        std::string member;   // the text after "n": in the object read
        std::optional<std::int64_t> read;
    };
    for (const auto& c : std::vector<Case>{
             {"0", 0},
             {"422", 422},
             {"-1", -1},
             {"9223372036854775807", kTop},
             {"-9223372036854775808", kBottom},
             // The parser keeps these as unsigned: read as signed they would wrap.
             {"9223372036854775808", std::nullopt},
             {"18446744073709551615", std::nullopt},
             // Past 2^64 the parser gives a double.
             {"18446744073709551616", std::nullopt},
             {"-9223372036854775809", std::nullopt},
             {"422.0", std::nullopt},
             {"4.2e2", std::nullopt},
             {"true", std::nullopt},
             {"false", std::nullopt},
             {"\"422\"", std::nullopt},
             {"null", std::nullopt},
             {"[422]", std::nullopt}}) {
        const auto object = JsonReader::parse(R"({"n":)" + c.member + "}");
        EXPECT_EQ(Decode::wholeNumber(object, "n"), c.read) << c.member;
    }
    EXPECT_EQ(Decode::wholeNumber(JsonReader::parse(R"({"m":1})"), "n"), std::nullopt) << "missing";
    EXPECT_EQ(Decode::wholeNumber(JsonReader::parse("[1]"), "n"), std::nullopt) << "no object to look in";
}

// Members found in one walk answer as the object itself does, also past the walk's capacity, where
// the object's own search takes over.
TEST(Decode, MembersFoundInOneWalkReadAsTheObjectDoes) {
    for (const int size : {0, 1, 13, 48, 49, 60}) {
        nlohmann::json object = nlohmann::json::object();
        for (int i = 0; i < size; ++i) object["k" + std::to_string(i)] = i;
        object["text"] = "t";
        object["none"] = nullptr;
        const Decode::Members members(object);
        for (int i = 0; i < size; ++i) {
            const auto key = "k" + std::to_string(i);
            ASSERT_EQ(members.find(key), &object[key]) << size << " " << key;
            EXPECT_EQ(members.required<int>(key), i);
        }
        EXPECT_EQ(members.find("k"), nullptr) << size;
        EXPECT_EQ(members.find(""), nullptr) << size;
        EXPECT_EQ(members.find("k" + std::to_string(size)), nullptr) << size;
        EXPECT_EQ(members.optional<std::string>("text"), "t");
        EXPECT_EQ(members.optional<std::string>("none"), std::nullopt);
        EXPECT_EQ(members.optional<std::string>("absent"), std::nullopt);
        for (const char* key : {"absent", "none", "text"}) {
            std::string viaObject, viaMembers;
            try { Decode::required<int>(object, key); } catch (const DecodeError& e) { viaObject = e.what(); }
            try { members.required<int>(key); } catch (const DecodeError& e) { viaMembers = e.what(); }
            EXPECT_FALSE(viaMembers.empty()) << key;
            EXPECT_EQ(viaMembers, viaObject) << key;
        }
    }
    EXPECT_THROW(static_cast<void>(Decode::Members(nlohmann::json::array())), DecodeError);
}
