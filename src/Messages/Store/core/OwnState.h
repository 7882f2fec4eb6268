#pragma once
// The user's own choices shared between their devices through the sealed own-state documents: which
// messages they keep ("keep") and how they dressed their friends' stickers ("dressup"). Each device
// builds its side from the store, merges it with the server's copy and applies the result; every
// decision carries a stamp (whole milliseconds since 1970) and the newer stamp wins.
//
// Main thread only, like the store.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Messages/Store/core/ChatMessage.h"
#include "Messages/Store/core/KeepDoc.h"
#include "Messages/Store/core/MessageStore.h"
#include "Messages/Store/core/StickerLook.h"
#include "Base/core/Bytes.h"


namespace OwnState {
using Time = std::chrono::system_clock::time_point;

// One friend's dress-up; no dress means it was taken off.
struct DressItem {
    std::string person;
    std::optional<FriendDress> dress;
    std::int64_t t = 0;

    bool operator==(const DressItem&) const = default;
};

// The "dressup" document.
struct Dress {
    std::int64_t v = 1;
    std::vector<DressItem> items;

    bool operator==(const Dress&) const = default;
};

// Decoding throws DecodeError naming the key; a missing dress is left out when writing.
void from_json(const nlohmann::json& j, DressItem& item);
void to_json(nlohmann::json& j, const DressItem& item);
void from_json(const nlohmann::json& j, Dress& dress);
void to_json(nlohmann::json& j, const Dress& dress);

// "keep", "dressup".
std::vector<std::string> keys();
// Whether any of these own-state documents has no known server version (or 0), so the server's list
// is needed first.
bool needsList(const std::vector<std::string>& keys, const std::map<std::string, std::int64_t>& known);

// The server id when it is one ("ms_…"), else "ref:" and the message id.
std::string messageKey(const ChatMessage& message);

// Records the user's keep decision made on this device, replacing any earlier mark of the message.
void mark(const ChatMessage& message, bool kept, MessageStore& store, Time at);
// This device's keep entries, pruned at `now`.
KeepDoc::Entries keepEntries(const MessageStore& store, Time now);
inline KeepDoc::Entries keepEntries(const MessageStore& store) { return keepEntries(store, store.now()); }
// Applies merged entries; true when a message was added or its kept state changed.
bool applyKeep(const KeepDoc::Entries& entries, MessageStore& store, Time now);
inline bool applyKeep(const KeepDoc::Entries& entries, MessageStore& store) { return applyKeep(entries, store, store.now()); }

// This device's dress document, items in contact order.
Dress dress(const MessageStore& store);
// The merged document, items by person id; only the remote's "pe_" people are taken, and the local
// item wins a tie.
Dress merge(const Dress& local, const Dress& remote);
// Applies a dress document to the friends; true when a friend's dress changed.
bool apply(const Dress& dress, MessageStore& store);
// Compact JSON with sorted keys; nothing when it cannot be written.
std::optional<Bytes> encode(const Dress& dress);
// The server's document; bytes that do not read give a document without items.
Dress decode(const Bytes& bytes);
}
