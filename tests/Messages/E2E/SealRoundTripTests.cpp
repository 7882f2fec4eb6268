// The writer and the reader of format 2 against each other, with keys made fresh on every run: a bare
// key wrap, the stamp of two fixed texts, and one whole message sealed as the sending side does it and
// opened through the receive path.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/E2ETestKeys.h"
#include "Messages/E2E/core/CryptoError.h"
#include "Messages/E2E/core/E2EWrap.h"
#include "Messages/E2E/core/EnvelopeOpening.h"
#include "Messages/E2E/core/RandomSource.h"
#include "support/SodiumReference.h"

using namespace E2ETest;
using std::chrono::system_clock;

namespace {
const Bytes kStampKey = filled(32, 0x5A);

std::string stampKeyText() { return SodiumReference::base64(kStampKey.data(), kStampKey.size()); }

std::int64_t nowMs(system_clock::time_point now) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
}
}

TEST(SealRoundTrip, BareKeyWrapOpensOnlyForItsDeviceSenderAndBody) {
    const KeyPair a = x25519(), b = x25519();
    const Bytes contentKey = E2E::random(32);
    const Bytes wrapped = E2E::wrapKeyV2(contentKey, {"dev", b.publicKey, 7}, a.privateKey, bytesOf("aad"));

    ASSERT_EQ(wrapped.size(), 85u);
    EXPECT_EQ(wrapped[0], 2);
    EXPECT_EQ(E2E::wrapKeyIdAnyVersion(wrapped), 7u);
    EXPECT_EQ(E2E::unwrapKeyV2(wrapped, b.privateKey, "dev", bytesOf("aad"), a.publicKey), contentKey);
    EXPECT_THROW(E2E::unwrapKeyV2(wrapped, b.privateKey, "dev", bytesOf("aad"), x25519().publicKey), E2E::CryptoError);
    EXPECT_THROW(E2E::unwrapKeyV2(wrapped, b.privateKey, "other", bytesOf("aad"), a.publicKey), E2E::CryptoError);
    EXPECT_THROW(E2E::unwrapKeyV2(wrapped, b.privateKey, "dev", bytesOf("x"), a.publicKey), E2E::CryptoError);
}

TEST(SealRoundTrip, StampsOfFixedTexts) {
    struct Case { std::string in; std::int64_t seconds; std::string out; };
    const Case cases[] = {
        {R"({"v":1,"t":"text","body":"hi"})", 1'793'613'600,
         R"({"v":1,"t":"text","body":"hi","ts":1793613600000,"fk":")" + stampKeyText() + "\"}"},
        {"{}", 1, R"({"ts":1000,"fk":")" + stampKeyText() + "\"}"},
    };
    for (const auto& c : cases) {
        const auto at = system_clock::time_point(std::chrono::seconds(c.seconds));
        EXPECT_EQ(textOf(E2E::stampMessage(bytesOf(c.in), at, kStampKey).json), c.out) << c.in;
    }
}

class SealedMessage : public ::testing::Test {
protected:
    KeyPair a = x25519(), b = x25519();
    system_clock::time_point now = system_clock::now();
    Bytes fk;
    E2E::SealedV2 sealed;

    void SetUp() override {
        const std::string json = "{\"v\":1,\"t\":\"text\",\"body\":\"Ol\xC3\xA1\"}";
        const E2E::WrapTarget target{"dB", b.publicKey, 3};
        E2E::SealRequest request;
        request.content = E2E::bytes(json);
        request.now = now;
        request.aadFor = [](std::string_view commitment) {
            return E2E::messageAADV2("cv_1", "pe_a", "dA", "r1", 0, "message", commitment);
        };
        request.senderPrivateKey = a.privateKey;
        request.targets = std::span(&target, 1);

        // Record the commitment key the writer draws first, to know the stamped text it sealed.
        class Recording : public E2E::RandomSource {
        public:
            Bytes first;
            void fill(std::span<std::uint8_t> out) override {
                E2E::systemRandom().fill(out);
                if (first.empty()) first.assign(out.begin(), out.end());
            }
        } random;
        sealed = E2E::sealV2(request, random);
        fk = random.first;
    }

    DeviceTrust::Received received() const {
        DeviceTrust::Received r{"cv_1", "pe_a", "dA", "r1", 0, "message", sealed.commitment, nowMs(now), sealed.body,
                                sealed.wraps.at("dB")};
        return r;
    }
};

TEST_F(SealedMessage, OpensThroughReceiveToTheStampedText) {
    ASSERT_EQ(sealed.wraps.count("dB"), 1u);
    const Bytes stamped = E2E::stampMessage(E2E::bytes("{\"v\":1,\"t\":\"text\",\"body\":\"Ol\xC3\xA1\"}"), now, fk).json;
    const auto opened = DeviceTrust::open(
        received(), "dB", [&](std::uint32_t id) { return id == 3 ? std::optional(b.privateKey) : std::nullopt; },
        {{"pe_a", {{"dA", a.publicKey}}}}, {"pe_a", "pe_b"}, [](std::string_view, std::string_view) { return false; },
        nowMs(now), std::nullopt, std::nullopt);
    ASSERT_TRUE(opened.isAccepted()) << opened.refused()->step << " " << opened.refused()->why;
    EXPECT_EQ(opened.accepted()->version, 2);
    EXPECT_EQ(opened.accepted()->plaintext, stamped);
}

TEST_F(SealedMessage, AnotherSendersKeyOnFileIsRefusedAtTheWrap) {
    const auto opened = DeviceTrust::open(
        received(), "dB", [&](std::uint32_t) { return std::optional(b.privateKey); },
        {{"pe_a", {{"dA", x25519().publicKey}}}}, {"pe_a"}, [](std::string_view, std::string_view) { return false; },
        nowMs(now), std::nullopt, std::nullopt);
    EXPECT_EQ(opened, DeviceTrust::Opened::refuse(4, "wrap"));
}
