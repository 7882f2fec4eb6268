#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Base/core/Decode.h"
#include "Messages/Store/core/Contact.h"

#include "support/DecodeFailure.h"

using nlohmann::json;

namespace {
json member(const char* personId, const char* name, bool owner, std::optional<bool> admin = std::nullopt) {
    json j{{"personId", personId}, {"name", name}, {"owner", owner}, {"selfieVersion", 0}};
    if (admin) j["admin"] = *admin;
    return j;
}

// A group contact with every member present.
json fullGroup() {
    json j = json::parse(R"({
        "id": "cv_g1", "kind": "group", "personId": "p_x", "name": "Hikers", "colour": "#12AB34", "number": 3,
        "muted": true, "artVersion": 2, "selfieVersion": 2, "connectionId": "cn_1", "fingerprint": "f1",
        "verifiedFingerprint": "f0", "devicesVersion": 7, "touchOn": false, "inDrawer": true,
        "placedAt": 1767225600000, "display": "8A1F6D5C-0000-4000-8000-000000000001", "x": 120.5, "y": 80.25,
        "size": 150, "tilt": -4.5, "addedAt": 1767000000000, "verified": false, "invited": false,
        "selfieLabelled": true, "noticeEpoch": 6, "ownerId": "p_ana",
        "groupStyle": {"v": 1, "type": "group", "layout": "ring", "members": ["p_ana"],
                       "label": {"style": "classic", "text": "Hikers", "color": "#000000"}},
        "sealedName": "Hikers", "groupInfoEpoch": 5,
        "dress": {"v": 1, "decorations": [{"kind": "hat"}], "border": "thin", "label": {"style": "none"}}
    })");
    j["members"] = json::array({member("p_ana", "Ana", true, true), member("p_bo", "Bo", false, false)});
    j["members"][0]["joinedAt"] = "2026-01-01T10:00:00Z";
    j["invitedMembers"] = json::array({member("p_cy", "Cy", false, true)});
    return j;
}

Contact decoded(const json& j) { return Decode::value<Contact>(j); }

std::string failingKey(const json& j) { return DecodeFailure::key<Contact>(j); }
}

TEST(Contact, EveryMemberSurvivesAWriteAndARead) {
    const json stored = fullGroup();
    const Contact contact = decoded(stored);
    EXPECT_EQ(json(contact), stored);
    EXPECT_EQ(decoded(json(contact)), contact);
    EXPECT_EQ(contact.kind, Contact::Kind::group);
    ASSERT_TRUE(contact.groupStyle && contact.groupStyle->label);
    EXPECT_EQ(contact.groupStyle->label->text, "Hikers");
}

TEST(Contact, AFreshContactWritesNoOptionalKeysAndReadsBackEqual) {
    const Contact fresh = Contact::fresh("cv_1", MessageDates::fromMs(1767225600000));
    const json written = fresh;
    for (auto key : {"personId", "number", "placedAt", "x", "y", "groupStyle", "sealedName", "groupInfoEpoch", "dress"})
        EXPECT_FALSE(written.contains(key)) << key;
    EXPECT_EQ(written["colour"], "#3D7BFF");
    EXPECT_EQ(written["size"], 130.0);
    EXPECT_EQ(written["touchOn"], true);
    EXPECT_EQ(written["kind"], "friend");
    EXPECT_EQ(decoded(written), fresh);
}

TEST(Contact, OnlyIdKindNameAndColourDoNotMakeAContact) {
    EXPECT_FALSE(failingKey(json{{"id", "c"}, {"kind", "friend"}, {"name", "A"}, {"colour", "#000000"}}).empty());
}

TEST(Contact, EveryRequiredKeyIsNeeded) {
    for (auto key : {"id", "kind", "name", "colour", "muted", "artVersion", "selfieVersion", "touchOn", "inDrawer",
                     "size", "tilt", "addedAt", "members", "verified", "invited", "noticeEpoch", "invitedMembers"}) {
        auto j = fullGroup();
        j.erase(key);
        EXPECT_EQ(failingKey(j), key);
    }
}

TEST(Contact, AWrongValueFailsNamingItsKey) {
    struct Case {
        const char* key;
        json value;
        std::string failing;
    };
    const std::vector<Case> cases = {
        {"kind", "Friend", "kind"},
        {"kind", "channel", "kind"},
        {"muted", 0, "muted"},
        {"x", "left", "x"},
        {"number", 2.5, "number"},
        {"members", json::array({{{"personId", "p"}, {"name", "n"}, {"owner", false}}}), "members[0].selfieVersion"},
        {"dress", {{"v", 1}}, "dress.decorations"},
        {"groupStyle", {{"label", {{"text", "x"}}}}, "groupStyle.label.style"},
    };
    for (const auto& c : cases) {
        auto j = fullGroup();
        j[c.key] = c.value;
        EXPECT_EQ(failingKey(j), c.failing) << c.key << " = " << c.value.dump();
    }
}

TEST(Contact, AbsentAndNullOptionalsReadAsNone) {
    auto j = fullGroup();
    j.erase("dress");
    j["sealedName"] = nullptr;
    j["future"] = {{"anything", true}};
    const Contact contact = decoded(j);
    EXPECT_FALSE(contact.dress);
    EXPECT_FALSE(contact.sealedName);
    const json written = contact;
    EXPECT_FALSE(written.contains("sealedName"));
    EXPECT_FALSE(written.contains("future"));
}

TEST(Contact, Manages) {
    const Contact group = decoded(fullGroup());   // owner p_ana (admin), p_bo not admin, p_cy invited as admin
    Contact ownerNotAdmin = group;
    ownerNotAdmin.members[0].admin = false;
    struct Case {
        const Contact& contact;
        std::optional<std::string> person;
        bool manages;
    };
    const std::vector<Case> cases = {
        {ownerNotAdmin, "p_ana", true},   // the owner id decides, not the member's flags
        {group, "p_bo", false},
        {group, "p_cy", false},           // invited people are not members yet
        {group, std::nullopt, false},
        {group, "p_zed", false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.contact.manages(c.person), c.manages) << c.person.value_or("(none)");

    Contact adminOnly = group;
    adminOnly.ownerId.reset();
    EXPECT_TRUE(adminOnly.manages(std::string("p_ana")));
}
