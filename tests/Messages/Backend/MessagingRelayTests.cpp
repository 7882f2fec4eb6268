// Two people, each computer with its own data folder and memory keychain, on one local relay: a message
// goes from one to the other sealed for exactly the devices the receiver's signed log accepts; a second
// device is wrapped for once it is endorsed; a replayed envelope is refused and the next opens; a device
// the relay lists without the log gets no wrap and holds the send until the changed code is accepted.
#include <gtest/gtest.h>

#include <memory>

#include "Api/services/Api.h"
#include "Base/core/Base64.h"
#include "Messages/Backend/services/HTTPBackend.h"
#include "Messages/Backend/services/MessagesHTTP.h"
#include "Messages/E2E/core/DeviceTrustRecords.h"
#include "Messages/E2E/core/MessageCrypto.h"
#include "Messages/Store/core/MessagesError.h"
#include "routes/MessagingRoutes.h"
#include "support/ApiTestClient.h"
#include "support/AwaitTask.h"
#include "support/LocalServerFixture.h"
#include "support/MessagingComputer.h"
#include "support/StoreFixture.h"
#include "support/TrustLogBuilder.h"

namespace {
// One computer, with what these tests ask of it.
struct Computer : MessagingComputer {
    using MessagingComputer::MessagingComputer;

    void befriend(const std::string& conversation, const std::string& friendPerson) {
        store->upsert(StoreFixture::friendContact(conversation, friendPerson, "Friend"));
    }
    std::optional<HTTPBackend::Posted> say(const std::string& conversation, const std::string& text,
                                           const std::string& ref) {
        return awaitTask(backend.postEnvelope([text](std::int64_t) { return nlohmann::json{{"text", text}}; },
                                              "message", conversation, ref));
    }
    std::vector<HTTPBackend::EnvelopeOpen> take() { return awaitTask(backend.takePending()); }
};

Bytes content(std::string_view json) { return Bytes(json.begin(), json.end()); }

std::string textOf(const HTTPBackend::EnvelopeOpen& opened) {
    return nlohmann::json::parse(opened.plaintext).value("text", std::string());
}

class MessagingRelayTest : public LocalServerFixture {
protected:
    RelayStore& relay() { return server.messaging().store(); }

    // The relay lists a device of its own under the person, with self-consistent keys, that the
    // person's signed log never accepted.
    // Answers the device's id, or nothing when the relay would not take it.
    std::optional<std::string> slipInDevice(const std::string& person) {
        const auto rogue = TrustTest::TestDevice::make(9);
        const auto listing = rogue.listing();
        if (!relay().redeem(relay().mintCode(person), rogue.id, rogue.publicKey)) return std::nullopt;
        auto d = *relay().device(rogue.id);
        d.pending = false;
        d.published = true;
        d.encryptionKey = *listing.encryptionKey;
        d.encryptionSig = *listing.encryptionSig;
        d.signedKey = listing.signedKeys->front();
        relay().saveDevice(rogue.id, d);
        relay().bump(person);
        return rogue.id;
    }

    void SetUp() override {
        LocalServerFixture::SetUp();
        a = std::make_unique<Computer>(server);
        b = std::make_unique<Computer>(server);
        a->join(relay().mintCode());
        b->join(relay().mintCode());
        chat = relay().befriend(a->person(), b->person());
        a->befriend(chat, b->person());
        b->befriend(chat, a->person());
    }

    // A second computer of B's, endorsed by B's first through the signed log.
    std::unique_ptr<Computer> secondDeviceOfB() {
        auto b2 = std::make_unique<Computer>(server);
        b2->join(relay().mintCode(b->person()));
        b2->befriend(chat, a->person());
        const auto keys = awaitTask(b->backend.trustKeys(b->person()));
        const auto listed = std::find_if(keys.devices.begin(), keys.devices.end(),
                                         [&](const auto& d) { return d.deviceId == b2->device(); });
        EXPECT_EQ(listed->status, "pending");
        DeviceTrust::Record endorse;
        endorse.kind = "endorse";
        endorse.v = 2;
        endorse.by = b->device();
        endorse.deviceId = b2->device();
        endorse.publicKey = listed->publicKey;
        endorse.prev = keys.head;
        const auto sig = b->api->identity().key().sign(*DeviceTrust::statement(b->person(), endorse));
        endorse.sig = Base64::encode(sig);
        awaitTask(b->http.messageJSON("POST", "/v1/keys/endorsements", nlohmann::json(endorse)));
        return b2;
    }

    std::unique_ptr<Computer> a, b;
    std::string chat;
};
}  // namespace

TEST_F(MessagingRelayTest, OneSendsTheOtherOpens) {
    const auto posted = a->say(chat, "hello B", "msg-ref-1");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->epoch, 0);
    EXPECT_TRUE(posted->ts && posted->fk);
    // Exactly one wrap, for B's one device: A's own device is not wrapped for.
    ASSERT_EQ(relay().pending(b->device()).size(), 1u);
    EXPECT_TRUE(relay().pending(a->device()).empty());

    const auto opened = b->take();
    ASSERT_EQ(opened.size(), 1u);
    ASSERT_EQ(opened[0].kind, HTTPBackend::EnvelopeOpen::Kind::opened) << opened[0].why;
    EXPECT_EQ(opened[0].version, 2);
    EXPECT_EQ(textOf(opened[0]), "hello B");
    // Taken envelopes leave the relay; B pinned A's log on the way.
    EXPECT_TRUE(relay().pending(b->device()).empty());
    ASSERT_TRUE(b->store->trust(a->person()));
    EXPECT_TRUE(b->store->trust(a->person())->devices.contains(a->device()));
}

TEST_F(MessagingRelayTest, AnEndorsedSecondDeviceIsWrappedForByTheNextMessage) {
    ASSERT_TRUE(a->say(chat, "one", "msg-ref-1"));
    auto b2 = secondDeviceOfB();
    // A's cached recipients predate the new device: the relay refuses, A reads afresh and re-checks B.
    ASSERT_TRUE(a->say(chat, "two", "msg-ref-2"));
    EXPECT_EQ(relay().pending(b->device()).size(), 2u);
    ASSERT_EQ(relay().pending(b2->device()).size(), 1u);
    EXPECT_TRUE(a->store->trust(b->person())->devices.contains(b2->device()));

    const auto opened = b2->take();
    ASSERT_EQ(opened.size(), 1u);
    ASSERT_EQ(opened[0].kind, HTTPBackend::EnvelopeOpen::Kind::opened) << opened[0].why;
    EXPECT_EQ(textOf(opened[0]), "two");
}

TEST_F(MessagingRelayTest, AReplayedEnvelopeIsRefusedAndTheNextStillOpens) {
    ASSERT_TRUE(a->say(chat, "once", "msg-ref-1"));
    const auto copy = relay().pending(b->device());
    ASSERT_EQ(copy.size(), 1u);
    ASSERT_EQ(b->take().at(0).kind, HTTPBackend::EnvelopeOpen::Kind::opened);

    relay().redeliver(b->device(), copy[0]);
    const auto replayed = b->take();
    ASSERT_EQ(replayed.size(), 1u);
    EXPECT_EQ(replayed[0].kind, HTTPBackend::EnvelopeOpen::Kind::refused);
    EXPECT_EQ(replayed[0].why, "6 duplicate");

    ASSERT_TRUE(a->say(chat, "twice", "msg-ref-2"));
    const auto next = b->take();
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(textOf(next[0]), "twice");
}

TEST_F(MessagingRelayTest, AnEnvelopeOfAnotherConversationOrSenderIsRefused) {
    ASSERT_TRUE(a->say(chat, "hi", "msg-ref-1"));
    // The relay (or anyone) rewrites who sent it: the content's additional data no longer matches.
    auto envelope = relay().pending(b->device()).at(0);
    envelope["ref"] = "msg-ref-other";
    relay().redeliver(b->device(), envelope);
    const auto opened = b->take();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].kind, HTTPBackend::EnvelopeOpen::Kind::refused);
    EXPECT_EQ(opened[0].why, "4 wrap");
}

TEST_F(MessagingRelayTest, ADeviceOutsideTheSignedLogGetsNoWrapAndHoldsTheSendUntilAccepted) {
    ASSERT_TRUE(a->say(chat, "before", "msg-ref-1"));   // A pins B's log
    // The relay slips in a device of its own under B's person, with self-consistent keys.
    const auto rogue = slipInDevice(b->person());
    ASSERT_TRUE(rogue);

    a->backend.forgetRecipients();
    try {
        a->say(chat, "held", "msg-ref-2");
        ADD_FAILURE() << "the send went out";
    } catch (const TrustRefusal& refusal) {
        EXPECT_EQ(refusal.kind(), TrustRefusal::Kind::waitsForAccept);
        EXPECT_EQ(refusal.person(), b->person());
        a->backend.noteHeld(std::current_exception(), "m-2");
    }
    EXPECT_TRUE(relay().pending(*rogue).empty());
    EXPECT_TRUE(a->store->trust(b->person())->codeChanged);
    // A's chat with B carries the quiet, already read line that names the change.
    const auto lines = a->store->messages(chat);
    const auto line = std::find_if(lines.begin(), lines.end(), [](const ChatMessage& m) { return m.kind == ChatMessage::Kind::system; });
    ASSERT_NE(line, lines.end());
    EXPECT_EQ(line->id.rfind("sys-code-changed-" + b->person() + "-", 0), 0u) << line->id;
    EXPECT_EQ(HTTPBackend::codeChangedPerson(line->id), b->person());
    EXPECT_EQ(line->text, "Friend’s safety code changed. Messages to Friend wait until you accept.");
    EXPECT_TRUE(line->readAt);
    // Until accepted, every send to B waits, also from the stored mark without a fresh read.
    EXPECT_THROW(a->say(chat, "still held", "msg-ref-3"), TrustRefusal);

    // The rogue device goes; the user accepts B's code, and the held message is handed back.
    auto d = *relay().device(*rogue);
    d.published = false;
    relay().saveDevice(*rogue, d);
    relay().bump(b->person());
    std::vector<std::string> retried;
    a->backend.setRetryHandler([&](const std::string& id) { retried.push_back(id); });
    EXPECT_TRUE(awaitTask(a->backend.accept(b->person())));
    EXPECT_EQ(retried, std::vector<std::string>{"m-2"});
    ASSERT_TRUE(a->say(chat, "after", "msg-ref-4"));
    const auto opened = b->take();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(textOf(opened[1]), "after");
}

TEST_F(MessagingRelayTest, TheRelayRefusesWrapsThatDoNotMatchAndFormatOne) {
    const auto refusal = failureOf(b->http.messageJSON(
        "POST", QString::fromStdString("/v1/conversations/" + chat + "/messages"),
        nlohmann::json{{"ref", "r"}, {"class", "message"}, {"epoch", 0},
                       {"ciphertext", Base64::encode(Bytes(29, 2))}, {"wraps", nlohmann::json::object()}}));
    EXPECT_EQ(refusal.code, "recipients_changed");
    const auto outdated = failureOf(b->http.messageJSON(
        "POST", QString::fromStdString("/v1/conversations/" + chat + "/messages"),
        nlohmann::json{{"ref", "r"}, {"class", "message"}, {"epoch", 0},
                       {"ciphertext", Base64::encode(Bytes(29, 1))}, {"wraps", nlohmann::json::object()}}));
    EXPECT_EQ(outdated.code, "envelope_outdated");
    // A conversation id that is not B's is not found, whatever it spells.
    const auto elsewhere = failureOf(b->http.messageJSON("GET", "/v1/conversations/..%2Fx/recipients"));
    EXPECT_EQ(elsewhere.code, "not_found");
}

TEST_F(MessagingRelayTest, ARestartedRelayLosesNothingItWasToldItStored) {
    const auto first = a->say(chat, "before the restart", "msg-ref-1");
    ASSERT_TRUE(first);
    auto b2 = secondDeviceOfB();
    const auto code = relay().mintCode();
    const auto keysOfB = relay().personKeys(b->person());
    ASSERT_EQ(keysOfB["trust"].size(), 2u);   // B's root and the endorsement of B's second device
    ASSERT_EQ(awaitTask(a->backend.putSealed("prefs", content(R"({"a":1})"), 0)), 1);
    const std::string group = "gr_restart";
    const auto sig = a->api->identity().key().sign(E2E::groupChangeStatement(group, "create", a->person(), 1));
    awaitTask(a->http.messageJSON("POST", QString::fromStdString("/v1/groups/" + group + "/changes"),
                                  nlohmann::json{{"change", "create"}, {"member", a->person()}, {"epoch", 1},
                                                 {"sig", Base64::encode(sig)}}));

    const auto restarted = restartServer();
    auto& after = restarted->messaging().store();
    EXPECT_EQ(after.personKeys(b->person()), keysOfB);
    ASSERT_TRUE(after.conversation(group));
    EXPECT_EQ(after.conversation(group)->members, (std::set<std::string, std::less<>>{a->person()}));
    EXPECT_EQ(after.changes(group, 0).size(), 1u);

    // The envelope that waited opens through the restarted relay.
    const auto opened = b->take();
    ASSERT_EQ(opened.size(), 1u);
    ASSERT_EQ(opened[0].kind, HTTPBackend::EnvelopeOpen::Kind::opened) << opened[0].why;
    EXPECT_EQ(textOf(opened[0]), "before the restart");
    // The next message goes to both of B's devices under a new id: ids are never handed out twice.
    const auto next = a->say(chat, "after the restart", "msg-ref-2");
    ASSERT_TRUE(next);
    EXPECT_NE(next->json["message"]["id"], first->json["message"]["id"]);
    EXPECT_EQ(after.pending(b->device()).size(), 1u);
    EXPECT_EQ(after.pending(b2->device()).size(), 1u);

    // The sealed state kept its version and content: writing over version 0 again conflicts.
    const auto stored = awaitTask(a->backend.readSealed("prefs", false));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->version, 1);
    EXPECT_EQ(a->backend.openSealed(stored, "prefs"), content(R"({"a":1})"));
    EXPECT_EQ(failureOf(a->backend.putSealed("prefs", content("{}"), 0)).code, "version_conflict");

    // A code minted before the restart still lets someone in, once.
    Computer c(*restarted);
    c.join(code);
    EXPECT_NE(c.person(), a->person());
    EXPECT_FALSE(after.redeem(code, "another-device", "key"));
}

namespace {
// A, B and C in one group that A made and signed into being: A created it, added B and C, and both joined.
class GroupOfThreeTest : public MessagingRelayTest {
protected:
    static constexpr std::string_view kGroup = "gr_three";

    void SetUp() override {
        MessagingRelayTest::SetUp();
        c = std::make_unique<Computer>(server);
        c->join(relay().mintCode());
        for (auto* computer : {a.get(), b.get(), c.get()})
            computer->store->upsert(StoreFixture::groupContact(std::string(kGroup)));
        change(*a, "create", a->person());
        change(*a, "add", b->person());
        change(*a, "add", c->person());
        change(*b, "join", b->person());
        change(*c, "join", c->person());
    }

    // Signs the group's next change as that computer's device and posts it the way its word goes.
    void change(Computer& who, const std::string& word, const std::string& memberId) {
        postGroupChange(who, std::string(kGroup), word, memberId, ++epoch);
    }

    std::unique_ptr<Computer> c;
    std::int64_t epoch = 0;
};
}  // namespace

TEST_F(GroupOfThreeTest, ARemovedMemberCanNoLongerReadButSpokeWhileIn) {
    const std::string group(kGroup);
    ASSERT_TRUE(a->say(group, "all three", "msg-ref-1"));
    for (auto* reader : {b.get(), c.get()}) {
        const auto opened = reader->take();
        ASSERT_EQ(opened.size(), 1u);
        ASSERT_EQ(opened[0].kind, HTTPBackend::EnvelopeOpen::Kind::opened) << opened[0].why;
        EXPECT_EQ(textOf(opened[0]), "all three");
    }
    ASSERT_TRUE(c->say(group, "C while in", "msg-ref-c"));   // sealed at epoch 5, read after C is gone

    change(*a, "remove", c->person());
    ASSERT_TRUE(a->say(group, "without C", "msg-ref-2"));
    EXPECT_TRUE(relay().pending(c->device()).empty());   // no wrap for C's device

    // B opens both: C spoke at an epoch C was in; A's message is for B alone.
    const auto opened = b->take();
    ASSERT_EQ(opened.size(), 2u);
    ASSERT_EQ(opened[0].kind, HTTPBackend::EnvelopeOpen::Kind::opened) << opened[0].why;
    EXPECT_EQ(textOf(opened[0]), "C while in");
    ASSERT_EQ(opened[1].kind, HTTPBackend::EnvelopeOpen::Kind::opened) << opened[1].why;
    EXPECT_EQ(textOf(opened[1]), "without C");

    // A relay that hands C the copy sealed for B gives C nothing readable.
    ASSERT_TRUE(a->say(group, "still without C", "msg-ref-3"));
    relay().redeliver(c->device(), relay().pending(b->device()).at(0));
    const auto leaked = c->take();
    ASSERT_EQ(leaked.size(), 1u);
    EXPECT_NE(leaked[0].kind, HTTPBackend::EnvelopeOpen::Kind::opened);
    // Nor may C post to the group any more.
    EXPECT_EQ(failureOf(c->backend.recipientsAnswer(group, true)).code, "not_found");
}

TEST_F(GroupOfThreeTest, AChainRewrittenBehindAVerifiedHeadStopsTheSend) {
    const std::string group(kGroup);
    change(*a, "remove", c->person());
    ASSERT_TRUE(a->say(group, "without C", "msg-ref-1"));   // A verified the chain through the removal
    ASSERT_TRUE(a->store->state().groupChainHeads);
    EXPECT_EQ(a->store->state().groupChainHeads->at(group).epoch, 6);

    // The relay drops the removal and lists C again, as if it had never happened.
    server.database().execute("DELETE FROM relay_changes WHERE conversation_id = ? AND epoch = 6", group);
    server.database().execute("UPDATE relay_conversations SET epoch = 5 WHERE id = ?", group);
    server.database().execute("INSERT INTO relay_members (conversation_id, person_id, invited) VALUES (?, ?, 0)",
                              group, c->person());
    // Whether the app verifies again on the relay's refusal or after a restart, the shorter history
    // does not extend the head it holds.
    HTTPBackend restarted(a->api.api(), a->http, *a->store, a->api.keychain, ApiClient::systemClock());
    awaitTask(restarted.prepare());
    std::vector<Incoming> told;
    for (auto* backend : {&a->backend, &restarted})
        backend->setIncomingHandler([&](std::vector<Incoming> items) { told.insert(told.end(), items.begin(), items.end()); });
    for (auto* backend : {&a->backend, &restarted}) {
        try {
            awaitTask(backend->postEnvelope([](std::int64_t) { return nlohmann::json{{"text", "to whom?"}}; },
                                            "message", group, "msg-ref-2"));
            ADD_FAILURE() << "the send went out";
        } catch (const MessagesError& error) {
            EXPECT_STREQ(error.what(), "This group’s member list doesn’t check out.");
        }
    }
    EXPECT_TRUE(relay().pending(c->device()).empty());
    EXPECT_EQ(a->store->state().groupChainHeads->at(group).epoch, 6);   // the held head stays
    // The messages service is told, for a quiet line in the group.
    ASSERT_EQ(told.size(), 2u);
    ASSERT_TRUE(told[0].asNotice());
    EXPECT_EQ(told[0].asNotice()->conversation, group);
    EXPECT_EQ(told[0].asNotice()->text, "This group’s member list doesn’t check out, so nothing was sent to it.");
}

TEST_F(GroupOfThreeTest, GroupInfoGoesToEveryMemberOfTheSignedGroupAtItsEpochAndFollowsARemoval) {
    const std::string group(kGroup);
    const auto infoOf = [](const HTTPBackend::EnvelopeOpen& opened) {
        const auto content = nlohmann::json::parse(opened.plaintext);
        return content.value("t", "") + " " + content.value("name", "") + " " + std::to_string(content.value("epoch", -1));
    };
    awaitTask(a->backend.sendGroupInfo(group, "Hikers", std::nullopt));
    EXPECT_EQ(a->store->contact(group)->groupInfoEpoch, 5) << "sealed at the chain's epoch";
    for (auto* reader : {b.get(), c.get()}) {
        const auto opened = reader->take();
        ASSERT_EQ(opened.size(), 1u);
        ASSERT_EQ(opened[0].kind, HTTPBackend::EnvelopeOpen::Kind::opened) << opened[0].why;
        EXPECT_EQ(infoOf(opened[0]), "groupinfo Hikers 5");
    }

    // The poster asks for the members again: the next info goes to B alone, at the removal's epoch.
    change(*a, "remove", c->person());
    awaitTask(a->backend.sendGroupInfo(group, "Two hikers", std::nullopt));
    EXPECT_EQ(a->store->contact(group)->groupInfoEpoch, 6);
    EXPECT_TRUE(relay().pending(c->device()).empty());
    const auto opened = b->take();
    ASSERT_EQ(opened.size(), 1u);
    ASSERT_EQ(opened[0].kind, HTTPBackend::EnvelopeOpen::Kind::opened) << opened[0].why;
    EXPECT_EQ(infoOf(opened[0]), "groupinfo Two hikers 6");
}

TEST_F(MessagingRelayTest, GroupInfoForAGroupWithNobodyElseRecordsNothingAndThrowsNothing) {
    const std::string group = "gr_alone";
    a->store->upsert(StoreFixture::groupContact(group));
    postGroupChange(*a, group, "create", a->person(), 1);
    awaitTask(a->backend.sendGroupInfo(group, "Just me", std::nullopt));
    EXPECT_FALSE(a->store->contact(group)->groupInfoEpoch);
    EXPECT_TRUE(relay().pending(b->device()).empty());
}

TEST_F(MessagingRelayTest, TheSealedOwnStateRoundTripsBetweenOwnDevicesAndRefusesAStaleWrite) {
    auto b2 = secondDeviceOfB();
    const auto first = content(R"({"kept":["m-1"]})");
    const auto second = content(R"({"kept":["m-1","m-2"]})");
    EXPECT_FALSE(awaitTask(b->backend.readSealed("keep", false)));   // nothing stored yet
    ASSERT_EQ(awaitTask(b->backend.putSealed("keep", first, 0)), 1);
    EXPECT_EQ(b->store->state().sealedHighest->at("keep"), 1);

    // B's second device opens it; nobody reads it under another name.
    const auto held = awaitTask(b2->backend.readSealed("keep", false));
    ASSERT_TRUE(held);
    EXPECT_EQ(held->version, 1);
    EXPECT_EQ(held->writer, b->device());
    EXPECT_FALSE(held->resealNeeded);
    EXPECT_FALSE(HTTPBackend::sealedIsV1(held));
    EXPECT_FALSE(b2->backend.openSealed(held, "dressup"));
    EXPECT_EQ(b2->backend.openSealed(held, "keep"), first);

    // Both write over version 1: the second to arrive is refused and reads again before it writes.
    ASSERT_EQ(awaitTask(b2->backend.putSealed("keep", second, 1)), 2);
    EXPECT_EQ(failureOf(b->backend.putSealed("keep", content(R"({"kept":[]})"), 1)).code, "version_conflict");
    EXPECT_EQ(b->store->state().sealedHighest->at("keep"), 1);
    const auto newer = awaitTask(b->backend.readSealed("keep", false));
    ASSERT_TRUE(newer);
    EXPECT_EQ(newer->version, 2);
    EXPECT_EQ(b->backend.openSealed(newer, "keep"), second);
    EXPECT_EQ(b->store->state().sealedHighest->at("keep"), 2);
    // An older version no longer opens once a newer one was read.
    EXPECT_FALSE(b->backend.openSealed(held, "keep"));

    // A device that joins later has no wrap in what is stored; the next write includes it.
    auto b3 = secondDeviceOfB();
    const auto stale = awaitTask(b3->backend.readSealed("keep", false));
    ASSERT_TRUE(stale);
    EXPECT_TRUE(stale->resealNeeded);
    EXPECT_FALSE(b3->backend.openSealed(stale, "keep"));
    ASSERT_EQ(awaitTask(b->backend.putSealed("keep", second, 2)), 3);
    const auto resealed = awaitTask(b3->backend.readSealed("keep", false));
    EXPECT_FALSE(resealed->resealNeeded);
    EXPECT_EQ(b3->backend.openSealed(resealed, "keep"), second);

    // A device of B's that no accepted device endorsed neither reads nor writes B's states.
    Computer pending(server);
    pending.join(relay().mintCode(b->person()));
    EXPECT_THROW(awaitTask(pending.backend.readSealed("keep", false)), MessagesError);
    EXPECT_THROW(awaitTask(pending.backend.putSealed("keep", second, 3)), MessagesError);

    // The relay refuses a write that leaves out one of the person's devices.
    nlohmann::json onlyMine = nlohmann::json::object();
    onlyMine[b->device()] = Base64::encode(Bytes(E2E::kWrappedKeyBytes, 2));
    EXPECT_EQ(failureOf(b->http.messageJSON("PUT", "/v1/me/sealed-state/keep",
                                            nlohmann::json{{"baseVersion", 3},
                                                           {"ciphertext", Base64::encode(Bytes(40, 2))},
                                                           {"wraps", onlyMine}}))
                  .code,
              "recipients_changed");
}

TEST_F(MessagingRelayTest, BothSidesComputeTheSameSafetyCodeAndAVerificationHoldsUntilTheCodeChanges) {
    const auto fromA = awaitTask(a->backend.fingerprints(chat));
    const auto fromB = awaitTask(b->backend.fingerprints(chat));
    ASSERT_TRUE(fromA && fromB);
    EXPECT_EQ(fromA->mine, fromB->theirs);
    EXPECT_EQ(fromA->theirs, fromB->mine);
    EXPECT_EQ(a->store->contact(chat)->fingerprint, fromA->theirs);

    EXPECT_FALSE(awaitTask(a->backend.markVerified(chat, fromA->mine)));   // not the code shown for B
    EXPECT_FALSE(a->backend.verifyHolds(b->person()));
    ASSERT_TRUE(awaitTask(a->backend.markVerified(chat, fromA->theirs)));
    EXPECT_TRUE(a->backend.verifyHolds(b->person()));
    EXPECT_TRUE(a->store->contact(chat)->verified);
    EXPECT_FALSE(awaitTask(a->backend.markVerified(chat, fromA->theirs)));   // the shown code is spent

    // B's own devices endorse a new one: the code now stands for it too, the verification still holds.
    auto b2 = secondDeviceOfB();
    const auto later = awaitTask(a->backend.fingerprints(chat));
    ASSERT_TRUE(later);
    EXPECT_NE(later->theirs, fromA->theirs);
    EXPECT_TRUE(a->backend.verifyHolds(b->person()));
    const auto lines = a->store->messages(chat);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const ChatMessage& m) {
        return m.id.starts_with("sys-device-added-" + b->person() + "-") && m.text == "Friend added a device.";
    }));

    // A device B's log never accepted makes the code change: the verification goes with it.
    ASSERT_TRUE(slipInDevice(b->person()));
    a->backend.forgetRecipients();
    EXPECT_THROW(a->say(chat, "held", "msg-ref-1"), TrustRefusal);
    EXPECT_FALSE(a->backend.verifyHolds(b->person()));
    EXPECT_FALSE(a->store->contact(chat)->verified);
    EXPECT_FALSE(a->store->contact(chat)->verifiedFingerprint);
}

TEST_F(MessagingRelayTest, ASignerKeyIsTheOneTheLogAcceptedAtThatPosition) {
    ASSERT_TRUE(a->say(chat, "hi", "msg-ref-1"));
    ASSERT_EQ(b->take().size(), 1u);   // B pinned A's one-record log
    auto b2 = secondDeviceOfB();
    a->backend.record(b->person(), awaitTask(a->backend.trustKeys(b->person())));   // B's log: root, endorsement

    const auto keyOf = [](Computer& c) {
        const auto key = c.api->identity().key().publicKey();
        return Bytes(key.begin(), key.end());
    };
    struct Case {
        std::string_view name;
        Computer* owner;
        Computer* device;
        std::optional<std::int64_t> seq;
        bool found;
    };
    for (const auto& [name, owner, device, seq, found] : std::vector<Case>{
             {"A's device at the root", a.get(), a.get(), 1, true},
             {"no position", a.get(), a.get(), std::nullopt, false},
             {"position 0", a.get(), a.get(), 0, false},
             {"beyond the log", a.get(), a.get(), 2, false},
             {"B's second device before its endorsement", b.get(), b2.get(), 1, false},
             {"B's second device once endorsed", b.get(), b2.get(), 2, true}}) {
        const auto key = (owner == a.get() ? b : a)->backend.signerKey(owner->person(), device->device(), seq);
        EXPECT_EQ(key.has_value(), found) << name;
        if (key) {
            EXPECT_EQ(*key, keyOf(*device)) << name;
        }
    }
}

TEST_F(MessagingRelayTest, AnUnknownFormatWaitsForAnUpdateAndAnUnknownSenderDeviceIsRefused) {
    ASSERT_TRUE(a->say(chat, "hi", "msg-ref-1"));
    auto envelope = relay().pending(b->device()).at(0);
    relay().acknowledge(b->device(), {envelope["id"].get<std::string>()});

    // A body of format 3: parked on this computer for a build that can read it, and taken off the relay.
    auto newer = envelope;
    auto body = *Base64::decode(newer["ciphertext"].get<std::string>());
    body[0] = 3;
    newer["ciphertext"] = Base64::encode(body);
    relay().redeliver(b->device(), newer);
    std::vector<Incoming> told;
    b->backend.setIncomingHandler([&](std::vector<Incoming> batch) { told.insert(told.end(), batch.begin(), batch.end()); });
    auto opened = b->take();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].kind, HTTPBackend::EnvelopeOpen::Kind::unknownVersion);
    EXPECT_EQ(opened[0].version, 3);
    EXPECT_TRUE(relay().pending(b->device()).empty());
    const auto parked = b->store->state().parked.value_or(std::vector<PendingIntake::Parked>{});
    ASSERT_EQ(parked.size(), 1u);
    EXPECT_EQ(parked[0].id, newer["id"]);
    EXPECT_EQ(parked[0].reason, PendingIntake::Reason::newerVersion);
    ASSERT_EQ(told.size(), 1u);
    ASSERT_TRUE(told[0].asNotice());
    EXPECT_EQ(told[0].asNotice()->text, "Update Quillory to read this message");
    // The same build tries it no more.
    EXPECT_TRUE(b->take().empty());
    EXPECT_EQ(b->store->state().parked->size(), 1u);

    // A device of A's that A's signed log never named, even after B reads A's keys again.
    auto stranger = envelope;
    stranger["senderDeviceId"] = TrustTest::TestDevice::make(7).id;
    relay().redeliver(b->device(), stranger);
    opened = b->take();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].kind, HTTPBackend::EnvelopeOpen::Kind::refused);
    EXPECT_EQ(opened[0].why, "2 sender");
    EXPECT_TRUE(relay().pending(b->device()).empty());   // refused for good: taken off the relay
}

TEST_F(MessagingRelayTest, ThisComputersOwnPersonIsPinnedOnlyAtTheAnchorsTheDevicesCentreExpects) {
    const auto keys = awaitTask(a->backend.trustKeys(a->person()));
    const auto anchors = DeviceTrust::checkPerson(std::nullopt, keys, 0).pin->anchors;
    UserDefaults defaults{a->files.dir / "devices-config", "devices"};
    HTTPBackend expecting(a->api.api(), a->http, *a->store, a->api.keychain, ApiClient::systemClock(), &defaults);
    awaitTask(expecting.prepare());
    ASSERT_FALSE(a->store->trust(a->person()));

    defaults.set("devices.expectAnchors." + a->device(), std::string(64, '0'));
    EXPECT_FALSE(awaitTask(expecting.ensureOwnTrust()));
    EXPECT_FALSE(a->store->trust(a->person()));   // nothing pinned at anchors other than expected
    EXPECT_THROW(awaitTask(expecting.readSealed("keep", true)), MessagesError);

    defaults.set("devices.expectAnchors." + a->device(), anchors);
    EXPECT_TRUE(awaitTask(expecting.ensureOwnTrust()));
    EXPECT_EQ(a->store->trust(a->person())->pin->anchors, anchors);
}
