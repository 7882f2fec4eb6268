#include <gtest/gtest.h>
#include <sodium.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/E2ETestKeys.h"
#include "Messages/E2E/core/CryptoError.h"
#include "Messages/E2E/core/E2EWrap.h"
#include "Messages/E2E/core/Hpke.h"
#include "Messages/E2E/core/MessageCrypto.h"
#include "Messages/E2E/core/RandomSource.h"
#include "support/SodiumReference.h"

using namespace E2ETest;
using std::chrono::system_clock;

namespace {
// The failure kind thrown by `action`, or a test failure when it throws anything else or nothing.
std::optional<E2E::Failure> failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const E2E::Failure& failure) {
        return failure;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "expected E2E::Failure, got: " << other.what();
        return std::nullopt;
    }
    ADD_FAILURE() << "expected E2E::Failure, nothing was thrown";
    return std::nullopt;
}

system_clock::time_point atNanoseconds(std::int64_t ns) {
    return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(std::chrono::nanoseconds(ns)));
}

std::string stamped(std::string_view json, system_clock::time_point now, const Bytes& fk) {
    return textOf(E2E::stampMessage(bytesOf(json), now, fk).json);
}

Bytes sealedBody(std::string_view message, const Bytes& key, std::string_view aad) {
    return E2E::sealContentV2(E2E::pad(bytesOf(message)), key, filled(12, 0x42), bytesOf(aad));
}

// A body made by libsodium around exactly `padded`, to reach the unpadding of the opener.
Bytes bodyAround(const Bytes& padded, const Bytes& key, const Bytes& nonce, std::string_view aad) {
    Bytes ciphertext(padded.size() + crypto_aead_chacha20poly1305_ietf_ABYTES);
    unsigned long long length = 0;
    crypto_aead_chacha20poly1305_ietf_encrypt(ciphertext.data(), &length, padded.data(), padded.size(),
                                              reinterpret_cast<const unsigned char*>(aad.data()), aad.size(), nullptr,
                                              nonce.data(), key.data());
    return concat({Bytes{2}, nonce, ciphertext});
}
}

// --- wraps ------------------------------------------------------------------------------------------

TEST(E2EWrap, InfoAndAdditionalDataAreExactBytes) {
    EXPECT_EQ(E2E::wrapInfoV2("dev"), bytesOf(std::string("quillory-wrap-v2\0dev", 20)));
    const Bytes body = bytesOf("sealed body");
    EXPECT_EQ(E2E::wrapAad(bytesOf("aad"), body),
              concat({bytesOf("aad"), Bytes{0}, bytesOf(SodiumReference::sha256Hex("sealed body"))}));
    EXPECT_EQ(E2E::wrapAad({}, {}).size(), 1u + 64u);
}

TEST(E2EWrap, KeyIdOfEitherFormatNeeds85Bytes) {
    struct Case { Bytes wrap; std::optional<std::uint32_t> id; };
    const Bytes tail(80, 0xEE);
    const std::vector<Case> cases = {
        {concat({Bytes{2, 0, 0, 0, 7}, tail}), 7},
        {concat({Bytes{1, 0, 0, 0, 7}, tail}), 7},            // the version byte is not looked at
        {concat({Bytes{9, 0x01, 0x02, 0x03, 0x04}, tail}), 0x01020304u},
        {concat({Bytes{2, 0xFF, 0xFF, 0xFF, 0xFE}, tail}), 0xFFFFFFFEu},
        {filled(84, 2), std::nullopt},
        {filled(86, 2), std::nullopt},
        {Bytes{}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wrap.size());
        if (c.id) {
            EXPECT_EQ(E2E::wrapKeyIdAnyVersion(c.wrap), *c.id);
        } else {
            auto failure = failureOf([&] { E2E::wrapKeyIdAnyVersion(c.wrap); });
            ASSERT_TRUE(failure);
            EXPECT_EQ(failure->kind(), E2E::Failure::Kind::badEnvelope);
            EXPECT_STREQ(failure->what(), "an envelope of the wrong length");
        }
    }
}

class WrapV2 : public ::testing::Test {
protected:
    KeyPair sender = x25519(1);
    KeyPair recipient = x25519(2);
    Bytes contentKey = filled(32, 0xC0);
    E2E::WrapTarget target{"dev", recipient.publicKey, 7};
    Bytes ephemeralSeed = filled(32, 0x5E);

    Bytes wrap(const Bytes& aad = bytesOf("aad")) {
        E2E::FixedRandom random(ephemeralSeed);
        auto wrapped = E2E::wrapKeyV2(contentKey, target, sender.privateKey, aad, random);
        EXPECT_EQ(random.remaining(), 0u);   // one ephemeral key per wrap
        return wrapped;
    }
};

TEST_F(WrapV2, LayoutIsVersionKeyIdEncapsulatedKeyAndSealedKey) {
    const Bytes wrapped = wrap();
    ASSERT_EQ(wrapped.size(), 85u);
    EXPECT_EQ(Bytes(wrapped.begin(), wrapped.begin() + 5), (Bytes{2, 0, 0, 0, 7}));
    EXPECT_EQ(Bytes(wrapped.begin() + 5, wrapped.begin() + 37), Hpke::deriveKeyPair(ephemeralSeed).publicKey);
    EXPECT_EQ(E2E::wrapKeyIdAnyVersion(wrapped), 7u);
    // The same randomness gives the same bytes; other randomness other bytes.
    EXPECT_EQ(wrap(), wrapped);
    ephemeralSeed[0] ^= 1;
    EXPECT_NE(wrap(), wrapped);
}

TEST_F(WrapV2, OpensWithHandMadeInfoInAuthenticatedMode) {
    const Bytes wrapped = wrap();
    const Bytes enc(wrapped.begin() + 5, wrapped.begin() + 37), ciphertext(wrapped.begin() + 37, wrapped.end());
    const Bytes info = bytesOf(std::string("quillory-wrap-v2\0dev", 20));
    EXPECT_EQ(Hpke::openAuth(enc, recipient.privateKey, info, bytesOf("aad"), ciphertext, sender.publicKey), contentKey);
    EXPECT_THROW(Hpke::openBase(enc, recipient.privateKey, info, bytesOf("aad"), ciphertext), E2E::CryptoError);
}

TEST_F(WrapV2, UnwrapsOnlyForItsDeviceSenderAndBody) {
    const Bytes wrapped = wrap();
    EXPECT_EQ(E2E::unwrapKeyV2(wrapped, recipient.privateKey, "dev", bytesOf("aad"), sender.publicKey), contentKey);

    struct Case { const char* name; Bytes privateKey; std::string device; Bytes aad; Bytes senderPublic; };
    const std::vector<Case> wrong = {
        {"another device", recipient.privateKey, "other", bytesOf("aad"), sender.publicKey},
        {"another sender", recipient.privateKey, "dev", bytesOf("aad"), x25519(3).publicKey},
        {"another body", recipient.privateKey, "dev", bytesOf("x"), sender.publicKey},
        {"another recipient key", x25519(4).privateKey, "dev", bytesOf("aad"), sender.publicKey},
    };
    for (const auto& c : wrong)
        EXPECT_THROW(E2E::unwrapKeyV2(wrapped, c.privateKey, c.device, c.aad, c.senderPublic), E2E::CryptoError) << c.name;

    Bytes altered = wrapped;
    altered[60] ^= 0x01;
    EXPECT_THROW(E2E::unwrapKeyV2(altered, recipient.privateKey, "dev", bytesOf("aad"), sender.publicKey),
                 E2E::CryptoError);
}

TEST_F(WrapV2, UnwrapRefusesShapesWithTypedFailures) {
    const Bytes wrapped = wrap();
    Bytes versionOne = wrapped;
    versionOne[0] = 1;
    using Kind = E2E::Failure::Kind;
    struct Case { const char* name; Bytes wrap; Bytes privateKey; Bytes senderPublic; Kind kind; };
    const std::vector<Case> cases = {
        {"84 bytes", Bytes(wrapped.begin(), wrapped.end() - 1), recipient.privateKey, sender.publicKey, Kind::badEnvelope},
        {"86 bytes", concat({wrapped, Bytes{0}}), recipient.privateKey, sender.publicKey, Kind::badEnvelope},
        {"version 1", versionOne, recipient.privateKey, sender.publicKey, Kind::unknownVersion},
        {"31-byte private key", wrapped, filled(31, 1), sender.publicKey, Kind::badKey},
        {"33-byte sender key", wrapped, recipient.privateKey, filled(33, 1), Kind::badKey},
        {"empty sender key", wrapped, recipient.privateKey, Bytes{}, Kind::badKey},
    };
    for (const auto& c : cases) {
        auto failure = failureOf([&] { E2E::unwrapKeyV2(c.wrap, c.privateKey, "dev", bytesOf("aad"), c.senderPublic); });
        ASSERT_TRUE(failure) << c.name;
        EXPECT_EQ(failure->kind(), c.kind) << c.name;
    }
    auto version = failureOf([&] { E2E::unwrapKeyV2(versionOne, recipient.privateKey, "dev", {}, sender.publicKey); });
    ASSERT_TRUE(version);
    EXPECT_EQ(version->version(), 1);
}

TEST_F(WrapV2, WrappingRefusesKeysThatAreNotKeys) {
    E2E::FixedRandom random(ephemeralSeed);
    auto shortTarget = target;
    shortTarget.signedKey = filled(31, 9);
    for (auto attempt : std::vector<std::function<void()>>{
             [&] { E2E::wrapKeyV2(contentKey, shortTarget, sender.privateKey, {}, random); },
             [&] { E2E::wrapKeyV2(contentKey, target, filled(33, 1), {}, random); }}) {
        auto failure = failureOf(attempt);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind(), E2E::Failure::Kind::badKey);
        EXPECT_STREQ(failure->what(), "a key that is not a key");
    }
}

TEST(E2EWrapFormatOne, UnwrapsFromRawKeyBytes) {
    const auto recipient = x25519(5);
    const Bytes contentKey = filled(32, 0xAB);
    const Bytes aad = E2E::messageAAD("cv", "dA", "r1", 3);
    const Bytes wrapped = E2E::wrap(contentKey, recipient.publicKey, 9, "dB", aad);
    EXPECT_EQ(E2E::unwrapKey(wrapped, recipient.privateKey, "dB", aad), contentKey);
    EXPECT_THROW(E2E::unwrapKey(wrapped, recipient.privateKey, "other", aad), E2E::CryptoError);
    EXPECT_THROW(E2E::unwrapKey(wrapped, filled(31, 1), "dB", aad), E2E::CryptoError);
    auto tooShort = failureOf([&] { E2E::unwrapKey(Bytes(84, 1), recipient.privateKey, "dB", aad); });
    ASSERT_TRUE(tooShort);
    EXPECT_EQ(tooShort->reason(), "wrapped key is 84 bytes");
}

// --- sealed content ---------------------------------------------------------------------------------

TEST(E2ESealedContent, BodyLengthFollowsThePaddingBlocks) {
    const Bytes key = filled(32, 1);
    struct Case { std::size_t message; std::size_t body; };
    for (auto [message, body] : {Case{0, 285}, Case{10, 285}, Case{255, 285}, Case{256, 541}, Case{511, 541}, Case{512, 797}})
        EXPECT_EQ(sealedBody(std::string(message, 'm'), key, "aad").size(), body) << message;
}

TEST(E2ESealedContent, BodyIsVersionThenAStandardBox) {
    const Bytes key = filled(32, 1), nonce = filled(12, 0x42);
    const Bytes padded = E2E::pad(bytesOf("hello"));
    const Bytes body = E2E::sealContentV2(padded, key, nonce, bytesOf("aad"));
    ASSERT_EQ(body.size(), 1 + 12 + 256 + 16u);
    EXPECT_EQ(body[0], 2);
    EXPECT_EQ(Bytes(body.begin() + 1, body.begin() + 13), nonce);
    Bytes opened(256);
    unsigned long long length = 0;
    ASSERT_EQ(crypto_aead_chacha20poly1305_ietf_decrypt(opened.data(), &length, nullptr, body.data() + 13, body.size() - 13,
                                                        reinterpret_cast<const unsigned char*>("aad"), 3, body.data() + 1,
                                                        key.data()),
              0);
    EXPECT_EQ(opened, padded);
}

TEST(E2ESealedContent, OpensToPaddedContentAndPlaintext) {
    const Bytes key = filled(32, 1);
    const std::string message = std::string("{\"t\":\"ends in nul and marker\"}") + '\x80' + '\0';
    const auto opened = E2E::openContentV2(sealedBody(message, key, "aad"), key, bytesOf("aad"));
    EXPECT_EQ(opened.plaintext, bytesOf(message));
    EXPECT_EQ(opened.padded, E2E::pad(bytesOf(message)));
}

TEST(E2ESealedContent, OpeningRefusesShapesAndForgeries) {
    const Bytes key = filled(32, 1), nonce = filled(12, 3);
    const Bytes good = sealedBody("{}", key, "aad");
    Bytes versionOne = good;
    versionOne[0] = 1;
    Bytes flipped = good;
    flipped[40] ^= 0x10;
    using Kind = E2E::Failure::Kind;
    struct Case { const char* name; Bytes body; Bytes key; std::string aad; std::optional<Kind> kind; std::string reason; };
    const std::vector<Case> cases = {
        {"28 bytes", concat({Bytes{2}, filled(27, 0)}), key, "aad", Kind::badEnvelope, ""},
        {"empty", Bytes{}, key, "aad", Kind::badEnvelope, ""},
        {"29 bytes with a wrong tag", concat({Bytes{2}, filled(28, 0)}), key, "aad", std::nullopt, ""},
        {"29 bytes of version 1", concat({Bytes{1}, filled(28, 0)}), key, "aad", Kind::unknownVersion, ""},
        {"version 1", versionOne, key, "aad", Kind::unknownVersion, ""},
        {"another key", good, filled(32, 2), "aad", std::nullopt, ""},
        {"another additional data", good, key, "aax", std::nullopt, ""},
        {"an altered byte", flipped, key, "aad", std::nullopt, ""},
        {"a short key", good, filled(16, 1), "aad", std::nullopt, ""},
        {"zeros without marker", bodyAround(concat({bytesOf("{}"), filled(254, 0)}), key, nonce, "aad"), key, "aad",
         Kind::malformed, "padding"},
        {"marker not last", bodyAround(concat({bytesOf("{}"), Bytes{0x80, 0x01}}), key, nonce, "aad"), key, "aad",
         Kind::malformed, "padding"},
        {"all zeros", bodyAround(filled(256, 0), key, nonce, "aad"), key, "aad", Kind::malformed, "padding"},
        {"empty content", bodyAround(Bytes{}, key, nonce, "aad"), key, "aad", Kind::malformed, "padding"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.kind) {
            EXPECT_THROW(E2E::openContentV2(c.body, c.key, bytesOf(c.aad)), E2E::CryptoError);
            continue;
        }
        auto failure = failureOf([&] { E2E::openContentV2(c.body, c.key, bytesOf(c.aad)); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind(), *c.kind);
        EXPECT_EQ(failure->reason(), c.reason);
        if (*c.kind == Kind::unknownVersion) {
            EXPECT_EQ(failure->version(), 1);
        }
    }
}

TEST(E2ESealedContent, PaddingNeedNotFillWholeBlocks) {
    const Bytes key = filled(32, 1), nonce = filled(12, 3);
    const auto opened = E2E::openContentV2(bodyAround(bytesOf("{}\x80"), key, nonce, "aad"), key, bytesOf("aad"));
    EXPECT_EQ(opened.plaintext, bytesOf("{}"));
}

// --- commitment and stamp -----------------------------------------------------------------------------

TEST(E2ECommitment, IsHmacSha256OfThePaddedContent) {
    const Bytes fk = filled(32, 0x11), padded = E2E::pad(bytesOf("{\"a\":1}"));
    std::array<std::uint8_t, 32> expected{};
    crypto_auth_hmacsha256(expected.data(), padded.data(), padded.size(), fk.data());
    EXPECT_EQ(E2E::commitment(fk, padded), expected);

    Bytes otherKey = fk, otherContent = padded;
    otherKey[31] ^= 1;
    otherContent[100] ^= 1;
    EXPECT_NE(E2E::commitment(otherKey, padded), expected);
    EXPECT_NE(E2E::commitment(fk, otherContent), expected);
}

TEST(E2EStamp, AppendsTimeAndKeyAfterTheLastMember) {
    const Bytes fk = filled(32, 0xAA);
    const std::string key = SodiumReference::base64(fk.data(), fk.size());
    ASSERT_EQ(key.size(), 44u);
    const auto at1s = system_clock::time_point(std::chrono::seconds(1));
    struct Case { std::string in; std::string out; };
    const std::vector<Case> cases = {
        {"{}", "{\"ts\":1000,\"fk\":\"" + key + "\"}"},
        {" { \n\t} \r\n", " { \n\t\"ts\":1000,\"fk\":\"" + key + "\"}"},
        {"{\"a\":1}", "{\"a\":1,\"ts\":1000,\"fk\":\"" + key + "\"}"},
        {"{\"b\":\"}\" , \"a\":1 \n}  \n", "{\"b\":\"}\" , \"a\":1 \n,\"ts\":1000,\"fk\":\"" + key + "\"}"},
        {"[1,2]", "[1,2]"},
        {"42", "42"},
        {"", ""},
        {" \n ", " \n "},
        {"{\"a\":1} x", "{\"a\":1} x"},
    };
    for (const auto& c : cases) {
        const auto result = E2E::stampMessage(bytesOf(c.in), at1s, fk);
        EXPECT_EQ(textOf(result.json), c.out) << c.in;
        EXPECT_EQ(result.fk, fk);
    }
}

TEST(E2EStamp, SendTimeRoundsHalvesAwayFromZero) {
    const Bytes fk = filled(32, 0);
    const std::string tail = ",\"fk\":\"" + SodiumReference::base64(fk.data(), fk.size()) + "\"}";
    struct Case { std::int64_t ns; std::string ts; };
    for (auto [ns, ts] : {Case{1'500'000, "2"}, Case{1'499'999, "1"}, Case{-1'500'000, "-2"}, Case{-1'499'999, "-1"},
                          Case{1'793'613'600'000'000'000, "1793613600000"}, Case{0, "0"}})
        EXPECT_EQ(stamped("{}", atNanoseconds(ns), fk), "{\"ts\":" + ts + tail) << ns;
}

// --- the sending side -------------------------------------------------------------------------------

class SealV2 : public ::testing::Test {
protected:
    KeyPair sender = x25519(1);
    KeyPair b = x25519(2), c = x25519(3);
    Bytes fk = filled(32, 0xF0), contentKey = filled(32, 0xC0), nonce = filled(12, 0x0E);
    std::vector<E2E::WrapTarget> targets{{"dB", b.publicKey, 3}, {"dC", c.publicKey, 4}};
    system_clock::time_point now = system_clock::time_point(std::chrono::seconds(1'793'613'600));

    E2E::FixedRandom randomFor(bool stamp, std::size_t wraps) {
        E2E::FixedRandom random;
        if (stamp) random.queue(fk);
        random.queue(contentKey);
        random.queue(nonce);
        for (std::size_t i = 0; i < wraps; ++i) random.queue(filled(32, static_cast<std::uint8_t>(0x30 + i)));
        return random;
    }

    E2E::SealedV2 seal(bool stamp, E2E::FixedRandom& random, ByteView senderPublicKey = {}) {
        E2E::SealRequest request;
        request.senderPublicKey = senderPublicKey;
        request.content = E2E::bytes(R"({"v":1,"t":"text","body":"hi"})");
        request.stamp = stamp;
        request.now = now;
        request.aadFor = [](std::string_view commitment) {
            return E2E::messageAADV2("cv_1", "pe_a", "dA", "r1", 0, "message", commitment);
        };
        request.senderPrivateKey = sender.privateKey;
        request.targets = targets;
        return E2E::sealV2(request, random);
    }
};

TEST_F(SealV2, StampedMessageCommitsAndWrapsForEveryDevice) {
    auto random = randomFor(true, 2);
    const auto sealed = seal(true, random);
    EXPECT_EQ(random.remaining(), 0u);

    const std::string stampedText = stamped(R"({"v":1,"t":"text","body":"hi"})", now, fk);
    const Bytes padded = E2E::pad(bytesOf(stampedText));
    std::array<std::uint8_t, 32> hmac{};
    crypto_auth_hmacsha256(hmac.data(), padded.data(), padded.size(), fk.data());
    EXPECT_EQ(sealed.commitment, SodiumReference::base64(hmac.data(), hmac.size()));

    const Bytes aad = bytesOf(std::string("quillory-msg-v2\0cv_1\0pe_a\0dA\0r1\0" "0\0message\0", 42) + sealed.commitment);
    EXPECT_EQ(sealed.body, E2E::sealContentV2(padded, contentKey, nonce, aad));
    ASSERT_EQ(sealed.wraps.size(), 2u);
    for (const auto& [device, pair, keyId] : {std::tuple{"dB", b, 3u}, std::tuple{"dC", c, 4u}}) {
        const Bytes& wrapped = sealed.wraps.at(device);
        EXPECT_EQ(E2E::wrapKeyIdAnyVersion(wrapped), keyId);
        EXPECT_EQ(E2E::unwrapKeyV2(wrapped, pair.privateKey, device, E2E::wrapAad(aad, sealed.body), sender.publicKey),
                  contentKey);
    }
}

TEST_F(SealV2, UnstampedContentHasNoCommitmentAndIsSealedAsGiven) {
    auto random = randomFor(false, 2);
    const auto sealed = seal(false, random);
    EXPECT_EQ(random.remaining(), 0u);
    EXPECT_EQ(sealed.commitment, "");
    const Bytes aad = E2E::messageAADV2("cv_1", "pe_a", "dA", "r1", 0, "message", "");
    EXPECT_EQ(E2E::openContentV2(sealed.body, contentKey, aad).plaintext, bytesOf(R"({"v":1,"t":"text","body":"hi"})"));
}

TEST_F(SealV2, LaterTargetOfTheSameDeviceReplacesTheEarlier) {
    targets.push_back({"dB", c.publicKey, 9});
    auto random = randomFor(true, 3);
    const auto sealed = seal(true, random);
    ASSERT_EQ(sealed.wraps.size(), 2u);
    EXPECT_EQ(E2E::wrapKeyIdAnyVersion(sealed.wraps.at("dB")), 9u);
}

TEST_F(SealV2, KeyThatIsNotAKeyFailsTheWholeMessageBeforeDrawing) {
    for (int which = 0; which < 2; ++which) {
        auto random = randomFor(true, 2);
        if (which == 0) targets[1].signedKey = filled(31, 1);
        else sender.privateKey.pop_back();
        auto failure = failureOf([&] { seal(true, random); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind(), E2E::Failure::Kind::badKey);
        EXPECT_EQ(random.remaining(), 32u + 32u + 12u + 64u);
    }
}

// The sender's public half, when given, is what the wraps bind, exactly as when it is worked out.
TEST_F(SealV2, GivenSenderPublicKeySealsTheSameAsTheDerivedOne) {
    auto derivedRandom = randomFor(true, 2), givenRandom = randomFor(true, 2);
    const auto derived = seal(true, derivedRandom);
    const auto given = seal(true, givenRandom, sender.publicKey);
    EXPECT_EQ(given.body, derived.body);
    EXPECT_EQ(given.wraps, derived.wraps);

    auto random = randomFor(true, 2);
    const Bytes shortKey = filled(31, 1);
    auto failure = failureOf([&] { seal(true, random, shortKey); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), E2E::Failure::Kind::badKey);
}
