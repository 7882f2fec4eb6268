#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "Base/core/AtomicFile.h"
#include "Messages/E2E/core/ChaChaPoly.h"
#include "Messages/Store/core/MessageKeychain.h"
#include "support/StoreFixture.h"
#include "support/SystemLogRecorder.h"
#include "support/TraceCapture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {
std::string fileText(const fs::path& path) { return AtomicFile::read(path).value_or(""); }

void writeBytes(const fs::path& path, std::size_t count) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(count, 'x');
}

// A sealed state file made the way the store seals, from any JSON.
void sealJson(const fs::path& path, const Bytes& key, const json& j) {
    const auto plain = j.dump();
    const Bytes nonce(ChaChaPoly::kNonceBytes, 1);
    const auto sealed = ChaChaPoly::sealCombined(key, nonce, {}, {reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()});
    AtomicFile::write(path, {reinterpret_cast<const char*>(sealed.data()), sealed.size()});
}

class MessageStoreTest : public ::testing::Test, protected StoreFixture {};
}

TEST_F(MessageStoreTest, SealedStateHoldsNoPlainTextAndOpensWithItsKeyOnly) {
    auto store = make();
    store->load();
    store->upsert(friendContact("cv_1", "pe_1", "Zanzibar Quokka"));
    store->add(text("m1", "cv_1", kStart, false, {{"text", "meet at the lighthouse"}}));
    store->saveNow();

    const auto sealed = fileText(folder() / "state.sealed");
    EXPECT_EQ(sealed.find("Zanzibar"), std::string::npos);
    EXPECT_EQ(sealed.find("lighthouse"), std::string::npos);

    auto again = make();
    again->load();
    EXPECT_EQ(again->state(), store->state());

    SystemLogRecorder log;
    auto stranger = make(Bytes(32, 0x17));
    stranger->load();
    EXPECT_TRUE(stranger->state().contacts.empty());
    ASSERT_EQ(log.containing("Quillory: the conversations could not be read (").size(), 1u);
    EXPECT_TRUE(log.lines().front().ends_with("); starting with none"));
}

// What cannot be opened is moved aside, never replaced by the next save: the history survives a wrong
// key or one record this build cannot read.
TEST_F(MessageStoreTest, UnopenableStateIsKeptAsideAndNotOverwritten) {
    sealJson(folder() / "state.sealed", key, {{"contacts", "not a list"}});
    const auto damaged = fileText(folder() / "state.sealed");
    SystemLogRecorder log;
    auto store = make();
    store->load();
    EXPECT_TRUE(log.mentions("could not be read"));
    store->upsert(friendContact("cv_new", "pe_new"));
    store->saveNow();

    EXPECT_EQ(fileText(folder() / "state.sealed.bad"), damaged);
    auto reread = make();
    reread->load();
    ASSERT_EQ(reread->contacts().size(), 1u);
    EXPECT_EQ(reread->contacts().front().id, "cv_new");
}

// A state file that exists but cannot be read (a link to a folder fails even for root) is left as it
// is: this run saves nothing over it, and a later run that can read it finds every conversation.
TEST_F(MessageStoreTest, UnreadableStateIsLeftAsItIsAndNotSavedOver) {
    auto original = make();
    original->load();
    original->upsert(friendContact("cv_1", "pe_1"));
    original->saveNow();
    const auto before = fileText(folder() / "state.sealed");
    fs::rename(folder() / "state.sealed", dir / "moved.sealed");
    fs::create_directories(dir / "folder");
    fs::create_directory_symlink(dir / "folder", folder() / "state.sealed");

    TraceCapture trace;
    SystemLogRecorder log;
    auto blocked = make();
    blocked->load();
    EXPECT_TRUE(blocked->contacts().empty());
    EXPECT_EQ(trace.linesStartingWith("files: state.sealed cannot be read").size(), 1u);
    EXPECT_TRUE(log.mentions("could not be read"));
    blocked->upsert(friendContact("cv_2", "pe_2"));
    blocked->saveNow();
    EXPECT_TRUE(fs::is_symlink(folder() / "state.sealed"));
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
    EXPECT_FALSE(fs::exists(folder() / "state.sealed.bad"));

    fs::remove(folder() / "state.sealed");
    fs::rename(dir / "moved.sealed", folder() / "state.sealed");
    auto later = make();
    later->load();
    ASSERT_EQ(later->contacts().size(), 1u);
    EXPECT_EQ(later->contacts().front().id, "cv_1");
    EXPECT_EQ(fileText(folder() / "state.sealed"), before);
}

// A stale temporary of a killed save is a full sealed copy of the state; opening the store removes it.
TEST_F(MessageStoreTest, LoadRemovesTheTemporariesOfAKilledSave) {
    const auto stale = folder() / ".state.sealed.0k1ll3d0ne.tmp";
    writeBytes(stale, 64);
    auto store = make();
    store->load();
    EXPECT_FALSE(fs::exists(stale));
}

// Every blob and picture is a whole file of its own: a killed write of one leaves a whole sealed copy
// beside it, which opening the store removes, keeping every blob and picture that landed.
TEST_F(MessageStoreTest, LoadRemovesTheTemporariesOfKilledBlobAndArtWrites) {
    {
        auto store = make();
        store->load();
        store->putBlob("blob-1", Bytes{1, 2, 3});
        store->putArt("c1-3", "png bytes");
    }
    const std::vector<fs::path> stale = {folder() / "blobs" / ".blob-2.0k1ll3d0ne.tmp",
                                         folder() / "blobs" / ".blob-1.a0000000zz.tmp",
                                         folder() / "art" / ".c1-4.png.0k1ll3d0ne.tmp"};
    for (const auto& path : stale) writeBytes(path, 64);
    TraceCapture trace;
    auto store = make();
    store->load();
    for (const auto& path : stale) EXPECT_FALSE(fs::exists(path)) << path;
    EXPECT_EQ(store->blob("blob-1"), (Bytes{1, 2, 3}));
    EXPECT_EQ(store->artData("c1-3"), "png bytes");
    EXPECT_EQ(trace.linesStartingWith("files: removed 2 temporaries in blobs").size(), 1u);
    EXPECT_EQ(trace.linesStartingWith("files: removed 1 temporaries in art").size(), 1u);
}

// The same with real kills: a child process writing blobs is killed mid-write, again and again, and the
// next opening leaves nothing of those writes but blobs that open.
TEST_F(MessageStoreTest, LoadClearsWhatBlobWritesKilledMidWayLeft) {
    const Bytes big(8 << 20, 0x5a);
    const auto blobs = folder() / "blobs";
    const auto temporaries = [&] {
        std::size_t count = 0;
        std::error_code error;
        for (fs::directory_iterator it(blobs, error), end; !error && it != end; it.increment(error))
            if (it->path().filename().string().ends_with(".tmp")) ++count;
        return count;
    };
    make()->load();
    std::size_t killedMidWrite = 0;
    for (int round = 0; round < 5; ++round) {
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            auto store = make();
            for (int i = 0;; ++i) store->putBlob("blob-" + std::to_string(round) + "-" + std::to_string(i), big);
        }
        while (temporaries() <= killedMidWrite) {
        }
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
        killedMidWrite = temporaries();
    }
    EXPECT_GT(killedMidWrite, 0u);

    auto store = make();
    store->load();
    EXPECT_EQ(temporaries(), 0u);
    for (const auto& entry : fs::directory_iterator(blobs))
        EXPECT_EQ(store->blob(entry.path().filename().string()), big) << entry.path();
}

TEST_F(MessageStoreTest, DataKeyComesFromTheKeychainAndIsMadeOnce) {
    auto first = makeKeyless();
    first->load();
    first->upsert(friendContact("cv_1", "pe_1"));
    first->saveNow();
    const auto stored = MessageKeychain::read(keychain, MessageKeychain::storeKeyAccount);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 32u);

    auto second = makeKeyless();
    second->load();
    EXPECT_EQ(second->contacts().size(), 1u);
    EXPECT_EQ(MessageKeychain::read(keychain, MessageKeychain::storeKeyAccount), stored);
}

TEST_F(MessageStoreTest, MalformedKeychainKeyIsReplacedAndTheOldStateKeptAside) {
    MessageKeychain::write(keychain, MessageKeychain::storeKeyAccount, Bytes(31, 1));
    sealJson(folder() / "state.sealed", Bytes(31 + 1, 1), json(MessageState{}));
    SystemLogRecorder log;
    auto store = makeKeyless();
    store->load();
    EXPECT_TRUE(log.mentions("could not be read"));
    EXPECT_EQ(MessageKeychain::read(keychain, MessageKeychain::storeKeyAccount)->size(), 32u);
    EXPECT_TRUE(fs::exists(folder() / "state.sealed.bad"));
}

// A new key the keychain will not keep would be gone at the next start: nothing is sealed under it.
TEST_F(MessageStoreTest, KeyTheKeychainRefusesIsReportedAndNothingIsSaved) {
    keychain.setFailing(true);
    SystemLogRecorder log;
    auto store = makeKeyless();
    store->load();
    store->upsert(friendContact("cv_1", "pe_1"));
    clock.advance(500ms);
    EXPECT_FALSE(fs::exists(folder() / "state.sealed"));
    EXPECT_TRUE(log.mentions("Quillory: could not save the conversations: "));
    ASSERT_TRUE(store->keyProblem());

    keychain.setFailing(false);
    store->upsert(friendContact("cv_2", "pe_2"));
    clock.advance(500ms);
    EXPECT_TRUE(fs::exists(folder() / "state.sealed"));
    EXPECT_FALSE(store->keyProblem());
}

// The keychain is locked at start: the sealed state may open later with the key behind it, so this run
// never replaces it.
TEST_F(MessageStoreTest, StateIsLeftAloneWhileTheKeychainCannotBeRead) {
    auto original = makeKeyless();
    original->load();
    original->upsert(friendContact("cv_1", "pe_1"));
    original->saveNow();
    const auto before = fileText(folder() / "state.sealed");

    keychain.setFailing(true);
    auto locked = makeKeyless();
    locked->load();
    keychain.setFailing(false);
    locked->upsert(friendContact("cv_2", "pe_2"));
    locked->saveNow();
    EXPECT_EQ(fileText(folder() / "state.sealed"), before);
    EXPECT_FALSE(fs::exists(folder() / "state.sealed.bad"));

    auto later = makeKeyless();
    later->load();
    EXPECT_EQ(later->contacts().size(), 1u);
}

TEST_F(MessageStoreTest, BlobsAreSealedFilesNamedAfterTheirIds) {
    auto store = make();
    store->load();
    const Bytes voice = {'s', 'e', 'c', 'r', 'e', 't', ' ', 'v', 'o', 'i', 'c', 'e'};
    store->putBlob("voice-x", voice);
    const auto file = folder() / "blobs" / "voice-x";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(fileText(file).find("secret"), std::string::npos);
    EXPECT_EQ(store->blob("voice-x"), voice);
    EXPECT_FALSE(make(Bytes(32, 9))->blob("voice-x"));

    store->putBlob("empty", {});
    EXPECT_EQ(fs::file_size(folder() / "blobs" / "empty"), 28u);
    EXPECT_EQ(store->blob("empty"), Bytes{});
    writeBytes(folder() / "blobs" / "short", 27);
    EXPECT_FALSE(store->blob("short"));
    EXPECT_FALSE(store->blob("missing"));
}

TEST_F(MessageStoreTest, FileNamesOfIds) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a/b", "a_b"}, {"", "_"}, {".", "_."}, {"..", "_.."}, {std::string("a\0b", 3), "a_b"},
        {"voice-x", "voice-x"}, {"Mixed.Case", "Mixed.Case"}, {"...", "..."},
    };
    for (const auto& [id, name] : cases) EXPECT_EQ(MessageStore::fileName(id), name) << id;
}

TEST_F(MessageStoreTest, ArtIsPlainAndDeletedByPrefix) {
    auto store = make();
    store->load();
    for (const auto* id : {"c1", "c1-3", "d1"}) store->putArt(id, "png bytes");
    EXPECT_EQ(store->artData("c1-3"), "png bytes");
    store->deleteArt("c1");
    EXPECT_FALSE(store->artData("c1"));
    EXPECT_FALSE(store->artData("c1-3"));
    EXPECT_TRUE(store->artData("d1"));
}

TEST_F(MessageStoreTest, PruneRemovesWhatHasGone) {
    struct Case {
        const char* what;
        json shape;
        bool mine;
        std::chrono::hours sentAgo;
        bool gone;
    };
    const std::vector<Case> cases = {
        {"friend's unread, 6 days", {}, false, 6 * 24h, false},
        {"friend's unread, 7 days", {}, false, 7 * 24h, true},
        {"own unread, 7 days", {}, true, 7 * 24h, false},
        {"own unread, 8 days", {}, true, 8 * 24h, true},
        {"kept, 30 days", {{"kept", true}}, false, 30 * 24h, false},
        {"system line, 30 days", {{"kind", "system"}}, false, 30 * 24h, false},
    };
    for (const auto& c : cases) {
        auto store = make();
        store->add(text("m", "cv", kStart - c.sentAgo, c.mine, c.shape));
        EXPECT_EQ(store->prune(kStart), c.gone ? 1u : 0u) << c.what;
    }
    auto store = make();
    store->add(text("read23", "cv", kStart - 48h, false, {{"readAt", MessageDates::json(at(kStart - 23h))}}));
    store->add(text("read24", "cv", kStart - 48h, false, {{"readAt", MessageDates::json(at(kStart - 24h))}}));
    EXPECT_EQ(store->prune(kStart), 1u);
    EXPECT_TRUE(store->message("read23"));
    EXPECT_FALSE(store->message("read24"));
}

TEST_F(MessageStoreTest, PruningDropsBlobsCopiesAndNotificationsAndSavesOnlyWhenSomethingWent) {
    auto store = make();
    store->load();
    EXPECT_EQ(store->prune(kStart), 0u);
    clock.advance(1s);
    EXPECT_FALSE(fs::exists(folder() / "state.sealed"));

    store->add(text("old", "cv", kStart - 8 * 24h, false,
                    {{"kind", "voice"}, {"voice", {{"durationMs", 1000}, {"words", json::array()}, {"timing", "exact"}, {"audio", "voice-old"}}}}));
    store->putBlob("voice-old", {1, 2, 3});
    const auto opened = dir / "support" / "Received" / "old" / "a.pdf";
    writeBytes(opened, 3);
    center.addDelivered("msg-old");
    center.addPending("edit-old");
    center.addDelivered("msg-other");

    store->saveNow();
    EXPECT_EQ(store->prune(kStart), 1u);
    EXPECT_FALSE(fs::exists(folder() / "blobs" / "voice-old"));
    EXPECT_FALSE(fs::exists(opened));
    EXPECT_EQ(center.deliveredIdentifiers(), std::vector<std::string>{"msg-other"});
    EXPECT_TRUE(center.pendingIdentifiers().empty());
    clock.advance(500ms);
    auto reread = make();
    reread->load();
    EXPECT_TRUE(reread->state().messages.empty());
}

TEST_F(MessageStoreTest, PruneTimerRunsEveryMinuteUntilTheStoreGoes) {
    auto store = make();
    store->add(text("m", "cv", kStart - 7 * 24h + 90s));
    store->startPruning();
    store->startPruning();
    clock.advance(60s);
    EXPECT_TRUE(store->message("m"));
    clock.advance(60s);
    EXPECT_FALSE(store->message("m"));
    store.reset();
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(MessageStoreTest, LoadFailsInterruptedSendsAndMigratesTheSafetyCode) {
    MessageState stored;
    auto verifiedFriend = friendContact("cv_1", "pe_1");
    verifiedFriend.verified = true;
    verifiedFriend.verifiedFingerprint = "fp";
    stored.contacts = {verifiedFriend};
    stored.messages = {text("s", "cv_1", kStart, true, {{"state", "sending"}}), text("t", "cv_1", kStart, true)};

    for (const auto version : {std::optional<std::int64_t>{}, std::optional<std::int64_t>{1}, std::optional<std::int64_t>{2}}) {
        stored.safetyCodeVersion = version;
        sealJson(folder() / "state.sealed", key, json(stored));
        auto store = make();
        store->load();
        EXPECT_EQ(store->message("s")->state, ChatMessage::State::failed);
        EXPECT_EQ(store->message("t")->state, ChatMessage::State::sent);
        EXPECT_EQ(store->state().safetyCodeVersion, 2);
        const bool kept = version == 2;
        EXPECT_EQ(store->contacts().front().verified, kept);
        EXPECT_EQ(store->contacts().front().verifiedFingerprint.has_value(), kept);

        const auto before = fileText(folder() / "state.sealed");
        clock.advance(500ms);   // the recovered sends are saved shortly after
        EXPECT_NE(fileText(folder() / "state.sealed"), before);
    }
}

TEST_F(MessageStoreTest, ABurstOfChangesIsOneSaveHalfASecondAfterTheLast) {
    auto store = make();
    store->upsert(friendContact("cv_1", "pe_1"));
    clock.advance(400ms);
    store->upsert(friendContact("cv_2", "pe_2"));
    clock.advance(400ms);
    store->upsert(friendContact("cv_3", "pe_3"));
    clock.advance(499ms);
    EXPECT_FALSE(fs::exists(folder() / "state.sealed"));
    clock.advance(1ms);
    auto reread = make();
    reread->load();
    EXPECT_EQ(reread->contacts().size(), 3u);
}

TEST_F(MessageStoreTest, DiscardedStoreWritesNothingAgain) {
    auto store = make();
    store->upsert(friendContact("cv_1", "pe_1"));
    store->startPruning();
    store->discard();
    store->saveNow();
    clock.advance(5min);
    EXPECT_FALSE(fs::exists(folder() / "state.sealed"));
    EXPECT_TRUE(store->wiped());
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(MessageStoreTest, ChangesArePublishedAndSettingTheStateSchedulesNoSave) {
    auto store = make();
    int told = 0;
    const auto id = store->observe([&] { ++told; });
    store->setState(MessageState{});
    EXPECT_EQ(told, 1);
    EXPECT_EQ(clock.pendingTimers(), 0u);
    EXPECT_TRUE(store->add(text("m", "cv", kStart)));
    EXPECT_FALSE(store->add(text("m", "cv", kStart + 1s)));
    EXPECT_EQ(store->state().messages.size(), 1u);
    EXPECT_EQ(told, 2);
    store->update("missing", [](ChatMessage& m) { m.text = "x"; });
    EXPECT_EQ(told, 2);
    store->stopObserving(id);
    store->setMe(std::nullopt);
    EXPECT_EQ(told, 2);
}

TEST_F(MessageStoreTest, RemovingAContactTakesEverythingOfItAndNothingElse) {
    auto store = make();
    store->load();
    store->upsert(friendContact("cv_f", "pe_f"));
    store->upsert(groupContact("cv_g"));
    overrides.set("off", "pe_f");
    overrides.set("strong", "cv_g");
    overrides.set("light", "pe_other");
    store->edit([&](MessageState& s) {
        s.messages = {text("f1", "cv_f", kStart), text("g1", "cv_g", kStart), text("g2", "cv_g", kStart)};
        s.outbox = {"f1", "g2", "stale"};
        s.touchMarks = std::vector<TouchMark>{{"t1", "cv_f", at(kStart), true}, {"t2", "cv_g", at(kStart), false}};
        s.reactionLog = std::vector<ReactionEvent>{{"r1", "cv_f", "f1", "pe_f", "👍", at(kStart), false, {}},
                                                   {"r2", "cv_g", "g1", "pe_x", "🎉", at(kStart), false, {}}};
    });
    store->putArt("cv_g-2", "png");
    center.addDelivered(Notifications::Shown{"n1", "msg-cv_g", {}});
    center.addDelivered(Notifications::Shown{"n2", "", {{"conversation", "cv_g"}}});
    center.addDelivered(Notifications::Shown{"n3", "msg-cv_f", {}});

    store->removeContact("cv_g");
    EXPECT_EQ(overrides.all(), (std::map<std::string, std::string>{{"pe_f", "off"}, {"pe_other", "light"}}));
    EXPECT_EQ(store->contacts().size(), 1u);
    EXPECT_EQ(store->state().messages.size(), 1u);
    EXPECT_EQ(store->state().outbox, std::vector<std::string>{"f1"});
    EXPECT_EQ(store->state().touchMarks->size(), 1u);
    EXPECT_EQ(store->state().reactionLog->front().id, "r1");
    EXPECT_FALSE(store->artData("cv_g-2"));
    EXPECT_EQ(center.deliveredIdentifiers(), std::vector<std::string>{"n3"});

    store->removeContact("cv_f");
    EXPECT_EQ(overrides.all(), (std::map<std::string, std::string>{{"pe_other", "light"}}));
}

TEST_F(MessageStoreTest, DeletingAMessageWithdrawsItsNotificationsEvenWhenItIsNotStored) {
    auto store = make();
    store->edit([&](MessageState& s) {
        s.messages = {text("m1", "cv", kStart)};
        s.outbox = {"m1", "m2"};
    });
    clock.advance(1s);
    center.addDelivered("msg-ghost");
    store->deleteMessage("ghost");
    EXPECT_TRUE(center.deliveredIdentifiers().empty());
    EXPECT_EQ(clock.pendingTimers(), 1u);   // the save
    store->deleteMessage("m1");
    EXPECT_TRUE(store->state().messages.empty());
    EXPECT_EQ(store->state().outbox, std::vector<std::string>{"m2"});
}

TEST_F(MessageStoreTest, ConversationOrderLeavesOutTouchesAndKeepsTies) {
    auto store = make();
    store->add(text("late", "cv", kStart + 2s));
    store->add(text("tie-a", "cv", kStart));
    store->add(text("touch", "cv", kStart, false, {{"kind", "touch"}}));
    store->add(text("sys", "cv", kStart + 1s, false, {{"kind", "system"}}));
    store->add(text("tie-b", "cv", kStart));
    store->add(text("elsewhere", "cv_2", kStart));
    std::vector<std::string> ids;
    for (const auto& m : store->messages("cv")) ids.push_back(m.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"tie-a", "tie-b", "sys", "late"}));
    EXPECT_EQ(store->contactOfPerson("pe_g"), nullptr);
}

TEST_F(MessageStoreTest, LookupsOfContacts) {
    auto store = make();
    auto group = groupContact("cv_g");
    group.personId = "pe_1";   // a group never answers for a person
    store->upsert(group);
    store->upsert(friendContact("cv_f", "pe_1", "First"));
    store->upsert(friendContact("cv_f", "pe_1", "Replaced"));
    ASSERT_NE(store->contactOfPerson("pe_1"), nullptr);
    EXPECT_EQ(store->contactOfPerson("pe_1")->name, "Replaced");
    EXPECT_EQ(store->contacts().size(), 2u);
    EXPECT_EQ(store->contact("cv_g")->kind, Contact::Kind::group);
}

TEST_F(MessageStoreTest, AcceptedKeysAndTrustLookups) {
    auto store = make();
    EXPECT_TRUE(store->acceptedKeys().empty());
    PersonTrust keyed;
    keyed.devices["d1"] = {"c2lnbg==", "AQID"};
    PersonTrust keyless;
    keyless.devices["d2"] = {"c2lnbg==", std::nullopt};
    store->edit([&](MessageState& s) { s.trust = std::map<std::string, PersonTrust>{{"pe_a", keyed}, {"pe_b", keyless}}; });
    const auto keys = store->acceptedKeys();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys.at("pe_a").at("d1"), (Bytes{1, 2, 3}));
    EXPECT_TRUE(keys.at("pe_b").empty());
    EXPECT_EQ(store->trust("pe_a"), keyed);
    EXPECT_FALSE(store->trust("pe_c"));
}

TEST_F(MessageStoreTest, ReplayMemoryKeepsEightDays) {
    const auto key1 = std::string("d1") + '\0' + "r1";
    const auto eightDays = std::chrono::milliseconds(MessageStore::kSeenRefLifetimeMs);
    struct Case {
        std::chrono::milliseconds later;
        bool kept;
    };
    for (const auto& c : {Case{eightDays - 1ms, true}, Case{eightDays, true}, Case{eightDays + 1ms, false}}) {
        auto store = make();
        store->noteSeen("d1", "r1", kStart);
        EXPECT_EQ(store->state().seenRefs->at(key1), 1'792'490'400'000);
        store->noteSeen("d2", "r2", kStart + c.later);
        EXPECT_EQ(store->state().seenRefs->contains(key1), c.kept) << c.later.count();
    }
    auto store = make();
    store->noteSeen("d1", "r1", kStart);
    store->noteSeen("d1", "r1", kStart + 1s);
    EXPECT_EQ(store->state().seenRefs->size(), 1u);
    EXPECT_EQ(store->state().seenRefs->at(key1), 1'792'490'401'000);
    EXPECT_TRUE(store->seen("d1", "r1", kStart + eightDays));
    EXPECT_FALSE(store->seen("d1", "r1", kStart + 1s + eightDays));
    EXPECT_FALSE(store->seen("d1", "r2", kStart));
}

// An envelope stamped ahead of the clock can be opened until 8 days after its stamp; the memory of it
// must last as long, or it could be replayed once the memory lapsed.
TEST_F(MessageStoreTest, FutureStampedMessageIsRememberedFromItsStamp) {
    auto store = make();
    const std::int64_t stamp = 1'792'490'400'000 + 3 * 86'400'000LL;   // three days ahead
    store->noteSeen("d1", "r1", kStart, stamp);
    const auto stillOpenable = kStart + 3 * 24h + 8 * 24h - 1ms;
    store->noteSeen("d2", "r2", stillOpenable);
    EXPECT_TRUE(store->seen("d1", "r1", stillOpenable));
    EXPECT_FALSE(store->seen("d1", "r1", kStart + 3 * 24h + 8 * 24h));
    // A past stamp changes nothing: the opening time counts.
    store->noteSeen("d3", "r3", kStart, 5);
    EXPECT_EQ(store->state().seenRefs->at(std::string("d3") + '\0' + "r3"), 1'792'490'400'000);
}

// One operation over many messages is one change to observers: the badge and the open conversation
// redo their work on every notice, so a receipt for a thousand messages must not cost a thousand redraws.
TEST_F(MessageStoreTest, AnOperationOverManyMessagesTellsObserversOnce) {
    constexpr int kMany = 1'000;
    const auto ids = [](const std::string& prefix) {
        std::vector<std::string> out;
        for (int i = 0; i < kMany; ++i) out.push_back(prefix + std::to_string(i));
        return out;
    };
    const auto count = [](const MessageStore& store, const std::function<bool(const ChatMessage&)>& which) {
        const auto& all = store.state().messages;
        return static_cast<int>(std::count_if(all.begin(), all.end(), which));
    };
    struct Case {
        const char* what;
        std::function<void(MessageStore&)> change;
        std::function<int(const MessageStore&)> changedMessages;
    };
    const std::vector<Case> cases = {
        {"marking read", [&](MessageStore& store) { store.markRead(ids("in_"), kStart); },
         [&](const MessageStore& store) { return count(store, [](const ChatMessage& m) { return m.readAt.has_value(); }); }},
        {"the friend's receipts", [&](MessageStore& store) { store.peerRead(ids("out_"), kStart); },
         [&](const MessageStore& store) {
             return count(store, [](const ChatMessage& m) { return m.mine && m.state == ChatMessage::State::delivered; });
         }},
        {"read on another device", [&](MessageStore& store) { store.markReadElsewhere("cv_in", kMany, kStart); },
         [&](const MessageStore& store) { return count(store, [](const ChatMessage& m) { return m.readAt.has_value(); }); }},
        {"pruning", [&](MessageStore& store) { store.prune(kStart); },
         [&](const MessageStore& store) { return 3 * kMany - static_cast<int>(store.state().messages.size()); }},
        {"removing a contact", [&](MessageStore& store) { store.removeContact("cv_out"); },
         [&](const MessageStore& store) { return 3 * kMany - static_cast<int>(store.state().messages.size()); }},
    };
    for (const auto& c : cases) {
        auto store = make();
        store->edit([&](MessageState& s) {
            for (int i = 0; i < kMany; ++i) {
                s.messages.push_back(text("in_" + std::to_string(i), "cv_in", kStart, false, {{"seq", i}}));
                s.messages.push_back(text("out_" + std::to_string(i), "cv_out", kStart, true));
                s.messages.push_back(text("old_" + std::to_string(i), "cv_old", kStart - 8 * 24h));
            }
        });
        int told = 0;
        store->observe([&] { ++told; });
        c.change(*store);
        EXPECT_EQ(c.changedMessages(*store), kMany) << c.what;
        EXPECT_EQ(told, 1) << c.what;
    }
}

namespace {
// Every id answers with the first stored message of that id, exactly as a scan of the state would
// find it, and an id no longer stored answers nothing.
void expectLookupsAsAScan(const MessageStore& store, const std::string& what) {
    const auto& messages = store.state().messages;
    std::vector<std::string> ids = {"a1", "a2", "b1", "b2", "old", "new", "renamed", "sending", "never"};
    for (const auto& m : messages) ids.push_back(m.id);
    for (const auto& id : ids) {
        const auto first = std::find_if(messages.begin(), messages.end(), [&](const ChatMessage& m) { return m.id == id; });
        EXPECT_EQ(store.message(id), first == messages.end() ? nullptr : &*first) << what << ": " << id;
    }
}
}

// The store finds messages through an index by id; every kind of change must keep it in step with the
// messages themselves, including ids stored twice (only an edit or a stored state can make those).
TEST_F(MessageStoreTest, LookupsByIdFollowEveryKindOfChange) {
    struct Case {
        std::string what;
        std::function<void(MessageStore&)> change;
    };
    const auto secondA1 = [](MessageState& s) { s.messages.push_back(text("a1", "cv_b", kStart)); };
    const std::vector<Case> cases = {
        {"add", [](MessageStore& store) { EXPECT_TRUE(store.add(text("new", "cv_a", kStart))); }},
        {"add of a stored id", [](MessageStore& store) { EXPECT_FALSE(store.add(text("a1", "cv_b", kStart))); }},
        {"upsert", [](MessageStore& store) { store.upsert(groupContact("cv_g")); }},
        {"edit that puts a message first",
         [](MessageStore& store) {
             store.edit([](MessageState& s) { s.messages.insert(s.messages.begin(), text("new", "cv_a", kStart)); });
         }},
        {"edit that renames a message", [](MessageStore& store) { store.edit([](MessageState& s) { s.messages[1].id = "renamed"; }); }},
        {"edit that stores an id twice",
         [](MessageStore& store) {
             store.edit([](MessageState& s) { s.messages.insert(s.messages.begin(), text("a2", "cv_b", kStart)); });
         }},
        {"edit that reorders", [](MessageStore& store) { store.edit([](MessageState& s) { std::ranges::reverse(s.messages); }); }},
        {"edit that empties", [](MessageStore& store) { store.edit([](MessageState& s) { s.messages.clear(); }); }},
        {"edit that looks up while it changes",
         [](MessageStore& store) {
             store.edit([&](MessageState& s) {
                 s.messages.push_back(text("new", "cv_a", kStart));
                 EXPECT_EQ(store.message("new"), &s.messages.back());
                 s.messages.back().id = "renamed";
                 EXPECT_EQ(store.message("renamed"), &s.messages.back());
                 EXPECT_EQ(store.message("new"), nullptr);
             });
         }},
        {"update", [](MessageStore& store) { store.update("a2", [](ChatMessage& m) { m.text = "changed"; }); }},
        {"update that renames", [](MessageStore& store) { store.update("b1", [](ChatMessage& m) { m.id = "renamed"; }); }},
        {"delete", [](MessageStore& store) { store.deleteMessage("b1"); }},
        {"delete of the first", [](MessageStore& store) { store.deleteMessage("a1"); }},
        {"delete of an id stored twice",
         [&](MessageStore& store) {
             store.edit(secondA1);
             expectLookupsAsAScan(store, "before the delete");
             store.deleteMessage("a1");
         }},
        {"remove contact", [](MessageStore& store) { store.removeContact("cv_a"); }},
        {"remove contact whose message id is stored again elsewhere",
         [&](MessageStore& store) {
             store.edit(secondA1);
             expectLookupsAsAScan(store, "before the removal");
             store.removeContact("cv_a");
         }},
        {"prune", [](MessageStore& store) { EXPECT_EQ(store.prune(kStart), 1u); }},
        {"read, receipts and reactions",
         [](MessageStore& store) {
             store.markRead({"a1", "b1"}, kStart);
             store.peerRead({"b2"}, kStart);
             store.react("a2", "pe_a", "👍");
         }},
        {"set state",
         [](MessageStore& store) {
             MessageState replaced;
             replaced.messages = {text("new", "cv_a", kStart), text("a1", "cv_a", kStart), text("new", "cv_b", kStart)};
             store.setState(replaced);
         }},
        {"load",
         [&](MessageStore& store) {
             MessageState saved;
             // As many messages as the store held, so only their new places tell the loaded state apart.
             saved.messages = {text("new", "cv_a", kStart), text("sending", "cv_a", kStart, true, {{"state", "sending"}}),
                               text("new", "cv_b", kStart), text("b1", "cv_b", kStart), text("a2", "cv_a", kStart)};
             auto other = make();
             other->setState(saved);
             other->saveNow();
             store.load();
             ASSERT_EQ(store.state().messages.size(), 5u);
         }},
        {"discard", [](MessageStore& store) { store.discard(); }},
    };
    for (const auto& c : cases) {
        auto store = make();
        store->upsert(friendContact("cv_a", "pe_a"));
        store->upsert(friendContact("cv_b", "pe_b"));
        for (auto m : {text("a1", "cv_a", kStart), text("b1", "cv_b", kStart), text("old", "cv_b", kStart - 8 * 24h),
                       text("a2", "cv_a", kStart), text("b2", "cv_b", kStart, true)})
            store->add(m);
        expectLookupsAsAScan(*store, c.what + ", before");
        c.change(*store);
        expectLookupsAsAScan(*store, c.what);
    }
}

TEST(MessageNotifier, DoesNothingWithoutANotificationCentre) {
    MessageNotifier notifier(nullptr);
    notifier.forget({"m1"});
    notifier.forgetConversation("cv");
    MemoryNotifications center;
    MessageNotifier quiet(&center);
    quiet.forget({});
    EXPECT_EQ(center.removalCalls(), 0u);
}
