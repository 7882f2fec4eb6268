// Group change chain signers checked at the log position each change names, and the device self-check.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Messages/E2E/core/GroupChainSigners.h"
#include "support/TrustLogBuilder.h"

using DeviceTrust::ChainChange;
using DeviceTrust::ChainVerdict;
using testing::ElementsAre;
using testing::IsEmpty;
using TrustTest::kHour;
using TrustTest::kStart;
using TrustTest::LogBuilder;
using TrustTest::TestDevice;

namespace {
class GroupChainSigners : public testing::Test {
protected:
    GroupChainSigners() {
        log.root(a);                          // 1
        log.endorse(a, b, kStart + kHour);    // 2
        log.endorse(a, c, kStart + kHour);    // 3
        log.endorse(a, d, kStart + kHour);    // 4
        log.endorse(b, e, kStart + 30 * kHour);   // 5
        log.endorse(b, f, kStart + 30 * kHour);   // 6
        log.endorse(b, g, kStart + 30 * kHour);   // 7
        logs[log.personId()] = log.records();
    }

    std::vector<ChainVerdict> verdicts(const std::vector<ChainChange>& changes) const {
        return DeviceTrust::chainSigners(changes, logs);
    }
    ChainVerdict ok(std::int64_t epoch, const TestDevice& signer) const { return {epoch, true, std::nullopt, signer.publicKey}; }
    static ChainVerdict no(std::int64_t epoch, const char* why) { return {epoch, false, why, std::nullopt}; }

    const TestDevice a = TestDevice::make(1), b = TestDevice::make(2), c = TestDevice::make(3),
                     d = TestDevice::make(4), e = TestDevice::make(5), f = TestDevice::make(6), g = TestDevice::make(7);
    LogBuilder log;
    std::map<std::string, std::vector<DeviceTrust::Record>> logs;
};
}

TEST_F(GroupChainSigners, AnswersInEpochOrder) {
    EXPECT_THAT(verdicts({}), IsEmpty());
    const std::string p = log.personId();
    EXPECT_THAT(verdicts({{3, p, c.id, 3}, {1, p, a.id, 1}, {2, p, d.id, 3}, {2, p, b.id, 2}}),
                ElementsAre(ok(1, a), no(2, "signer"), ok(2, b), ok(3, c)));
}

TEST_F(GroupChainSigners, RefusedSignersAndPositions) {
    const std::string p = log.personId();
    EXPECT_THAT(verdicts({
                    {1, "stranger", a.id, 1},
                    {2, p, e.id, 4},   // accepted only later in the log
                    {3, p, a.id, std::nullopt},
                    {4, p, a.id, 0},
                    {5, p, a.id, 8},
                    {6, p, e.id, 5},
                }),
                ElementsAre(no(1, "signer"), no(2, "signer"), no(3, "position"), no(4, "position"),
                            no(5, "position"), ok(6, e)));
    EXPECT_THAT(DeviceTrust::chainSigners({{1, p, a.id, 1}}, {}), ElementsAre(no(1, "signer")));
}

TEST_F(GroupChainSigners, PositionsOnlyMoveForward) {
    const std::string p = log.personId();
    EXPECT_THAT(verdicts({{1, p, e.id, 5}, {2, p, b.id, 4}, {3, p, b.id, 5}, {4, p, b.id, 6}}),
                ElementsAre(ok(1, e), no(2, "position"), ok(3, b), ok(4, b)));
    // A refused change does not raise the bar.
    EXPECT_THAT(verdicts({{1, p, "unknown", 7}, {2, p, b.id, 5}}), ElementsAre(no(1, "signer"), ok(2, b)));
}

TEST_F(GroupChainSigners, GapsInTheLogRefuseLaterPositions) {
    auto& records = logs[log.personId()];
    records.erase(records.begin() + 1);   // seq 2 missing
    const std::string p = log.personId();
    EXPECT_THAT(verdicts({{1, p, a.id, 1}, {2, p, a.id, 3}, {3, p, a.id, 6}}),
                ElementsAre(ok(1, a), no(2, "position"), no(3, "position")));
}

TEST_F(GroupChainSigners, SignatureChecksAreHandedToTheReplay) {
    auto& records = logs[log.personId()];
    records[1].sig = records[2].sig;   // b's endorsement now carries c's signature
    const std::vector<ChainChange> changes = {{1, log.personId(), b.id, 2}};
    EXPECT_THAT(verdicts(changes), ElementsAre(no(1, "signer")));
    EXPECT_THAT(DeviceTrust::chainSigners(changes, logs, DeviceTrust::SignatureChecksForTests::skipped()),
                ElementsAre(ok(1, b)));
}

TEST(DeviceSelfCheck, ClaimsMustHoldTogether) {
    const TestDevice d = TestDevice::make(9);
    const auto listing = d.listing();
    const auto prekey = d.prekey();
    const Bytes sig = *Base64::decode(*listing.encryptionSig);
    const Bytes shortKey(d.publicKeyBytes.begin(), d.publicKeyBytes.end() - 1);
    auto badPrekey = prekey;
    badPrekey.createdAt += 1;
    auto unreadablePrekey = prekey;
    unreadablePrekey.key = "not base64";

    struct Case {
        const char* name;
        std::string deviceId, publicKey;
        std::optional<std::string> encryptionKey, encryptionSig;
        std::optional<DeviceTrust::Device::Signed> signedKey;
        bool ok;
    };
    const Case cases[] = {
        {"consistent", d.id, d.publicKey, listing.encryptionKey, listing.encryptionSig, std::nullopt, true},
        {"with its prekey", d.id, d.publicKey, listing.encryptionKey, listing.encryptionSig, prekey, true},
        {"id not from the key", TestDevice::make(8).id, d.publicKey, listing.encryptionKey, listing.encryptionSig,
         std::nullopt, false},
        {"31-byte key", "", Base64::encode(shortKey), listing.encryptionKey, listing.encryptionSig, std::nullopt, false},
        {"key not base64", d.id, "!", listing.encryptionKey, listing.encryptionSig, std::nullopt, false},
        {"63-byte signature", d.id, d.publicKey, listing.encryptionKey, Base64::encode(Bytes(sig.begin(), sig.end() - 1)),
         std::nullopt, false},
        {"signature over another key", d.id, d.publicKey, Base64::encode(Bytes(32, 1)), listing.encryptionSig,
         std::nullopt, false},
        {"no encryption key", d.id, d.publicKey, std::nullopt, listing.encryptionSig, std::nullopt, false},
        {"no encryption signature", d.id, d.publicKey, listing.encryptionKey, std::nullopt, std::nullopt, false},
        {"prekey signature fails", d.id, d.publicKey, listing.encryptionKey, listing.encryptionSig, badPrekey, false},
        {"prekey not base64", d.id, d.publicKey, listing.encryptionKey, listing.encryptionSig, unreadablePrekey, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceTrust::deviceSelfCheck(c.deviceId, c.publicKey, c.encryptionKey, c.encryptionSig, c.signedKey),
                  c.ok)
            << c.name;
}
