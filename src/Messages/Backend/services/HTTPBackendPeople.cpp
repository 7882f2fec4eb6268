// The people refresh: the user's own record, friends, groups, requests and invitations read again from
// the server and handed to the messages service in two batches; the access check, the look at waiting
// devices and the group change lines that go with it.
#include "Messages/Backend/services/HTTPBackend.h"

#include <algorithm>

#include "Api/services/Api.h"
#include "Base/core/Base64.h"
#include "Base/core/Decode.h"
#include "Base/core/Hex.h"
#include "Base/core/InternetDate.h"
#include "Base/core/Trace.h"
#include "Base/core/UserDefaults.h"
#include "Messages/Backend/core/FramePatch.h"
#include "Messages/Backend/core/GroupNotices.h"
#include "Messages/Backend/services/MessagesHTTP.h"
#include "Messages/E2E/core/E2EStatements.h"
#include "Messages/E2E/core/PersonKeyCheck.h"
#include "Messages/E2E/core/TrustLogReplay.h"
#include "Messages/Store/core/MessageStore.h"
#include "Messages/Store/core/MessagesError.h"

namespace {

const nlohmann::json* objectAt(const nlohmann::json& j, const char* key) {
    if (!j.is_object() || !j.contains(key)) return nullptr;
    const auto& value = j.at(key);
    return value.is_object() ? &value : nullptr;
}

// An array the answer holds under the key; anything else reads as empty.
nlohmann::json arrayAt(const nlohmann::json& j, const char* key) {
    auto found = Decode::lenient<nlohmann::json>(j, key);
    return found && found->is_array() ? std::move(*found) : nlohmann::json::array();
}

std::vector<nlohmann::json> objectsOf(const nlohmann::json& list) {
    std::vector<nlohmann::json> out;
    if (!list.is_array()) return out;
    for (const auto& entry : list)
        if (entry.is_object()) out.push_back(entry);
    return out;
}

// Built outside the coroutines: GCC 12 miscompiles braced aggregates assigned inside one.
Incoming devicesItem(HTTPBackend::DevicesReading reading) {
    return Incoming{Incoming::Devices{std::move(reading.waiting), std::move(reading.selfPending)}};
}
Incoming accessItem(AccessInfo access) { return Incoming{Incoming::Access{std::move(access)}}; }
Incoming invitesItem(InvitesInfo invites) { return Incoming{Incoming::Invites{invites}}; }
Incoming ownSelfieItem(OwnSelfie selfie) { return Incoming{Incoming::OwnSelfieItem{std::move(selfie)}}; }
Incoming requestsItem(std::vector<FriendRequest> list) { return Incoming{Incoming::Requests{std::move(list)}}; }
Incoming groupInvitesItem(std::vector<GroupInvite> list) { return Incoming{Incoming::GroupInvites{std::move(list)}}; }
Incoming removedItem(std::string conversation) { return Incoming{Incoming::ContactRemoved{std::move(conversation)}}; }
Incoming readElsewhereItem(const std::string& conversation, std::int64_t seq, const std::string& me) {
    return Incoming{Incoming::Signal{MessageSignals::ReadElsewhere{seq}, conversation, me}};
}
Incoming contactItem(Contact contact, const std::optional<QByteArray>& data, bool apply) {
    std::optional<Bytes> art;
    if (data) art = Bytes(data->begin(), data->end());
    return Incoming{Incoming::ContactItem{std::move(contact), std::move(art), apply}};
}
GroupInvite groupInvite(std::string id, std::string conversation, std::string group, std::string by,
                        std::vector<std::string> others) {
    return GroupInvite{std::move(id), std::move(conversation), std::move(group), std::move(by), std::move(others)};
}

// The waitlist's pace sits beside the access object in the access answer, not inside it, and counts
// only when it names a daily or a fast-lane release.
std::optional<WaitlistPace> paceBeside(const nlohmann::json& answer) {
    if (!Decode::lenient<std::int64_t>(answer, "daily") && !Decode::lenient<std::int64_t>(answer, "fastLane"))
        return std::nullopt;
    auto wrapped = nlohmann::json::object();
    wrapped["pace"] = answer;
    return WaitlistPace::parse(wrapped);
}

// A pause runs only while "paused" is true and its end reads as a date-time.
std::optional<MessageDate> pauseOf(const nlohmann::json& person) {
    if (Decode::lenient<bool>(person, "paused") != true) return std::nullopt;
    const auto ms = InternetDate::millis(Decode::lenient<std::string>(person, "pausedUntil"));
    if (!ms) return std::nullopt;
    return MessageDates::fromMs(static_cast<double>(*ms));
}

// The first member of a friend conversation who is not the user; an entry without a person id counts
// as someone else (and then has no id to give).
const nlohmann::json* otherMember(const nlohmann::json& members, const std::string& me) {
    for (const auto& m : members) {
        const auto person = Decode::lenient<std::string>(m, "personId");
        if (!person || *person != me) return &m;
    }
    return nullptr;
}

const nlohmann::json* connectionOf(const nlohmann::json& connections, const std::optional<std::string>& id) {
    for (const auto& c : connections)
        if (c.is_object() && Decode::lenient<std::string>(c, "id") == id) return &c;
    return nullptr;
}

// The friend fields the conversation and its connection give; the picture comes after.
Contact friendContact(Contact contact, const nlohmann::json& conversation, const nlohmann::json& member,
                      const std::string& person, const nlohmann::json* connection) {
    contact.invited = false;
    contact.kind = Contact::Kind::friend_;
    contact.personId = person;
    if (const auto name = Decode::lenient<std::string>(member, "name")) contact.name = *name;
    contact.colour = Decode::lenient<std::string>(member, "placeholderColor").value_or(FramePatch::paletteColour(person));
    contact.connectionId = Decode::lenient<std::string>(conversation, "connectionId");
    contact.muted = Decode::lenient<bool>(conversation, "muted").value_or(false);
    contact.number = connection ? Decode::wholeNumber(*connection, "number") : std::nullopt;
    contact.touchOn = Decode::lenient<bool>(conversation, "touchOn").value_or(true);
    return contact;
}

std::optional<nlohmann::json> selfieIn(const nlohmann::json& member) {
    const auto* selfie = objectAt(member, "selfie");
    return selfie ? std::optional<nlohmann::json>(*selfie) : std::nullopt;
}

}  // namespace

// ---- Access

QCoro::Task<void> HTTPBackend::refreshAccess() {
    const std::weak_ptr<int> alive = life_;
    std::optional<nlohmann::json> answer;
    try {
        answer = co_await http_.messageJSON(QStringLiteral("GET"), QStringLiteral("/v1/messages/access"));
    } catch (const std::exception&) {
        // Read again with the people, which say the same when the access request cannot.
    }
    if (alive.expired()) co_return;
    const auto* object = answer ? objectAt(*answer, "access") : nullptr;
    auto access = object ? AccessInfo::fromServer(*object) : std::nullopt;
    if (access) {
        access->pace = paceBeside(*answer);
        std::vector<Incoming> batch;
        batch.push_back(accessItem(*access));
        deliver(std::move(batch));
        if (!access->unlocked) {
            locked_ = true;
            co_return;
        }
    }
    try {
        co_await refreshPeople();
    } catch (const std::exception&) {
        // The next poll, frame or sync reads the people again.
    }
}

// ---- Devices

QCoro::Task<HTTPBackend::DevicesReading> HTTPBackend::readDevices(nlohmann::json me) {
    const std::weak_ptr<int> alive = life_;
    DevicesReading reading;
    std::vector<nlohmann::json> waiting;
    for (const auto& entry : arrayAt(me, "devices"))
        if (entry.is_object() && Decode::lenient<std::string>(entry, "status") == "pending") waiting.push_back(entry);
    if (waiting.empty()) co_return reading;
    const auto current = std::find_if(waiting.begin(), waiting.end(),
                                      [](const nlohmann::json& e) { return Decode::lenient<bool>(e, "current") == true; });
    if (current != waiting.end() && Decode::lenient<std::string>(*current, "deviceId")) {
        // This computer itself waits: while it does, it lists no other waiting device.
        const auto code = co_await ownPendingCode();
        if (alive.expired()) co_return reading;
        if (!code) {
            Trace::log("messages: this computer waits for approval, and its code can't be made yet");
            co_return reading;
        }
        PendingDevice self;
        self.deviceId = *Decode::lenient<std::string>(*current, "deviceId");
        self.platform = Decode::lenient<std::string>(*current, "platform");
        self.fingerprint = *code;
        reading.selfPending = std::move(self);
        co_return reading;
    }
    const auto person = myPersonId();
    // The anchors this computer pinned for its own person, once its own trust holds.
    bool trusted = false;
    if (person && !person->empty()) trusted = co_await ensureOwnTrust();
    if (alive.expired()) co_return reading;
    const auto trust = trusted ? store_.trust(*person) : std::nullopt;
    const auto anchors = trust && trust->pin ? Hex::decode(trust->pin->anchors).value_or(Bytes()) : std::optional<Bytes>();
    if (!anchors) {
        Trace::log("messages: a device waits, and this computer's own trust isn't checked; Settings › Devices can decline it");
        co_return reading;
    }
    nlohmann::json keys;
    try {
        keys = co_await http_.messageJSON(QStringLiteral("GET"), QStringLiteral("/v1/people/") +
                                                                     ApiClient::escape(QString::fromStdString(*person)) +
                                                                     QStringLiteral("/keys"));
    } catch (const std::exception&) {
        co_return reading;
    }
    if (alive.expired()) co_return reading;
    auto list = nlohmann::json::array();
    for (auto& entry : waiting) list.push_back(std::move(entry));
    reading.waiting = PendingDevice::parse(list, arrayAt(keys, "devices"), *person, *anchors);
    co_return reading;
}

QCoro::Task<std::optional<std::string>> HTTPBackend::ownPendingCode() {
    const auto person = myPersonId();
    if (!person || !ring_) co_return std::nullopt;
    Bytes publicKey;
    try {
        const auto key = api_.identity().key().publicKey();
        publicKey.assign(key.begin(), key.end());
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    const auto encryptionKey = ring_->encryptionPublic();
    if (encryptionKey.empty()) co_return std::nullopt;
    const std::weak_ptr<int> alive = life_;
    DeviceTrust::PersonKeys keys;
    try {
        keys = co_await trustKeys(*person);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    if (alive.expired()) co_return std::nullopt;
    // The log is read and replayed afresh: the code covers the anchors the person's devices hold now.
    const auto records = keys.trust.value_or(std::vector<DeviceTrust::Record>());
    const auto replayed = DeviceTrust::replay(*person, records, nowMs());
    if (!DeviceTrust::chainHolds(records) || replayed.anchors.empty()) {
        Trace::log("devices: this computer's person's log doesn't check out; no code shown");
        co_return std::nullopt;
    }
    const auto digest = E2E::anchorsDigest(replayed.anchors);
    // Remembered so that, once approved, the pinned anchors can be told to be the ones the code showed.
    if (defaults_ && myDeviceId())
        defaults_->set("devices.expectAnchors." + *myDeviceId(), Hex::encode(std::span<const std::uint8_t>(digest)));
    co_return E2E::newDeviceCode(*person, ByteView(digest.data(), digest.size()), publicKey, encryptionKey);
}

QCoro::Task<void> HTTPBackend::looksForNewDevices() {
    // One look at a time: ticks that come while a slow answer is on its way add nothing to it.
    if (!myPersonId() || locked_ || looking_) co_return;
    looking_ = true;
    const std::weak_ptr<int> alive = life_;
    nlohmann::json me;
    bool answered = true;
    try {
        me = co_await http_.messageJSON(QStringLiteral("GET"), QStringLiteral("/v1/me"));
    } catch (const std::exception&) {
        answered = false;
    }
    if (alive.expired()) co_return;
    if (!answered) {
        looking_ = false;
        co_return;
    }
    auto reading = co_await readDevices(std::move(me));
    if (alive.expired()) co_return;
    looking_ = false;
    std::vector<Incoming> batch;
    batch.push_back(devicesItem(std::move(reading)));
    deliver(std::move(batch));
}

QCoro::Task<void> HTTPBackend::checkDevices(std::string person) {
    const std::weak_ptr<int> alive = life_;
    try {
        const auto keys = co_await trustKeys(person);
        if (alive.expired()) co_return;
        record(person, keys);
    } catch (const std::exception& e) {
        Trace::log("messages: could not check the devices of " + person + ": " + e.what());
    }
}

// ---- Groups

std::vector<Incoming> HTTPBackend::groupNotices(const Contact& group, const std::vector<GroupChain::Change>& changes,
                                                std::int64_t epoch, const std::vector<nlohmann::json>& members) {
    std::vector<Incoming> out;
    for (auto& line : GroupNotices::lines(changes, group.noticeEpoch, members, myPersonId()))
        out.push_back(Incoming::notice(group.id, std::move(line)));
    // Raised to the chain's epoch, not the highest change seen, so a chain read again says nothing twice.
    if (const auto* held = store_.contact(group.id)) {
        auto raised = *held;
        raised.noticeEpoch = std::max(raised.noticeEpoch, epoch);
        store_.upsert(std::move(raised));
    }
    return out;
}

QCoro::Task<std::string> HTTPBackend::openInvite(nlohmann::json invite, std::string group) {
    // Sealed invitations come with the group operations; until then every invitation shows the
    // fallback name, as one that cannot be opened does.
    (void)invite;
    (void)group;
    throw MessagesError::unavailable("no sealed invitation");
    co_return std::string();
}

// ---- The people refresh

QCoro::Task<bool> HTTPBackend::refreshPeople() {
    const std::weak_ptr<int> alive = life_;
    const auto me = co_await http_.messageJSON(QStringLiteral("GET"), QStringLiteral("/v1/me"));
    if (alive.expired()) co_return false;
    if (const auto age = AgeStep::known(me); age && onAge_) onAge_(*age);
    std::vector<Incoming> own;
    auto reading = co_await readDevices(me);
    if (alive.expired()) co_return false;
    own.push_back(devicesItem(std::move(reading)));

    const auto* person = objectAt(me, "person");
    std::optional<OwnSelfie> ownSelfie;
    if (person) {
        const auto id = Decode::lenient<std::string>(*person, "id");
        // Read now, handed on only once the access check below has let the refresh go on.
        const auto* selfie = objectAt(*person, "selfie");
        if (id && selfie) ownSelfie = OwnSelfie::parse(*selfie, *id);
        const auto seen = Decode::lenient<bool>(*person, "seenReceipts");
        const auto name = Decode::lenient<std::string>(*person, "name");
        const auto pause = pauseOf(*person);
        const auto& state = store_.state();
        const bool keepsLocalName = state.me && !state.me->uploaded;
        const bool idMoved = id && state.personId != *id;
        const bool seenMoved = seen && *seen != state.seenReceipts;
        const bool nameMoved = name && !name->empty() && !keepsLocalName &&
                               (state.myName != *name || state.nameOnServer != true);
        const bool pauseMoved = pause != state.pausedUntil;
        if (idMoved || seenMoved || nameMoved || pauseMoved)
            store_.edit([&](MessageState& s) {
                if (idMoved) s.personId = *id;
                if (seenMoved) s.seenReceipts = *seen;
                if (nameMoved) {
                    s.myName = *name;
                    s.nameOnServer = true;
                }
                if (pauseMoved) s.pausedUntil = pause;
            });
        if (name && !name->empty() && !keepsLocalName && store_.state().me && store_.state().me->name != *name) {
            auto profile = *store_.state().me;
            profile.name = *name;
            store_.setMe(std::move(profile));
        }
        const auto* accessObject = objectAt(*person, "access");
        const auto access = accessObject ? AccessInfo::fromServer(*accessObject) : std::nullopt;
        if (access) own.push_back(accessItem(*access));
        const auto* invitesObject = objectAt(*person, "invites");
        if (const auto invites = invitesObject ? InvitesInfo::fromServer(*invitesObject) : std::nullopt)
            own.push_back(invitesItem(*invites));
        if (access && !access->unlocked) {
            locked_ = true;
            deliver(std::move(own));
            co_return false;
        }
    }
    if (locked_) {
        locked_ = false;
        // Opened from the event loop: the socket's connect must not run inside this refresh.
        clock_.after(Clock::Duration(0), [this, alive] {
            if (!alive.expired()) connect();
        });
    }
    if (ownSelfie) own.push_back(ownSelfieItem(std::move(*ownSelfie)));
    deliver(std::move(own));
    const auto myId = myPersonId().value_or("");

    const auto connectionsAnswer = co_await http_.messageJSON(QStringLiteral("GET"), QStringLiteral("/v1/connections"));
    if (alive.expired()) co_return false;
    const auto conversationsAnswer =
        co_await http_.messageJSON(QStringLiteral("GET"), QStringLiteral("/v1/conversations"));
    if (alive.expired()) co_return false;
    const auto connections = arrayAt(connectionsAnswer, "connections");
    const auto conversations = arrayAt(conversationsAnswer, "conversations");

    std::vector<Incoming> people;
    std::vector<FriendRequest> requests;
    for (const auto& connection : connections) {
        if (!connection.is_object() || Decode::lenient<std::string>(connection, "status") != "pending" ||
            Decode::lenient<std::string>(connection, "awaiting") != "you")
            continue;
        auto made = co_await friendRequest(connection);
        if (alive.expired()) co_return false;
        if (made) requests.push_back(std::move(*made));
    }
    people.push_back(requestsItem(std::move(requests)));

    std::set<std::string, std::less<>> kept;
    std::map<std::string, std::int64_t, std::less<>> lastJoins;
    for (const auto& conversation : conversations) {
        const auto id = Decode::lenient<std::string>(conversation, "id");
        if (!id) continue;
        if (const auto readSeq = Decode::wholeNumber(conversation, "readSeq"); readSeq && *readSeq > 0) {
            noteOwnRead(*id, *readSeq);
            people.push_back(readElsewhereItem(*id, *readSeq, myId));
        }
        const auto* held = store_.contact(*id);
        auto contact = held ? *held : Contact::fresh(*id, MessageDates::of(clock_.now()));
        if (Decode::lenient<std::string>(conversation, "kind") == "group") {
            std::vector<GroupChain::Change> changes;
            try {
                auto chain = co_await groupChanges(*id, 0);
                changes = std::move(chain.changes);
            } catch (const std::exception&) {
                // Rebuilt without join times.
            }
            if (alive.expired()) co_return false;
            if (const auto last = FramePatch::lastJoin(changes)) lastJoins[*id] = *last;
            auto built = co_await groupContact(std::move(contact), conversation, std::move(changes), myId);
            if (alive.expired()) co_return false;
            kept.insert(*id);
            people.push_back(contactItem(std::move(built), std::nullopt, true));
            continue;
        }
        const auto members = arrayAt(conversation, "members");
        const auto* member = otherMember(members, myId);
        const auto other = member ? Decode::lenient<std::string>(*member, "personId") : std::nullopt;
        if (!other) continue;
        const auto* connection = connectionOf(connections, Decode::lenient<std::string>(conversation, "connectionId"));
        if (connection && Decode::lenient<std::string>(*connection, "status") == "pending") {
            // Asked and waiting for the other side: what is held stays as it is, nothing new shows.
            if (Decode::lenient<std::string>(*connection, "awaiting") == "them" && held) kept.insert(*id);
            continue;
        }
        auto made = friendContact(std::move(contact), conversation, *member, *other, connection);
        const auto patch = FramePatch::friendSelfie(made, selfieIn(*member), [this](const std::string& artId) {
            return store_.artData(artId).has_value();
        });
        std::optional<QByteArray> data;
        if (patch.fetch) {
            data = co_await picture(*patch.fetch);
            if (alive.expired()) co_return false;
        }
        kept.insert(*id);
        people.push_back(contactItem(patch.contact, data, false));
    }

    // What the server no longer lists leaves, except invitations it may not list yet.
    std::set<std::string, std::less<>> connectionIds;
    for (const auto& connection : connections)
        if (const auto id = Decode::lenient<std::string>(connection, "id")) connectionIds.insert(*id);
    for (const auto& contact : store_.contacts()) {
        if (kept.contains(contact.id)) continue;
        const bool staleInvite = contact.invited && contact.kind == Contact::Kind::friend_ && contact.connectionId &&
                                 !connectionIds.contains(*contact.connectionId);
        if (!contact.invited || staleInvite) people.push_back(removedItem(contact.id));
    }

    const auto invitesAnswer = co_await http_.messageJSON(QStringLiteral("GET"), QStringLiteral("/v1/group-invites"));
    if (alive.expired()) co_return false;
    // Named, not a temporary of the loop: the loop suspends while an invitation is opened.
    const auto invitations = arrayAt(invitesAnswer, "invites");
    std::vector<GroupInvite> invites;
    for (const auto& invite : invitations) {
        const auto id = Decode::lenient<std::string>(invite, "id");
        const auto conversation = Decode::lenient<std::string>(invite, "conversationId");
        if (!id || !conversation) continue;
        inviteConversation_[*id] = *conversation;
        const auto* by = objectAt(invite, "invitedBy");
        auto inviter = by ? Decode::lenient<std::string>(*by, "name").value_or("") : std::string();
        std::vector<std::string> others;
        for (const auto& member : arrayAt(invite, "members"))
            if (const auto name = Decode::lenient<std::string>(member, "name")) others.push_back(*name);
        if (!inviteNames_.contains(*id)) {
            // Opened once in the backend's life: the name, or the fallback, serves every later run.
            std::optional<std::string> opened;
            try {
                opened = co_await openInvite(invite, *conversation);
            } catch (const std::exception&) {
            }
            if (alive.expired()) co_return false;
            if (opened && !opened->empty()) invitedGroupNames_[*conversation] = *opened;
            inviteNames_[*id] = opened ? *opened : GroupInvite::unopenedName();
        }
        invites.push_back(groupInvite(*id, *conversation, inviteNames_[*id], std::move(inviter), std::move(others)));
    }
    people.push_back(groupInvitesItem(std::move(invites)));

    // Change lines for the held groups, from where each last told.
    const auto held = store_.contacts();
    for (const auto& group : held) {
        if (group.kind != Contact::Kind::group || group.invited) continue;
        GroupChanges chain;
        try {
            chain = co_await groupChanges(group.id, group.noticeEpoch);
        } catch (const std::exception&) {
            if (alive.expired()) co_return false;
            continue;
        }
        if (alive.expired()) co_return false;
        if (chain.changes.empty()) continue;
        const auto listed = std::find_if(conversations.begin(), conversations.end(),
                                         [&](const nlohmann::json& c) { return Decode::lenient<std::string>(c, "id") == group.id; });
        const auto members = listed == conversations.end() ? std::vector<nlohmann::json>()
                                                           : objectsOf(arrayAt(*listed, "members"));
        const auto* current = store_.contact(group.id);
        for (auto& notice : groupNotices(current ? *current : group, chain.changes, chain.epoch, members))
            people.push_back(std::move(notice));
    }

    for (const auto& conversation : conversations) {
        if (Decode::lenient<std::string>(conversation, "kind") != "group") continue;
        const auto id = Decode::lenient<std::string>(conversation, "id");
        const auto last = id ? lastJoins.find(*id) : lastJoins.end();
        resendGroupInfo(conversation, last == lastJoins.end() ? std::nullopt : std::optional(last->second), myId);
    }
    deliver(std::move(people));

    // Everyone whose keys this computer has not pinned yet, in a stable order.
    std::set<std::string> unpinned;
    for (const auto& contact : store_.contacts())
        if (contact.kind == Contact::Kind::friend_ && !contact.invited && contact.personId) unpinned.insert(*contact.personId);
    unpinned.insert(myId);
    unpinned.erase(std::string());
    for (const auto& unchecked : unpinned) {
        const auto trust = store_.trust(unchecked);
        if (trust && trust->pin) continue;
        co_await checkDevices(unchecked);
        if (alive.expired()) co_return false;
    }
    co_return true;
}
