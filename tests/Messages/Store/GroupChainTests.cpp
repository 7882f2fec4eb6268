#include "Messages/Store/core/GroupChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <tuple>

#include <nlohmann/json.hpp>

#include "Base/core/Base64.h"
#include "Base/core/Hex.h"
#include "Messages/E2E/core/MessageCrypto.h"
#include "support/TrustLogBuilder.h"

using json = nlohmann::json;
using GroupChain::Change;
using GroupChain::Head;
using GroupChain::Result;
using TrustTest::TestDevice;

namespace GroupChain {
// Readable failures: the state as its sets and problem.
void PrintTo(const Result& r, std::ostream* os) {
    const auto list = [os](const char* name, const auto& set) {
        *os << name << "{";
        for (const auto& p : set) *os << p << " ";
        *os << "} ";
    };
    list("active", r.active);
    list("admins", r.admins);
    list("invited", r.invited);
    *os << "owner " << r.owner.value_or("-") << " since{";
    for (const auto& [p, e] : r.since) *os << p << ":" << e << " ";
    *os << "} epoch " << r.epoch << " problem " << r.problem.value_or("-");
}
}

namespace {
const std::string kGroup = "group-7";

struct Move {
    std::string kind, actor, member;
    std::optional<std::int64_t> trustSeq = std::nullopt;
};

using Lookup = std::tuple<std::string, std::string, std::optional<std::int64_t>>;

// Six people with one device each; "frank" is a person whose device the lookup does not know.
class GroupChainTest : public ::testing::Test {
protected:
    std::map<std::string, TestDevice> devices{
        {"alice", TestDevice::make(1)}, {"bob", TestDevice::make(2)},  {"carol", TestDevice::make(3)},
        {"dave", TestDevice::make(4)},  {"erin", TestDevice::make(5)}, {"frank", TestDevice::make(6)},
    };
    std::vector<Lookup> asked;

    Change signedChange(const Move& m, std::int64_t epoch, const std::string& group = kGroup) const {
        const auto& device = devices.at(m.actor);
        const auto sig = device.key.sign(E2E::groupChangeStatement(group, m.kind, m.member, epoch));
        return {m.kind, epoch, m.actor, device.id, m.member, Bytes(sig.begin(), sig.end()),
                std::nullopt, std::nullopt, m.trustSeq};
    }

    // Epochs 1, 2, 3 … in the order given.
    std::vector<Change> chain(const std::vector<Move>& moves) const {
        std::vector<Change> out;
        for (const auto& m : moves) out.push_back(signedChange(m, std::int64_t(out.size()) + 1));
        return out;
    }

    Result run(const std::vector<Change>& changes, const std::optional<std::set<std::string>>& listed = std::nullopt) {
        return GroupChain::verify(kGroup, changes, listed,
                                  [this](const std::string& person, const std::string& device,
                                         std::optional<std::int64_t> seq) -> std::optional<Bytes> {
                                      asked.emplace_back(person, device, seq);
                                      const auto it = devices.find(person);
                                      if (person == "frank" || it == devices.end() || it->second.id != device)
                                          return std::nullopt;
                                      return it->second.publicKeyBytes;
                                  });
    }

    // alice owns; bob (joined at 3) and erin (at 6) are admins; carol (at 9) is a plain member; dave is
    // invited. Ten changes.
    static std::vector<Move> baseMoves() {
        return {{"create", "alice", "alice"}, {"add", "alice", "bob"},    {"join", "bob", "bob"},
                {"admin", "alice", "bob"},    {"add", "bob", "erin"},     {"join", "erin", "erin"},
                {"admin", "bob", "erin"},     {"add", "erin", "carol"},   {"join", "carol", "carol"},
                {"add", "alice", "dave"}};
    }

    static Result baseState() {
        Result r;
        r.active = {"alice", "bob", "carol", "erin"};
        r.owner = "alice";
        r.admins = {"bob", "erin"};
        r.invited = {"dave"};
        r.since = {{"alice", 1}, {"bob", 3}, {"erin", 6}, {"carol", 9}};
        r.epoch = 10;
        return r;
    }
};

Change plain(const std::string& kind, const std::string& actor, const std::string& member, std::int64_t epoch = 11) {
    Change c;
    c.change = kind;
    c.epoch = epoch;
    c.actorPerson = actor;
    c.actorDevice = actor + "-device";
    c.member = member;
    return c;
}
}

TEST_F(GroupChainTest, BaseChainVerifiesIntoMembersOwnerAdminsAndInvitations) {
    EXPECT_EQ(run({}), Result{});
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(run(chain(baseMoves())), baseState());
}

TEST_F(GroupChainTest, ChangesAreReplayedInEpochOrder) {
    auto changes = chain(baseMoves());
    std::reverse(changes.begin(), changes.end());
    EXPECT_EQ(run(changes), baseState());
    // the lookup is asked once per change, in chain order
    std::vector<std::string> actors;
    for (const auto& m : baseMoves()) actors.push_back(m.actor);
    std::vector<std::string> lookedUp;
    for (const auto& a : asked) lookedUp.push_back(std::get<0>(a));
    EXPECT_EQ(lookedUp, actors);
}

TEST_F(GroupChainTest, GapsAndRepeatedEpochsStopAsOutOfOrder) {
    const auto changes = chain(baseMoves());
    {
        auto repeated = std::vector<Change>(changes.begin(), changes.begin() + 3);
        repeated.push_back(signedChange({"rename", "alice", "alice"}, 2));
        Result expected;
        expected.active = {"alice"};
        expected.owner = "alice";
        expected.invited = {"bob"};
        expected.since = {{"alice", 1}};
        expected.epoch = 2;
        expected.problem = "epoch 2: out of order";   // the second change at 2 sorts right after the first
        EXPECT_EQ(run(repeated), expected);
    }
    Result fromTwo;
    fromTwo.problem = "epoch 2: out of order";
    EXPECT_EQ(run(std::vector<Change>(changes.begin() + 1, changes.end())), fromTwo);

    asked.clear();
    auto gap = changes;
    gap.erase(gap.begin() + 4);
    const auto stopped = run(gap);
    EXPECT_EQ(stopped.problem, "epoch 6: out of order");
    EXPECT_EQ(stopped.epoch, 4);
    EXPECT_EQ(asked.size(), 4u);   // the refused change is never looked up
}

TEST_F(GroupChainTest, SignaturesMustVerifyWithTheSignersKey) {
    const auto good = chain({{"create", "alice", "alice"}, {"add", "alice", "bob"}});
    Result creatorOnly;
    creatorOnly.active = {"alice"};
    creatorOnly.owner = "alice";
    creatorOnly.since = {{"alice", 1}};
    creatorOnly.epoch = 1;
    creatorOnly.problem = "epoch 2: bad signature";

    const std::vector<std::pair<const char*, std::function<void(Change&)>>> damages = {
        {"flipped bit", [](Change& c) { c.sig[5] ^= 0x01; }},
        {"short signature", [](Change& c) { c.sig.pop_back(); }},
        {"signed for another group", [&](Change& c) { c.sig = signedChange({"add", "alice", "bob"}, 2, "group-8").sig; }},
        {"signed for another member", [&](Change& c) { c.sig = signedChange({"add", "alice", "carol"}, 2).sig; }},
        {"signed for another epoch", [&](Change& c) { c.sig = signedChange({"add", "alice", "bob"}, 3).sig; }},
        {"signed by another device", [&](Change& c) {
             const auto s = devices.at("bob").key.sign(E2E::groupChangeStatement(kGroup, "add", "bob", 2));
             c.sig = Bytes(s.begin(), s.end());
         }},
    };
    for (const auto& [what, damage] : damages) {
        SCOPED_TRACE(what);
        auto changes = good;
        damage(changes[1]);
        EXPECT_EQ(run(changes), creatorOnly);
    }
}

TEST_F(GroupChainTest, UnknownSignerStopsBeforeTheSignatureIsChecked) {
    auto changes = chain({{"create", "alice", "alice"}, {"add", "alice", "frank"}, {"join", "frank", "frank"},
                          {"rename", "alice", "alice"}});
    changes[2].sig.clear();   // would be a bad signature, but the device is unknown first
    const auto result = run(changes);
    EXPECT_EQ(result.problem, "epoch 3: unknown device");
    EXPECT_EQ(result.epoch, 2);
    EXPECT_EQ(result.invited, std::set<std::string>{"frank"});
    EXPECT_EQ(asked.size(), 3u);

    asked.clear();
    auto otherDevice = chain({{"create", "alice", "alice"}});
    otherDevice[0].actorDevice = devices.at("bob").id;
    EXPECT_EQ(run(otherDevice).problem, "epoch 1: unknown device");
    EXPECT_EQ(asked, (std::vector<Lookup>{{"alice", devices.at("bob").id, std::nullopt}}));
}

TEST_F(GroupChainTest, TrustPositionsOfOnePersonNeverGoBack) {
    struct Case {
        const char* what;
        std::optional<std::int64_t> create, add, rename, join;
        std::optional<std::string> problem;
    };
    const std::optional<std::int64_t> none;
    const Case cases[] = {
        {"equal and rising", 3, 3, 4, none, std::nullopt},
        {"a change without a position passes", 3, none, 3, none, std::nullopt},
        {"lower than an earlier one", 3, 2, 5, none, "epoch 2: position"},
        {"a missing position does not lower the record", 5, none, 4, none, "epoch 3: position"},
        {"each person has their own positions", 9, 9, 9, 1, std::nullopt},
        {"negative below nothing recorded", none, none, -1, none, "epoch 3: position"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        asked.clear();
        const auto result = run(chain({{"create", "alice", "alice", c.create}, {"add", "alice", "bob", c.add},
                                       {"rename", "alice", "alice", c.rename}, {"join", "bob", "bob", c.join}}));
        EXPECT_EQ(result.problem, c.problem);
        if (!c.problem) {
            EXPECT_EQ(result.epoch, 4);
            ASSERT_EQ(asked.size(), 4u);
            EXPECT_EQ(std::get<2>(asked[1]), c.add);   // the signer is looked up at the change's position
        }
    }
}

// Every rule of who may do what, on one state: the refusal text, or the exact state after the change.
TEST_F(GroupChainTest, StepAppliesTheRulesOfWhoMayDoWhat) {
    struct Case {
        const char* what;
        Change change;
        std::optional<std::string> refusal;
        std::function<void(Result&)> effect = [](Result&) {};
    };
    const std::string addText = "add by someone who is not the owner or an admin";
    const std::string removeText = "remove by someone who is not the owner or an admin";
    const std::string renameText = "rename by someone who is not the owner or an admin";
    const std::string adminText = "admin by someone who is not the owner or an admin";
    const std::string unadminText = "unadmin by someone who is not the owner";
    const Case cases[] = {
        {"second create", plain("create", "alice", "alice", 1), "bad create"},
        {"create by another at epoch 1", plain("create", "frank", "frank", 1), "bad create"},
        {"plain member adds", plain("add", "carol", "frank"), addText},
        {"admin adds", plain("add", "bob", "frank"), std::nullopt, [](Result& r) { r.invited.insert("frank"); }},
        {"add of a member", plain("add", "alice", "carol"), "add of a member"},
        {"add of someone invited changes nothing", plain("add", "alice", "dave"), std::nullopt},
        {"join without an invitation", plain("join", "frank", "frank"), "join without an add"},
        {"join for someone else", plain("join", "alice", "dave"), "join without an add"},
        {"invited person joins", plain("join", "dave", "dave"), std::nullopt,
         [](Result& r) { r.invited.erase("dave"); r.active.insert("dave"); r.since["dave"] = 11; }},
        {"plain member removes", plain("remove", "carol", "dave"), removeText},
        {"admin removes the owner", plain("remove", "bob", "alice"), "bad remove"},
        {"owner removes themself", plain("remove", "alice", "alice"), "bad remove"},
        {"admin removes themself", plain("remove", "bob", "bob"), "bad remove"},
        {"remove of a stranger", plain("remove", "bob", "frank"), "bad remove"},
        {"admin removes an admin", plain("remove", "bob", "erin"), "an admin removed by someone who is not the owner"},
        {"admin removes a plain member", plain("remove", "bob", "carol"), std::nullopt,
         [](Result& r) { r.active.erase("carol"); r.since.erase("carol"); }},
        {"admin withdraws an invitation", plain("remove", "erin", "dave"), std::nullopt,
         [](Result& r) { r.invited.erase("dave"); }},
        {"owner removes an admin", plain("remove", "alice", "erin"), std::nullopt,
         [](Result& r) { r.active.erase("erin"); r.admins.erase("erin"); r.since.erase("erin"); }},
        {"leave by a stranger", plain("leave", "frank", "frank"), "bad leave"},
        {"leave for someone else", plain("leave", "alice", "carol"), "bad leave"},
        {"leave by someone only invited", plain("leave", "dave", "dave"), "bad leave"},
        {"admin leaves and loses the role", plain("leave", "erin", "erin"), std::nullopt,
         [](Result& r) { r.active.erase("erin"); r.admins.erase("erin"); r.since.erase("erin"); }},
        {"owner leaves: the earliest admin follows", plain("leave", "alice", "alice"), std::nullopt,
         [](Result& r) { r.active.erase("alice"); r.since.erase("alice"); r.owner = "bob"; r.admins.erase("bob"); }},
        {"admin hands the group on", plain("owner", "bob", "carol"), "bad owner change"},
        {"owner hands on to a stranger", plain("owner", "alice", "frank"), "bad owner change"},
        {"owner hands on to someone invited", plain("owner", "alice", "dave"), "bad owner change"},
        {"owner hands on to themself", plain("owner", "alice", "alice"), "bad owner change"},
        {"owner hands on to an admin", plain("owner", "alice", "bob"), std::nullopt,
         [](Result& r) { r.owner = "bob"; r.admins.erase("bob"); }},
        {"plain member renames", plain("rename", "carol", "carol"), renameText},
        {"owner renames in another's name", plain("rename", "alice", "bob"), renameText},
        {"admin renames", plain("rename", "bob", "bob"), std::nullopt},
        {"plain member grants the role", plain("admin", "carol", "carol"), adminText},
        {"admin grants the role", plain("admin", "bob", "carol"), std::nullopt,
         [](Result& r) { r.admins.insert("carol"); }},
        {"role for someone invited", plain("admin", "alice", "dave"), "bad admin"},
        {"role for the owner", plain("admin", "bob", "alice"), "bad admin"},
        {"role for an admin", plain("admin", "alice", "bob"), "bad admin"},
        {"admin withdraws the role", plain("unadmin", "bob", "erin"), unadminText},
        {"owner withdraws it from a plain member", plain("unadmin", "alice", "carol"), unadminText},
        {"owner withdraws the role", plain("unadmin", "alice", "erin"), std::nullopt,
         [](Result& r) { r.admins.erase("erin"); }},
        {"unknown kind", plain("promote", "alice", "carol"), "unknown change"},
        {"kinds are matched in case", plain("Add", "alice", "frank"), "unknown change"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Result state = baseState();
        Result expected = baseState();
        if (!c.refusal) c.effect(expected);
        EXPECT_EQ(GroupChain::step(c.change, state), c.refusal);
        EXPECT_EQ(state, expected);
    }
}

TEST_F(GroupChainTest, AManagerOutsideTheGroupManagesNothing) {
    Result r = baseState();
    r.active.erase("alice");   // an owner no longer among the members, as a stale state might hold
    r.since.erase("alice");
    for (const auto& [kind, text] : std::vector<std::pair<std::string, std::string>>{
             {"add", "add by someone who is not the owner or an admin"},
             {"remove", "remove by someone who is not the owner or an admin"},
             {"admin", "admin by someone who is not the owner or an admin"}}) {
        Result copy = r;
        EXPECT_EQ(GroupChain::step(plain(kind, "alice", "carol"), copy), text) << kind;
        EXPECT_EQ(copy, r);
    }
}

TEST_F(GroupChainTest, OwnerWhoLeavesIsFollowedByTheEarliestJoined) {
    Result noAdmins = baseState();
    noAdmins.admins.clear();
    EXPECT_EQ(GroupChain::step(plain("leave", "alice", "alice"), noAdmins), std::nullopt);
    EXPECT_EQ(noAdmins.owner, "bob");

    const auto alone = run(chain({{"create", "alice", "alice"}, {"add", "alice", "bob"}, {"leave", "alice", "alice"}}));
    Result empty;
    empty.invited = {"bob"};
    empty.epoch = 3;
    EXPECT_EQ(alone, empty);
}

TEST(GroupChainHeir, AdminsFirstThenEarliestThenSmallestId) {
    Result r;
    r.active = {"zed", "amy", "bea", "cal"};
    r.since = {{"zed", 2}, {"amy", 7}, {"bea", 7}, {"cal", 3}};
    EXPECT_EQ(r.heir(), "zed");
    EXPECT_EQ(r.heir("zed"), "cal");
    r.admins = {"amy", "bea"};
    EXPECT_EQ(r.heir(), "amy");   // equal since: the smaller id
    EXPECT_EQ(r.heir("amy"), "bea");
    r.since.erase("amy");         // without an entry, joined last of all
    EXPECT_EQ(r.heir(), "bea");

    Result solo;
    solo.active = {"amy"};
    EXPECT_EQ(solo.heir("amy"), std::nullopt);
    EXPECT_EQ(Result{}.heir(), std::nullopt);
}

TEST_F(GroupChainTest, AnOwnerTheServerNoLongerListsIsFollowedByTheHeir) {
    const std::set<std::string> withoutAlice{"bob", "carol", "dave", "erin"};
    const std::set<std::string> everyone{"alice", "bob", "carol", "dave", "erin"};
    auto moves = baseMoves();
    moves.push_back({"unadmin", "bob", "erin"});   // only the owner may: bob is the heir
    const auto changes = chain(moves);

    Result handed = baseState();
    handed.active.erase("alice");
    handed.since.erase("alice");
    handed.owner = "bob";
    handed.admins.clear();
    handed.epoch = 11;
    EXPECT_EQ(run(changes, withoutAlice), handed);

    Result refused = baseState();
    refused.problem = "epoch 11: unadmin by someone who is not the owner";
    EXPECT_EQ(run(changes, everyone), refused);
    EXPECT_EQ(run(changes), refused);

    // accepted all the way: the hand-over is made at the end
    Result atEnd = baseState();
    atEnd.active.erase("alice");
    atEnd.since.erase("alice");
    atEnd.owner = "bob";
    atEnd.admins = {"erin"};
    EXPECT_EQ(run(chain(baseMoves()), withoutAlice), atEnd);
}

TEST_F(GroupChainTest, HandOverGivesTheFirstRefusalAndIsNotMadeForAStoppedChain) {
    const std::set<std::string> withoutAlice{"bob", "carol", "dave", "erin"};
    auto moves = baseMoves();
    moves.push_back({"remove", "erin", "bob"});   // refused as an admin's; as the heir's owner, "bad remove"
    Result refused = baseState();
    refused.problem = "epoch 11: an admin removed by someone who is not the owner";
    EXPECT_EQ(run(chain(moves), withoutAlice), refused);

    auto badSignature = chain(baseMoves());
    badSignature.push_back(signedChange({"rename", "bob", "bob"}, 11));
    badSignature.back().sig[0] ^= 0x80;
    Result stopped = baseState();
    stopped.problem = "epoch 11: bad signature";
    EXPECT_EQ(run(badSignature, withoutAlice), stopped);
}

TEST(GroupChainTrustSeq, OnlyWholeNumbersInRangeAreReadable) {
    const std::pair<json, std::optional<std::int64_t>> cases[] = {
        {json(7), 7},
        {json(7.0), 7},
        {json(-3), -3},
        {json(0), 0},
        {json(8'999'999'999'999'999LL), 8'999'999'999'999'999LL},
        {json(-8'999'999'999'999'999LL), -8'999'999'999'999'999LL},
        {json(9'000'000'000'000'000LL), std::nullopt},
        {json(-9'000'000'000'000'000LL), std::nullopt},
        {json(9e15), std::nullopt},
        {json(18'000'000'000'000'000'000ULL), std::nullopt},
        {json(7.5), std::nullopt},
        {json(true), std::nullopt},
        {json("7"), std::nullopt},
        {json(nullptr), std::nullopt},
        {json::object(), std::nullopt},
        {json(std::numeric_limits<double>::infinity()), std::nullopt},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(GroupChain::trustSeq(&value), expected) << value.dump();
    EXPECT_EQ(GroupChain::trustSeq(nullptr), std::nullopt);
}

TEST(GroupChainWire, ChangesAreReadObjectByObject) {
    const std::string sig = Base64::encode(Bytes(64, 0xAB));
    const json good = {{"change", "add"}, {"epoch", 2}, {"actor", {{"personId", "alice"}, {"deviceId", "d1"}}},
                       {"member", "bob"}, {"sig", sig}, {"at", "2026-11-10T10:00:00.250Z"}, {"trustSeq", 4},
                       {"extra", "ignored"}};
    const auto change = GroupChain::change(good);
    ASSERT_TRUE(change);
    EXPECT_EQ(change->change, "add");
    EXPECT_EQ(change->epoch, 2);
    EXPECT_EQ(change->actorPerson, "alice");
    EXPECT_EQ(change->actorDevice, "d1");
    EXPECT_EQ(change->member, "bob");
    EXPECT_EQ(change->sig, Bytes(64, 0xAB));
    ASSERT_TRUE(change->at);
    EXPECT_EQ(MessageDates::ms(*change->at), 1'794'304'800'250.0);
    EXPECT_EQ(change->atISO, "2026-11-10T10:00:00.250Z");
    EXPECT_EQ(change->trustSeq, 4);

    const std::vector<std::pair<const char*, std::function<void(json&)>>> unreadable = {
        {"no change", [](json& j) { j.erase("change"); }},
        {"null epoch", [](json& j) { j["epoch"] = nullptr; }},
        {"epoch as text", [](json& j) { j["epoch"] = "2"; }},
        {"fractional epoch", [](json& j) { j["epoch"] = 2.5; }},
        {"no actor", [](json& j) { j.erase("actor"); }},
        {"actor as text", [](json& j) { j["actor"] = "alice"; }},
        {"actor without device", [](json& j) { j["actor"].erase("deviceId"); }},
        {"actor person as number", [](json& j) { j["actor"]["personId"] = 1; }},
        {"no member", [](json& j) { j.erase("member"); }},
        {"sig not base64", [](json& j) { j["sig"] = "not base64!"; }},
        {"sig without padding", [](json& j) { j["sig"] = "QUI"; }},
        {"sig as number", [](json& j) { j["sig"] = 5; }},
    };
    json list = json::array({good});
    for (const auto& [what, damage] : unreadable) {
        json j = good;
        damage(j);
        EXPECT_EQ(GroupChain::change(j), std::nullopt) << what;
        list.push_back(j);
    }
    list.push_back("not an object");
    json minimal = good;
    minimal.erase("at");
    minimal.erase("trustSeq");
    list.push_back(minimal);
    const auto read = GroupChain::changes(list);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0], *change);
    EXPECT_EQ(read[1].at, std::nullopt);
    EXPECT_EQ(read[1].trustSeq, std::nullopt);
    EXPECT_TRUE(GroupChain::changes(json::object()).empty());
}

TEST(GroupChainWire, OddTimesAndPositionsLeaveTheChangeReadable) {
    const json base = {{"change", "rename"}, {"epoch", 3}, {"actor", {{"personId", "a"}, {"deviceId", "d"}}},
                       {"member", "a"}, {"sig", ""}};
    struct Case {
        const char* what;
        json at;
        json seq;
        std::optional<std::string> atISO;
        bool hasAt;
        std::optional<std::int64_t> trustSeq;
    };
    const Case cases[] = {
        {"no fraction", "2026-11-10T10:00:00Z", 7.0, "2026-11-10T10:00:00Z", false, 7},
        {"not a date", "yesterday", "7", "yesterday", false, std::nullopt},
        {"time as a number", 12, true, std::nullopt, false, std::nullopt},
        {"with an offset", "2026-11-10T11:00:00.5+01:00", 7.5, "2026-11-10T11:00:00.5+01:00", true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        json j = base;
        j["at"] = c.at;
        j["trustSeq"] = c.seq;
        const auto change = GroupChain::change(j);
        ASSERT_TRUE(change);
        EXPECT_EQ(change->atISO, c.atISO);
        EXPECT_EQ(change->at.has_value(), c.hasAt);
        EXPECT_EQ(change->trustSeq, c.trustSeq);
        EXPECT_TRUE(change->sig.empty());
    }
}

TEST_F(GroupChainTest, HeadDigestsTheChangeLinesThroughAnEpoch) {
    EXPECT_EQ(GroupChain::head({}), (Head{0, Hex::sha256(std::string_view())}));
    const auto changes = chain({{"create", "alice", "alice"}, {"add", "alice", "bob"}, {"join", "bob", "bob"}});
    auto line = [](const Change& c) {
        using namespace std::string_literals;
        return std::to_string(c.epoch) + "\0"s + c.change + "\0"s + c.actorPerson + "\0"s + c.actorDevice + "\0"s +
               c.member + "\0"s + Base64::encode(c.sig) + "\n";
    };
    EXPECT_EQ(GroupChain::head(changes), (Head{3, Hex::sha256(line(changes[0]) + line(changes[1]) + line(changes[2]))}));
    EXPECT_EQ(GroupChain::head(changes, 2), (Head{2, Hex::sha256(line(changes[0]) + line(changes[1]))}));
    // Reversed input gives the same head; a negative epoch prints with its sign.
    EXPECT_EQ(GroupChain::head({changes[2], changes[1], changes[0]}), GroupChain::head(changes));
    auto negative = changes[0];
    negative.epoch = -4;
    EXPECT_EQ(GroupChain::head({negative}).digest, Hex::sha256(line(negative)));

    const auto held = GroupChain::head(changes);
    struct Case {
        std::string_view name;
        std::function<void(Change&)> edit;
        bool same;
    };
    for (const auto& [name, edit, same] : std::vector<Case>{
             {"change word", [](Change& c) { c.change = "leave"; }, false},
             {"actor person", [](Change& c) { c.actorPerson += "x"; }, false},
             {"actor device", [](Change& c) { c.actorDevice += "x"; }, false},
             {"member", [](Change& c) { c.member = "carol"; }, false},
             {"signature", [](Change& c) { c.sig[0] ^= 1; }, false},
             {"date", [](Change& c) { c.atISO = "2026-01-01T00:00:00Z"; }, true},
             {"trust position", [](Change& c) { c.trustSeq = 9; }, true}}) {
        auto copy = changes;
        edit(copy[1]);
        EXPECT_EQ(GroupChain::head(copy) == held, same) << name;
    }
}

TEST_F(GroupChainTest, AChainExtendsTheHeldHeadOnlyWhenItKeepsItsHistory) {
    const auto changes = chain(baseMoves());
    const std::vector<Change> firstSix(changes.begin(), changes.begin() + 6);
    const auto held = GroupChain::head(firstSix);
    auto rewritten = changes;
    rewritten[3] = signedChange({"admin", "alice", "erin"}, 4);   // another history under the same epochs
    auto dropped = changes;
    dropped.erase(dropped.begin() + 4);
    struct Case {
        std::string_view name;
        std::vector<Change> list;
        std::optional<Head> held;
        bool extends;
    };
    for (const auto& [name, list, h, expected] : std::vector<Case>{
             {"nothing held, empty list", {}, std::nullopt, true},
             {"held, empty list", {}, held, false},
             {"the same chain read again", firstSix, held, true},
             {"a longer chain", changes, held, true},
             {"a shorter chain", std::vector<Change>(changes.begin(), changes.begin() + 5), held, false},
             {"another history", rewritten, held, false},
             {"a change left out", dropped, held, false}})
        EXPECT_EQ(GroupChain::extends(list, h), expected) << name;
}

TEST_F(GroupChainTest, MembersActiveAtAnEarlierEpochAreReplayed) {
    auto moves = baseMoves();
    moves.push_back({"remove", "alice", "carol"});   // epoch 11
    const auto changes = chain(moves);
    const auto current = run(changes);
    ASSERT_FALSE(current.problem);
    ASSERT_FALSE(current.active.contains("carol"));
    EXPECT_TRUE(GroupChain::activeAt(changes, 10, current).contains("carol"));    // still in at 10
    EXPECT_FALSE(GroupChain::activeAt(changes, 8, current).contains("carol"));    // not yet joined at 8
    EXPECT_EQ(GroupChain::activeAt(changes, 5, current), (std::set<std::string>{"alice", "bob"}));
    EXPECT_EQ(GroupChain::activeAt(changes, 11, current), current.active);
    // At or above the current epoch the current members stand, without replaying the list given.
    EXPECT_EQ(GroupChain::activeAt({}, 12, current), current.active);
    // A list that does not replay gives the current members.
    auto broken = changes;
    broken[0].change = "join";
    EXPECT_EQ(GroupChain::activeAt(broken, 4, current), current.active);
}
