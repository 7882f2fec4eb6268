#include <gtest/gtest.h>

#include <sodium.h>

#include <string>
#include <vector>

#include "Base/core/Base64.h"
#include "Api/core/Ed25519.h"
#include "Base/core/Hex.h"
#include "Base/core/Localized.h"
#include "Messages/E2E/core/ChaChaPoly.h"
#include "Messages/E2E/core/Hpke.h"
#include "Messages/E2E/core/MessageCrypto.h"

namespace {
using E2E::Failure;

Bytes hex(std::string_view text) { return E2E::data(text).value(); }
Bytes text(std::string_view value) { return Bytes(value.begin(), value.end()); }
// A byte string with nul bytes written as "\0" in a literal: sizeof keeps them.
template <std::size_t N>
Bytes literal(const char (&value)[N]) { return Bytes(value, value + N - 1); }

Bytes sha256(const Bytes& input) {
    Bytes digest(crypto_hash_sha256_BYTES);
    crypto_hash_sha256(digest.data(), input.data(), input.size());
    return digest;
}

// Runs the call and hands back the E2E::Failure it threw; fails the test when it threw nothing or
// something else.
template <typename Call>
std::optional<Failure> failureOf(Call call) {
    try {
        call();
    } catch (const Failure& failure) {
        return failure;
    } catch (...) {
        ADD_FAILURE() << "threw something other than E2E::Failure";
        return std::nullopt;
    }
    ADD_FAILURE() << "did not throw";
    return std::nullopt;
}

TEST(E2EFailure, DescriptionsAndEquality) {
    struct Case { Failure failure; const char* description; };
    const Case cases[] = {
        {Failure::unknownVersion(2), "Update Quillory to read this message"},
        {Failure::malformed("empty"), "malformed: empty"},
        {Failure::noKeyForWrap(42), "this device no longer has the key this message was sealed to"},
        {Failure::badSignature("signed key 7"), "a key's signature does not verify (signed key 7)"},
        {Failure::badKey(), "a key that is not a key"},
        {Failure::badEnvelope(), "an envelope of the wrong length"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.failure.description(), c.description);
        EXPECT_STREQ(c.failure.what(), c.description);
    }
    EXPECT_EQ(Failure::unknownVersion(2), Failure::unknownVersion(2));
    EXPECT_NE(Failure::unknownVersion(2), Failure::unknownVersion(3));
    EXPECT_NE(Failure::malformed("a"), Failure::badSignature("a"));
    EXPECT_EQ(Failure::noKeyForWrap(42).keyId(), 42u);
}

TEST(E2EFailure, OnlyTheUpdateTextIsTranslated) {
    Localized::setTranslator([](const char*, const char* source) { return std::string("[") + source + "]"; });
    auto update = Failure::unknownVersion(9).description();
    auto developer = Failure::malformed("x").description();
    auto english = std::string(Failure::unknownVersion(9).what());
    Localized::setTranslator({});
    EXPECT_EQ(update, "[Update Quillory to read this message]");
    EXPECT_EQ(developer, "malformed: x");
    EXPECT_EQ(english, "Update Quillory to read this message");
}

TEST(E2EJoin, OneNulBetweenNeighboursOnly) {
    EXPECT_TRUE(E2E::join({}).empty());
    EXPECT_EQ(E2E::join({E2E::bytes("abc")}), text("abc"));
    EXPECT_EQ(E2E::join({E2E::bytes("a"), E2E::bytes(""), E2E::bytes("b")}), literal("a\0\0b"));
    const std::vector<Bytes> parts{text(""), text("x")};
    EXPECT_EQ(E2E::join(parts), literal("\0x"));
}

TEST(E2EPadding, PadsToWholeBlocksAfterAMarker) {
    struct Case { std::size_t plain, padded; };
    for (auto [plain, padded] : {Case{0, 256}, Case{1, 256}, Case{255, 256}, Case{256, 512}, Case{511, 512}, Case{512, 768}}) {
        Bytes plaintext(plain, 0xAB);
        auto out = E2E::pad(plaintext);
        ASSERT_EQ(out.size(), padded) << plain;
        EXPECT_TRUE(std::equal(plaintext.begin(), plaintext.end(), out.begin())) << plain;
        EXPECT_EQ(out[plain], 0x80) << plain;
        EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(plain) + 1, out.end(), [](auto b) { return b == 0; }))
            << plain;
    }
}

TEST(E2EPadding, UnpadReadsBackAnyPlaintext) {
    for (const auto& plaintext : {Bytes{}, Bytes{0x80}, Bytes{0x00}, Bytes{0x01, 0x80, 0x00}, Bytes(255, 0x00), Bytes(300, 0x80)})
        EXPECT_EQ(E2E::unpad(E2E::pad(plaintext)), plaintext) << plaintext.size();
}

TEST(E2EPadding, UnpadEdgeCases) {
    Bytes markerThen300Zeros(301, 0x00);
    markerThen300Zeros[0] = 0x80;
    struct Case { const char* name; Bytes in; std::optional<Bytes> out; };
    const Case cases[] = {
        {"empty", {}, std::nullopt},
        {"marker alone", {0x80}, Bytes{}},
        {"marker then 300 zeros", markerThen300Zeros, Bytes{}},
        {"zeros only", Bytes(256, 0x00), std::nullopt},
        {"no marker", {0x01}, std::nullopt},
        {"other last byte", {0x80, 0x7F, 0x00}, std::nullopt},
        {"short block", {0x41, 0x80, 0x00, 0x00}, Bytes{0x41}},
    };
    for (const auto& c : cases) EXPECT_EQ(E2E::unpad(c.in), c.out) << c.name;
}

TEST(E2EStatementsV1, ExactBytes) {
    const Bytes key = {0x01, 0x02, 0x03};   // base64 "AQID"
    const Bytes other = {0xff};             // base64 "/w=="
    struct Case { const char* name; Bytes made, expected; };
    const Case cases[] = {
        {"identity", E2E::identityStatement("dev", key), literal("quillory-e2e-v1 identity\0dev\0AQID")},
        {"signed key", E2E::signedKeyStatement("dev", -7, 1700000000123, key),
         literal("quillory-e2e-v1 signed-key\0dev\0-7\0" "1700000000123\0AQID")},
        {"endorsement", E2E::endorsementStatement("new", key, other), literal("quillory-e2e-v1 endorse\0new\0AQID\0/w==")},
        {"group change", E2E::groupChangeStatement("g1", "add", "p2", 0), literal("quillory-e2e-v1 group\0g1\0add\0p2\0" "0")},
        {"message", E2E::messageAAD("c", "d", "r", 12), literal("quillory-msg-v1\0c\0d\0r\0" "12")},
        {"wrap info", E2E::wrapInfo("d"), literal("quillory-wrap-v1\0d")},
        {"blob", E2E::blobAAD("b"), literal("quillory-blob-v1\0b")},
        {"empty texts keep their places", E2E::messageAAD("", "", "", -1), literal("quillory-msg-v1\0\0\0\0-1")},
    };
    for (const auto& c : cases) EXPECT_EQ(c.made, c.expected) << c.name;
    auto endorsement = E2E::endorsementStatement("new", Bytes(32, 7), Bytes(32, 9));
    EXPECT_EQ(std::count(endorsement.begin(), endorsement.end(), 0x00), 3);
}

// RFC 8032, section 7.1, TEST 1 to TEST 3.
TEST(Ed25519, PublishedVectors) {
    struct Case { const char* secret; const char* publicKey; const char* message; const char* signature; };
    const Case cases[] = {
        {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
         "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
         "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
        {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
         "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
         "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
        {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
         "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
         "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac"
         "18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
    };
    for (const auto& c : cases) {
        auto key = Ed25519::PrivateKey::fromRaw(hex(c.secret));
        ASSERT_TRUE(key);
        auto message = hex(c.message);
        auto publicKey = key->publicKey();
        auto signature = key->sign(message);
        EXPECT_EQ(Hex::encode(publicKey), c.publicKey);
        EXPECT_EQ(Hex::encode(signature), c.signature);
        EXPECT_TRUE(Ed25519::verify(publicKey, message, signature));
        EXPECT_TRUE(E2E::verify(hex(c.signature), message, hex(c.publicKey)));
        auto altered = message;
        altered.push_back(0x00);
        EXPECT_FALSE(E2E::verify(hex(c.signature), altered, hex(c.publicKey))) << c.message;
    }
}

TEST(E2EVerify, MalformedInputsAnswerFalse) {
    auto key = Ed25519::PrivateKey::generate();
    auto message = text("statement");
    auto signature = key.sign(message);
    auto publicKey = key.publicKey();
    Bytes sig(signature.begin(), signature.end()), pub(publicKey.begin(), publicKey.end());
    EXPECT_TRUE(E2E::verify(sig, message, pub));
    EXPECT_FALSE(E2E::verify(sig, message, Bytes(pub.begin(), pub.end() - 1)));
    EXPECT_FALSE(E2E::verify(Bytes(sig.begin(), sig.end() - 1), message, pub));
    EXPECT_FALSE(E2E::verify(sig, text("statemenT"), pub));
    EXPECT_FALSE(E2E::verify({}, {}, {}));
}

// RFC 8439, section 2.8.2: the AEAD under the boxes.
TEST(ChaChaPoly, PublishedAeadVector) {
    auto key = hex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
    auto nonce = hex("070000004041424344454647");
    auto aad = hex("50515253c0c1c2c3c4c5c6c7");
    auto plaintext = text("Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, "
                          "sunscreen would be it.");
    auto sealed = ChaChaPoly::seal(key, nonce, aad, plaintext);
    EXPECT_EQ(Hex::encode(sealed),
              "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69da92728b"
              "1a71de0a9e060b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc"
              "3ff4def08e4b7a9de576d26586cec64b6116"
              "1ae10b594f09e26a7e902ecbd0600691");
    EXPECT_EQ(ChaChaPoly::open(key, nonce, aad, sealed), plaintext);
}

class ContentBox : public ::testing::Test {
protected:
    Bytes key = Bytes(32, 0x11);
    Bytes nonce = hex("000102030405060708090a0b");
    Bytes aad = E2E::messageAAD("conv", "dev", "ref", 3);
    Bytes message = text("hello");
};

TEST_F(ContentBox, LayoutAndRoundTrip) {
    auto box = E2E::sealContent(message, key, aad, ByteView(nonce));
    ASSERT_EQ(box.size(), 29u + 256u);
    EXPECT_EQ(box[0], 0x01);
    EXPECT_EQ(Bytes(box.begin() + 1, box.begin() + 13), nonce);
    EXPECT_EQ(Bytes(box.begin() + 13, box.end()), ChaChaPoly::seal(key, nonce, aad, E2E::pad(message)));
    EXPECT_EQ(E2E::openContent(box, key, aad), message);
}

TEST_F(ContentBox, NonceComesFromTheRandomSourceWhenNotGiven) {
    E2E::FixedRandom random(nonce);
    EXPECT_EQ(E2E::sealContent(message, key, aad, std::nullopt, random), E2E::sealContent(message, key, aad, ByteView(nonce)));
    EXPECT_NE(E2E::sealContent(message, key, aad), E2E::sealContent(message, key, aad));
}

TEST_F(ContentBox, FormatFailures) {
    auto box = E2E::sealContent(message, key, aad);
    auto newer = box;
    newer[0] = 0x02;
    auto unpadded = Bytes{0x01};
    auto raw = ChaChaPoly::sealCombined(key, nonce, aad, message);   // sealed without its padding
    unpadded.insert(unpadded.end(), raw.begin(), raw.end());

    auto empty = failureOf([&] { E2E::openContent({}, key, aad); });
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, Failure::malformed("empty"));
    EXPECT_EQ(empty->description(), "malformed: empty");
    auto version = failureOf([&] { E2E::openContent(newer, key, aad); });
    ASSERT_TRUE(version);
    EXPECT_EQ(*version, Failure::unknownVersion(2));
    EXPECT_EQ(version->description(), "Update Quillory to read this message");
    EXPECT_EQ(failureOf([&] { E2E::openContent(unpadded, key, aad); }), Failure::malformed("padding"));
}

TEST_F(ContentBox, CryptographicFailuresAreNotFormatFailures) {
    auto box = E2E::sealContent(message, key, aad);
    auto flipped = box;
    flipped.back() ^= 0x01;
    Bytes shortBox(28, 0x00);   // version and 27 bytes: less than nonce and tag
    shortBox[0] = 0x01;
    EXPECT_THROW(E2E::openContent(box, key, E2E::messageAAD("conv", "dev", "ref", 4)), E2E::CryptoError);
    EXPECT_THROW(E2E::openContent(box, Bytes(32, 0x12), aad), E2E::CryptoError);
    EXPECT_THROW(E2E::openContent(flipped, key, aad), E2E::CryptoError);
    EXPECT_THROW(E2E::openContent(shortBox, key, aad), E2E::CryptoError);
    EXPECT_THROW(E2E::sealContent(message, key, aad, ByteView(Bytes(11, 0))), E2E::CryptoError);
    EXPECT_THROW(E2E::sealContent(message, Bytes(31, 0), aad), E2E::CryptoError);
}

TEST_F(ContentBox, BlobsAreNotPaddedAndBoundToTheirId) {
    auto blob = E2E::sealBlob(message, key, "blob-1", ByteView(nonce));
    ASSERT_EQ(blob.size(), 29u + message.size());
    EXPECT_EQ(Bytes(blob.begin() + 13, blob.end()), ChaChaPoly::seal(key, nonce, E2E::blobAAD("blob-1"), message));
    EXPECT_EQ(E2E::openBlob(blob, key, "blob-1"), message);
    EXPECT_EQ(E2E::openBlob(E2E::sealBlob({}, key, "blob-1"), key, "blob-1"), Bytes{});
    EXPECT_THROW(E2E::openBlob(blob, key, "blob-2"), E2E::CryptoError);
    EXPECT_EQ(failureOf([&] { E2E::openBlob({}, key, "blob-1"); }), Failure::malformed("empty blob"));
    blob[0] = 0x00;
    EXPECT_EQ(failureOf([&] { E2E::openBlob(blob, key, "blob-1"); }), Failure::unknownVersion(0));
}

class KeyWrap : public ::testing::Test {
protected:
    Hpke::KeyPair recipient = Hpke::generateKeyPair();
    Bytes contentKey = E2E::random(32);
    Bytes aad = E2E::messageAAD("conv", "sender", "ref", 1);
};

TEST_F(KeyWrap, LayoutAndRoundTrip) {
    const Bytes ephemeralSeed(32, 0x5A);
    E2E::FixedRandom random(ephemeralSeed);
    auto wrapped = E2E::wrap(contentKey, recipient.publicKey, 0x01020304, "device-a", aad, random);
    ASSERT_EQ(wrapped.size(), 85u);
    EXPECT_EQ(Bytes(wrapped.begin(), wrapped.begin() + 5), (Bytes{0x01, 0x01, 0x02, 0x03, 0x04}));
    EXPECT_EQ(Bytes(wrapped.begin() + 5, wrapped.begin() + 37), Hpke::deriveKeyPair(ephemeralSeed).publicKey);
    EXPECT_EQ(E2E::wrappedKeyId(wrapped), 0x01020304u);
    EXPECT_EQ(E2E::unwrap(wrapped, recipient.privateKey, "device-a", aad), contentKey);
    // The version byte is the caller's to test.
    wrapped[0] = 0x02;
    EXPECT_EQ(E2E::unwrap(wrapped, recipient.privateKey, "device-a", aad), contentKey);
}

TEST_F(KeyWrap, EveryWrapDiffers) {
    auto first = E2E::wrap(contentKey, recipient.publicKey, 7, "device-a", aad);
    auto second = E2E::wrap(contentKey, recipient.publicKey, 7, "device-a", aad);
    EXPECT_EQ(first.size(), 85u);
    EXPECT_NE(first, second);
}

TEST_F(KeyWrap, OpensOnlyForTheDeviceKeyAndDataItWasMadeFor) {
    auto wrapped = E2E::wrap(contentKey, recipient.publicKey, 7, "device-a", aad);
    EXPECT_THROW(E2E::unwrap(wrapped, recipient.privateKey, "device-b", aad), E2E::CryptoError);
    EXPECT_THROW(E2E::unwrap(wrapped, Hpke::generateKeyPair().privateKey, "device-a", aad), E2E::CryptoError);
    EXPECT_THROW(E2E::unwrap(wrapped, recipient.privateKey, "device-a", E2E::messageAAD("conv", "sender", "ref", 2)),
                 E2E::CryptoError);
    EXPECT_THROW(E2E::wrap(contentKey, Bytes(31, 1), 7, "device-a", aad), E2E::CryptoError);
    EXPECT_THROW(E2E::wrap(Bytes(16, 1), recipient.publicKey, 7, "device-a", aad), E2E::CryptoError);
}

TEST_F(KeyWrap, LengthAndKeyIdFailures) {
    auto wrapped = E2E::wrap(contentKey, recipient.publicKey, 7, "device-a", aad);
    auto shortened = Bytes(wrapped.begin(), wrapped.end() - 1);
    auto failure = failureOf([&] { E2E::unwrap(shortened, recipient.privateKey, "device-a", aad); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, Failure::malformed("wrapped key is 84 bytes"));

    struct Case { Bytes in; std::optional<std::uint32_t> id; std::optional<Failure> failure; };
    const Case cases[] = {
        {{0x01, 0x00, 0x00, 0x00, 0x07}, 7u, std::nullopt},
        {{0x01, 0xff, 0xff, 0xff, 0xff, 0x99}, 0xffffffffu, std::nullopt},
        {{0x01, 0x00, 0x00, 0x07}, std::nullopt, Failure::malformed("wrapped key too short")},
        {{}, std::nullopt, Failure::malformed("wrapped key too short")},
        {{0x02, 0x00, 0x00, 0x00, 0x07}, std::nullopt, Failure::unknownVersion(2)},
    };
    for (const auto& c : cases) {
        if (c.id) EXPECT_EQ(E2E::wrappedKeyId(c.in), *c.id);
        else EXPECT_EQ(failureOf([&] { E2E::wrappedKeyId(c.in); }), c.failure);
    }
}

TEST(E2EFingerprint, SortsByIdBytesAndHashesTheLines) {
    const E2E::DeviceKeys a{"a1", Bytes(32, 1), Bytes(32, 2)};
    const E2E::DeviceKeys capitalB{"B2", Bytes(32, 3), Bytes(32, 4)};
    const E2E::DeviceKeys prefix{"a", Bytes(32, 5), Bytes(32, 6)};
    const E2E::DeviceKeys accented{"\xc3\xa9", Bytes(32, 7), Bytes(32, 8)};   // bytes above 0x7f sort last
    auto line = [](const E2E::DeviceKeys& d) {
        return d.deviceId + ":" + Base64::encode(d.publicKey) + ":" + Base64::encode(d.encryptionKey);
    };
    auto expectedInput = literal("quillory-e2e-v1 safety\0");
    auto lines = text(line(capitalB) + "\n" + line(prefix) + "\n" + line(a) + "\n" + line(accented));
    expectedInput.insert(expectedInput.end(), lines.begin(), lines.end());

    const std::vector<E2E::DeviceKeys> given{accented, a, capitalB, prefix}, reversed{prefix, capitalB, a, accented};
    auto digest = E2E::fingerprint(given);
    EXPECT_EQ(Bytes(digest.begin(), digest.end()), sha256(expectedInput));
    EXPECT_EQ(E2E::fingerprint(reversed), digest);

    auto none = E2E::fingerprint({});
    EXPECT_EQ(Bytes(none.begin(), none.end()), sha256(literal("quillory-e2e-v1 safety\0")));
}

TEST(E2EHex, StrictPairsOfDigits) {
    struct Case { const char* in; std::optional<Bytes> out; };
    const Case cases[] = {
        {"", Bytes{}},
        {"0A0b", Bytes{0x0A, 0x0B}},
        {"ff00", Bytes{0xFF, 0x00}},
        {"abc", std::nullopt},
        {"zz", std::nullopt},
        {"0x0a", std::nullopt},
        {"0a 0b", std::nullopt},
        {"+a", std::nullopt},
        {"-0", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(E2E::data(c.in), c.out) << c.in;
}

TEST(E2ERandom, DrawsFromTheGivenSource) {
    EXPECT_TRUE(E2E::random(0).empty());
    EXPECT_EQ(E2E::random(16).size(), 16u);
    EXPECT_NE(E2E::random(16), E2E::random(16));
    E2E::FixedRandom fixed(Bytes{1, 2, 3});
    EXPECT_EQ(E2E::random(2, fixed), (Bytes{1, 2}));
    EXPECT_THROW(E2E::random(2, fixed), std::logic_error);
}
}
