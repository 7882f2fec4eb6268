#pragma once
// The one home of this computer's messaging state. The whole MessageState lives in memory here; every
// change is published to observers and followed by one sealed save half a second after the last change.
// Beside the state the store keeps sealed blobs (voice recordings and files) and plain PNG pictures
// (the sticker art of friends, members and the user).
//
// On disk, in the store's folder: "state.sealed" (the state's JSON), "blobs/<id>" (sealed bytes) and
// "art/<id>.png". Sealed files are ChaCha20-Poly1305 under a 256-bit key from the keychain: nonce,
// ciphertext, tag, with no header.
//
// A state file that cannot be opened is moved aside ("state.sealed.bad") rather than replaced by the
// next save, and nothing is sealed under a key the keychain would not keep, so neither a damaged record
// nor a keychain mishap destroys the user's history.
//
// Main thread only; the two timers (the delayed save and the minute's prune) run on the given clock and
// are cancelled with the store.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Messages/Store/core/MessageKeychain.h"
#include "Messages/Store/core/MessagingState.h"
#include "platform/Clock.h"

class MessageNotifier;
class TouchOverrides;

class MessageStore {
public:
    struct Services {
        Clock& clock;
        Keychain& keychain;
        MessageNotifier& notifier;
        TouchOverrides& touchOverrides;
        // The per-user private folder that holds decrypted copies (never the shared /tmp).
        std::filesystem::path temporary;
    };

    static constexpr Clock::Duration kSaveDelay{500};
    static constexpr Clock::Duration kPruneInterval{60'000};
    static constexpr std::int64_t kSeenRefLifetimeMs = 691'200'000;   // 8 days

    // "messages" in the application's data folder.
    static std::filesystem::path defaultFolder();
    // The file name of a blob or picture id: "/" and NUL become "_", and "", "." and ".." get a "_" in
    // front. Nothing else changes.
    static std::string fileName(std::string_view id);

    // Touches no file. Without a key, the key is read from the keychain when first needed.
    MessageStore(Services services, std::filesystem::path folder, std::optional<Bytes> key = std::nullopt);
    ~MessageStore();
    MessageStore(const MessageStore&) = delete;
    MessageStore& operator=(const MessageStore&) = delete;

    // Lifecycle.
    void load();
    void startPruning();
    std::size_t prune(Clock::WallTime now);
    std::size_t prune() { return prune(services_.clock.now()); }
    void saveNow();
    // How often the state reached the disk since the store was made: saves are held to few.
    std::uint64_t writes() const { return writes_; }
    void discard();
    bool wiped() const { return wiped_; }
    // Why the data key could not be had, for the messages service to show; nothing once all is well.
    const std::optional<std::string>& keyProblem() const { return keyProblem_; }

    const std::filesystem::path& folder() const { return folder_; }
    const std::filesystem::path& openedRoot() const { return openedRoot_; }
    void setOpenedRoot(std::filesystem::path root) { openedRoot_ = std::move(root); }
    const std::filesystem::path& temporary() const { return services_.temporary; }
    // The store's clock's time, for rules that act "now" on the store.
    Clock::WallTime now() const { return services_.clock.now(); }

    // Observers hear of every change, after it was made.
    using Observer = std::function<void()>;
    std::uint64_t observe(Observer observer);
    void stopObserving(std::uint64_t id);
    std::size_t observerCount() const { return observers_.size(); }

    // Reading. Pointers stay valid until the next change.
    const MessageState& state() const { return state_; }
    // Replaces the whole state and publishes it; schedules no save.
    void setState(MessageState state);
    const std::vector<Contact>& contacts() const { return state_.contacts; }
    const Contact* contact(std::string_view id) const;
    // The friend (never a group) with this person id.
    const Contact* contactOfPerson(std::string_view personId) const;
    const ChatMessage* message(std::string_view id) const;
    // The conversation's messages other than touches, by sent time; equal times keep their stored order.
    std::vector<ChatMessage> messages(std::string_view conversation) const;

    // Changing; each schedules a save.
    void edit(const std::function<void(MessageState&)>& change);
    // Changes the first message with this id; nothing (and no save) when there is none.
    void update(std::string_view messageId, const std::function<void(ChatMessage&)>& change);
    // False, and no change, when a message with the same id is stored.
    bool add(ChatMessage message);
    void upsert(Contact contact);
    void setMe(std::optional<MyProfile> me);
    // One message with its blobs, decrypted copies and notifications.
    void deleteMessage(std::string_view id);
    // A friend or group with everything of it.
    void removeContact(std::string_view id);

    // Unread, read and reactions.
    std::vector<ChatMessage> unread(std::string_view conversation) const;
    std::size_t unreadCount(std::string_view conversation) const;
    std::size_t totalUnread() const;
    std::size_t unreadMentions(std::string_view conversation, std::string_view me) const;
    std::vector<std::string> markRead(const std::vector<std::string>& ids, Clock::WallTime at);
    std::vector<std::string> markRead(const std::vector<std::string>& ids) { return markRead(ids, services_.clock.now()); }
    std::vector<std::string> markReadElsewhere(std::string_view conversation, std::int64_t upTo, Clock::WallTime at);
    std::vector<std::string> markReadElsewhere(std::string_view conversation, std::int64_t upTo) {
        return markReadElsewhere(conversation, upTo, services_.clock.now());
    }
    void peerRead(const std::vector<std::string>& ids, Clock::WallTime at);
    void react(std::string_view messageId, std::string_view from, const std::optional<std::string>& emoji);
    std::vector<ReactionEvent> reactionEvents(std::string_view conversation, Clock::WallTime now) const;
    std::vector<ReactionEvent> reactionEvents(std::string_view conversation) const {
        return reactionEvents(conversation, services_.clock.now());
    }
    void markReactionsSeen(const std::optional<std::vector<std::string>>& ids, std::string_view conversation);
    bool logReaction(std::string_view conversation, std::string_view messageId, std::string_view from,
                     const std::optional<std::string>& emoji, Clock::WallTime at);

    // Trust pins and the replay memory.
    std::optional<PersonTrust> trust(std::string_view personId) const;
    // Person id to device id to raw encryption key; a person without a usable key maps to nothing.
    std::map<std::string, std::map<std::string, Bytes>> acceptedKeys() const;
    // Remembers that the device's message with this reference was opened, and forgets what is older
    // than 8 days. A message stamped in the future is remembered from its stamp, so it stays known as
    // seen for as long as it could still be opened.
    void noteSeen(std::string_view device, std::string_view ref, Clock::WallTime now,
                  std::optional<std::int64_t> stampMs = std::nullopt);
    // Whether the memory holds the device's message with this reference from less than 8 days ago.
    bool seen(std::string_view device, std::string_view ref, Clock::WallTime now) const;

    // Blobs and pictures: no change to the state, no save.
    void putBlob(std::string_view id, const Bytes& bytes);
    std::optional<Bytes> blob(std::string_view id);
    void deleteBlob(std::string_view id);
    void putArt(std::string_view id, std::string_view png);
    std::optional<std::string> artData(std::string_view id) const;
    void deleteArt(std::string_view prefix);

    // A copy of the state in which every own message still "sending" is "failed"; nothing when none is.
    static std::optional<MessageState> recoveringSends(const MessageState& state);

private:
    std::filesystem::path stateFile() const { return folder_ / "state.sealed"; }
    std::filesystem::path blobFile(std::string_view id) const { return folder_ / "blobs" / fileName(id); }
    std::filesystem::path artFile(std::string_view id) const { return folder_ / "art" / (fileName(id) + ".png"); }
    const Bytes& dataKey();
    // A change made through the store's own changes: observers are told and a save is scheduled.
    void changed();
    // The state was taken whole (loaded or set): the index is rebuilt and observers are told.
    void publish();
    void tell();
    void scheduleSave();
    void schedulePrune();
    void openStateFile(const std::string& sealed);
    void migrateSafetyCode();
    void dropBlobs(const ChatMessage& message);
    void forgetMessages(const std::vector<std::string>& ids);
    ChatMessage* findMessage(std::string_view id);
    // Erases the messages `gone` picks, keeping the index in step; how many went. Defined beside its users.
    template <class Gone>
    std::size_t eraseMessages(const Gone& gone);
    bool indexHolds() const;
    void reindex() const;

    struct IdHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view id) const noexcept { return std::hash<std::string_view>{}(id); }
    };

    Services services_;
    std::filesystem::path folder_;
    std::optional<Bytes> key_;
    std::optional<std::string> keyProblem_;
    MessageState state_;
    std::optional<Clock::TimerId> saveWork_;
    std::optional<Clock::TimerId> pruneTimer_;
    bool wiped_ = false;
    std::uint64_t writes_ = 0;
    // The state file could not be opened for want of a key; writing now would replace history unread.
    bool holdingBack_ = false;
    std::filesystem::path openedRoot_;
    std::map<std::uint64_t, Observer> observers_;
    std::uint64_t nextObserver_ = 1;
    // Messages by id: the position of the first message with each id. Changes that keep positions and
    // ids (reading, receipts, reactions, contacts) leave it as it is; adding and erasing keep it in step;
    // an edit, a renaming update and a state taken whole have it rebuilt on the next lookup.
    mutable std::unordered_map<std::string, std::size_t, IdHash, std::equal_to<>> messageIndex_;
    mutable bool indexStale_ = false;
    // An edit is running: its change may have moved anything since the last lookup.
    bool editing_ = false;
};
