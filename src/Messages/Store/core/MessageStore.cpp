#include "Messages/Store/core/MessageStore.h"

#include <algorithm>
#include <system_error>
#include <unordered_set>

#include "Base/core/AppPaths.h"
#include "Base/core/AtomicFile.h"
#include "Base/core/Decode.h"
#include "Base/core/JsonReader.h"
#include "Base/core/StoreFile.h"
#include "Base/core/SystemLog.h"
#include "Base/core/Trace.h"
#include "Base/core/Uuid.h"
#include "Messages/E2E/core/ChaChaPoly.h"
#include "Messages/E2E/core/CryptoError.h"
#include "Messages/Store/core/DecryptedCopies.h"
#include "Messages/Store/core/MessageLifetime.h"
#include "Messages/Store/core/MessageNotifier.h"
#include "Messages/E2E/core/RandomSource.h"
#include "Messages/Store/core/TouchOverrides.h"
#include "Messages/Store/core/UnreadRules.h"

namespace fs = std::filesystem;

namespace {
constexpr std::size_t kSealedOverhead = ChaChaPoly::kNonceBytes + ChaChaPoly::kTagBytes;

ByteView view(std::string_view bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

std::string_view text(const Bytes& bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

Bytes seal(const Bytes& key, ByteView plaintext) {
    const auto nonce = E2E::random(ChaChaPoly::kNonceBytes);
    return ChaChaPoly::sealCombined(key, nonce, {}, plaintext);
}

// The replay memory's key: device id, NUL, message reference.
std::string seenKey(std::string_view device, std::string_view ref) {
    std::string key(device);
    key.push_back('\0');
    key.append(ref);
    return key;
}

template <class Range>
bool contains(const Range& range, std::string_view value) {
    return std::find(range.begin(), range.end(), value) != range.end();
}

// Raises a flag for as long as it lives and then gives it back the value it had, also when a change
// throws or runs inside another.
class Raised {
public:
    explicit Raised(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
    ~Raised() { flag_ = was_; }
    Raised(const Raised&) = delete;
    Raised& operator=(const Raised&) = delete;

private:
    bool& flag_;
    bool was_;
};
}

fs::path MessageStore::defaultFolder() { return AppPaths::data() / "messages"; }

std::string MessageStore::fileName(std::string_view id) {
    std::string name(id);
    std::replace(name.begin(), name.end(), '/', '_');
    std::replace(name.begin(), name.end(), '\0', '_');
    if (name.empty() || name == "." || name == "..") name.insert(name.begin(), '_');
    return name;
}

MessageStore::MessageStore(Services services, fs::path folder, std::optional<Bytes> key)
    : services_(std::move(services)),
      folder_(std::move(folder)),
      key_(std::move(key)),
      openedRoot_(DecryptedCopies::support()) {}

MessageStore::~MessageStore() {
    // Timers that fire after the store is gone must find nothing to do.
    if (saveWork_) services_.clock.cancel(*saveWork_);
    if (pruneTimer_) services_.clock.cancel(*pruneTimer_);
}

// ---- lifecycle ----

const Bytes& MessageStore::dataKey() {
    if (key_) return *key_;
    try {
        key_ = MessageKeychain::dataKey(services_.keychain);
    } catch (const StoreKeyError& error) {
        keyProblem_ = error.what();
        Trace::log(std::string("messages: no key for the conversations: ") + error.what());
        throw;
    }
    keyProblem_.reset();
    return *key_;
}

void MessageStore::load() {
    std::error_code ignored;
    fs::create_directories(folder_ / "blobs", ignored);
    fs::create_directories(folder_ / "art", ignored);
    // Every blob and picture is a whole file of its own, so a write killed mid-way leaves a whole
    // sealed copy behind; nothing else would ever remove it.
    StoreFile::openFolder(folder_ / "blobs");
    StoreFile::openFolder(folder_ / "art");

    auto found = StoreFile::open(stateFile());
    if (found.heldBack) {
        // It may well read next time: it is left as it is and nothing of this run is saved over it.
        SystemLog::write("Quillory: the conversations could not be read; starting with none");
        holdingBack_ = true;
    }
    if (!found.bytes) return;   // a new store, or a file that cannot be read at all: nothing to open yet

    openStateFile(*found.bytes);
    prune(services_.clock.now());
}

void MessageStore::openStateFile(const std::string& sealed) {
    const auto unreadable = [](const std::string& why) {
        SystemLog::write("Quillory: the conversations could not be read (" + why + "); starting with none");
    };
    Bytes key;
    try {
        key = dataKey();
    } catch (const StoreKeyError& error) {
        // The file may well open with the key the keychain would not give: keep it untouched this run.
        unreadable(error.what());
        holdingBack_ = true;
        return;
    }
    MessageState loaded;
    try {
        const auto plain = ChaChaPoly::openCombined(key, {}, view(sealed));
        loaded = Decode::value<MessageState>(JsonReader::parse(plain));
    } catch (const std::exception& error) {
        unreadable(error.what());
        // Kept aside; where even that fails it is held back, and then it must not be overwritten either.
        StoreFile::keepAside(stateFile(), error.what());
        if (StoreFile::isHeldBack(stateFile())) holdingBack_ = true;
        return;
    }
    state_ = std::move(loaded);
    publish();
    if (auto recovered = recoveringSends(state_)) {
        state_ = std::move(*recovered);
        changed();
    }
    migrateSafetyCode();
}

void MessageStore::migrateSafetyCode() {
    if (state_.safetyCodeVersion == MessageState::kSafetyCodeVersion) return;
    for (auto& contact : state_.contacts) {
        contact.verifiedFingerprint.reset();
        contact.verified = false;
    }
    state_.safetyCodeVersion = MessageState::kSafetyCodeVersion;
    changed();
}

std::optional<MessageState> MessageStore::recoveringSends(const MessageState& state) {
    const auto interrupted = [](const ChatMessage& m) { return m.mine && m.state == ChatMessage::State::sending; };
    if (std::none_of(state.messages.begin(), state.messages.end(), interrupted)) return std::nullopt;
    MessageState recovered = state;
    for (auto& message : recovered.messages)
        if (interrupted(message)) message.state = ChatMessage::State::failed;
    return recovered;
}

void MessageStore::startPruning() {
    if (!pruneTimer_) schedulePrune();
}

void MessageStore::schedulePrune() {
    pruneTimer_ = services_.clock.after(kPruneInterval, [this] {
        schedulePrune();
        prune(services_.clock.now());
    });
}

std::size_t MessageStore::prune(Clock::WallTime now) {
    std::vector<std::string> gone;
    for (const auto& message : state_.messages)
        if (Disappearing::isGone(message, MessageDates::of(now))) gone.push_back(message.id);
    if (gone.empty()) return 0;
    const std::unordered_set<std::string> goneIds(gone.begin(), gone.end());
    for (const auto& message : state_.messages)
        if (goneIds.contains(message.id)) dropBlobs(message);
    forgetMessages(gone);
    eraseMessages([&](const ChatMessage& m) { return goneIds.contains(m.id); });
    changed();
    return gone.size();
}

void MessageStore::saveNow() {
    if (saveWork_) services_.clock.cancel(*saveWork_);
    saveWork_.reset();
    if (wiped_) return;
    try {
        if (holdingBack_)
            throw StoreKeyError("the saved conversations could not be opened, so they are not replaced");
        fs::create_directories(folder_);
        const auto json = nlohmann::json(state_).dump();
        const auto sealed = seal(dataKey(), view(json));
        AtomicFile::write(stateFile(), text(sealed), AtomicFile::Mode::Private);
        ++writes_;
    } catch (const std::exception& error) {
        SystemLog::write(std::string("Quillory: could not save the conversations: ") + error.what());
    }
}

void MessageStore::discard() {
    wiped_ = true;
    if (saveWork_) services_.clock.cancel(*saveWork_);
    if (pruneTimer_) services_.clock.cancel(*pruneTimer_);
    saveWork_.reset();
    pruneTimer_.reset();
}

// ---- publishing and saving ----

std::uint64_t MessageStore::observe(Observer observer) {
    observers_.emplace(nextObserver_, std::move(observer));
    return nextObserver_++;
}

void MessageStore::stopObserving(std::uint64_t id) { observers_.erase(id); }

void MessageStore::publish() {
    indexStale_ = true;
    tell();
}

void MessageStore::tell() {
    // Copied first: an observer may stop observing, or add another, while it is told.
    const auto observers = observers_;
    for (const auto& [id, observer] : observers) observer();
}

void MessageStore::changed() {
    tell();
    scheduleSave();
}

void MessageStore::scheduleSave() {
    if (saveWork_) services_.clock.cancel(*saveWork_);
    saveWork_ = services_.clock.after(kSaveDelay, [this] {
        saveWork_.reset();
        saveNow();
    });
}

void MessageStore::setState(MessageState state) {
    state_ = std::move(state);
    publish();
}

// ---- reading ----

const Contact* MessageStore::contact(std::string_view id) const {
    const auto found = std::find_if(state_.contacts.begin(), state_.contacts.end(),
                                    [&](const Contact& c) { return c.id == id; });
    return found == state_.contacts.end() ? nullptr : &*found;
}

const Contact* MessageStore::contactOfPerson(std::string_view personId) const {
    const auto found = std::find_if(state_.contacts.begin(), state_.contacts.end(), [&](const Contact& c) {
        return c.kind == Contact::Kind::friend_ && c.personId == personId;
    });
    return found == state_.contacts.end() ? nullptr : &*found;
}

// A history of tens of thousands of messages is searched on every arrival, read mark and receipt:
// lookups go through the index, never a scan.
const ChatMessage* MessageStore::message(std::string_view id) const {
    if (!indexHolds()) reindex();
    const auto found = messageIndex_.find(id);
    return found == messageIndex_.end() ? nullptr : &state_.messages[found->second];
}

bool MessageStore::indexHolds() const { return !indexStale_ && !editing_; }

void MessageStore::reindex() const {
    messageIndex_.clear();
    messageIndex_.reserve(state_.messages.size());
    // try_emplace keeps the first: an id stored twice answers with its first message, as a scan would.
    for (std::size_t i = 0; i < state_.messages.size(); ++i) messageIndex_.try_emplace(state_.messages[i].id, i);
    indexStale_ = false;
}

ChatMessage* MessageStore::findMessage(std::string_view id) { return const_cast<ChatMessage*>(message(id)); }

std::vector<ChatMessage> MessageStore::messages(std::string_view conversation) const {
    std::vector<ChatMessage> out;
    for (const auto& message : state_.messages)
        if (message.conversation == conversation && message.kind != ChatMessage::Kind::touch) out.push_back(message);
    std::stable_sort(out.begin(), out.end(),
                     [](const ChatMessage& a, const ChatMessage& b) { return a.sentAt < b.sentAt; });
    return out;
}

// ---- changing ----

void MessageStore::edit(const std::function<void(MessageState&)>& change) {
    {
        const Raised editing(editing_);
        change(state_);
    }
    indexStale_ = true;
    changed();
}

void MessageStore::update(std::string_view messageId, const std::function<void(ChatMessage&)>& change) {
    auto* message = findMessage(messageId);
    if (!message) return;
    const std::string id = message->id;
    change(*message);
    // Renamed: the old id may now name a later copy, and the new one an earlier message.
    if (message->id != id) indexStale_ = true;
    changed();
}

bool MessageStore::add(ChatMessage message) {
    if (this->message(message.id)) return false;   // which also brings the index up to date
    state_.messages.push_back(std::move(message));
    messageIndex_.emplace(state_.messages.back().id, state_.messages.size() - 1);
    changed();
    return true;
}

void MessageStore::upsert(Contact contact) {
    auto found = std::find_if(state_.contacts.begin(), state_.contacts.end(),
                              [&](const Contact& c) { return c.id == contact.id; });
    if (found != state_.contacts.end())
        *found = std::move(contact);
    else
        state_.contacts.push_back(std::move(contact));
    changed();
}

void MessageStore::setMe(std::optional<MyProfile> me) {
    state_.me = std::move(me);
    changed();
}

void MessageStore::dropBlobs(const ChatMessage& message) {
    if (message.voice && message.voice->audio) deleteBlob(*message.voice->audio);
    if (message.file && message.file->stored) deleteBlob(*message.file->stored);
    DecryptedCopies::remove(message.id, services_.temporary, openedRoot_);
}

void MessageStore::forgetMessages(const std::vector<std::string>& ids) { services_.notifier.forget(ids); }

template <class Gone>
std::size_t MessageStore::eraseMessages(const Gone& gone) {
    auto& messages = state_.messages;
    const bool indexed = indexHolds();
    std::vector<std::size_t> erased;
    for (std::size_t i = 0; i < messages.size(); ++i)
        if (gone(messages[i])) erased.push_back(i);
    if (erased.empty()) return 0;
    std::size_t kept = erased.front();
    for (std::size_t i = kept, next = 0; i < messages.size(); ++i) {
        if (next < erased.size() && erased[next] == i) {
            ++next;
            continue;
        }
        messages[kept++] = std::move(messages[i]);
    }
    messages.erase(messages.begin() + static_cast<std::ptrdiff_t>(kept), messages.end());
    if (!indexed) return erased.size();   // rebuilt on the next lookup anyway
    // Every message left moves down by the number erased before it; no id is hashed again, so deleting
    // one message out of a long history stays as cheap as moving the rest.
    for (auto entry = messageIndex_.begin(); entry != messageIndex_.end();) {
        const auto before = std::lower_bound(erased.begin(), erased.end(), entry->second);
        if (before != erased.end() && *before == entry->second) {
            entry = messageIndex_.erase(entry);
            continue;
        }
        entry->second -= static_cast<std::size_t>(before - erased.begin());
        ++entry;
    }
    // Fewer ids than messages: some id is stored twice, and if its first message went, the next copy
    // must be found again.
    if (messageIndex_.size() != messages.size()) indexStale_ = true;
    return erased.size();
}

void MessageStore::deleteMessage(std::string_view id) {
    if (const auto* stored = message(id)) dropBlobs(*stored);
    forgetMessages({std::string(id)});
    eraseMessages([&](const ChatMessage& m) { return m.id == id; });
    std::erase(state_.outbox, id);
    changed();
}

void MessageStore::removeContact(std::string_view id) {
    if (const auto* stored = contact(id)) {
        if (stored->kind == Contact::Kind::group)
            services_.touchOverrides.set(TouchOverrides::same, stored->id);
        else if (stored->personId)
            services_.touchOverrides.set(TouchOverrides::same, *stored->personId);
    }
    std::vector<std::string> ids;
    for (const auto& message : state_.messages) {
        if (message.conversation != id) continue;
        dropBlobs(message);
        ids.push_back(message.id);
    }
    forgetMessages(ids);
    services_.notifier.forgetConversation(id);
    eraseMessages([&](const ChatMessage& m) { return m.conversation == id; });
    if (state_.touchMarks) std::erase_if(*state_.touchMarks, [&](const TouchMark& m) { return m.conversation == id; });
    if (state_.reactionLog)
        std::erase_if(*state_.reactionLog, [&](const ReactionEvent& e) { return e.conversation == id; });
    std::erase_if(state_.contacts, [&](const Contact& c) { return c.id == id; });
    std::erase_if(state_.outbox, [&](const std::string& queued) { return !message(queued); });
    deleteArt(id);
    changed();
}

// ---- unread, read and reactions ----

std::vector<ChatMessage> MessageStore::unread(std::string_view conversation) const {
    auto all = messages(conversation);
    std::erase_if(all, [&](const ChatMessage& m) { return !UnreadRules::counts(m, state_.personId); });
    return all;
}

std::size_t MessageStore::unreadCount(std::string_view conversation) const {
    return static_cast<std::size_t>(std::count_if(state_.messages.begin(), state_.messages.end(), [&](const ChatMessage& m) {
        return m.conversation == conversation && UnreadRules::counts(m, state_.personId);
    }));
}

std::size_t MessageStore::totalUnread() const {
    // One pass over the messages: the badge asks after every change, and a conversation-by-conversation
    // count would read the whole history once per contact.
    std::unordered_set<std::string_view> conversations;
    for (const auto& contact : state_.contacts) conversations.insert(contact.id);
    return static_cast<std::size_t>(std::count_if(state_.messages.begin(), state_.messages.end(), [&](const ChatMessage& m) {
        return conversations.contains(m.conversation) && UnreadRules::counts(m, state_.personId);
    }));
}

std::size_t MessageStore::unreadMentions(std::string_view conversation, std::string_view me) const {
    const auto waiting = unread(conversation);
    return static_cast<std::size_t>(std::count_if(waiting.begin(), waiting.end(), [&](const ChatMessage& m) {
        return m.mentions && contains(*m.mentions, me);
    }));
}

std::vector<std::string> MessageStore::markRead(const std::vector<std::string>& ids, Clock::WallTime at) {
    std::vector<std::string> read;
    for (const auto& id : ids) {
        auto* message = findMessage(id);
        if (!message || message->readAt || message->mine) continue;
        message->readAt = MessageDates::of(at);
        read.push_back(id);
    }
    if (!read.empty()) changed();
    return read;
}

std::vector<std::string> MessageStore::markReadElsewhere(std::string_view conversation, std::int64_t upTo,
                                                         Clock::WallTime at) {
    std::vector<std::string> read;
    for (auto& message : state_.messages) {
        if (message.conversation != conversation || !UnreadRules::readElsewhere(message, upTo)) continue;
        message.readAt = MessageDates::of(at);
        read.push_back(message.id);
    }
    if (!read.empty()) changed();
    return read;
}

void MessageStore::peerRead(const std::vector<std::string>& ids, Clock::WallTime at) {
    // One notice for the whole receipt, however many messages it names.
    bool found = false;
    for (const auto& id : ids) {
        auto* message = findMessage(id);
        if (!message) continue;
        found = true;
        if (!message->mine || message->readAt) continue;
        message->readAt = MessageDates::of(at);   // starts the own message's day of life
        message->state = ChatMessage::State::delivered;
    }
    if (found) changed();
}

void MessageStore::react(std::string_view messageId, std::string_view from, const std::optional<std::string>& emoji) {
    update(messageId, [&](ChatMessage& message) {
        std::erase_if(message.reactions, [&](const ChatMessage::Reaction& r) { return r.from == from; });
        if (emoji) message.reactions.push_back({std::string(from), *emoji});
    });
}

std::vector<ReactionEvent> MessageStore::reactionEvents(std::string_view conversation, Clock::WallTime now) const {
    auto events = ReactionLog::pruned(state_.reactionLog.value_or(std::vector<ReactionEvent>{}), MessageDates::of(now));
    std::erase_if(events, [&](const ReactionEvent& e) { return e.conversation != conversation; });
    return events;
}

void MessageStore::markReactionsSeen(const std::optional<std::vector<std::string>>& ids, std::string_view conversation) {
    if (!state_.reactionLog) return;
    const auto now = MessageDates::of(services_.clock.now());
    bool any = false;
    for (auto& event : *state_.reactionLog) {
        if (event.conversation != conversation || event.seen || (ids && !contains(*ids, event.id))) continue;
        event.seen = true;
        event.seenAt = now;
        any = true;
    }
    if (any) changed();
}

bool MessageStore::logReaction(std::string_view conversation, std::string_view messageId, std::string_view from,
                               const std::optional<std::string>& emoji, Clock::WallTime at) {
    auto log = ReactionLog::pruned(state_.reactionLog.value_or(std::vector<ReactionEvent>{}), MessageDates::of(at));
    std::erase_if(log, [&](const ReactionEvent& e) { return e.message == messageId && e.from == from; });
    if (emoji)
        log.push_back({.id = "rx_" + Uuid::random(),
                       .conversation = std::string(conversation),
                       .message = std::string(messageId),
                       .from = std::string(from),
                       .emoji = *emoji,
                       .at = MessageDates::of(at),
                       .seen = false,
                       .seenAt = std::nullopt});
    state_.reactionLog = std::move(log);
    changed();
    return emoji.has_value();
}

// ---- trust and the replay memory ----

std::optional<PersonTrust> MessageStore::trust(std::string_view personId) const {
    if (!state_.trust) return std::nullopt;
    const auto found = state_.trust->find(std::string(personId));
    if (found == state_.trust->end()) return std::nullopt;
    return found->second;
}

std::map<std::string, std::map<std::string, Bytes>> MessageStore::acceptedKeys() const {
    std::map<std::string, std::map<std::string, Bytes>> keys;
    if (!state_.trust) return keys;
    for (const auto& [person, record] : *state_.trust) keys.emplace(person, record.acceptedEncryptionKeys());
    return keys;
}

void MessageStore::noteSeen(std::string_view device, std::string_view ref, Clock::WallTime now,
                            std::optional<std::int64_t> stampMs) {
    const auto nowMs = MessageDates::roundedMs(now);
    const auto cutOff = nowMs - kSeenRefLifetimeMs;
    auto memory = state_.seenRefs.value_or(std::map<std::string, std::int64_t>{});
    std::erase_if(memory, [&](const auto& entry) { return entry.second < cutOff; });
    // A stamp ahead of the clock keeps the envelope openable for 8 days after it: remember it as long.
    memory[seenKey(device, ref)] = std::max(nowMs, stampMs.value_or(nowMs));
    state_.seenRefs = std::move(memory);
    changed();
}

bool MessageStore::seen(std::string_view device, std::string_view ref, Clock::WallTime now) const {
    if (!state_.seenRefs) return false;
    const auto found = state_.seenRefs->find(seenKey(device, ref));
    return found != state_.seenRefs->end() && MessageDates::roundedMs(now) - found->second < kSeenRefLifetimeMs;
}

// ---- blobs and pictures ----

void MessageStore::putBlob(std::string_view id, const Bytes& bytes) {
    try {
        fs::create_directories(folder_ / "blobs");
        AtomicFile::write(blobFile(id), text(seal(dataKey(), bytes)), AtomicFile::Mode::Private);
    } catch (const std::exception& error) {
        SystemLog::write("Quillory: could not keep " + std::string(id) + ": " + error.what());
    }
}

std::optional<Bytes> MessageStore::blob(std::string_view id) {
    try {
        const auto sealed = AtomicFile::read(blobFile(id));
        if (!sealed || sealed->size() < kSealedOverhead) return std::nullopt;
        return ChaChaPoly::openCombined(dataKey(), {}, view(*sealed));
    } catch (const FileError&) {
    } catch (const StoreKeyError&) {
    } catch (const E2E::CryptoError&) {
    }
    return std::nullopt;
}

void MessageStore::deleteBlob(std::string_view id) {
    std::error_code ignored;
    fs::remove(blobFile(id), ignored);
}

void MessageStore::putArt(std::string_view id, std::string_view png) {
    std::error_code error;
    if (!fs::is_directory(folder_ / "art", error)) return;   // made by load(); a wiped store has none
    try {
        AtomicFile::write(artFile(id), png);
    } catch (const FileError&) {
    }
}

std::optional<std::string> MessageStore::artData(std::string_view id) const {
    try {
        return AtomicFile::read(artFile(id));
    } catch (const FileError&) {
        return std::nullopt;
    }
}

void MessageStore::deleteArt(std::string_view prefix) {
    const auto start = fileName(prefix);
    std::error_code error;
    fs::directory_iterator entries(folder_ / "art", error);
    if (error) return;
    std::vector<fs::path> matching;
    for (const auto& entry : entries)
        if (entry.path().filename().string().starts_with(start)) matching.push_back(entry.path());
    for (const auto& path : matching) fs::remove(path, error);
}
