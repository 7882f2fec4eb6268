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
