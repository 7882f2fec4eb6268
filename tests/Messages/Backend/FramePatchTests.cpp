// The pure rules of the live socket's frames: what a frame patches of what is held, what plans a
// refresh instead, and the exact shape of the frames the client sends.
#include <gtest/gtest.h>

#include "Messages/Backend/core/FramePatch.h"
#include "Messages/Store/core/GroupTitle.h"
#include "support/StoreFixture.h"

using nlohmann::json;

namespace {
Contact member(Contact group, std::vector<Contact::Member> active, std::vector<Contact::Member> invited = {}) {
    group.members = std::move(active);
    group.invitedMembers = std::move(invited);
    return group;
}
Contact::Member person(std::string id, std::int64_t version = 5) {
    Contact::Member m;
    m.personId = std::move(id);
    m.selfieVersion = version;
    return m;
}
GroupChain::Change change(std::string kind, std::int64_t epoch, std::string who, std::optional<std::string> at) {
    GroupChain::Change c;
    c.change = std::move(kind);
    c.epoch = epoch;
    c.member = std::move(who);
    c.atISO = std::move(at);
    return c;
}
}  // namespace

TEST(FramePatch, SelfieReadsAbsentNullOrObject) {
    EXPECT_EQ(FramePatch::selfie(json{{"t", "selfie"}, {"selfie", {{"version", 2}}}}),
              FramePatch::Selfie(json{{"version", 2}}));
    EXPECT_EQ(FramePatch::selfie(json{{"t", "selfie"}, {"selfie", nullptr}}), FramePatch::Selfie(FramePatch::SelfieNull{}));
    for (const auto& frame : {json{{"t", "selfie"}}, json{{"selfie", 3}}, json{{"selfie", "x"}}, json::array()})
        EXPECT_EQ(FramePatch::selfie(frame), FramePatch::Selfie(FramePatch::SelfieAbsent{})) << frame;
}

TEST(FramePatch, FriendSelfieSetsVersionAndLabelAndFetchesOnlyWhatIsMissing) {
    const auto ada = StoreFixture::friendContact("c1", "pe_ada");
    const json picture = {{"version", 3}, {"kind", "selfie"}, {"labelled", true}, {"artUrl", "/art/3"}};
    std::vector<std::string> asked;
    const auto none = [&](const std::string& key) { asked.push_back(key); return false; };

    auto patched = FramePatch::friendSelfie(ada, picture, none);
    EXPECT_EQ(patched.contact.selfieVersion, 3);
    EXPECT_EQ(patched.contact.selfieLabelled, true);
    EXPECT_EQ(patched.fetch, "/art/3");
    EXPECT_EQ(asked, std::vector<std::string>{"c1-3"});

    patched = FramePatch::friendSelfie(ada, picture, [](const std::string& key) { return key == "c1-3"; });
    EXPECT_EQ(patched.contact.selfieVersion, 3);
    EXPECT_FALSE(patched.fetch);

    asked.clear();
    auto placeholder = picture;
    placeholder["kind"] = "placeholder";
    placeholder.erase("labelled");
    auto labelledBefore = ada;
    labelledBefore.selfieLabelled = true;
    patched = FramePatch::friendSelfie(labelledBefore, placeholder, none);
    EXPECT_EQ(patched.contact.selfieVersion, 3);
    EXPECT_FALSE(patched.contact.selfieLabelled) << "a missing label clears the earlier one";
    EXPECT_FALSE(patched.fetch);
    EXPECT_TRUE(asked.empty());

    for (const auto& unreadable : std::vector<std::optional<json>>{std::nullopt, json::object(), json{{"version", "3"}}}) {
        patched = FramePatch::friendSelfie(ada, unreadable, none);
        EXPECT_EQ(patched.contact.selfieVersion, ada.selfieVersion);
        EXPECT_FALSE(patched.fetch);
    }
}

TEST(FramePatch, GroupSelfieReachesEveryEntryOfThePerson) {
    const auto hikers = member(StoreFixture::groupContact("g1"), {person("pe_a"), person("pe_b"), person("pe_a")},
                               {person("pe_c", 1)});
    const json placeholder = {{"version", 4}, {"kind", "placeholder"}};

    const auto active = FramePatch::group(hikers, "pe_a", placeholder);
    ASSERT_TRUE(active);
    EXPECT_EQ(active->members[0].selfieVersion, 0);
    EXPECT_EQ(active->members[1].selfieVersion, 5);
    EXPECT_EQ(active->members[2].selfieVersion, 0);

    const auto invited = FramePatch::group(hikers, "pe_c", placeholder);
    ASSERT_TRUE(invited);
    EXPECT_EQ(invited->invitedMembers[0].selfieVersion, 4) << "an invitee keeps the server's version";

    const auto removed = FramePatch::group(hikers, "pe_b", std::nullopt);
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->members[1].selfieVersion, 0);

    auto offered = hikers;
    offered.invited = true;
    EXPECT_FALSE(FramePatch::group(hikers, "pe_x", placeholder));
    EXPECT_FALSE(FramePatch::group(offered, "pe_a", placeholder));
    EXPECT_FALSE(FramePatch::group(StoreFixture::friendContact("c1", "pe_a"), "pe_a", placeholder));
}

TEST(FramePatch, GroupMembersSplitsActiveAndInvited) {
    const json entries = json::array({
        {{"personId", "pe_o"}, {"name", "Olga"}, {"role", "owner"}, {"status", "active"}, {"selfie", {{"version", 2}}}},
        {{"personId", "pe_a"}, {"role", "admin"}, {"status", "active"}, {"selfie", {{"version", 7}, {"kind", "placeholder"}}}},
        {{"name", "no id"}, {"status", "active"}},
        {{"personId", "pe_i"}, {"name", "Ivo"}, {"role", "owner"}, {"status", "invited"},
         {"selfie", {{"version", 9}, {"kind", "placeholder"}}}},
        {{"personId", "pe_l"}, {"status", "left"}},
        {{"personId", "pe_n"}},
    });
    const auto members = FramePatch::groupMembers(entries, {{"pe_o", "2026-01-01T00:00:00Z"}});
    ASSERT_EQ(members.active.size(), 2u);
    EXPECT_EQ(members.active[0], (Contact::Member{"pe_o", "Olga", true, false, "2026-01-01T00:00:00Z", 2}));
    EXPECT_EQ(members.active[1], (Contact::Member{"pe_a", "", false, true, std::nullopt, 0}));
    ASSERT_EQ(members.invited.size(), 1u);
    EXPECT_EQ(members.invited[0], (Contact::Member{"pe_i", "Ivo", false, std::nullopt, std::nullopt, 9}));
}

TEST(FramePatch, JoinTimesAndLastJoinFollowTheChain) {
    const std::vector<GroupChain::Change> chain = {
        change("create", 1, "pe_o", "t1"), change("join", 3, "pe_a", "t3"), change("join", 2, "pe_a", "t2"),
        change("admin", 4, "pe_b", "t4"), change("join", 5, "pe_c", std::nullopt)};
    EXPECT_EQ(FramePatch::joined(chain), (std::map<std::string, std::string>{{"pe_o", "t1"}, {"pe_a", "t2"}}));
    EXPECT_EQ(FramePatch::lastJoin(chain), 5);
    EXPECT_EQ(FramePatch::lastJoin({change("create", 1, "o", {}), change("join", 3, "a", {}), change("admin", 4, "b", {})}), 3);
    EXPECT_FALSE(FramePatch::lastJoin({}));
}

TEST(FramePatch, ConversationFramePatchesOnlyAHeldJoinedGroup) {
    const auto hikers = StoreFixture::groupContact("g1");
    auto offered = hikers;
    offered.invited = true;
    const json good = {{"t", "conversation"}, {"change", "members"}, {"conversationId", "g1"},
                       {"members", json::array({{{"personId", "pe_a"}}})}, {"epoch", 3}};
    const auto held = [&](const Contact& c) {
        return [c](const std::string& id) { return id == c.id ? std::optional<Contact>(c) : std::nullopt; };
    };
    EXPECT_EQ(FramePatch::conversation(good, held(hikers)).patch, "g1");

    struct Case {
        std::string what;
        json frame;
        Contact heldContact;
    };
    auto without = [&](const char* k) { auto f = good; f.erase(k); return f; };
    auto with = [&](const char* k, json v) { auto f = good; f[k] = std::move(v); return f; };
    for (const auto& c : std::vector<Case>{
             {"no members", without("members"), hikers},
             {"members not objects", with("members", json::array({1})), hikers},
             {"no epoch", without("epoch"), hikers},
             {"another change", with("change", "renamed"), hikers},
             {"id not text", with("conversationId", 4), hikers},
             {"not held", good, StoreFixture::groupContact("g2")},
             {"an invitation", good, offered},
             {"a friend", good, StoreFixture::friendContact("g1", "pe_a")}})
        EXPECT_FALSE(FramePatch::conversation(c.frame, held(c.heldContact)).patch) << c.what;
}

TEST(FramePatch, ConnectionFramePlans) {
    auto ada = StoreFixture::friendContact("c_ada", "pe_ada");
    ada.connectionId = "cn_1";
    auto group = StoreFixture::groupContact("g_1");
    group.connectionId = "cn_2";
    using Plan = FramePatch::ConnectionPlan;
    const auto frame = [](json connection) { return json{{"t", "connection"}, {"connection", std::move(connection)}}; };
    struct Case {
        json frame;
        Plan plan;
    };
    for (const auto& c : std::vector<Case>{
             {frame({{"id", "cn_1"}, {"status", "ended"}}), {Plan::Kind::ended, "cn_1", "c_ada"}},
             {frame({{"id", "cn_2"}, {"status", "ended"}}), {Plan::Kind::ended, "cn_2", std::nullopt}},
             {frame({{"id", "cn_3"}, {"status", "pending"}, {"awaiting", "you"}}), {Plan::Kind::request, "cn_3", {}}},
             {frame({{"id", "cn_3"}, {"status", "pending"}, {"awaiting", "them"}}), {}},
             {frame({{"id", "cn_3"}, {"status", "accepted"}}), {}},
             {frame({{"status", "ended"}}), {}},
             {json{{"t", "connection"}}, {}}})
        EXPECT_EQ(FramePatch::connection(c.frame, {group, ada}), c.plan) << c.frame;
}

TEST(FramePatch, RequestsReplaceInPlaceOrAppend) {
    FriendRequest one, two, newer, three;
    one.id = "r1";
    two.id = "r2";
    newer.id = "r1";
    newer.name = "newer";
    three.id = "r3";
    auto list = FramePatch::requests({one, two}, newer);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "newer");
    list = FramePatch::requests(list, three);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2].id, "r3");
}

TEST(FramePatch, OwnDevicesOnlyWhenThisDeviceIsActive) {
    const json frame = {{"t", "devices"}, {"personId", "pe_me"},
                        {"devices", json::array({{{"deviceId", "d1"}, {"status", "active"}, {"current", true}},
                                                 {{"deviceId", "d2"}, {"status", "active"}}})}};
    const auto devices = FramePatch::ownDevices(frame, "d2");
    ASSERT_TRUE(devices);
    EXPECT_EQ((*devices)[0]["current"], false);
    EXPECT_EQ((*devices)[1]["current"], true);

    auto pending = frame;
    pending["devices"][1]["status"] = "pending";
    EXPECT_FALSE(FramePatch::ownDevices(pending, "d2"));
    EXPECT_FALSE(FramePatch::ownDevices(frame, std::nullopt));
    EXPECT_FALSE(FramePatch::ownDevices(json{{"t", "devices"}}, "d2"));
    EXPECT_FALSE(FramePatch::ownDevices(json{{"devices", json::array()}}, "d2"));
}

TEST(FramePatch, PongIsOnlyTheBareFrame) {
    EXPECT_TRUE(FramePatch::isPong(json{{"t", "pong"}}));
    EXPECT_FALSE(FramePatch::isPong(json{{"t", "pong"}, {"x", 1}}));
    EXPECT_FALSE(FramePatch::isPong(json{{"t", "hello"}}));
    EXPECT_FALSE(FramePatch::isPong(json::array({"pong"})));
}

TEST(FramePatch, AcknowledgementsAreCutIntoFramesOfTwoHundred) {
    for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{200}, std::size_t{201}, std::size_t{450}}) {
        std::vector<std::string> ids;
        for (std::size_t i = 0; i < n; ++i) ids.push_back("m" + std::to_string(i % 300));   // repeats kept
        const auto frames = FramePatch::ackFrames(ids);
        EXPECT_EQ(frames.size(), (n + 199) / 200) << n;
        std::vector<std::string> joined;
        for (const auto& frame : frames) {
            EXPECT_EQ(frame.size(), 2u);
            EXPECT_EQ(frame["t"], "ack");
            EXPECT_LE(frame["ids"].size(), 200u);
            for (const auto& id : frame["ids"]) joined.push_back(id.get<std::string>());
        }
        EXPECT_EQ(joined, ids) << n;
    }
}

TEST(FramePatch, ReadFrameHasExactlyItsThreeKeys) {
    EXPECT_EQ(FramePatch::readFrame("cv_g", 44), (json{{"t", "read"}, {"conversationId", "cv_g"}, {"seq", 44}}));
    EXPECT_EQ(FramePatch::readFrame("cv_g", 44).dump(), R"({"conversationId":"cv_g","seq":44,"t":"read"})");
}

TEST(FramePatch, PaletteColourIsTheFnv1aHashOfTheIdModuloTwelve) {
    // The hash runs over the bytes of the UTF-8 text taken as unsigned ("pé").
    for (const auto& [id, colour] : std::vector<std::pair<std::string, std::string>>{
             {"", "#8A5CFF"}, {"a", "#FFB54D"}, {"pe_ada", "#C9B1FF"}, {"cv_group1", "#2EC4B6"}, {"p\xC3\xA9", "#FF8A3D"}})
        EXPECT_EQ(FramePatch::paletteColour(id), colour) << id;
}

TEST(FramePatch, FriendRequestReadsTheConnectionObject) {
    struct Case {
        std::string what;
        json connection;
        std::optional<FriendRequest> request;   // none: no request
        std::optional<json> selfie;
    };
    const json selfie = {{"version", 3}, {"artUrl", "/a.png"}};
    for (const auto& c : std::vector<Case>{
             {"full", {{"id", "cn_1"}, {"person", {{"id", "pe_ada"}, {"name", "Ada"}, {"placeholderColor", "#123456"}, {"selfie", selfie}}}},
              FriendRequest{"cn_1", "pe_ada", "Ada", "#123456", 0, std::nullopt, std::nullopt}, selfie},
             {"no colour: the palette's", {{"id", "cn_1"}, {"person", {{"id", "pe_ada"}, {"name", "Ada"}}}},
              FriendRequest{"cn_1", "pe_ada", "Ada", "#C9B1FF", 0, std::nullopt, std::nullopt}, std::nullopt},
             {"no person", {{"id", "cn_2"}}, FriendRequest{"cn_2", "", "", "#8A5CFF", 0, std::nullopt, std::nullopt}, std::nullopt},
             {"person not an object, selfie null", {{"id", "cn_2"}, {"person", "pe_ada"}},
              FriendRequest{"cn_2", "", "", "#8A5CFF", 0, std::nullopt, std::nullopt}, std::nullopt},
             {"wrong types count as missing",
              {{"id", "cn_3"}, {"person", {{"id", 4}, {"name", false}, {"placeholderColor", 1}, {"selfie", nullptr}}}},
              FriendRequest{"cn_3", "", "", "#8A5CFF", 0, std::nullopt, std::nullopt}, std::nullopt},
             {"id a number", {{"id", 7}, {"person", {{"id", "pe_ada"}}}}, std::nullopt, std::nullopt},
             {"no id", {{"person", {{"id", "pe_ada"}}}}, std::nullopt, std::nullopt},
             {"not an object", json::array(), std::nullopt, std::nullopt}}) {
        const auto draft = FramePatch::friendRequest(c.connection);
        ASSERT_EQ(draft.has_value(), c.request.has_value()) << c.what;
        if (!draft) continue;
        EXPECT_EQ(draft->request, *c.request) << c.what;
        EXPECT_EQ(draft->selfie, c.selfie) << c.what;
    }
    EXPECT_EQ(FramePatch::requestArtKey("pe_ada", 12), "pe_ada-12");
}

TEST(FramePatch, GroupContactIsNamedSealedElseInvitedElseMadeUpAndTakesTouchAndMuteFromTheObject) {
    auto base = StoreFixture::groupContact("cv_g", "Old");
    base.touchOn = true;
    base.muted = false;
    base.noticeEpoch = 4;
    const json members = json::array({{{"personId", "pe_a"}, {"name", "Ann"}, {"status", "active"}}});
    struct Case {
        std::string what;
        std::optional<std::string> sealedName, invitedName;
        json object;
        std::string name;
        std::optional<std::string> sealedAfter;
        bool touchOn, muted;
    };
    const auto madeUp = GroupTitle::fallback({Contact::Member{"pe_a", "Ann", false, std::nullopt, std::nullopt, 0}}, {}, "pe_me");
    for (const auto& c : std::vector<Case>{
             {"sealed name kept", "Hikers", "Invite", {{"members", members}, {"touchOn", false}, {"muted", true}}, "Hikers", "Hikers", false, true},
             {"invitation's name", "", "Invite", {{"members", members}}, "Invite", "Invite", true, false},
             {"made up, sealed left empty", "", std::nullopt, {{"members", members}, {"touchOn", "no"}, {"muted", 1}}, madeUp, "", true, false}}) {
        auto held = base;
        held.sealedName = c.sealedName;
        const auto g = FramePatch::groupContact(held, c.object, {}, "pe_me", c.invitedName);
        EXPECT_EQ(g.name, c.name) << c.what;
        EXPECT_EQ(g.sealedName, c.sealedAfter) << c.what;
        EXPECT_EQ(g.touchOn, c.touchOn) << c.what;
        EXPECT_EQ(g.muted, c.muted) << c.what;
        EXPECT_EQ(g.noticeEpoch, 4) << c.what;
    }
}

TEST(FramePatch, GroupInfoIsSentAgainByTheOwnerOnlyAfterSomeoneJoinedSinceItLastWent) {
    auto named = StoreFixture::groupContact("cv_g", "Hikers");
    named.sealedName = "Hikers";
    const json owner = {{"personId", "pe_me"}, {"status", "active"}, {"role", "owner"}};
    const json other = {{"personId", "pe_b"}, {"status", "active"}};
    const json invitedOther = {{"personId", "pe_b"}, {"status", "invited"}};
    const auto object = [](std::int64_t epoch, json members) { return json{{"id", "cv_g"}, {"epoch", epoch}, {"members", members}}; };
    struct Case {
        std::string what;
        std::optional<std::int64_t> sent;   // the held groupInfoEpoch
        json conversation;
        std::optional<std::int64_t> lastJoin;
        bool resend;
        std::function<void(Contact&)> change = {};
        std::string me = "pe_me";
    };
    for (const auto& c : std::vector<Case>{
             {"never sent", std::nullopt, object(3, {owner, other}), std::nullopt, true},
             {"sent before the last join", 2, object(4, {owner, other}), 3, true},
             {"sent at the last join", 3, object(4, {owner, other}), 3, false},
             {"sent at the current epoch", 4, object(4, {owner, other}), 5, false},
             {"sent, no join in the chain", 2, object(4, {owner, other}), std::nullopt, false},
             {"not the owner", std::nullopt, object(3, {json{{"personId", "pe_me"}, {"status", "active"}}, other}), std::nullopt, false},
             {"nobody else active", std::nullopt, object(3, {owner, invitedOther}), std::nullopt, false},
             {"no sealed name", std::nullopt, object(3, {owner, other}), std::nullopt, false,
              [](Contact& g) { g.sealedName = ""; }},
             {"still an invitation", std::nullopt, object(3, {owner, other}), std::nullopt, false, [](Contact& g) { g.invited = true; }},
             {"a friend", std::nullopt, object(3, {owner, other}), std::nullopt, false,
              [](Contact& g) { g.kind = Contact::Kind::friend_; }},
             {"no own id", std::nullopt, object(3, {owner, other}), std::nullopt, false, {}, ""}}) {
        auto held = named;
        held.groupInfoEpoch = c.sent;
        if (c.change) c.change(held);
        EXPECT_EQ(FramePatch::resendsGroupInfo(held, c.conversation, c.lastJoin, c.me), c.resend) << c.what;
    }
}
