// The person check: chain, anchors, device claims and acceptance, the pin's trust on first use and
// what a changed code does to it, device-added events, and whether two server answers are the same.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Base/core/Decode.h"
#include "Base/core/Hex.h"
#include "Messages/E2E/core/PersonKeyCheck.h"
#include "support/TrustLogBuilder.h"

using DeviceTrust::Check;
using DeviceTrust::Event;
using DeviceTrust::Pin;
using DeviceTrust::Result;
using DeviceTrust::VerifyOutcome;
using testing::ElementsAre;
using testing::IsEmpty;
using TrustTest::kHour;
using TrustTest::kStart;
using TrustTest::LogBuilder;
using TrustTest::TestDevice;

namespace {
class PersonKeyCheck : public testing::Test {
protected:
    PersonKeyCheck() {
        log.root(a);
        log.root(b);
        log.endorse(a, c, kStart + kHour);
    }

    DeviceTrust::PersonKeys keys(std::vector<const TestDevice*> listed) const {
        DeviceTrust::PersonKeys k;
        k.personId = log.personId();
        for (const TestDevice* device : listed) k.devices.push_back(device->listing());
        k.trust = log.records();
        return k;
    }
    DeviceTrust::PersonKeys allKeys() const { return keys({&a, &b, &c}); }

    Check check(const std::optional<Pin>& pin, const DeviceTrust::PersonKeys& k) const {
        return DeviceTrust::checkPerson(pin, k, kStart + 100 * kHour);
    }

    std::string anchorsHex() const {
        const std::vector<E2E::Anchor> anchors = {{a.id, a.publicKey}, {b.id, b.publicKey}};
        return Hex::encode(E2E::anchorsDigest(anchors));
    }

    Pin firstPin() const { return *check(std::nullopt, allKeys()).pin; }

    const TestDevice a = TestDevice::make(1), b = TestDevice::make(2), c = TestDevice::make(3),
                     d = TestDevice::make(4), e = TestDevice::make(5);
    LogBuilder log;
};
}

TEST_F(PersonKeyCheck, FirstCheckPinsWhatItFinds) {
    const Check first = check(std::nullopt, allKeys());
    EXPECT_EQ(first.result, Result::ok);
    EXPECT_EQ(first.reason, std::nullopt);
    EXPECT_THAT(first.events, IsEmpty());
    EXPECT_EQ(first.verify, std::nullopt);
    EXPECT_EQ(first.pin, (Pin{anchorsHex(), 3, log.head(), std::nullopt}));
    EXPECT_EQ(first.accepted.size(), 3u);
    ASSERT_TRUE(first.replay);

    const Check again = check(first.pin, allKeys());
    EXPECT_EQ(again, first);
}

TEST_F(PersonKeyCheck, NewEndorsementsSinceThePinAreEvents) {
    const Pin pin = firstPin();
    log.endorse(a, d, kStart + 2 * kHour);   // 4, stays
    log.endorse(a, e, kStart + 3 * kHour);   // 5, removed again below
    log.remove(a, e, kStart + 4 * kHour);
    const Check next = check(pin, keys({&a, &b, &c, &d}));
    EXPECT_EQ(next.result, Result::ok);
    EXPECT_THAT(next.events, ElementsAre(Event{"device-added", d.id, 4}));
    EXPECT_EQ(next.pin, (Pin{pin.anchors, 6, log.head(), std::nullopt}));
}

TEST_F(PersonKeyCheck, KeysThatDoNotCheckOut) {
    auto emptyLog = allKeys();
    emptyLog.trust.reset();
    EXPECT_EQ(check(std::nullopt, emptyLog).reason, "no-anchors");

    auto gap = allKeys();
    gap.trust->at(2).seq = 4;
    auto headless = allKeys();
    headless.trust->at(1).head.reset();
    for (const auto* k : {&gap, &headless}) {
        const Check bad = check(std::nullopt, *k);
        EXPECT_EQ(bad.result, Result::keysBad);
        EXPECT_EQ(bad.reason, "chain");
        EXPECT_THAT(bad.accepted, IsEmpty());
        EXPECT_FALSE(bad.replay);
    }

    auto foreignId = allKeys();
    foreignId.devices[1].deviceId = c.id;
    auto otherEncryptionSig = allKeys();
    otherEncryptionSig.devices[1].encryptionSig = a.listing().encryptionSig;
    for (const auto* k : {&foreignId, &otherEncryptionSig}) {
        const Check bad = check(firstPin(), *k);
        EXPECT_EQ(bad.result, Result::keysBad);
        EXPECT_EQ(bad.reason, "device");
        EXPECT_EQ(bad.pin, firstPin());
    }
}

TEST_F(PersonKeyCheck, DevicesTheLogDoesNotAccept) {
    auto waiting = keys({&a, &b, &c, &d});
    waiting.devices.back().status = "pending";
    EXPECT_EQ(check(std::nullopt, waiting).result, Result::ok);

    auto listed = keys({&a, &b, &c, &d});
    const Check noPin = check(std::nullopt, listed);
    EXPECT_EQ(noPin.result, Result::keysBad);
    EXPECT_EQ(noPin.reason, "not-accepted");
    EXPECT_EQ(noPin.pin, std::nullopt);

    const Check withPin = check(firstPin(), listed);
    EXPECT_EQ(withPin.result, Result::codeChanged);
    EXPECT_EQ(withPin.reason, "not-accepted");
    EXPECT_EQ(withPin.accepted.size(), 3u);
}

TEST_F(PersonKeyCheck, PinsThatNoLongerMatch) {
    const Pin pin = firstPin();
    Pin beyond = pin;
    beyond.seq = 4;
    Pin otherHead = pin;
    otherHead.head = std::string(64, 'a');
    Pin zero = pin;
    zero.seq = 0;
    for (const Pin& p : {beyond, otherHead, zero}) {
        const Check changed = check(p, allKeys());
        EXPECT_EQ(changed.result, Result::codeChanged);
        EXPECT_EQ(changed.reason, "pin-head");
        EXPECT_EQ(changed.pin, p);
    }

    LogBuilder replanted("person-1");
    replanted.root(a);
    replanted.root(d);
    replanted.endorse(a, c, kStart + kHour);
    auto k = keys({&a, &c, &d});
    k.trust = replanted.records();
    Pin samePosition = pin;
    samePosition.head = replanted.head();
    EXPECT_EQ(check(samePosition, k).reason, "anchors");

    // c removes b, b contests: c is out, a still checks out.
    const auto removal = log.remove(c, b, kStart + 50 * kHour);
    log.contest(b, removal, kStart + 51 * kHour);
    const Check disputed = check(pin, keys({&a}));
    EXPECT_EQ(disputed.result, Result::codeChanged);
    EXPECT_EQ(disputed.reason, "dispute");
}

TEST_F(PersonKeyCheck, VerificationIsKeptOrDropped) {
    Pin verified = firstPin();
    verified.verifiedAnchors = verified.anchors;

    const Check ok = check(verified, allKeys());
    EXPECT_EQ(ok.verify, VerifyOutcome::kept);
    EXPECT_EQ(ok.pin->verifiedAnchors, verified.anchors);

    const Check changed = check(verified, keys({&a, &b, &c, &d}));
    EXPECT_EQ(changed.result, Result::codeChanged);
    EXPECT_EQ(changed.verify, VerifyOutcome::dropped);
    Pin unverified = verified;
    unverified.verifiedAnchors.reset();
    EXPECT_EQ(changed.pin, unverified);

    auto broken = allKeys();
    broken.trust->at(1).head.reset();
    const Check bad = check(verified, broken);
    EXPECT_EQ(bad.result, Result::keysBad);
    EXPECT_EQ(bad.verify, VerifyOutcome::kept);
    EXPECT_EQ(bad.pin, verified);
}

TEST_F(PersonKeyCheck, PinJson) {
    const Pin pin{"ab", 3, "h", "ab"};
    EXPECT_EQ(nlohmann::json(pin).dump(), R"({"anchors":"ab","head":"h","seq":3,"verifiedAnchors":"ab"})");
    EXPECT_EQ(Decode::value<Pin>(nlohmann::json(pin)), pin);
    EXPECT_EQ(nlohmann::json(Pin{"ab", 3, "", std::nullopt}).dump(), R"({"anchors":"ab","head":"","seq":3})");
    EXPECT_THROW(Decode::value<Pin>(nlohmann::json::parse(R"({"anchors":"ab","seq":3})")), DecodeError);
    EXPECT_EQ(DeviceTrust::text(Result::codeChanged), "code-changed");
    EXPECT_EQ(DeviceTrust::text(Result::keysBad), "keys-bad");
    EXPECT_EQ(DeviceTrust::text(VerifyOutcome::dropped), "dropped");
}

TEST_F(PersonKeyCheck, SameAnswer) {
    const auto base = allKeys();
    auto reordered = base;
    std::reverse(reordered.devices.begin(), reordered.devices.end());
    reordered.devices[0].platform = "linux";
    auto withWaiting = base;
    withWaiting.devices.push_back(d.listing());
    withWaiting.devices.back().status = "pending";
    auto longer = base;
    LogBuilder more = log;
    more.endorse(a, d, kStart + 2 * kHour);
    longer.trust = more.records();
    auto otherHead = base;
    otherHead.trust->back().head = std::string(64, 'b');
    auto otherEncryption = base;
    otherEncryption.devices[0].encryptionKey = Base64::encode(Bytes(32, 9));
    auto otherPerson = base;
    otherPerson.personId = "person-2";

    struct Case { const char* name; const DeviceTrust::PersonKeys& other; bool same; };
    const Case cases[] = {
        {"itself", base, true},
        {"devices in another order", reordered, true},
        {"an extra waiting device", withWaiting, true},
        {"one more record", longer, false},
        {"another last head", otherHead, false},
        {"another encryption key", otherEncryption, false},
        {"another person", otherPerson, false},
    };
    for (const Case& row : cases) EXPECT_EQ(DeviceTrust::sameAnswer(base, row.other), row.same) << row.name;
}
