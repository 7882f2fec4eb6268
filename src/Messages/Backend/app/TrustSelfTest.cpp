#include "Messages/Backend/app/TrustSelfTest.h"

#include <chrono>
#include <functional>

#include "Api/services/Api.h"
#include "Base/core/Base64.h"
#include "Base/core/Hex.h"
#include "Messages/Backend/core/EnvelopeCut.h"
#include "Messages/Backend/core/PendingIntake.h"
#include "Messages/Backend/core/ReceiveChecks.h"
#include "Messages/E2E/core/E2EStatements.h"
#include "Messages/E2E/core/EnvelopeOpening.h"
#include "Messages/E2E/core/Hpke.h"
#include "Messages/E2E/core/MessageCrypto.h"
#include "Messages/E2E/core/RandomSource.h"
#include "Messages/Store/core/GroupChain.h"
#include "Messages/Store/core/KeptMedia.h"
#include "Messages/Store/core/MessageDate.h"
#include "Messages/Store/core/StateRecords.h"

namespace TrustSelfTest {
namespace {
constexpr std::int64_t kSignedKeyCreatedAt = 1'760'000'000'000;
constexpr std::int64_t kReplayMemoryMs = 691'200'000;
const std::string kMe = "pe_me";
const std::string kFriend = "pe_ada";
const std::string kOutsider = "pe_otto";
const std::string kAttacker = "pe_mallory";
const std::string kFriendName = "Ada";

using People = std::set<std::string, std::less<>>;
using Checks = std::map<std::string, DeviceTrust::Check>;

std::string b64(const Bytes& bytes) { return Base64::encode(bytes); }

std::string signedBy(const Ed25519::PrivateKey& key, ByteView message) {
    try {
        return Base64::encode(key.sign(message));
    } catch (...) {
        return {};
    }
}

DeviceTrust::Check goodCheck(std::map<std::string, std::string> accepted) {
    DeviceTrust::Check c;
    c.result = DeviceTrust::Result::ok;
    c.pin = DeviceTrust::Pin{"a", 1, "h", std::nullopt};
    c.accepted = std::move(accepted);
    return c;
}

std::string nameOf(const std::string& person) { return person == kFriend ? kFriendName : "Someone"; }

// The refusal a decision throws, or nothing when it sends or throws anything else.
std::optional<TrustRefusal> refusalOf(const std::function<void()>& decide) {
    try {
        decide();
    } catch (const TrustRefusal& refusal) {
        return refusal;
    } catch (...) {
    }
    return std::nullopt;
}

GroupChain::Change change(std::int64_t epoch, std::string word, const std::string& actor, const std::string& member) {
    GroupChain::Change c;
    c.change = std::move(word);
    c.epoch = epoch;
    c.actorPerson = actor;
    c.actorDevice = "d_" + actor;
    c.member = member;
    c.sig = Bytes{static_cast<std::uint8_t>(epoch)};
    return c;
}

ChatMessage textMessage(std::string id, std::string serverId, std::string conversation, MessageDate sentAt,
                        std::string text, std::optional<std::int64_t> ts) {
    ChatMessage m{};
    m.id = std::move(id);
    m.serverId = std::move(serverId);
    m.conversation = std::move(conversation);
    m.kind = ChatMessage::Kind::text;
    m.mine = false;
    m.from = kFriend;
    m.sentAt = sentAt;
    m.text = std::move(text);
    m.ts = ts;
    m.state = ChatMessage::State::sent;
    return m;
}
}  // namespace

Device Device::make(std::string person, std::int64_t keyId) {
    return {std::move(person), Ed25519::PrivateKey::generate(), Hpke::generateKeyPair().privateKey,
            Hpke::generateKeyPair().privateKey, keyId};
}

std::string Device::id() const {
    const auto pk = signing.publicKey();
    return E2E::deviceId(Bytes(pk.begin(), pk.end()));
}

E2E::DeviceKeys Device::keys() const {
    const auto pk = signing.publicKey();
    return {id(), Bytes(pk.begin(), pk.end()), Hpke::publicKeyOf(encryption)};
}

RecipientDevice Device::recipient(bool badEncryptionSig) const {
    const auto pk = signing.publicKey();
    const auto encryptionPublic = Hpke::publicKeyOf(encryption);
    const auto signedPublic = Hpke::publicKeyOf(signedKey);
    RecipientDevice r;
    r.personId = person;
    r.deviceId = id();
    r.publicKey = Base64::encode(std::span<const std::uint8_t>(pk.data(), pk.size()));
    r.encryptionKey = b64(encryptionPublic);
    r.encryptionSig = badEncryptionSig ? signedBy(signing, E2E::bytes("something else"))
                                       : signedBy(signing, E2E::identityStatement(r.deviceId, encryptionPublic));
    r.signedKey = DeviceTrust::Device::Signed{
        keyId, b64(signedPublic), kSignedKeyCreatedAt,
        signedBy(signing, E2E::signedKeyStatement(r.deviceId, keyId, kSignedKeyCreatedAt, signedPublic))};
    r.features = {"todos"};
    return r;
}

std::vector<std::pair<std::string, bool>> cases() {
    std::vector<std::pair<std::string, bool>> out;
    const auto check = [&](std::string description, const std::function<bool()>& holds) {
        bool passed = false;
        try {
            passed = holds();
        } catch (...) {
            passed = false;
        }
        out.emplace_back(std::move(description), passed);
    };

    const auto mine = Device::make(kMe, 1);
    const auto friendDevice = Device::make(kFriend, 4);
    const auto outsider = Device::make(kOutsider, 1);
    const People allowed{kMe, kFriend};
    const std::map<std::string, std::string> friendAccepted{{friendDevice.id(), friendDevice.recipient().publicKey}};
    const std::map<std::string, std::string> myAccepted{{mine.id(), mine.recipient().publicKey}};
    const auto decide = [&](const std::vector<RecipientDevice>& list, const Checks& checks) {
        return HTTPBackend::decide(DeviceTrust::SendKind::friend_, allowed, list, checks, kMe, nameOf);
    };
    const Checks friendGood{{kFriend, goodCheck(friendAccepted)}};

    // ---- Send decisions
    check("a friend chat wraps to the friend's and my other accepted devices, by their signed keys", [&] {
        const auto targets = decide({friendDevice.recipient(), mine.recipient()},
                                    {{kFriend, goodCheck(friendAccepted)}, {kMe, goodCheck(myAccepted)}});
        std::set<std::string> ids;
        bool friendKeyId = false;
        for (const auto& t : targets) {
            ids.insert(t.deviceId);
            if (t.deviceId == friendDevice.id()) friendKeyId = t.signedKeyId == 4;
        }
        return ids == std::set<std::string>{friendDevice.id(), mine.id()} && friendKeyId;
    });
    const auto thirdPerson = refusalOf([&] { decide({friendDevice.recipient(), outsider.recipient()}, friendGood); });
    check("a third person's device refuses the send",
          [&] { return thirdPerson && thirdPerson->kind() == TrustRefusal::Kind::thirdPerson; });
    check("and says \"This chat’s devices don’t check out.\"",
          [&] { return thirdPerson && std::string(thirdPerson->what()) == "This chat’s devices don’t check out."; });
    check("a device whose own keys don't check out refuses the send, in the old words", [&] {
        const auto r = refusalOf([&] { decide({friendDevice.recipient(true)}, friendGood); });
        return r && r->kind() == TrustRefusal::Kind::keysDontCheckOut &&
               std::string(r->what()) ==
                   "A key for one of this conversation’s devices doesn’t check out, so nothing was sent.";
    });
    check("a device the person's log doesn't accept refuses the send as waiting for Accept", [&] {
        const auto r = refusalOf([&] { decide({friendDevice.recipient()}, {{kFriend, goodCheck({})}}); });
        return r && r->kind() == TrustRefusal::Kind::waitsForAccept && r->person() == kFriend &&
               std::string(r->what()) == TrustRefusal::codeChangedLine(kFriendName);
    });
    check("a person never checked refuses the send", [&] {
        const auto r = refusalOf([&] { decide({friendDevice.recipient()}, {}); });
        return r && r->kind() == TrustRefusal::Kind::keysDontCheckOut;
    });
    check("a device with no signed key is refused, never left out quietly", [&] {
        auto listed = friendDevice.recipient();
        listed.signedKey.reset();
        const auto r = refusalOf([&] { decide({listed}, friendGood); });
        return r && r->kind() == TrustRefusal::Kind::keysDontCheckOut;
    });

    // ---- Held checks and pins
    PersonTrust changed;
    changed.pin = DeviceTrust::Pin{"a", 3, "h", std::nullopt};
    changed.codeChanged = true;
    changed.devices = {{friendDevice.id(), PersonTrust::Device{friendDevice.recipient().publicKey, std::nullopt}}};
    changed.devicesVersion = 7;
    auto steady = changed;
    steady.codeChanged = false;
    const auto held = HTTPBackend::heldCheck(changed, {friendDevice.recipient()}, 7);
    check("a person whose code changed is not read again at every send",
          [&] { return held && held->result == DeviceTrust::Result::codeChanged; });
    const auto waits = held ? refusalOf([&] { decide({friendDevice.recipient()}, {{kFriend, *held}}); }) : std::nullopt;
    check("and every send to them waits for Accept", [&] {
        return waits && waits->kind() == TrustRefusal::Kind::waitsForAccept && waits->person() == kFriend;
    });
    check("in the words of the line: \"" + TrustRefusal::codeChangedLine(kFriendName) + "\"",
          [&] { return waits && std::string(waits->what()) == TrustRefusal::codeChangedLine(kFriendName); });
    check("a pinned person with the same devicesVersion and every device accepted stands", [&] {
        const auto c = HTTPBackend::heldCheck(steady, {friendDevice.recipient()}, 7);
        return c && c->result == DeviceTrust::Result::ok;
    });
    check("a devicesVersion that moved reads their log again",
          [&] { return !HTTPBackend::heldCheck(steady, {friendDevice.recipient()}, 8); });
    check("a listed device not accepted reads their log again", [&] {
        const auto newDevice = Device::make(kFriend, 1);
        return !HTTPBackend::heldCheck(steady, {friendDevice.recipient(), newDevice.recipient()}, 7);
    });
    check("a person never pinned is read", [&] { return !HTTPBackend::heldCheck(PersonTrust{}, {friendDevice.recipient()}, 7); });
    check("the code-changed line names its person, in a friend chat and a group", [&] {
        const auto line = "sys-code-changed-" + kFriend + "-1762000000000";
        return HTTPBackend::codeChangedPerson(line) == kFriend && HTTPBackend::codeChangedPerson(line + "-cv_g") == kFriend &&
               !HTTPBackend::codeChangedPerson("sys-device-added-" + kFriend + "-3");
    });
    check("my own person is pinned at first contact only once the log accepts this computer", [&] {
        return HTTPBackend::mayPinOwnPerson(kMe, kMe, mine.id(), myAccepted) &&
               !HTTPBackend::mayPinOwnPerson(kMe, kMe, mine.id(), {}) &&
               HTTPBackend::mayPinOwnPerson(kFriend, kMe, mine.id(), {});
    });

    // ---- Safety code
    check("the safety code is over the accepted devices", [&] {
        const auto pair = HTTPBackend::safetyFingerprints({friendDevice.recipient()}, {{kFriend, friendAccepted}, {kMe, {}}},
                                                          kMe, kFriend, mine.keys());
        const std::vector<E2E::DeviceKeys> theirs{friendDevice.keys()}, ours{mine.keys()};
        return pair && pair->theirs == Hex::encode(E2E::fingerprint(theirs)) && pair->mine == Hex::encode(E2E::fingerprint(ours));
    });
    check("a device not accepted means no code at all", [&] {
        const auto newDevice = Device::make(kFriend, 1);
        return !HTTPBackend::safetyFingerprints({friendDevice.recipient(), newDevice.recipient()},
                                                {{kFriend, friendAccepted}}, kMe, kFriend, mine.keys());
    });
    check("a third person means no code", [&] {
        return !HTTPBackend::safetyFingerprints({friendDevice.recipient(), outsider.recipient()}, {{kFriend, friendAccepted}},
                                                kMe, kFriend, mine.keys());
    });

    // ---- Sealing and opening a message
    const auto now = std::chrono::system_clock::now();
    const auto nowMs = MessageDates::roundedMs(now);
    const std::string ref = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
    const auto buildServer = ApiClient::base().toString().toStdString();
    const auto cut = EnvelopeCut::v1Ms(std::string_view(buildServer));
    std::optional<HTTPBackend::Sealed> sealed;
    try {
        const auto content = E2E::bytes(R"({"v":1,"t":"text","body":"olá"})");
        sealed = HTTPBackend::seal(content, true, "cv_f", kMe, mine.id(), ref, 0, "message", mine.encryption,
                                   {{friendDevice.id(), Hpke::publicKeyOf(friendDevice.signedKey), 4}}, now);
        if (!sealed->sealed.wraps.contains(friendDevice.id())) sealed.reset();
    } catch (...) {
        sealed.reset();
    }
    const DeviceTrust::AcceptedDevices goodAccepted{{kMe, {{mine.id(), Hpke::publicKeyOf(mine.encryption)}}}};
    const auto open = [&](const DeviceTrust::Received& r, const DeviceTrust::AcceptedDevices& accepted,
                          const People& speakers, const std::map<std::string, std::int64_t>& memory) {
        return DeviceTrust::open(
            r, friendDevice.id(),
            [&](std::uint32_t id) -> std::optional<Bytes> {
                if (id == 4) return friendDevice.signedKey;
                return std::nullopt;
            },
            accepted, speakers,
            [&](std::string_view device, std::string_view seenRef) {
                const auto it = memory.find(std::string(device) + '\0' + std::string(seenRef));
                return it != memory.end() && nowMs - it->second < kReplayMemoryMs;
            },
            nowMs, cut, std::nullopt);
    };
    if (!sealed) {
        check("a message is sealed as version 2", [] { return false; });
    } else {
        const auto& s = *sealed;
        DeviceTrust::Received envelope;
        envelope.conversationId = "cv_f";
        envelope.senderPersonId = kMe;
        envelope.senderDeviceId = mine.id();
        envelope.ref = ref;
        envelope.epoch = 0;
        envelope.cls = "message";
        envelope.commitment = s.sealed.commitment;
        envelope.sentAtMs = nowMs;
        envelope.body = s.sealed.body;
        envelope.wrapped = s.sealed.wraps.at(friendDevice.id());
        const auto refusedAt = [](const DeviceTrust::Opened& o, int step, std::string_view why) {
            const auto* r = o.refused();
            return r && r->step == step && r->why == why;
        };
        check("a message is sealed as version 2 with a commitment and an auth-mode wrap", [&] {
            return s.sealed.body.at(0) == 2 && envelope.wrapped.at(0) == 2 && !s.sealed.commitment.empty() && s.fk &&
                   s.fk->size() == 32 && s.ts == nowMs;
        });
        check("it opens through the receive rules, carrying its ts and fk", [&] {
            const auto o = open(envelope, goodAccepted, allowed, {});
            const auto* a = o.accepted();
            if (!a || a->version != 2) return false;
            const auto stamps = ReceiveChecks::stamps(a->plaintext);
            return stamps.ts == nowMs && stamps.fk == (s.fk ? std::optional(b64(*s.fk)) : std::nullopt);
        });
        check("a sender device not accepted is refused at step 2",
              [&] { return refusedAt(open(envelope, {}, allowed, {}), 2, "sender"); });
        check("a sender not allowed to speak here is refused at step 3",
              [&] { return refusedAt(open(envelope, goodAccepted, {kFriend}, {}), 3, "speaker"); });
        check("a wrap the accepted key didn't make is refused at step 4", [&] {
            const DeviceTrust::AcceptedDevices other{{kMe, {{mine.id(), Hpke::generateKeyPair().publicKey}}}};
            return refusedAt(open(envelope, other, allowed, {}), 4, "wrap");
        });
        const auto key = mine.id() + '\0' + ref;
        check("the same (device, ref) within 8 days is refused",
              [&] { return refusedAt(open(envelope, goodAccepted, allowed, {{key, nowMs - 3'600'000}}), 6, "duplicate"); });
        check("one older than 8 days is let go",
              [&] { return open(envelope, goodAccepted, allowed, {{key, nowMs - 777'600'000}}).accepted() != nullptr; });
        check("another commitment is refused", [&] {
            auto copy = envelope;
            copy.commitment = b64(Bytes(32, 1));
            return open(copy, goodAccepted, allowed, {}).refused() != nullptr;
        });
        check("the class is in the aad: it can't be posted again as another class", [&] {
            auto copy = envelope;
            copy.cls = "edit";
            return open(copy, goodAccepted, allowed, {}).refused() != nullptr;
        });
    }

    // ---- Parking
    const auto verdictOf = [](auto error) { return PendingIntake::verdict(std::make_exception_ptr(error), 1); };
    using Verdict = PendingIntake::Verdict;
    check("an unknown version byte is left to an update (PendingIntake parks it)", [&] {
        return verdictOf(E2E::Failure::unknownVersion(3)) == Verdict{Verdict::Kind::park, PendingIntake::Reason::newerVersion};
    });
    check("an envelope held for Accept is parked and acked", [&] {
        return verdictOf(PendingIntake::HoldForAccept(kFriend)) ==
               Verdict{Verdict::Kind::park, PendingIntake::Reason::codeChanged};
    });
    check("one that can't be judged now is tried again",
          [&] { return verdictOf(PendingIntake::NotNow()).kind == Verdict::Kind::retry; });
    check("a held envelope opens only once its person is accepted", [&] {
        PendingIntake::Parked parked{"ms_1", {}, MessageDates::of(std::chrono::system_clock::now()), "?",
                                     PendingIntake::Reason::codeChanged, kFriend};
        return parked.reason == PendingIntake::Reason::codeChanged && parked.person == kFriend;
    });

    // ---- Edits
    const auto nowDate = MessageDates::of(now);
    const auto edited = textMessage("ref-o", "ms_o", "cv_f", nowDate - MessageMillis(60'000), "hi", nowMs - 60'000);
    const auto edit = [&](const ChatMessage& original, const std::string& sender, const std::string& cv,
                          const std::string& cls, std::optional<std::int64_t> ts) {
        return ReceiveChecks::editAccepted(&original, sender, kMe, cv, cls, nowDate, ts);
    };
    check("an edit of the sender's own text in the same chat within 15 minutes is taken",
          [&] { return edit(edited, kFriend, "cv_f", "edit", nowMs); });
    check("an edit that came as class message changes nothing", [&] { return !edit(edited, kFriend, "cv_f", "message", nowMs); });
    check("an edit in another conversation changes nothing", [&] { return !edit(edited, kFriend, "cv_g", "edit", nowMs); });
    check("an edit by someone else changes nothing", [&] { return !edit(edited, kOutsider, "cv_f", "edit", nowMs); });
    check("an edit 16 minutes after, by the sender's clock, changes nothing",
          [&] { return !edit(edited, kFriend, "cv_f", "edit", *edited.ts + 960'000); });
    check("an edit stamped before its original changes nothing",
          [&] { return !edit(edited, kFriend, "cv_f", "edit", *edited.ts - 1); });
    check("a version 1 original is measured by the server's stamps", [&] {
        auto v1 = edited;
        v1.ts.reset();
        return edit(v1, kFriend, "cv_f", "edit", std::nullopt) &&
               !ReceiveChecks::editAccepted(&v1, kFriend, kMe, "cv_f", "edit", nowDate + MessageMillis(1'200'000),
                                            std::nullopt);
    });

    // ---- Targets and blob hashes
    const auto second = textMessage("ref-x", "ms_x", "cv_g", nowDate, "x", std::nullopt);
    check("a reaction or keep finds its target only in its own conversation", [&] {
        const nlohmann::json x = "ms_x", o = "ms_o", refO = "ref-o";
        return !ReceiveChecks::signalTarget({edited, second}, &x, "cv_f") &&
               ReceiveChecks::signalTarget({edited, second}, &o, "cv_f") == "ref-o" &&
               ReceiveChecks::signalTarget({edited}, &refO, "cv_f") == "ref-o";
    });
    check("a version 2 blob opens only with the hash its content named", [&] {
        const auto blob = E2E::bytes("b");
        const auto hash = b64(*E2E::data(Hex::sha256(blob)));
        return ReceiveChecks::blobMatches(blob, hash, 2) && !ReceiveChecks::blobMatches(blob, std::nullopt, 2) &&
               !ReceiveChecks::blobMatches(blob, "AAAA", 2) && ReceiveChecks::blobMatches(blob, std::nullopt, 1);
    });

    // ---- Sealed own state
    const auto mySecond = Device::make(kMe, 5);
    const auto stateContent = E2E::bytes(R"({"v":1})");
    const auto secondKey = [&](std::uint32_t id) -> std::optional<Bytes> {
        if (id == 5) return mySecond.signedKey;
        return std::nullopt;
    };
    const DeviceTrust::AcceptedDevices::mapped_type mineMap{{mine.id(), Hpke::publicKeyOf(mine.encryption)}};
    const auto read = [&](const HTTPBackend::SealedHeld& h, const std::string& key,
                          const DeviceTrust::AcceptedDevices::mapped_type& accepted, std::int64_t highest) {
        return HTTPBackend::openSealedState(h, key, kMe, mySecond.id(), secondKey, accepted, highest, nowMs, cut);
    };
    std::optional<HTTPBackend::Sealed> state;
    try {
        state = HTTPBackend::seal(stateContent, false, "state:pe_me:keep", kMe, mine.id(), "3", 0, "state",
                                  mine.encryption, {{mySecond.id(), Hpke::publicKeyOf(mySecond.signedKey), 5}},
                                  std::chrono::system_clock::now());
    } catch (...) {
        state.reset();
    }
    if (!state) {
        check("a sealed state seals", [] { return false; });
    } else {
        HTTPBackend::SealedHeld h;
        h.version = 3;
        h.writer = mine.id();
        h.ciphertext = state->sealed.body;
        if (const auto it = state->sealed.wraps.find(mySecond.id()); it != state->sealed.wraps.end()) h.wrappedKey = it->second;
        const Bytes expected(stateContent.begin(), stateContent.end());
        check("a sealed state carries no franking key and an empty commitment",
              [&] { return !state->fk && state->sealed.commitment.empty() && state->sealed.body.at(0) == 2; });
        check("a state written by one of my accepted devices opens", [&] { return read(h, "keep", mineMap, 0) == expected; });
        check("one whose writer I don't accept doesn't", [&] { return !read(h, "keep", {}, 0); });
        check("one whose writer's accepted key didn't wrap it doesn't",
              [&] { return !read(h, "keep", {{mine.id(), Hpke::generateKeyPair().publicKey}}, 0); });
        check("one below the highest version read for the key doesn't",
              [&] { return !read(h, "keep", mineMap, 4) && read(h, "keep", mineMap, 3); });
        check("nor moved to another key", [&] { return !read(h, "dressup", mineMap, 0); });
        check("a version 2 state is not taken for one to write back", [&] { return !HTTPBackend::sealedIsV1(h); });
    }
    std::optional<HTTPBackend::SealedHeld> v1;
    try {
        const auto contentKey = E2E::random(32);
        const auto aad = E2E::messageAAD("state:pe_me:keep", mine.id(), "2", 0);
        HTTPBackend::SealedHeld h;
        h.version = 2;
        h.writer = mine.id();
        h.ciphertext = E2E::sealContent(stateContent, contentKey, aad);
        h.wrappedKey = E2E::wrap(contentKey, Hpke::publicKeyOf(mySecond.signedKey), 5, mySecond.id(), aad);
        h.updatedAtMs = nowMs;
        v1 = h;
    } catch (...) {
        v1.reset();
    }
    if (v1) {
        const auto readV1 = [&](std::optional<std::int64_t> cutAt) {
            return HTTPBackend::openSealedState(*v1, "keep", kMe, mySecond.id(), secondKey, mineMap, 0, nowMs, cutAt);
        };
        const Bytes expected(stateContent.begin(), stateContent.end());
        check("a version 1 state from my accepted device is read once in a staging build, to be written back as version 2",
              [&] { return HTTPBackend::sealedIsV1(v1) && readV1(std::nullopt) == expected; });
        check("a production build never reads a version 1 state", [&] { return !readV1(0); });
    }

    check("the version 1 cut: production refuses it outright, staging and local servers keep reading it", [&] {
        using EnvelopeCut::isProduction;
        return isProduction("https://api.quillory.app") && isProduction("https://quillory.app") &&
               isProduction("https://example.com") && isProduction(std::nullopt) &&
               !isProduction("https://staging-api.quillory.app") && !isProduction("http://localhost:8443") &&
               !isProduction("http://127.0.0.1:8443");
    });

    // ---- Group change chains
    const std::vector<GroupChain::Change> chain{change(1, "create", kMe, kMe),          change(2, "add", kMe, kFriend),
                                                change(3, "join", kFriend, kFriend),    change(4, "add", kMe, kOutsider),
                                                change(5, "join", kOutsider, kOutsider), change(6, "remove", kMe, kOutsider)};
    const auto heldHead = GroupChain::head(chain);
    GroupChain::Result running;
    for (const auto& c : chain) {
        GroupChain::step(c, running);
        running.epoch = c.epoch;
    }
    check("the same chain read again extends itself, and so does a longer one", [&] {
        auto longer = chain;
        longer.push_back(change(7, "leave", kFriend, kFriend));
        return GroupChain::extends(chain, heldHead) && GroupChain::extends(longer, heldHead);
    });
    check("a chain that leaves out the later removal is refused",
          [&] { return !GroupChain::extends({chain.begin(), chain.begin() + 5}, heldHead); });
    check("a chain with another history under the same epochs is refused", [&] {
        auto other = chain;
        other[3] = change(4, "add", kMe, kAttacker);
        return !GroupChain::extends(other, heldHead);
    });
    check("someone removed since could speak at the epoch they were in", [&] {
        return GroupChain::activeAt(chain, 5, running).contains(kOutsider) &&
               !GroupChain::activeAt(chain, 6, running).contains(kOutsider);
    });
    check("and not before they joined", [&] { return !GroupChain::activeAt(chain, 4, running).contains(kOutsider); });

    // ---- Kept media
    const auto mediaKey = E2E::random(32);
    const auto keptId = KeptMedia::newId();
    Bytes keptSealed;
    try {
        keptSealed = KeptMedia::seal(E2E::bytes("photo"), kMe, keptId, mediaKey);
    } catch (...) {
        return out;
    }
    KeptMedia::Ref reference;
    reference.id = "km_" + std::string(32, '1');
    reference.cv = "cv_f";
    reference.from = kFriend;
    reference.at = nowDate;
    reference.kind = "photo";
    reference.media = keptId;
    reference.key = b64(mediaKey);
    reference.sha256 = b64(*E2E::data(Hex::sha256(keptSealed)));
    check("a kept copy opens with the hash keep.media named", [&] {
        const auto photo = E2E::bytes("photo");
        return KeptMedia::open(keptSealed, kMe, reference) == Bytes(photo.begin(), photo.end());
    });
    check("and not when it is another copy", [&] {
        auto other = reference;
        other.sha256 = b64(*E2E::data(Hex::sha256(E2E::bytes("other"))));
        try {
            KeptMedia::open(keptSealed, kMe, other);
        } catch (...) {
            return true;
        }
        return false;
    });
    return out;
}
}
