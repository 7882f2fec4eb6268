// The send decision: every outcome, the fixed precedence of refusals across the whole recipient list,
// and the order of the wraps.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Messages/E2E/core/SendDecision.h"
#include "support/TrustLogBuilder.h"

using DeviceTrust::Check;
using DeviceTrust::Decision;
using DeviceTrust::Recipient;
using DeviceTrust::Result;
using DeviceTrust::SendKind;
using TrustTest::TestDevice;

namespace {
Recipient recipient(const std::string& person, const TestDevice& d, bool withPrekey = true) {
    const auto listing = d.listing();
    return {person, d.id, d.publicKey, *listing.encryptionKey, *listing.encryptionSig,
            withPrekey ? std::optional(d.prekey()) : std::nullopt};
}

Check check(Result result, std::vector<const TestDevice*> accepted) {
    Check c;
    c.result = result;
    for (const TestDevice* d : accepted) c.accepted[d->id] = d->publicKey;
    return c;
}

class SendDecision : public testing::Test {
protected:
    Decision decide(const std::vector<Recipient>& recipients) const {
        return DeviceTrust::sendDecision(SendKind::group, allowed, recipients, people);
    }

    const TestDevice a1 = TestDevice::make(1), a2 = TestDevice::make(2), b1 = TestDevice::make(3);
    std::set<std::string, std::less<>> allowed{"alice", "bob"};
    std::map<std::string, Check> people{{"alice", check(Result::ok, {&a1, &a2})}, {"bob", check(Result::ok, {&b1})}};
};
}

TEST_F(SendDecision, WrapsForEveryDeviceInByteOrder) {
    EXPECT_EQ(DeviceTrust::sendDecision(SendKind::friend_, {}, {}, {}), Decision::send({}));

    std::vector<std::string> ids = {a1.id, a2.id, b1.id};
    std::sort(ids.begin(), ids.end());
    std::vector<Recipient> descending;
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        const TestDevice& d = *it == a1.id ? a1 : *it == a2.id ? a2 : b1;
        descending.push_back(recipient(&d == &b1 ? "bob" : "alice", d, &d != &a2));
    }
    EXPECT_EQ(decide(descending), Decision::send(ids));

    const auto twice = decide({recipient("bob", b1), recipient("bob", b1)});
    EXPECT_EQ(twice, Decision::send({b1.id, b1.id}));
}

TEST_F(SendDecision, RefusalsAndTheirPrecedence) {
    auto forged = recipient("alice", a1);
    forged.deviceId = a2.id;
    auto noPerson = recipient("carol", b1);
    allowed.insert("carol");
    auto changedPeople = people;
    changedPeople["bob"].result = Result::codeChanged;
    auto badPeople = people;
    badPeople["bob"].result = Result::keysBad;

    struct Case {
        const char* name;
        std::vector<Recipient> recipients;
        std::map<std::string, Check> people;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"outside the allowed people, even after a bad device", {forged, recipient("dave", b1)}, people, "third-person"},
        {"device claims fail", {recipient("bob", b1), forged}, people, "keys-bad"},
        {"person without a check, before another's changed code", {recipient("bob", b1), noPerson}, changedPeople,
         "keys-bad"},
        {"person whose keys are bad", {recipient("bob", b1)}, badPeople, "keys-bad"},
        {"changed code with every key matching", {recipient("bob", b1)}, changedPeople, "code-changed"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceTrust::sendDecision(SendKind::notice, allowed, c.recipients, c.people), Decision::refuse(c.reason))
            << c.name;
}

TEST_F(SendDecision, DevicesMustBeAcceptedWithTheSameKey) {
    const TestDevice stranger = TestDevice::make(9);
    EXPECT_EQ(decide({recipient("alice", stranger)}), Decision::refuse("code-changed"));

    // The same key, spelled with a line break, is not the accepted text.
    people["bob"].accepted[b1.id] = b1.publicKey.substr(0, 20) + "\n" + b1.publicKey.substr(20);
    EXPECT_EQ(decide({recipient("bob", b1)}), Decision::refuse("code-changed"));

    people["bob"].accepted[b1.id] = a1.publicKey;
    EXPECT_EQ(decide({recipient("bob", b1)}), Decision::refuse("code-changed"));
}

TEST_F(SendDecision, BadDeviceClaims) {
    auto unreadableKey = recipient("alice", a1);
    unreadableKey.publicKey = "%%%";
    auto badSignature = recipient("alice", a1);
    badSignature.encryptionSig = recipient("alice", a2).encryptionSig;
    auto badPrekey = recipient("alice", a1);
    badPrekey.signedKey->id += 1;
    auto noPrekey = recipient("alice", a1, false);
    for (const auto& r : {unreadableKey, badSignature, badPrekey})
        EXPECT_EQ(decide({r}), Decision::refuse("keys-bad")) << r.publicKey;
    EXPECT_EQ(decide({noPrekey}), Decision::send({a1.id}));
}

TEST(SendKinds, RawValues) {
    struct Case { const char* raw; std::optional<SendKind> kind; };
    const Case cases[] = {{"friend", SendKind::friend_}, {"group", SendKind::group},  {"notice", SendKind::notice},
                          {"sealed", SendKind::sealed},  {"Friend", std::nullopt},    {"", std::nullopt}};
    for (const Case& c : cases) {
        EXPECT_EQ(DeviceTrust::sendKind(c.raw), c.kind) << c.raw;
        if (c.kind) {
            EXPECT_EQ(DeviceTrust::rawValue(*c.kind), c.raw);
        }
    }
}
