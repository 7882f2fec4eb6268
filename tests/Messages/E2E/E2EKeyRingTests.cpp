#include "Messages/E2E/core/E2EKeyRing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Api/core/Ed25519.h"
#include "support/E2ETestKeys.h"
#include "Messages/E2E/core/MessageCrypto.h"
#include "Messages/Store/core/MessageKeychain.h"
#include "platform/testing/MemoryKeychain.h"

using json = nlohmann::json;
using namespace std::chrono_literals;
using Clock = E2EKeyRing::Clock;

namespace {
const Clock::time_point kNow{1'767'225'600s};   // 2026-01-01 00:00:00 UTC
constexpr std::int64_t kNowMs = 1'767'225'600'000;
const std::string kDevice = "device-A";

struct SignerRefused : std::runtime_error {
    SignerRefused() : std::runtime_error("the signing key is locked") {}
};

Bytes x25519Public(const Bytes& privateKey) {
    Bytes publicKey(32);
    crypto_scalarmult_base(publicKey.data(), privateKey.data());
    return publicKey;
}

E2EKeyRing::Signed signedKey(std::int64_t id, std::int64_t createdAtMs,
                             std::optional<E2EKeyRing::Date> supersededAt = std::nullopt) {
    return {id, createdAtMs, E2ETest::filled(32, static_cast<std::uint8_t>(id)), E2ETest::filled(64, 0x5A),
            supersededAt};
}

class E2EKeyRingTest : public ::testing::Test {
protected:
    Ed25519::PrivateKey signingKey = *Ed25519::PrivateKey::fromRaw(E2ETest::filled(32, 0x42));
    E2EKeyRing::Signer sign = [key = signingKey](const Bytes& statement) {
        const auto signature = key.sign(statement);
        return Bytes(signature.begin(), signature.end());
    };
    E2EKeyRing::Signer refuse = [](const Bytes&) -> Bytes { throw SignerRefused(); };

    bool verifies(const Bytes& signature, const Bytes& statement) const {
        const auto publicKey = signingKey.publicKey();
        return E2E::verify(signature, statement, publicKey);
    }

    // A ring made from fixed key bytes: 0x11… for the encryption key, 0x22… for the first signed key.
    E2EKeyRing pinnedRing() const {
        E2E::FixedRandom random(E2ETest::concat({E2ETest::filled(32, 0x11), E2ETest::filled(32, 0x22)}));
        return E2EKeyRing::make(kDevice, sign, kNow, random);
    }
};
}

TEST_F(E2EKeyRingTest, ANewRingHasOneCurrentKeyAndIsNotPublished) {
    E2E::FixedRandom random(E2ETest::concat({E2ETest::filled(32, 0x11), E2ETest::filled(32, 0x22)}));
    const auto ring = E2EKeyRing::make(kDevice, sign, kNow, random);
    EXPECT_EQ(random.remaining(), 0u);   // exactly two keys were drawn
    EXPECT_EQ(ring.deviceId, kDevice);
    EXPECT_FALSE(ring.published);
    EXPECT_EQ(ring.encryptionPrivate, E2ETest::filled(32, 0x11));
    EXPECT_EQ(ring.encryptionPublic(), x25519Public(ring.encryptionPrivate));
    ASSERT_EQ(ring.signedKeys.size(), 1u);
    const auto& first = ring.signedKeys[0];
    EXPECT_EQ(first.id, 1);
    EXPECT_EQ(first.createdAtMs, kNowMs);
    EXPECT_EQ(first.privateKey, E2ETest::filled(32, 0x22));
    EXPECT_FALSE(first.supersededAt);
    EXPECT_EQ(ring.newest(), first);
}

TEST_F(E2EKeyRingTest, SignaturesVerifyOnlyForTheRingsOwnDevice) {
    const auto ring = pinnedRing();
    const auto& first = ring.signedKeys[0];
    const auto signedPublic = x25519Public(first.privateKey);

    EXPECT_TRUE(verifies(ring.encryptionSig, E2E::identityStatement(kDevice, ring.encryptionPublic())));
    EXPECT_TRUE(verifies(first.sig, E2E::signedKeyStatement(kDevice, 1, first.createdAtMs, signedPublic)));

    EXPECT_FALSE(verifies(ring.encryptionSig, E2E::identityStatement("device-B", ring.encryptionPublic())));
    EXPECT_FALSE(verifies(first.sig, E2E::signedKeyStatement("device-B", 1, first.createdAtMs, signedPublic)));
    // Nor does a signature made for another device's ring verify over this one's statement.
    const auto other = E2EKeyRing::make("device-B", sign, kNow);
    EXPECT_FALSE(verifies(other.encryptionSig, E2E::identityStatement(kDevice, other.encryptionPublic())));
}

TEST_F(E2EKeyRingTest, CreationTimesTruncateTowardZero) {
    struct Case {
        Clock::time_point now;
        std::int64_t ms;
    };
    for (const auto& c : {Case{kNow + 1'999'999ns, kNowMs + 1}, Case{Clock::time_point(-1'500us), -1},
                          Case{Clock::time_point(-999us), 0}}) {
        E2EKeyRing ring;
        ring.deviceId = kDevice;
        EXPECT_EQ(ring.rotate(sign, c.now).createdAtMs, c.ms) << c.ms;
    }
}

TEST_F(E2EKeyRingTest, RotationIsDueOnlyAfterSevenDays) {
    E2EKeyRing ring;
    EXPECT_TRUE(ring.needsRotation(kNow));   // no signed key at all
    ring.signedKeys = {signedKey(1, kNowMs)};

    struct Case {
        Clock::duration age;
        bool due;
    };
    for (const auto& c : {Case{0ms, false}, Case{-1h, false}, Case{6 * 24h, false}, Case{7 * 24h, false},
                          Case{7 * 24h + 999us, false}, Case{7 * 24h + 1ms, true}, Case{8 * 24h, true}})
        EXPECT_EQ(ring.needsRotation(kNow + c.age), c.due) << std::chrono::duration<double>(c.age).count() << " s";

    // The newest key decides, not the first in the list.
    ring.signedKeys = {signedKey(2, kNowMs), signedKey(1, kNowMs - 30LL * 86'400'000)};
    EXPECT_FALSE(ring.needsRotation(kNow + 24h));
}

TEST_F(E2EKeyRingTest, RotationWithoutATimeReadsTheSystemClock) {
    auto ring = E2EKeyRing::make(kDevice, sign);
    EXPECT_FALSE(ring.needsRotation());
    ring.signedKeys.back().createdAtMs -= E2EKeyRing::kRotationMs + 1000;
    EXPECT_TRUE(ring.needsRotation());
}

TEST_F(E2EKeyRingTest, RotatingAddsTheNextIdAndSupersedesOnlyTheCurrentKey) {
    const E2EKeyRing::Date earlier = kNow - 10 * 24h;
    E2EKeyRing ring;
    ring.deviceId = kDevice;
    ring.signedKeys = {signedKey(4, kNowMs - 20LL * 86'400'000, earlier), signedKey(5, kNowMs - 10LL * 86'400'000)};

    E2E::FixedRandom random(E2ETest::filled(32, 0x66));
    const auto added = ring.rotate(sign, kNow, random);

    EXPECT_EQ(added.id, 6);
    EXPECT_EQ(added.createdAtMs, kNowMs);
    EXPECT_EQ(added.privateKey, E2ETest::filled(32, 0x66));
    EXPECT_FALSE(added.supersededAt);
    EXPECT_TRUE(verifies(added.sig, E2E::signedKeyStatement(kDevice, 6, kNowMs, x25519Public(added.privateKey))));
    ASSERT_EQ(ring.signedKeys.size(), 3u);
    EXPECT_EQ(ring.signedKeys[0].supersededAt, earlier);
    EXPECT_EQ(ring.signedKeys[1].supersededAt, E2EKeyRing::Date(kNow));
    EXPECT_EQ(ring.signedKeys[2], added);
    EXPECT_EQ(ring.newest(), added);
    EXPECT_FALSE(ring.needsRotation(kNow));
}

TEST_F(E2EKeyRingTest, AFailingSignerChangesNothing) {
    auto ring = pinnedRing();
    ring.published = true;
    const auto before = ring;
    EXPECT_THROW(ring.rotate(refuse, kNow + 8 * 24h), SignerRefused);
    EXPECT_EQ(ring, before);

    EXPECT_THROW(E2EKeyRing::make(kDevice, refuse, kNow), SignerRefused);
    // The first signed key is signed after the identity: its failure fails make too.
    int calls = 0;
    const E2EKeyRing::Signer secondFails = [&](const Bytes& statement) {
        if (++calls == 2) throw SignerRefused();
        return sign(statement);
    };
    EXPECT_THROW(E2EKeyRing::make(kDevice, secondFails, kNow), SignerRefused);
}

TEST_F(E2EKeyRingTest, PruningDropsKeysSupersededMoreThanFourteenDaysAgo) {
    constexpr auto day = 24h;
    E2EKeyRing ring;
    ring.signedKeys = {signedKey(1, 0, kNow - 14 * day - 1s), signedKey(2, 0, kNow - 14 * day),
                       signedKey(3, 0, kNow - 13 * day), signedKey(4, 0, kNow - 14 * day - 1ms),
                       signedKey(5, 0)};   // current for a long time: never pruned

    EXPECT_TRUE(ring.prune(kNow));
    std::vector<std::int64_t> ids;
    for (const auto& key : ring.signedKeys) ids.push_back(key.id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{2, 3, 5}));

    EXPECT_FALSE(ring.prune(kNow));
    EXPECT_EQ(ring.signedKeys.size(), 3u);
}

TEST_F(E2EKeyRingTest, NewestIsTheHighestIdAndTheFirstOfEquals) {
    E2EKeyRing ring;
    EXPECT_FALSE(ring.newest());
    auto firstSeven = signedKey(7, 100);
    auto secondSeven = signedKey(7, 200);
    ring.signedKeys = {signedKey(3, 0), firstSeven, secondSeven, signedKey(2, 0)};
    EXPECT_EQ(ring.newest(), firstSeven);
}

TEST_F(E2EKeyRingTest, PrivateKeysAreFoundByIdUntilPruned) {
    auto ring = pinnedRing();
    const auto second = ring.rotate(sign, kNow + 8 * 24h);
    EXPECT_EQ(ring.privateKey(1), E2ETest::filled(32, 0x22));
    EXPECT_EQ(ring.privateKey(2), second.privateKey);
    EXPECT_FALSE(ring.privateKey(0));
    EXPECT_FALSE(ring.privateKey(3));

    EXPECT_TRUE(ring.prune(kNow + 8 * 24h + 15 * 24h));
    EXPECT_FALSE(ring.privateKey(1));
    EXPECT_TRUE(ring.privateKey(2));

    // Stored bytes that are not a key give no key, and the first key of an id is the one asked.
    ring.signedKeys = {signedKey(9, 0), signedKey(9, 1), signedKey(8, 0)};
    ring.signedKeys[0].privateKey.pop_back();
    ring.signedKeys[2].privateKey.push_back(0);
    EXPECT_FALSE(ring.privateKey(9));
    EXPECT_FALSE(ring.privateKey(8));
}

TEST_F(E2EKeyRingTest, AnEncryptionKeyThatIsNotAKeyHasNoPublicKey) {
    E2EKeyRing ring;
    for (std::size_t size : {0u, 31u, 33u}) {
        ring.encryptionPrivate = E2ETest::filled(size, 0x11);
        EXPECT_TRUE(ring.encryptionPublic().empty()) << size;
    }
}

namespace {
class E2EKeyChainTest : public E2EKeyRingTest {
protected:
    MemoryKeychain keychain;

    void store(const json& stored) {
        const auto text = stored.dump();
        ASSERT_TRUE(MessageKeychain::write(keychain, MessageKeychain::keyRingAccount, Bytes(text.begin(), text.end())));
    }

    json stored() {
        const auto bytes = MessageKeychain::read(keychain, MessageKeychain::keyRingAccount);
        return bytes ? json::parse(bytes->begin(), bytes->end()) : json();
    }

    // A published ring with a superseded key whose date has a fraction of a second.
    E2EKeyRing rotatedRing() {
        auto ring = pinnedRing();
        ring.rotate(sign, kNow + 8 * 24h + 123'456'789ns);
        ring.published = true;
        return ring;
    }
};
}

TEST_F(E2EKeyChainTest, ASavedRingLoadsBackEqual) {
    const auto ring = rotatedRing();
    ASSERT_TRUE(E2EKeyChain::save(keychain, ring));
    EXPECT_EQ(E2EKeyChain::load(keychain), ring);
}

TEST_F(E2EKeyChainTest, TheStoredFormKeepsItsMemberNamesAndReferenceDates) {
    auto ring = pinnedRing();
    ring.rotate(sign, kNow + 8 * 24h);
    ASSERT_TRUE(E2EKeyChain::save(keychain, ring));
    const json j = stored();
    EXPECT_EQ(j["encryptionPrivate"], "ERERERERERERERERERERERERERERERERERERERERERE=");
    EXPECT_EQ(j["deviceId"], kDevice);
    EXPECT_EQ(j["published"], false);
    EXPECT_TRUE(j["encryptionSig"].is_string());
    ASSERT_EQ(j["signed"].size(), 2u);
    const json& first = j["signed"][0];
    EXPECT_EQ(first["id"], 1);
    EXPECT_EQ(first["createdAtMs"], kNowMs);
    EXPECT_EQ(first["privateKey"], "IiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiI=");
    // 2026-01-01 is 788918400 s after 2001-01-01; the first key was superseded 8 days later.
    EXPECT_EQ(first["supersededAt"].get<double>(), 788'918'400.0 + 8 * 86'400);
    EXPECT_FALSE(j["signed"][1].contains("supersededAt"));
}

TEST_F(E2EKeyChainTest, ASupersededDateLeftOutOrNullLoadsAsAbsent) {
    auto expected = rotatedRing();
    json j = json(expected);
    expected.signedKeys[0].supersededAt.reset();

    j["signed"][0].erase("supersededAt");
    j["unknown"] = "ignored";
    store(j);
    EXPECT_EQ(E2EKeyChain::load(keychain), expected);

    j["signed"][0]["supersededAt"] = nullptr;
    store(j);
    EXPECT_EQ(E2EKeyChain::load(keychain), expected);
}

TEST_F(E2EKeyChainTest, ABrokenRingDoesNotLoad) {
    const json good = json(rotatedRing());
    struct Case {
        std::string what;
        std::function<void(json&)> edit;
    };
    const std::vector<Case> cases = {
        {"no published", [](json& j) { j.erase("published"); }},
        {"no encryptionPrivate", [](json& j) { j.erase("encryptionPrivate"); }},
        {"no encryptionSig", [](json& j) { j.erase("encryptionSig"); }},
        {"no signed", [](json& j) { j.erase("signed"); }},
        {"no deviceId", [](json& j) { j.erase("deviceId"); }},
        {"null deviceId", [](json& j) { j["deviceId"] = nullptr; }},
        {"published as text", [](json& j) { j["published"] = "true"; }},
        {"published as 1", [](json& j) { j["published"] = 1; }},
        {"deviceId as number", [](json& j) { j["deviceId"] = 7; }},
        {"signed as object", [](json& j) { j["signed"] = json::object(); }},
        {"key not base64", [](json& j) { j["encryptionPrivate"] = "not base64!"; }},
        {"signed key without sig", [](json& j) { j["signed"][1].erase("sig"); }},
        {"signed key without id", [](json& j) { j["signed"][0].erase("id"); }},
        {"signed key without createdAtMs", [](json& j) { j["signed"][0].erase("createdAtMs"); }},
        {"signed key without privateKey", [](json& j) { j["signed"][0].erase("privateKey"); }},
        {"id as text", [](json& j) { j["signed"][0]["id"] = "1"; }},
        {"id with a fraction", [](json& j) { j["signed"][0]["id"] = 1.5; }},
        {"supersededAt as text", [](json& j) { j["signed"][0]["supersededAt"] = "yesterday"; }},
        {"not an object", [](json& j) { j = json::array({j}); }},
    };
    for (const auto& c : cases) {
        json j = good;
        c.edit(j);
        store(j);
        EXPECT_FALSE(E2EKeyChain::load(keychain)) << c.what;
    }
}

TEST_F(E2EKeyChainTest, NothingToReadGivesNoRing) {
    EXPECT_FALSE(E2EKeyChain::load(keychain));   // no item

    const std::string notJson = "{\"deviceId\": ";
    ASSERT_TRUE(MessageKeychain::write(keychain, MessageKeychain::keyRingAccount, E2ETest::bytesOf(notJson)));
    EXPECT_FALSE(E2EKeyChain::load(keychain));

    ASSERT_TRUE(E2EKeyChain::save(keychain, pinnedRing()));
    keychain.setFailing(true);
    EXPECT_FALSE(E2EKeyChain::load(keychain));
}

TEST_F(E2EKeyChainTest, ARingThatCannotBeKeptReportsIt) {
    auto ring = pinnedRing();
    ring.deviceId = "\xff\xfe";   // not UTF-8: no JSON text for it
    EXPECT_FALSE(E2EKeyChain::save(keychain, ring));
    EXPECT_EQ(keychain.itemCount(), 0u);

    keychain.setFailing(true);
    EXPECT_FALSE(E2EKeyChain::save(keychain, pinnedRing()));
    keychain.setFailing(false);
    EXPECT_EQ(keychain.itemCount(), 0u);
}
