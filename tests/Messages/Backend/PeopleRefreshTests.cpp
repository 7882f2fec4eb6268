// The people refresh against the local relay: the user's own record stored and delivered before the
// rest, friends, requests and removals rebuilt from the lists, group change lines told once, invitations
// with their fallback name, a closed access that stops the refresh and the intake of waiting messages,
// and the way back when it opens. What this relay keeps no record of (names, pictures, waiting requests,
// a closed access) is written into its answers by the routes' rewrite, as another server would word them.
#include <gtest/gtest.h>

#include <QWebSocket>

#include <algorithm>
#include <map>
#include <memory>

#include <sodium.h>

#include "Api/core/ApiError.h"
#include "Base/core/Base64.h"
#include "Base/core/Hex.h"
#include "Messages/E2E/core/E2EStatements.h"
#include "Messages/E2E/core/MessageCrypto.h"
#include "Messages/Store/core/AgeStep.h"
#include "Messages/Store/core/PeopleRecords.h"
#include "Messages/Backend/core/FramePatch.h"
#include "Messages/Backend/core/GroupNotices.h"
#include "Messages/Backend/services/HTTPBackend.h"
#include "Messages/Store/core/GroupTitle.h"
#include "platform/testing/FakeClock.h"
#include "routes/LiveRoutes.h"
#include "routes/MessagingRoutes.h"
#include "routes/PeopleRoutes.h"
#include "http/ServerRouter.h"
#include "support/AwaitTask.h"
#include "support/LocalServerFixture.h"
#include "support/LiveComputer.h"
#include "support/MessagingComputer.h"
#include "support/E2ETestKeys.h"
#include "support/StoreFixture.h"
#include "support/TraceCapture.h"

using nlohmann::json;

// ---- Group change lines

namespace {
GroupChain::Change change(std::string kind, std::int64_t epoch, std::string actor, std::string member) {
    GroupChain::Change c;
    c.change = std::move(kind);
    c.epoch = epoch;
    c.actorPerson = std::move(actor);
    c.member = std::move(member);
    return c;
}
}  // namespace

TEST(GroupNotices, EveryKindFromEachSide) {
    const std::vector<json> members = {{{"personId", "me"}, {"name", "Bea"}},
                                       {{"personId", "ann"}, {"name", "Ann"}},
                                       {{"personId", "cid"}, {"name", "Cid"}}};
    struct Case {
        GroupChain::Change change;
        std::optional<std::string> line;
    };
    for (const auto& c : std::vector<Case>{
             {change("add", 1, "ann", "cid"), "Ann added Cid"},
             {change("add", 1, "ann", "me"), "Ann added you"},
             {change("add", 1, "me", "cid"), "You added Cid"},
             {change("join", 1, "cid", "cid"), "Cid joined"},
             {change("join", 1, "me", "me"), "You joined"},
             {change("join", 1, "ann", "cid"), std::nullopt},
             {change("remove", 1, "ann", "cid"), "Ann removed Cid"},
             {change("remove", 1, "ann", "me"), "Ann removed you"},
             {change("remove", 1, "me", "cid"), "You removed Cid"},
             {change("remove", 1, "me", "me"), "You left"},
             {change("leave", 1, "cid", "cid"), "Cid left"},
             {change("leave", 1, "me", "me"), "You left"},
             {change("owner", 1, "ann", "cid"), "Cid is now in charge of the group"},
             {change("owner", 1, "ann", "me"), "You’re now in charge of the group"},
             {change("admin", 1, "ann", "cid"), "Ann made Cid an admin"},
             {change("admin", 1, "ann", "me"), "Ann made you an admin"},
             {change("admin", 1, "me", "cid"), "You made Cid an admin"},
             {change("unadmin", 1, "ann", "cid"), "Ann removed Cid as admin"},
             {change("unadmin", 1, "ann", "me"), "Ann removed you as admin"},
             {change("unadmin", 1, "me", "cid"), "You removed Cid as admin"},
             {change("create", 1, "ann", "ann"), std::nullopt},
             {change("rename", 1, "ann", "ann"), std::nullopt},
             {change("remove", 1, "ann", "pe_unlisted"), "Ann removed ?"}}) {
        const auto lines = GroupNotices::lines({c.change}, 0, members, std::string("me"));
        const auto what = c.change.change + " " + c.change.actorPerson + " " + c.change.member;
        if (c.line)
            EXPECT_EQ(lines, std::vector<std::string>{*c.line}) << what;
        else
            EXPECT_TRUE(lines.empty()) << what;
    }
}

TEST(GroupNotices, ChainOrderOnlyAboveTheNoticeEpochAndNamesAsListed) {
    const std::string longName(70, 'x');
    const std::vector<json> members = {{{"personId", "ann"}, {"name", "Ann"}},
                                       {{"personId", "ann"}, {"name", "Annie"}},
                                       {{"personId", "cid"}, {"name", longName}},
                                       {{"personId", "me"}, {"name", "Bea"}},
                                       {{"personId", 5}, {"name", "Number"}},
                                       json("not a member")};
    const std::vector<GroupChain::Change> changes = {change("leave", 7, "cid", "cid"), change("add", 5, "ann", "cid"),
                                                     change("admin", 6, "ann", "cid"), change("join", 4, "me", "me"),
                                                     change("add", 6, "ann", "me")};
    const auto cid = std::string(64, 'x');
    EXPECT_EQ(GroupNotices::lines(changes, 4, members, std::string("me")),
              (std::vector<std::string>{"Ann added " + cid, "Ann made " + cid + " an admin", "Ann added you", cid + " left"}))
        << "epoch order, equal epochs as given, the notice epoch itself skipped, the first name of an id, 64 characters";
    EXPECT_EQ(GroupNotices::lines({change("join", 4, "me", "me"), change("remove", 5, "me", "me")}, 0, members, std::nullopt),
              (std::vector<std::string>{"Bea joined", "Bea removed Bea"}))
        << "before the user has a person id their changes read like anyone else's";
}

TEST(AgeStep, OnlyATimeOrNullSaySomething) {
    struct Case {
        json me;
        std::optional<AgeStep::Known> known;
    };
    const auto with = [](json at) { return json{{"person", {{"access", {{"unlocked", true}, {"ageConfirmedAt", std::move(at)}}}}}}; };
    for (const auto& c : std::vector<Case>{{with("2026-10-28T09:00:00Z"), AgeStep::Known::confirmed},
                                           {with(nullptr), AgeStep::Known::required},
                                           {with(""), std::nullopt},
                                           {with(5), std::nullopt},
                                           {json{{"person", {{"access", {{"unlocked", true}}}}}}, std::nullopt},
                                           {json{{"person", {{"access", "open"}}}}, std::nullopt},
                                           {json{{"access", {{"ageConfirmedAt", nullptr}}}}, std::nullopt}})
        EXPECT_EQ(AgeStep::known(c.me), c.known) << c.me.dump();
}

// ---- Waiting devices

namespace {
// A device's keys as the keys answer lists them, signed by its own Ed25519 key.
json deviceKeys(const std::string& platform, bool goodSig = true) {
    Bytes publicKey(crypto_sign_PUBLICKEYBYTES), secret(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(publicKey.data(), secret.data());
    const auto id = E2E::deviceId(publicKey);
    const auto encryption = E2ETest::x25519().publicKey;
    auto statement = E2E::identityStatement(id, encryption);
    if (!goodSig) statement.push_back(0);
    Bytes sig(crypto_sign_BYTES);
    crypto_sign_detached(sig.data(), nullptr, statement.data(), statement.size(), secret.data());
    return {{"deviceId", id}, {"platform", platform}, {"publicKey", Base64::encode(publicKey)},
            {"encryptionKey", Base64::encode(encryption)}, {"encryptionSig", Base64::encode(sig)},
            {"addedAt", "2026-10-01T09:00:00.250Z"}};
}
}  // namespace

TEST(PendingDevice, OnlyWaitingDevicesWhoseKeysCheckOutWithTheirCode) {
    const auto phone = deviceKeys("ios"), badSig = deviceKeys("web", false), unlisted = deviceKeys("mac");
    const auto entry = [](const json& keys, std::string status, bool current = false) {
        return json{{"deviceId", keys["deviceId"]}, {"status", std::move(status)}, {"current", current}};
    };
    auto fromKeysOnly = entry(phone, "pending");
    fromKeysOnly.erase("deviceId");
    const json devices = {entry(phone, "pending"), entry(badSig, "pending"), entry(unlisted, "pending"),
                          entry(deviceKeys("mac"), "active"), entry(phone, "pending", true), fromKeysOnly, json::object()};
    const json keys = json::array({phone, badSig, {{"deviceId", unlisted["deviceId"]}, {"publicKey", "not base64"}}});
    const Bytes anchors(32, 7);
    TraceCapture trace;
    const auto waiting = PendingDevice::parse(devices, keys, "pe_me", anchors);
    ASSERT_EQ(waiting.size(), 1u);
    const auto& got = waiting[0];
    EXPECT_EQ(got.deviceId, phone["deviceId"]);
    EXPECT_EQ(got.platform, "ios");
    EXPECT_EQ(got.publicKey, *Base64::decode(phone["publicKey"].get<std::string>()));
    EXPECT_EQ(got.fingerprint, E2E::newDeviceCode("pe_me", anchors, got.publicKey, got.encryptionKey));
    ASSERT_TRUE(got.addedAt);
    EXPECT_EQ(MessageDates::ms(*got.addedAt), 1'790'845'200'250.0);
    EXPECT_EQ(trace.linesStartingWith("messages: a waiting device's keys did not verify; not shown").size(), 3u)
        << "a bad signature, keys that do not read and an entry without an id; the rest are not waiting";
}

// ---- The refresh against the relay

namespace {
struct Computer : LiveComputer {
    std::vector<Incoming> incoming;
    std::vector<std::size_t> batches;   // the size of each batch, in order

    explicit Computer(QuilloryServer& server) : LiveComputer(server) {
        backend.setIncomingHandler([this](std::vector<Incoming> batch) {
            batches.push_back(batch.size());
            for (auto& item : batch) incoming.push_back(std::move(item));
        });
    }
    void clear() {
        incoming.clear();
        batches.clear();
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& item : incoming)
            if (const auto* m = item.asMessage()) out.push_back(m->message.text.value_or(""));
        return out;
    }
};

// One delivered item as a line, with the fields the refresh decides.
std::string describe(const Incoming& item) {
    const auto flag = [](const std::optional<bool>& b) { return b ? (*b ? "1" : "0") : "-"; };
    if (const auto* c = std::get_if<Incoming::ContactItem>(&item.item)) {
        const auto& k = c->contact;
        std::string line = "contact " + k.id + " " + k.name + " " + k.colour + " v" + std::to_string(k.selfieVersion) +
                           " l" + flag(k.selfieLabelled) + " n" + (k.number ? std::to_string(*k.number) : "-") +
                           " c" + k.connectionId.value_or("-") + (c->apply ? " apply" : "") + (c->art ? " art" : "");
        for (const auto& m : k.members) line += " [" + m.name + (m.owner ? " owner" : "") + "]";
        return line;
    }
    if (const auto* r = std::get_if<Incoming::Requests>(&item.item)) {
        std::string line = "requests";
        for (const auto& q : r->list) line += " " + q.id + ":" + q.personId + ":" + q.name + ":" + q.colour;
        return line;
    }
    if (const auto* s = std::get_if<Incoming::Signal>(&item.item)) {
        const auto* read = std::get_if<MessageSignals::ReadElsewhere>(&s->signal);
        return "read-elsewhere " + s->conversation + " " + (read ? std::to_string(read->upTo) : "?");
    }
    if (const auto* r = std::get_if<Incoming::ContactRemoved>(&item.item)) return "removed " + r->conversation;
    if (const auto* g = std::get_if<Incoming::GroupInvites>(&item.item)) {
        std::string line = "invites";
        for (const auto& i : g->list) {
            line += " " + i.id + ":" + i.conversationId + ":" + i.group + ":" + i.by;
            for (const auto& o : i.others) line += ":" + o;
        }
        return line;
    }
    if (const auto* n = item.asNotice()) return "notice " + n->conversation + " " + n->text;
    if (const auto* a = std::get_if<Incoming::Access>(&item.item))
        return std::string("access ") + (a->access.unlocked ? "open" : "closed");
    if (const auto* i = std::get_if<Incoming::Invites>(&item.item)) return "invites-left " + std::to_string(i->info.left);
    if (const auto* o = std::get_if<Incoming::OwnSelfieItem>(&item.item))
        return "own-selfie " + o->selfie.personId + " v" + std::to_string(o->selfie.version) + " " + o->selfie.kind;
    if (std::holds_alternative<Incoming::Devices>(item.item)) return "devices";
    return "other";
}

class PeopleRefreshTest : public TwoFriendsFixture<Computer> {
protected:
    void SetUp() override {
        TwoFriendsFixture::SetUp();
        // Every answer B reads passes the rewrites of this test, by path.
        server.people().setRewrite([this](const std::string& path, const std::string& person, json& answer) {
            asked.push_back(path);
            const auto it = rewrites.find(path);
            if (person == b->person() && it != rewrites.end()) it->second(answer);
        });
    }
    std::vector<std::string> described() const {
        std::vector<std::string> out;
        for (const auto& item : b->incoming) out.push_back(describe(item));
        return out;
    }
    // A group on the relay whose chain the two people's devices signed; members as given.
    void group(const std::string& id, const std::vector<json>& changes, std::set<std::string, std::less<>> members,
               std::set<std::string, std::less<>> invited = {}) {
        RelayStore::Conversation after;
        after.group = true;
        after.members = std::move(members);
        after.invited = std::move(invited);
        for (const auto& c : changes) {
            after.epoch = c.at("epoch").get<std::int64_t>();
            relay().recordChange(id, after, c);
        }
    }
    json signedChange(const std::string& kind, std::int64_t epoch, Computer& actor, const std::string& member) {
        return {{"change", kind}, {"epoch", epoch}, {"actor", {{"personId", actor.person()}, {"deviceId", actor.device()}}},
                {"member", member}, {"sig", "AAAA"}, {"at", "2026-10-01T09:00:00.250Z"}};
    }

    std::map<std::string, std::function<void(json&)>> rewrites;
    std::vector<std::string> asked;
};
}  // namespace

TEST_F(PeopleRefreshTest, TheOwnRecordIsStoredAndGoesFirstThenThePeopleInOneBatch) {
    rewrites["/v1/me"] = [](json& me) {
        auto& person = me["person"];
        person["name"] = "Bea";
        person["seenReceipts"] = false;
        person["invites"] = {{"left", 3}};
        person["selfie"] = {{"version", 2}, {"kind", "placeholder"}};
        person["access"]["ageConfirmedAt"] = nullptr;
    };
    std::vector<AgeStep::Known> ages;
    b->backend.setAgeHandler([&](AgeStep::Known known) { ages.push_back(known); });
    EXPECT_TRUE(awaitTask(b->backend.refreshPeople()));
    EXPECT_EQ(ages, std::vector<AgeStep::Known>{AgeStep::Known::required});
    ASSERT_EQ(b->batches.size(), 2u);
    const auto lines = described();
    const std::vector<std::string> own(lines.begin(), lines.begin() + static_cast<long>(b->batches[0]));
    EXPECT_EQ(own, (std::vector<std::string>{"devices", "access open", "invites-left 3",
                                             "own-selfie " + b->person() + " v2 placeholder"}));
    const auto& state = b->store->state();
    EXPECT_EQ(state.personId, b->person());
    EXPECT_FALSE(state.seenReceipts);
    EXPECT_EQ(state.myName, "Bea");
    EXPECT_EQ(state.nameOnServer, true);
    EXPECT_EQ(asked, (std::vector<std::string>{"/v1/me", "/v1/connections", "/v1/conversations", "/v1/group-invites"}));
}

TEST_F(PeopleRefreshTest, PauseAndNameFollowTheServerUnlessALocalProfileIsNotUploaded) {
    struct Case {
        std::string what;
        json person;                              // keys written over the relay's person
        std::optional<MyProfile> profile;         // stored before the refresh
        std::optional<std::int64_t> pausedMs;     // the stored pause after it
        std::optional<std::string> myName;
        std::optional<std::string> profileName;
    };
    MyProfile local;
    local.name = "Local";
    local.uploaded = false;
    auto uploaded = local;
    uploaded.uploaded = true;
    const std::int64_t until = 1'796'119'200'000;   // 2026-12-01T10:00:00Z
    for (const auto& c : std::vector<Case>{
             {"pause with a fraction", {{"paused", true}, {"pausedUntil", "2026-12-01T10:00:00.250Z"}}, std::nullopt,
              until + 250, std::nullopt, std::nullopt},
             {"pause without one", {{"paused", true}, {"pausedUntil", "2026-12-01T10:00:00Z"}}, std::nullopt, until,
              std::nullopt, std::nullopt},
             {"pause that does not read", {{"paused", true}, {"pausedUntil", "soon"}}, std::nullopt, std::nullopt,
              std::nullopt, std::nullopt},
             {"not paused", {{"paused", false}, {"pausedUntil", "2026-12-01T10:00:00Z"}}, std::nullopt, std::nullopt,
              std::nullopt, std::nullopt},
             {"a name", {{"name", "Bea"}}, std::nullopt, std::nullopt, "Bea", std::nullopt},
             {"a name over an uploaded profile", {{"name", "Bea"}}, uploaded, std::nullopt, "Bea", "Bea"},
             {"a profile not uploaded keeps its name", {{"name", "Bea"}}, local, std::nullopt, std::nullopt, "Local"},
             {"an empty name", {{"name", ""}}, std::nullopt, std::nullopt, std::nullopt, std::nullopt}}) {
        b->store->edit([&](MessageState& s) {
            s.pausedUntil = MessageDates::fromMs(1);   // a stale pause every case replaces or clears
            s.myName.reset();
            s.nameOnServer.reset();
        });
        b->store->setMe(c.profile);
        rewrites["/v1/me"] = [&](json& me) { me["person"].update(c.person); };
        awaitTask(b->backend.refreshPeople());
        const auto& state = b->store->state();
        const auto paused = state.pausedUntil ? std::optional<double>(MessageDates::ms(*state.pausedUntil)) : std::nullopt;
        EXPECT_EQ(paused, c.pausedMs ? std::optional<double>(static_cast<double>(*c.pausedMs)) : std::nullopt) << c.what;
        EXPECT_EQ(state.myName, c.myName) << c.what;
        EXPECT_EQ(state.nameOnServer, c.myName ? std::optional<bool>(true) : std::nullopt) << c.what;
        EXPECT_EQ(state.me ? std::optional<std::string>(state.me->name) : std::nullopt, c.profileName) << c.what;
    }
}

TEST_F(PeopleRefreshTest, FriendsRequestsAndRemovalsFollowTheLists) {
    const auto me = b->person();
    const auto annConnection = relay().connectionOf(a->person(), me).value();
    rewrites["/v1/connections"] = [&](json& answer) {
        auto& list = answer["connections"];
        for (auto& c : list)
            if (c.value("conversationId", "") == chat) c["number"] = 7;
        list.push_back({{"id", "cn_ask"}, {"status", "pending"}, {"awaiting", "you"}, {"person", {{"id", "pe_ask"}, {"name", "Asker"}}}});
        list.push_back({{"id", "cn_wait"}, {"status", "pending"}, {"awaiting", "them"}});
        list.push_back({{"id", "cn_mine"}, {"status", "pending"}});
        list.push_back({{"id", "cn_listed"}, {"status", "accepted"}});
    };
    rewrites["/v1/conversations"] = [&](json& answer) {
        auto& list = answer["conversations"];
        for (auto& c : list)
            if (c["id"] == chat) {
                c["readSeq"] = 5;
                c["muted"] = true;
                for (auto& m : c["members"])
                    if (m["personId"] != me) {
                        m["name"] = "Ann";
                        m["selfie"] = {{"version", 3}, {"kind", "placeholder"}, {"labelled", true}};
                    }
            }
        list.push_back({{"id", "cv_wait"}, {"connectionId", "cn_wait"}, {"members", {{{"personId", "pe_wait"}}}}});
        list.push_back({{"id", "cv_new_wait"}, {"connectionId", "cn_wait"}, {"members", {{{"personId", "pe_wait"}}}}});
        list.push_back({{"id", "cv_asked"}, {"connectionId", "cn_mine"}, {"members", {{{"personId", "pe_m"}}}}});
        list.push_back({{"id", "cv_zero"}, {"readSeq", 0}, {"connectionId", "cn_zero"},
                        {"members", {{{"personId", me}}, {{"personId", "pe_z"}, {"placeholderColor", "#123456"}}}}});
        list.push_back({{"id", "cv_alone"}, {"members", {{{"personId", me}}}}});
        list.push_back({{"id", "cv_odd"}, {"members", {json("someone"), {{"personId", "pe_odd"}}}}});
        list.push_back({{"members", {{{"personId", "pe_noid"}}}}});
    };
    const auto stored = [&](Contact c) { b->store->upsert(std::move(c)); };
    stored(StoreFixture::friendContact("cv_wait", "pe_wait", "Held"));
    stored(StoreFixture::friendContact("cv_asked", "pe_m", "Asked"));
    stored(StoreFixture::friendContact("cv_gone", "pe_gone", "Gone"));
    auto invitedGroup = StoreFixture::groupContact("cv_invgroup");
    invitedGroup.invited = true;
    stored(invitedGroup);
    for (const auto& [id, connection] : std::vector<std::pair<std::string, std::optional<std::string>>>{
             {"cv_inv_old", "cn_old"}, {"cv_inv_listed", "cn_listed"}, {"cv_inv_none", std::nullopt}}) {
        auto invited = StoreFixture::friendContact(id, "pe_" + id, "Invited");
        invited.invited = true;
        invited.connectionId = connection;
        stored(invited);
    }

    EXPECT_TRUE(awaitTask(b->backend.refreshPeople()));
    const auto lines = described();
    const std::vector<std::string> people(lines.begin() + static_cast<long>(b->batches.at(0)), lines.end());
    EXPECT_EQ(people, (std::vector<std::string>{
                          "requests cn_ask:pe_ask:Asker:" + FramePatch::paletteColour("pe_ask"),
                          "read-elsewhere " + chat + " 5",
                          "contact " + chat + " Ann " + FramePatch::paletteColour(a->person()) + " v3 l1 n7 c" + annConnection,
                          "contact cv_zero  #123456 v0 l- n- ccn_zero",
                          "removed cv_asked",
                          "removed cv_gone",
                          "removed cv_inv_old",
                          "invites",
                      }))
        << "the held contact waiting on the other side stays unchanged and unsent; an unheld one shows nothing";
    EXPECT_EQ(b->backend.ownReadSeq(chat), 5);
    EXPECT_FALSE(b->backend.ownReadSeq("cv_zero"));
    const auto* friendItem = std::get_if<Incoming::ContactItem>(&b->incoming[b->batches.at(0) + 2].item);
    ASSERT_TRUE(friendItem);
    EXPECT_TRUE(friendItem->contact.muted);
    EXPECT_TRUE(friendItem->contact.touchOn) << "no touchOn in the answer turns it on";
    EXPECT_EQ(friendItem->contact.personId, a->person());
}

TEST_F(PeopleRefreshTest, GroupsAreRebuiltTheirChangesToldOnceAndInvitationsShowTheFallbackName) {
    const auto ann = a->person(), me = b->person();
    group("cv_hikers", {signedChange("create", 1, *a, ann), signedChange("add", 2, *a, me), signedChange("join", 3, *b, me)},
          {ann, me});
    group("cv_party", {signedChange("create", 1, *a, ann), signedChange("add", 2, *a, me)}, {ann}, {me});
    const auto named = [&](json& members) {
        for (auto& m : members) m["name"] = m["personId"] == ann ? "Ann" : "Bea";
    };
    rewrites["/v1/conversations"] = [&](json& answer) {
        for (auto& c : answer["conversations"])
            if (c["id"] == "cv_hikers") named(c["members"]);
    };
    rewrites["/v1/group-invites"] = [&](json& answer) {
        for (auto& i : answer["invites"]) {
            i["invitedBy"] = {{"name", "Ann"}};
            named(i["members"]);
        }
    };
    b->store->upsert(StoreFixture::groupContact("cv_hikers", GroupTitle::placeholder()));

    EXPECT_TRUE(awaitTask(b->backend.refreshPeople()));
    auto lines = described();
    std::vector<std::string> people(lines.begin() + static_cast<long>(b->batches.at(0)), lines.end());
    // Members in the relay's order, by person id.
    const auto hikers = "contact cv_hikers Ann " + FramePatch::paletteColour("cv_hikers") + " v0 l- n- c- apply " +
                        (ann < me ? "[Ann owner] [Bea]" : "[Bea] [Ann owner]");
    // The relay lists conversations by id: the friendship's "cv_" and hex digits before "cv_hikers".
    const auto friendLine = "contact " + chat + " A " + FramePatch::paletteColour(ann) + " v0 l- n- c" +
                            relay().connectionOf(ann, me).value();
    EXPECT_EQ(people, (std::vector<std::string>{"requests", friendLine, hikers,
                                                "invites gi_cv_party:cv_party:a group:Ann:Ann",
                                                "notice cv_hikers Ann added you", "notice cv_hikers You joined"}));
    EXPECT_EQ(b->store->contact("cv_hikers")->noticeEpoch, 3);

    b->clear();
    EXPECT_TRUE(awaitTask(b->backend.refreshPeople()));
    lines = described();
    people.assign(lines.begin() + static_cast<long>(b->batches.at(0)), lines.end());
    EXPECT_EQ(people, (std::vector<std::string>{"requests", friendLine, hikers,
                                                "invites gi_cv_party:cv_party:a group:Ann:Ann"}))
        << "the same chain read again tells nothing twice";
}

TEST_F(PeopleRefreshTest, AClosedAccessStopsAfterTheOwnBatchAndHoldsBackTheWaitingMessagesUntilItOpens) {
    auto closed = [](json& answer) { answer["access"] = {{"unlocked", false}, {"waitlist", {{"status", "waiting"}, {"position", 12}}}}; };
    rewrites["/v1/me"] = [&](json& me) { closed(me["person"]); };
    rewrites["/v1/messages/access"] = closed;
    awaitTask(a->backend.postEnvelope([](std::int64_t) { return json{{"v", 1}, {"t", "text"}, {"body", "waiting"}}; },
                                      "message", chat, "ref-waiting"));
    ASSERT_EQ(relay().pending(b->device()).size(), 1u);

    // Start: the sync's refresh says closed, so nothing waiting is taken, and nothing after /v1/me is read.
    b->backend.start();
    ASSERT_TRUE(waitUntil([&] { return b->backend.liveState().socketReady && !b->backend.liveState().syncing; }));
    EXPECT_TRUE(b->backend.liveState().locked);
    EXPECT_EQ(relay().pending(b->device()).size(), 1u);
    EXPECT_TRUE(b->texts().empty());
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "/v1/connections"), 0);
    EXPECT_EQ(described().front(), "devices");
    EXPECT_EQ(described().at(1), "access closed");

    // The poll asks for the access again while it is closed.
    asked.clear();
    b->clock.advance(HTTPBackend::kPollEvery);
    ASSERT_TRUE(waitUntil([&] { return std::count(asked.begin(), asked.end(), "/v1/messages/access") == 1; }));
    waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(b->backend.liveState().locked);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "/v1/me"), 0) << "a closed access reads no people";

    // Opened: the next tick's access refresh reads the people, which unlock the backend.
    rewrites.clear();
    b->clock.advance(HTTPBackend::kPollEvery);
    ASSERT_TRUE(waitUntil([&] { return !b->backend.liveState().locked; }));

    // A reconnect's hello syncs again, and now the waiting message comes in, once.
    const auto restarted = restartServer();
    ASSERT_TRUE(waitUntil([&] { return !b->backend.liveState().socketOpen; }));
    b->clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(waitUntil([&] { return b->texts().size() == 1; }));
    EXPECT_EQ(b->texts(), std::vector<std::string>{"waiting"});
    ASSERT_TRUE(waitUntil([&] { return restarted->messaging().store().pending(b->device()).empty(); }));
}

TEST_F(PeopleRefreshTest, AFailedListThrowsAfterTheOwnBatchAndDropsThePeopleBatch) {
    rewrites["/v1/group-invites"] = [](json&) { throw HttpError(500, "broken", "The invitations are not there."); };
    b->store->upsert(StoreFixture::friendContact("cv_gone", "pe_gone", "Gone"));
    EXPECT_THROW(awaitTask(b->backend.refreshPeople()), ApiError);
    EXPECT_EQ(b->batches.size(), 1u) << "only the own batch went out";
    EXPECT_EQ(described().front(), "devices");
}

TEST_F(PeopleRefreshTest, AMembersFrameTellsTheChangesAboveTheNoticeEpochOnce) {
    const auto ann = a->person(), me = b->person();
    group("cv_hikers", {signedChange("create", 1, *a, ann), signedChange("add", 2, *a, me), signedChange("join", 3, *b, me)},
          {ann, me});
    auto held = StoreFixture::groupContact("cv_hikers");
    held.noticeEpoch = 2;   // the add was told already
    b->store->upsert(held);
    const json frame = {{"t", "conversation"}, {"change", "members"}, {"conversationId", "cv_hikers"}, {"epoch", 3},
                        {"members", {{{"personId", ann}, {"name", "Ann"}, {"status", "active"}, {"role", "owner"}},
                                     {{"personId", me}, {"name", "Bea"}, {"status", "active"}}}}};
    const auto kinds = [&] {
        std::vector<std::string> out;
        for (const auto& item : b->incoming)
            out.push_back(item.asNotice() ? describe(item) : describe(item).substr(0, describe(item).find(' ', 8)));
        return out;
    };
    awaitTask(b->backend.handle(frame));
    EXPECT_EQ(kinds(), (std::vector<std::string>{"contact cv_hikers", "notice cv_hikers You joined"}));
    EXPECT_EQ(b->store->contact("cv_hikers")->noticeEpoch, 3);
    b->clear();
    awaitTask(b->backend.handle(frame));
    EXPECT_EQ(kinds(), std::vector<std::string>{"contact cv_hikers"}) << "told once";
}

TEST_F(PeopleRefreshTest, ThePollLooksAtTheDevicesOnlyUntilTheServerSaysItPushesThem) {
    b->backend.start();
    ASSERT_TRUE(waitUntil([&] { return b->backend.liveState().socketReady && !b->backend.liveState().syncing; }));
    const auto looks = [&] { return std::count(asked.begin(), asked.end(), "/v1/me"); };
    const auto before = looks();
    b->clear();
    b->clock.advance(HTTPBackend::kPollEvery);
    ASSERT_TRUE(waitUntil([&] { return !b->incoming.empty(); }));
    EXPECT_EQ(looks(), before + 1);
    EXPECT_EQ(described(), std::vector<std::string>{"devices"}) << "the look's one batch";
    awaitTask(b->backend.handle({{"t", "pong"}}));
    b->clock.advance(HTTPBackend::kPollEvery);
    waitUntil([] { return false; }, std::chrono::milliseconds(150));
    EXPECT_EQ(looks(), before + 1);
}

TEST_F(PeopleRefreshTest, AFurtherDeviceOfThePersonWaitsWithItsCodeFromTheRefreshAndFromAFrame) {
    awaitTask(b->backend.refreshPeople());
    const auto trust = b->store->trust(b->person());
    ASSERT_TRUE(trust && trust->pin) << "the refresh checks the person's own devices";
    Computer second(server);
    second.join(relay().mintCode(b->person()));
    ASSERT_TRUE(relay().device(second.device())->pending);

    const auto waitingOf = [&]() -> std::optional<std::vector<PendingDevice>> {
        for (const auto& item : b->incoming)
            if (const auto* d = std::get_if<Incoming::Devices>(&item.item)) return d->waiting;
        return std::nullopt;
    };
    b->clear();
    awaitTask(b->backend.refreshPeople());
    const auto waiting = waitingOf();
    ASSERT_TRUE(waiting);
    ASSERT_EQ(waiting->size(), 1u);
    EXPECT_EQ(waiting->front().deviceId, second.device());
    EXPECT_EQ(waiting->front().fingerprint,
              E2E::newDeviceCode(b->person(), *Hex::decode(trust->pin->anchors), waiting->front().publicKey,
                                 waiting->front().encryptionKey));

    // The waiting computer shows itself the same code, over the anchors of the log it reads now.
    awaitTask(second.backend.refreshPeople());
    std::optional<PendingDevice> selfPending;
    for (const auto& item : second.incoming)
        if (const auto* d = std::get_if<Incoming::Devices>(&item.item)) {
            EXPECT_TRUE(d->waiting.empty()) << "a computer that waits lists no other";
            selfPending = d->selfPending;
        }
    ASSERT_TRUE(selfPending);
    EXPECT_EQ(selfPending->deviceId, second.device());
    EXPECT_EQ(selfPending->fingerprint, waiting->front().fingerprint) << "both screens show one code";

    b->clear();
    const json frame = {{"t", "devices"}, {"personId", b->person()},
                        {"devices", {{{"deviceId", b->device()}, {"status", "active"}},
                                     {{"deviceId", second.device()}, {"status", "pending"}}}}};
    awaitTask(b->backend.handle(frame));
    EXPECT_EQ(waitingOf(), waiting) << "the frame's list reads the same";
    EXPECT_EQ(b->batches, std::vector<std::size_t>{1}) << "patched from the frame, without reading the people";

    b->clear();
    b->backend.setSelfPendingSource([] { return true; });
    awaitTask(b->backend.handle(frame));
    EXPECT_EQ(b->batches.size(), 2u) << "while this computer waits itself, the people are read again";
    EXPECT_EQ(waitingOf(), waiting);
    second.backend.stop();
}

TEST_F(PeopleRefreshTest, TheAccessAnswerLocksOrReadsThePeople) {
    struct Case {
        std::string what;
        json answer;
        std::optional<std::string> delivered;   // the access value handed on, if any
        bool readsPeople;
    };
    for (const auto& c : std::vector<Case>{
             {"open, with the pace beside it", {{"access", {{"unlocked", true}, {"daily", 9}}}, {"daily", 50}, {"fastLane", 5}},
              "open pace 50/5", true},
             {"unlocked written as a string", {{"access", {{"unlocked", "true"}}}}, std::nullopt, true},
             {"no access object", {{"daily", 50}}, std::nullopt, true},
             {"closed, on the waitlist",
              {{"access", {{"unlocked", false}, {"waitlist", {{"status", "waiting"}, {"position", 12}}}}}},
              "closed waiting 12", false}}) {
        rewrites["/v1/messages/access"] = [&](json& answer) { answer = c.answer; };
        b->clear();
        asked.clear();
        awaitTask(b->backend.refreshAccess());
        // The access refresh's own value is a batch of its own, before the people's.
        std::optional<std::string> delivered;
        if (!b->incoming.empty())
            if (const auto* got = std::get_if<Incoming::Access>(&b->incoming.front().item)) {
                const auto& access = got->access;
                delivered = std::string(access.unlocked ? "open" : "closed");
                if (access.pace)
                    *delivered += " pace " + std::to_string(access.pace->daily.value_or(0)) + "/" +
                                  std::to_string(access.pace->fastLane.value_or(0));
                if (access.waitlistStatus) *delivered += " " + *access.waitlistStatus;
                if (access.position) *delivered += " " + std::to_string(*access.position);
            }
        EXPECT_EQ(delivered, c.delivered) << c.what;
        EXPECT_EQ(std::count(asked.begin(), asked.end(), "/v1/me"), c.readsPeople ? 1 : 0) << c.what;
        EXPECT_EQ(b->backend.liveState().locked, !c.readsPeople) << c.what;
    }
}

TEST_F(PeopleRefreshTest, AnAnswerWithoutAPersonKeepsWhatIsStoredAndOpensALockedBackend) {
    rewrites["/v1/me"] = [](json& me) { me["person"]["access"] = {{"unlocked", false}}; };
    EXPECT_FALSE(awaitTask(b->backend.refreshPeople()));
    ASSERT_TRUE(b->backend.liveState().locked);
    b->store->edit([](MessageState& s) {
        s.myName = "Kept";
        s.pausedUntil = MessageDates::fromMs(5);
    });

    rewrites["/v1/me"] = [](json& me) { me.erase("person"); };
    b->clear();
    EXPECT_TRUE(awaitTask(b->backend.refreshPeople())) << "the run goes on to the lists";
    EXPECT_FALSE(b->backend.liveState().locked);
    ASSERT_EQ(b->batches.size(), 2u);
    EXPECT_EQ(b->batches[0], 1u) << "the own batch holds the devices alone";
    EXPECT_EQ(described().front(), "devices");
    EXPECT_EQ(b->store->state().myName, "Kept");
    EXPECT_EQ(b->store->state().pausedUntil, MessageDates::fromMs(5));
}
