#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "Base/core/Base64.h"
#include "Base/core/Decode.h"
#include "Base/core/Hex.h"
#include "Messages/E2E/core/E2EStatements.h"

namespace {
using E2E::RecoveryCodeError;

Bytes hex(std::string_view text) { return E2E::data(text).value(); }
template <std::size_t N>
Bytes literal(const char (&value)[N]) { return Bytes(value, value + N - 1); }
Bytes counting(std::size_t count) {
    Bytes out(count);
    std::iota(out.begin(), out.end(), std::uint8_t{0});
    return out;
}

std::optional<RecoveryCodeError::Kind> parseError(std::string_view typed) {
    try {
        E2E::parseRecoveryCode(typed);
    } catch (const RecoveryCodeError& error) {
        return error.kind();
    }
    return std::nullopt;
}

TEST(E2EJoined, TextsWithOneNulBetween) {
    struct Case { const char* name; Bytes made, expected; };
    const Case cases[] = {
        {"none", E2E::joined({}), {}},
        {"one", E2E::joined({"label"}), literal("label")},
        {"letter then empty", E2E::joined({"a", ""}), literal("a\0")},
        {"empty then letter", E2E::joined({"", "a"}), literal("\0a")},
        {"not escaped", E2E::joined({std::string_view("a\0b", 3)}), E2E::joined({"a", "b"})},
        {"utf-8 unchanged", E2E::joined({"caf\xc3\xa9", "x"}), literal("caf\xc3\xa9\0x")},
    };
    for (const auto& c : cases) EXPECT_EQ(c.made, c.expected) << c.name;
    const std::vector<std::string> parts{"quillory-e2e-v2 contest", "p", "", "d", "-3"};
    EXPECT_EQ(E2E::joined(parts), E2E::contestStatement("p", "", "d", -3));
    EXPECT_EQ(E2E::contestStatement("p", "head", "d", 12), literal("quillory-e2e-v2 contest\0p\0head\0d\0" "12"));
}

TEST(E2ECanonicalBase64, StrictDecodeThenEncode) {
    struct Case { const char* in; std::optional<std::string> out; };
    const Case cases[] = {
        {"AQID", "AQID"}, {"/w==", "/w=="}, {"", ""}, {"/w", std::nullopt}, {"AQ ID", std::nullopt},
        {"AQID\n", std::nullopt}, {"-_8=", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(E2E::canonicalBase64(c.in), c.out) << c.in;
}

TEST(E2EDeviceId, FirstHalfOfTheKeysDigest) {
    // The public key of RFC 8032's first test; digest worked out independently.
    EXPECT_EQ(E2E::deviceId(hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a")),
              "21fe31dfa154a261626bf854046fd227");
    EXPECT_EQ(E2E::deviceId(Bytes(31, 1)), "");
    EXPECT_EQ(E2E::deviceId(Bytes(33, 1)), "");
    EXPECT_EQ(E2E::deviceId({}), "");
}

TEST(E2EAnchors, DigestOverSortedCanonicalLines) {
    const E2E::Anchor good{"b-dev", Base64::encode(Bytes(32, 1))};
    const E2E::Anchor unreadable{"a-dev", "not base64!"};
    const std::vector<E2E::Anchor> given{good, unreadable}, reversed{unreadable, good};
    // SHA-256 of "quillory-e2e-v2 anchors", nul, "a-dev:\nb-dev:AQEB…", worked out independently.
    EXPECT_EQ(Hex::encode(E2E::anchorsDigest(given)), "16c70af84197a3c4e5c30893dae8de21f5fd2a240612531b455a559bb6872609");
    EXPECT_EQ(E2E::anchorsDigest(reversed), E2E::anchorsDigest(given));
    EXPECT_EQ(Hex::encode(E2E::anchorsDigest({})), "99d5673696342f166bcf2dfe8e23036e07d1fb7690781b0c87e65fcb7f90905a");
}

TEST(E2EAnchors, JsonFormRequiresBothKeys) {
    const E2E::Anchor anchor{"dev", "AQID"};
    nlohmann::json j = anchor;
    EXPECT_EQ(j, (nlohmann::json{{"deviceId", "dev"}, {"publicKey", "AQID"}}));
    EXPECT_EQ(j.get<E2E::Anchor>(), anchor);
    EXPECT_THROW((nlohmann::json{{"deviceId", "dev"}}.get<E2E::Anchor>()), DecodeError);
    EXPECT_THROW((nlohmann::json{{"deviceId", "dev"}, {"publicKey", nullptr}}.get<E2E::Anchor>()), DecodeError);
}

TEST(E2ENewDeviceCode, FourGroupsOfUpperCaseHex) {
    auto code = E2E::newDeviceCode("person-1", counting(32), Bytes(32, 2), Bytes(32, 3));
    EXPECT_EQ(code, "CEFC A017 66FC FBCA");   // worked out independently
    auto other = E2E::newDeviceCode("person-2", counting(32), Bytes(32, 2), Bytes(32, 3));
    EXPECT_NE(other, code);
    EXPECT_EQ(other.size(), 19u);
}

TEST(E2ERecoveryCode, TextOfASecret) {
    EXPECT_EQ(E2E::recoveryCodeText(counting(20)), "000G-40R4-0M30-E209-185G-R38E-1W81-24GK");
    EXPECT_EQ(E2E::recoveryCodeText(Bytes(20, 0xff)), "ZZZZ-ZZZZ-ZZZZ-ZZZZ-ZZZZ-ZZZZ-ZZZZ-ZZZZ");
    EXPECT_EQ(E2E::recoveryCodeText(Bytes(20, 0x00)), "0000-0000-0000-0000-0000-0000-0000-0000");
}

TEST(E2ERecoveryCode, TolerantReading) {
    const auto secret = counting(20);
    const char* spellings[] = {
        "000G-40R4-0M30-E209-185G-R38E-1W81-24GK",
        "000g-40r4-0m30-e209-185g-r38e-1w81-24gk",
        "000G40R40M30E209185GR38E1W8124GK",
        "000G 40R4 0M30 E209 185G R38E 1W81 24GK",
        " 000G--40R4-0M30-E209-185G-R38E-1W81-24GK ",
        "OOOG-4OR4-OM3O-E2O9-I85G-R38E-lW8L-24GK",   // O for 0, I and l and L for 1
        "000G-40R4-0M30-E209-\u013185G-R38E-1W81-24GK",       // a dotless i upper-cases to I
    };
    for (const char* typed : spellings) EXPECT_EQ(E2E::parseRecoveryCode(typed), secret) << typed;
}

TEST(E2ERecoveryCode, TyposAndLengths) {
    using Kind = RecoveryCodeError::Kind;
    struct Case { std::string typed; std::optional<Kind> error; };
    const Case cases[] = {
        {"000G-40R4-0M30-E209-185G-R38E-1W81-24GU", Kind::typo},
        {"000G-40R4-0M30-E209-185G-R38E-1W81-24G\t", Kind::typo},
        {"000G_40R4", Kind::typo},                 // too short and a bad character: the character wins
        {"000G-40R4-0M30-E209-185G-R38E-1W81-24G\xc3\xa9", Kind::typo},
        {"000G-40R4-0M30-E209-185G-R38E-1W81-24G", Kind::length},
        {"000G-40R4-0M30-E209-185G-R38E-1W81-24GK0", Kind::length},
        {"", Kind::length},
        {"000G-40R4-0M30-E209-185G-R38E-1W81-24GK", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseError(c.typed), c.error) << c.typed;
    EXPECT_STREQ(RecoveryCodeError(Kind::typo).what(), "typo");
    EXPECT_STREQ(RecoveryCodeError(Kind::length).what(), "length");
}

TEST(E2ERecoveryCode, RandomSecretsSurviveTheRoundTrip) {
    for (int i = 0; i < 20; ++i) {
        auto secret = E2E::random(E2E::kRecoverySecretBytes);
        auto code = E2E::recoveryCodeText(secret);
        ASSERT_EQ(code.size(), 39u);
        EXPECT_EQ(E2E::parseRecoveryCode(code), secret) << code;
    }
}

TEST(E2ERecoveryCode, SeedAndKey) {
    const auto secret = counting(20);
    // HKDF-SHA256, empty salt, raw label as info, worked out independently.
    EXPECT_EQ(Hex::encode(E2E::recoverySeed(secret)), "325708d35ca28df3da37671e4eac33f5389058a6d645a0c139fd4658a8051648");
    auto first = E2E::recoveryKey(secret);
    auto second = E2E::recoveryKey(secret);
    auto seed = E2E::recoverySeed(secret);
    auto raw = first.key.raw();
    EXPECT_EQ(Bytes(raw.begin(), raw.end()), seed);
    EXPECT_EQ(first.publicKey, first.key.publicKey());
    EXPECT_EQ(first.publicKey, second.publicKey);
    EXPECT_EQ(first.deviceId, E2E::deviceId(first.publicKey));
    EXPECT_EQ(first.deviceId.size(), 32u);
}

TEST(E2EMessageClasses, ExactNamesOnly) {
    const auto& classes = E2E::messageClasses();
    EXPECT_EQ(classes.size(), 8u);
    for (const char* name : {"message", "touch", "reaction", "file", "voice", "edit", "control", "notice"})
        EXPECT_TRUE(classes.contains(name)) << name;
    EXPECT_FALSE(classes.contains("Message"));
    EXPECT_FALSE(classes.contains("invite"));
}
}
