// The pure parts of the backend's trust surface: the safety fingerprints over listed and accepted
// devices, whether a recorded verification survives a first pin, the own-person pin rule, and the
// person named by a code-changed line.
#include <gtest/gtest.h>

#include <algorithm>

#include "Base/core/Base64.h"
#include "Base/core/Hex.h"
#include "Messages/Backend/services/HTTPBackend.h"
#include "Messages/E2E/core/MessageCrypto.h"
#include "support/TrustLogBuilder.h"

namespace {
using TrustTest::TestDevice;
using Accepted = std::map<std::string, std::map<std::string, std::string>>;

RecipientDevice listed(const std::string& person, const TestDevice& device) {
    const auto d = device.listing();
    return {person, d.deviceId, d.publicKey, *d.encryptionKey, *d.encryptionSig, d.signedKeys->front(), {}};
}

E2E::DeviceKeys keysOf(const TestDevice& device) { return {device.id, device.publicKeyBytes, device.encryptionKeyBytes}; }

std::string fingerprintOf(std::vector<E2E::DeviceKeys> devices) { return Hex::encode(E2E::fingerprint(devices)); }

// Me on this device (1) and another (2); the friend on two devices (3, 4); a stranger (5).
struct Fixture {
    TestDevice mine = TestDevice::make(1), myOther = TestDevice::make(2), theirs = TestDevice::make(3),
               theirOther = TestDevice::make(4), stranger = TestDevice::make(5);
    std::vector<RecipientDevice> list{listed("me", mine), listed("me", myOther), listed("friend", theirs),
                                      listed("friend", theirOther)};
    Accepted accepted{{"me", {{myOther.id, myOther.publicKey}}},
                      {"friend", {{theirs.id, theirs.publicKey}, {theirOther.id, theirOther.publicKey}}}};

    std::optional<HTTPBackend::Fingerprints> run(const std::vector<RecipientDevice>& l, const Accepted& a) const {
        return HTTPBackend::safetyFingerprints(l, a, "me", "friend", keysOf(mine));
    }
};
}  // namespace

TEST(SafetyFingerprints, StandForExactlyTheListedAcceptedDevices) {
    const Fixture f;
    const auto both = f.run(f.list, f.accepted);
    ASSERT_TRUE(both);
    EXPECT_EQ(both->mine, fingerprintOf({keysOf(f.mine), keysOf(f.myOther)}));
    EXPECT_EQ(both->theirs, fingerprintOf({keysOf(f.theirs), keysOf(f.theirOther)}));
    // The friend's view of the same chat swaps the two.
    const auto friendView = HTTPBackend::safetyFingerprints(f.list, f.accepted, "friend", "me", keysOf(f.theirs));
    auto fromFriend = f.accepted;
    fromFriend["me"][f.mine.id] = f.mine.publicKey;
    const auto swapped = HTTPBackend::safetyFingerprints(f.list, fromFriend, "friend", "me", keysOf(f.theirs));
    ASSERT_TRUE(swapped);
    EXPECT_EQ(swapped->mine, both->theirs);
    EXPECT_EQ(swapped->theirs, both->mine);
    EXPECT_FALSE(friendView);   // without my device accepted, no code at all
    // The order of the listing does not matter.
    auto reversed = f.list;
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(f.run(reversed, f.accepted), both);
    // Alone on this device, mine is over this device only.
    EXPECT_EQ(f.run({f.list[0], f.list[2], f.list[3]}, f.accepted)->mine, fingerprintOf({keysOf(f.mine)}));
}

TEST(SafetyFingerprints, AnyDeviceThatDoesNotCheckOutMeansNoCode) {
    const Fixture f;
    struct Case {
        std::string_view name;
        std::function<void(std::vector<RecipientDevice>&, Accepted&)> edit;
    };
    for (const auto& [name, edit] : std::vector<Case>{
             {"a third person listed", [&](auto& l, auto&) { l.push_back(listed("stranger", f.stranger)); }},
             {"a friend device the log does not accept", [&](auto&, auto& a) { a["friend"].erase(f.theirOther.id); }},
             {"a friend key other than the accepted one", [&](auto&, auto& a) { a["friend"][f.theirs.id] = f.stranger.publicKey; }},
             {"this device listed with another key", [&](auto& l, auto&) { l[0].encryptionKey = Base64::encode(Bytes(32, 9)); }},
             {"an identity signature that fails", [&](auto& l, auto&) { l[3].encryptionSig = l[2].encryptionSig; }},
             {"a friend without listed devices", [&](auto& l, auto&) { l.resize(2); }},
             {"my other device not accepted", [&](auto&, auto& a) { a["me"].clear(); }}}) {
        auto list = f.list;
        auto accepted = f.accepted;
        edit(list, accepted);
        EXPECT_FALSE(f.run(list, accepted)) << name;
    }
}

TEST(TrustSurface, AVerificationSurvivesAFirstPinOnlyOverTheSameDevices) {
    const Fixture f;
    DeviceTrust::PersonKeys keys;
    keys.personId = "friend";
    keys.devices = {f.theirs.listing(), f.theirOther.listing()};
    const std::map<std::string, std::string> accepted{{f.theirs.id, f.theirs.publicKey},
                                                      {f.theirOther.id, f.theirOther.publicKey}};
    const auto recorded = fingerprintOf({keysOf(f.theirs), keysOf(f.theirOther)});
    EXPECT_TRUE(HTTPBackend::keepsVerify(recorded, keys, accepted));
    EXPECT_FALSE(HTTPBackend::keepsVerify(recorded, keys, {{f.theirs.id, f.theirs.publicKey}}));   // one fewer
    auto pending = keys;
    pending.devices[1].status = std::string(DeviceTrust::kPending);
    EXPECT_FALSE(HTTPBackend::keepsVerify(recorded, pending, accepted));
    EXPECT_FALSE(HTTPBackend::keepsVerify(recorded, keys, {}));   // nothing accepted: never
}

TEST(TrustSurface, OwnPersonIsPinnedOnlyOnceItsLogAcceptsThisDevice) {
    const std::map<std::string, std::string> accepted{{"dev-1", "key"}};
    struct Case {
        std::string person;
        std::optional<std::string> me, device;
        bool may;
    };
    for (const auto& [person, me, device, may] : {Case{"p", std::nullopt, std::nullopt, true}, Case{"p", "q", std::nullopt, true},
                                                  Case{"p", "p", std::nullopt, false}, Case{"p", "p", "dev-2", false},
                                                  Case{"p", "p", "dev-1", true}})
        EXPECT_EQ(HTTPBackend::mayPinOwnPerson(person, me, device, accepted), may) << person << " " << me.value_or("-");
}

TEST(TrustSurface, CodeChangedLinesNameTheirPerson) {
    struct Case {
        std::string_view id;
        std::optional<std::string> person;
    };
    for (const auto& [id, person] : {Case{"sys-code-changed-pe_1-1700000000000", "pe_1"},
                                     Case{"sys-code-changed-pe_1-1700000000000-cv_group", "pe_1"},
                                     Case{"sys-code-changed--pe_2-1", "pe_2"}, Case{"sys-code-changed-", std::nullopt},
                                     Case{"sys-device-added-pe_1-3", std::nullopt}, Case{"hello", std::nullopt}})
        EXPECT_EQ(HTTPBackend::codeChangedPerson(id), person) << id;
    EXPECT_EQ(TrustRefusal::codeChangedLine("Ada"), "Ada’s safety code changed. Messages to Ada wait until you accept.");
}
