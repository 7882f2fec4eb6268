#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>

#include "Base/core/Text.h"
#include "Messages/Store/core/SafetyCode.h"

namespace {
const std::string kMine(64, 'a');
const std::string kTheirs = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A hash that always answers the same digest, to pin how digest bytes become digits and emoji.
SafetyCode::Hash fixedDigest(Bytes digest) {
    return [digest](std::span<const std::uint8_t>) { return digest; };
}
}

// Reference values worked out separately from the rule (SHA-256 over label, NUL, lower, NUL, higher).
TEST(SafetyCode, KnownCodesWithSha256) {
    struct Case { std::string a, b, digits; std::array<int, 8> emoji; };
    for (const auto& c : {Case{kMine, kTheirs, "26642 07093 92471 24587 12655 85920", {5, 41, 45, 43, 15, 6, 36, 0}},
                          Case{kMine, kMine, "44777 79767 98049 86432 49008 22444", {4, 24, 50, 46, 12, 13, 35, 6}}}) {
        const auto code = SafetyCode::make(c.a, c.b, SafetyCode::sha256);
        EXPECT_EQ(code.digits, c.digits);
        EXPECT_EQ(code.emojiIndices, c.emoji);
    }
}

TEST(SafetyCode, BothSidesSeeTheSameCode) {
    EXPECT_EQ(SafetyCode::make(kMine, kTheirs, SafetyCode::sha256), SafetyCode::make(kTheirs, kMine, SafetyCode::sha256));
}

TEST(SafetyCode, HashesLabelThenLowerThenHigherFingerprint) {
    Bytes seen;
    const SafetyCode::Hash recording = [&seen](std::span<const std::uint8_t> input) {
        seen.assign(input.begin(), input.end());
        return Bytes(32, 0);
    };
    SafetyCode::make("b1", "a2", recording);
    const std::string expected = std::string("quillory-e2e-v1 safety-code") + '\0' + "a2" + '\0' + "b1";
    EXPECT_EQ(std::string(seen.begin(), seen.end()), expected);
}

TEST(SafetyCode, DigitGroupsAreBigEndianTriplesModuloOneHundredThousand) {
    struct Case { std::array<std::uint8_t, 3> triple; std::size_t group; std::string expected; };
    for (const auto& c : {Case{{0x00, 0x00, 0x00}, 0, "00000"}, Case{{0xFF, 0xFF, 0xFF}, 0, "77215"},
                          Case{{0x01, 0x86, 0x9F}, 2, "99999"}, Case{{0x01, 0x86, 0xA0}, 3, "00000"},
                          Case{{0x00, 0x30, 0x39}, 5, "12345"}, Case{{0x00, 0x00, 0x07}, 4, "00007"}}) {
        Bytes digest(26, 0x11);   // 0x111111 = 1,118,481 → "18481" in every other group
        std::copy(c.triple.begin(), c.triple.end(), digest.begin() + static_cast<long>(3 * c.group));
        const auto code = SafetyCode::make("x", "y", fixedDigest(digest));
        const auto groups = Text::split(code.digits, ' ');
        ASSERT_EQ(groups.size(), 6u);
        for (std::size_t k = 0; k < 6; ++k)
            EXPECT_EQ(groups[k], k == c.group ? c.expected : "18481") << "group " << k << " of case " << c.expected;
    }
}

TEST(SafetyCode, EmojiPositionsAreTheLowSixBitsOfBytes18To25) {
    Bytes digest(32, 0);
    const std::array<std::uint8_t, 8> tail{0x3F, 0xFF, 0x40, 0x41, 0x80, 0xC5, 0x00, 0x7F};
    std::copy(tail.begin(), tail.end(), digest.begin() + 18);
    digest[26] = 0x3F;   // past the emoji bytes: never read
    const auto code = SafetyCode::make("x", "y", fixedDigest(digest));
    EXPECT_EQ(code.emojiIndices, (std::array<int, 8>{63, 63, 0, 1, 0, 5, 0, 63}));
    EXPECT_EQ(code.emoji(), "\U0001F3A9 \U0001F3A9 \U0001F436 \U0001F431 \U0001F436 \U0001F98A \U0001F436 \U0001F3A9");
}

TEST(SafetyCode, EmojiTextKeepsVariationSelectors) {
    SafetyCode::Code code{"", {43, 46, 47, 54, 56, 0, 1, 2}};
    EXPECT_EQ(code.emoji(), "\u2B50\uFE0F \u26A1\uFE0F \u2744\uFE0F \u26F5\uFE0F \u26BD\uFE0F \U0001F436 \U0001F431 \U0001F42D");
    const std::set<std::string_view> distinct(SafetyCode::emoji.begin(), SafetyCode::emoji.end());
    EXPECT_EQ(distinct.size(), 64u);
    EXPECT_EQ(std::count_if(SafetyCode::emoji.begin(), SafetyCode::emoji.end(),
                            [](std::string_view e) { return e.ends_with("\uFE0F"); }),
              5);
}

TEST(SafetyCode, AnyChangeOnEitherSideChangesTheCodeAndTheShapeHolds) {
    const auto base = SafetyCode::make(kMine, kTheirs, SafetyCode::sha256);
    std::string mineChanged = kMine, theirsChanged = kTheirs;
    mineChanged.back() = 'b';
    theirsChanged.front() = '1';
    for (const auto& [a, b] : {std::pair{mineChanged, kTheirs}, std::pair{kMine, theirsChanged}, std::pair{kMine, std::string()}}) {
        const auto code = SafetyCode::make(a, b, SafetyCode::sha256);
        EXPECT_NE(code.digits, base.digits);
        ASSERT_EQ(code.digits.size(), 35u);
        for (const auto group : Text::split(code.digits, ' ')) {
            EXPECT_EQ(group.size(), 5u);
            EXPECT_TRUE(std::all_of(group.begin(), group.end(), [](char c) { return c >= '0' && c <= '9'; }));
        }
        const std::string emoji = code.emoji();
        EXPECT_EQ(Text::split(emoji, ' ').size(), 8u);
    }
}

TEST(SafetyCode, RefusesAHashShorterThanTheBytesItReads) {
    EXPECT_THROW(SafetyCode::make("x", "y", fixedDigest(Bytes(25, 0))), std::invalid_argument);
    EXPECT_NO_THROW(SafetyCode::make("x", "y", fixedDigest(Bytes(26, 0))));
}
