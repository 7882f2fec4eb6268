#include "Api/core/ApiError.h"
#include "support/AwaitTask.h"
#include "Base/core/Base64.h"
#include "Api/core/Ed25519.h"
#include "Api/services/SigningKeyRing.h"
#include "Base/core/SystemLog.h"
#include "support/TempDir.h"
#include "Base/core/UserDefaults.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
constexpr std::string_view kBase = "https://127.0.0.1:8443";

Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes publicKeyOf(const Ed25519::PrivateKey& key) {
    const auto raw = key.publicKey();
    return Bytes(raw.begin(), raw.end());
}

// A server whose current key the test sets and whose answers it counts.
class FakeServer {
public:
    std::optional<Bytes> current;   // nothing: the request fails
    std::string answerOverride;     // a "publicKey" text to answer instead of the current key
    int requests = 0;

    SigningKeyRing::Fetch fetch() {
        return [this]() -> QCoro::Task<SigningKeyResponse> {
            ++requests;
            if (!answerOverride.empty()) co_return SigningKeyResponse{answerOverride};
            if (!current) throw ApiError::network();
            co_return SigningKeyResponse{Base64::encode(*current)};
        };
    }
};

class SigningKeyRingTest : public ::testing::Test {
protected:
    void SetUp() override { SystemLog::setSink([](std::string_view) {}); }
    void TearDown() override { SystemLog::setSink({}); }

    SignedSticker stickerSignedBy(const Ed25519::PrivateKey& key, std::string_view manifest = R"({"id":"st_a","v":1})") {
        SignedSticker sticker;
        sticker.canonicalManifest = bytes(manifest);
        const auto sig = key.sign(StickerSignature::message(art, sticker.canonicalManifest));
        sticker.sig = Bytes(sig.begin(), sig.end());
        return sticker;
    }

    std::vector<Bytes> stored() { return StickerSignature::storedRing(defaults, kBase); }
    bool verify(const SignedSticker& sticker) { return awaitTask(ring.verify(sticker, art)); }

    TempDir dir;
    UserDefaults defaults{dir.path(), "test"};
    FakeServer server;
    SigningKeyRing ring{defaults, std::string(kBase), server.fetch()};
    Bytes art = bytes("art bytes");
    Ed25519::PrivateKey older = Ed25519::PrivateKey::generate();
    Ed25519::PrivateKey newer = Ed25519::PrivateKey::generate();
};

TEST_F(SigningKeyRingTest, KeyAsksOnlyWhenTheRingIsEmptyOrOnRefresh) {
    server.current = publicKeyOf(older);
    EXPECT_EQ(awaitTask(ring.key()), publicKeyOf(older));
    EXPECT_EQ(awaitTask(ring.key()), publicKeyOf(older));
    EXPECT_EQ(server.requests, 1);

    server.current = publicKeyOf(newer);
    EXPECT_EQ(awaitTask(ring.key()), publicKeyOf(older));
    EXPECT_EQ(awaitTask(ring.key(true)), publicKeyOf(newer));
    EXPECT_EQ(server.requests, 2);
    EXPECT_EQ(stored(), (std::vector<Bytes>{publicKeyOf(older), publicKeyOf(newer)}));
}

TEST_F(SigningKeyRingTest, AKeyThatIsNot32BytesIsRefusedAndNotStored) {
    StickerSignature::remember(defaults, kBase, publicKeyOf(older));
    const auto listBefore = defaults.array("signingKeys:" + std::string(kBase));
    for (const std::string& answer : {Base64::encode(Bytes(31, 7)), Base64::encode(Bytes(33, 7)), std::string("@@@@")}) {
        server.answerOverride = answer;
        try {
            awaitTask(ring.key(true));
            ADD_FAILURE() << answer;
        } catch (const ApiError& error) {
            EXPECT_EQ(error.code, "bad_response");
        }
        EXPECT_EQ(defaults.array("signingKeys:" + std::string(kBase)), listBefore);
        EXPECT_EQ(defaults.string("signingKey:" + std::string(kBase)), Base64::encode(publicKeyOf(older)));
    }
}

TEST_F(SigningKeyRingTest, AStickerSignedBeforeARotationStillVerifies) {
    StickerSignature::remember(defaults, kBase, publicKeyOf(older));
    StickerSignature::remember(defaults, kBase, publicKeyOf(newer));
    server.current = publicKeyOf(newer);
    EXPECT_TRUE(verify(stickerSignedBy(older)));
    EXPECT_TRUE(verify(stickerSignedBy(newer)));
    EXPECT_EQ(server.requests, 0);
}

TEST_F(SigningKeyRingTest, AStickerSignedAfterARotationCostsOneFetch) {
    StickerSignature::remember(defaults, kBase, publicKeyOf(older));
    server.current = publicKeyOf(newer);
    EXPECT_TRUE(verify(stickerSignedBy(newer)));
    EXPECT_EQ(server.requests, 1);
    EXPECT_EQ(stored(), (std::vector<Bytes>{publicKeyOf(older), publicKeyOf(newer)}));
    EXPECT_TRUE(verify(stickerSignedBy(newer)));
    EXPECT_EQ(server.requests, 1);
}

TEST_F(SigningKeyRingTest, AForgedStickerIsFalseNotAnError) {
    const auto forger = Ed25519::PrivateKey::generate();
    struct Case { std::string name; bool ringFilled; int requests; };
    for (const auto& c : {Case{"one known key: one refresh", true, 1}, Case{"empty ring: fill, then refresh", false, 2}}) {
        defaults.removeSuite();
        server.requests = 0;
        server.current = publicKeyOf(older);
        if (c.ringFilled) StickerSignature::remember(defaults, kBase, publicKeyOf(older));
        EXPECT_FALSE(verify(stickerSignedBy(forger))) << c.name;
        EXPECT_EQ(server.requests, c.requests) << c.name;
    }
}

TEST_F(SigningKeyRingTest, ATamperedManifestFails) {
    StickerSignature::remember(defaults, kBase, publicKeyOf(older));
    server.current = publicKeyOf(older);
    auto sticker = stickerSignedBy(older);
    sticker.canonicalManifest = bytes(R"({"id":"st_b","v":1})");
    EXPECT_FALSE(verify(sticker));
    auto emptySig = stickerSignedBy(older);
    emptySig.sig.clear();
    EXPECT_FALSE(verify(emptySig));
}

TEST_F(SigningKeyRingTest, AFailedFetchIsTheFailureOfVerify) {
    server.current.reset();
    // Empty ring: the first fetch fails.
    EXPECT_THROW(verify(stickerSignedBy(older)), ApiError);
    // A known key that does not verify: the refresh fails.
    StickerSignature::remember(defaults, kBase, publicKeyOf(newer));
    EXPECT_THROW(verify(stickerSignedBy(older)), ApiError);
    // A key that verifies needs no request at all.
    EXPECT_TRUE(verify(stickerSignedBy(newer)));
}
}
