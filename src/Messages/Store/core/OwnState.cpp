#include "Messages/Store/core/OwnState.h"

#include <string_view>

#include "Base/core/Decode.h"
#include "Base/core/JsonReader.h"
#include "Base/core/InternetDate.h"
#include "Messages/Store/core/Graphemes.h"
#include "Messages/Store/core/KeptMedia.h"
#include "Messages/Store/core/MessageCodec.h"
#include "Messages/Store/core/MessageLifetime.h"
#include "Messages/Store/core/MessageStore.h"

namespace OwnState {
namespace {

constexpr std::size_t kKeptTextLimit = 600;
using Marks = std::map<std::string, KeepMark>;

OwnSyncState& ownSync(MessageState& state) {
    if (!state.ownSync) state.ownSync = OwnSyncState{};
    return *state.ownSync;
}

Marks marksOf(const MessageState& state) {
    if (!state.ownSync || !state.ownSync->keepMarks) return {};
    return *state.ownSync->keepMarks;
}

const KeepMark* find(const Marks& marks, const std::string& key) {
    const auto it = marks.find(key);
    return it == marks.end() ? nullptr : &it->second;
}



// Entries come from other devices and other builds: a member of another type counts as missing.
std::optional<std::string> text(const nlohmann::json& entry, const char* key) {
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::string keptKind(const ChatMessage& message) {
    if (message.kind == ChatMessage::Kind::sticker) return "sticker";
    if (message.kind == ChatMessage::Kind::file || KeptMedia::carries(message)) return KeptMedia::kindName(message);
    return "text";
}

// What the other devices show of a kept message they do not hold: a voice message by its words.
std::optional<std::string> keptText(const ChatMessage& message) {
    const bool spoken = message.kind == ChatMessage::Kind::voice && message.voice && !message.voice->words.empty();
    const std::string whole = spoken ? WordTrack::transcript(message.voice->words) : message.text.value_or("");
    if (whole.empty()) return std::nullopt;
    return Graphemes::prefix(whole, kKeptTextLimit);
}

nlohmann::json entryOf(const ChatMessage& message, const std::string& key, std::int64_t t) {
    nlohmann::json entry = {{"ref", message.id}, {"kept", message.kept}, {"t", t}};
    if (key.starts_with("ms_")) entry["id"] = key;
    if (!message.kept) return entry;
    entry["cv"] = message.conversation;
    MessageCodec::put(entry, "from", message.from);
    entry["at"] = InternetDate::text(std::chrono::time_point_cast<std::chrono::system_clock::duration>(message.sentAt),
                                     InternetDate::Fraction::none);
    MessageCodec::put(entry, "seq", message.seq);
    entry["kind"] = keptKind(message);
    MessageCodec::put(entry, "text", keptText(message));
    return entry;
}

nlohmann::json letGoEntry(const std::string& key, const KeepMark& mark) {
    nlohmann::json entry = {{"kept", false}, {"t", mark.t}};
    if (key.starts_with("ms_"))
        entry["id"] = key;
    else
        entry["ref"] = key.substr(std::min<std::size_t>(4, key.size()));
    return entry;
}

std::optional<std::size_t> localMessage(const MessageState& state, const std::optional<std::string>& id,
                                        const std::optional<std::string>& ref) {
    for (std::size_t i = 0; i < state.messages.size(); ++i) {
        const ChatMessage& m = state.messages[i];
        if ((id && m.serverId == id) || (ref && m.id == *ref)) return i;
    }
    return std::nullopt;
}

// A message kept on another device and not held here: shown only among the kept ones, already read.
ChatMessage keptElsewhere(const nlohmann::json& entry, std::string id, const std::optional<std::string>& serverId,
                          const MessageState& state, Time now) {
    const auto at = text(entry, "at");
    const auto sentMs = InternetDate::millis(at);
    const MessageDate sentAt = sentMs ? MessageDates::fromMs(static_cast<double>(*sentMs)) : MessageDates::of(now);
    ChatMessage m{};
    m.id = std::move(id);
    m.serverId = serverId;
    m.conversation = *text(entry, "cv");
    m.kind = ChatMessage::Kind::text;
    m.from = text(entry, "from");
    m.mine = m.from == state.personId;
    m.sentAt = sentAt;
    m.text = text(entry, "text");
    m.readAt = sentAt;
    m.kept = true;
    m.keptAt = MessageDates::of(now);
    m.fromKeep = true;
    m.keptByOther = false;
    m.state = ChatMessage::State::delivered;
    return m;
}

bool showable(const nlohmann::json& entry, const MessageStore& store) {
    const auto cv = text(entry, "cv");
    return cv && store.contact(*cv) && text(entry, "kind").value_or("text") == "text" && text(entry, "text");
}

// Adds the kept message unless one of that id is held; true when it was added.
bool addKeptElsewhere(const std::string& key, const nlohmann::json& entry, MessageStore& store, Marks& marks,
                      std::int64_t t, Time now) {
    const auto id = text(entry, "id");
    const auto ref = text(entry, "ref");
    const std::string messageId = ref ? *ref : id ? *id : key;
    // Through the store's own add, which keeps its index by id: a whole-state edit per kept message
    // would have it rebuilt for every one.
    const bool added = !store.message(messageId) && store.add(keptElsewhere(entry, messageId, id, store.state(), now));
    const std::string markKey = id && id->starts_with("ms_") ? *id : "ref:" + messageId;
    marks[markKey] = KeepMark{true, t};
    return added;
}

// A decision older than the one known here changes nothing; at the same stamp letting go wins.
bool outdated(const KeepMark* known, std::int64_t t) {
    return known && (t < known->t || (t == known->t && !known->kept));
}

bool applyToLocal(std::size_t index, bool kept, std::int64_t t, MessageStore& store, Marks& marks, Time now) {
    const ChatMessage& message = store.state().messages[index];
    const std::string key = messageKey(message);
    if (outdated(find(marks, key), t)) return false;
    marks[key] = KeepMark{kept, t};
    if (message.kept == kept) return false;
    store.edit([&](MessageState& s) {
        ChatMessage& m = s.messages[index];
        m.kept = kept;
        if (kept) {
            m.keptAt = MessageDates::of(now);
        } else {
            m.keptAt.reset();
            m.keptMedia.reset();
            m.keptMediaKey.reset();
        }
    });
    return true;
}

}

void from_json(const nlohmann::json& j, DressItem& item) {
    item.person = Decode::required<std::string>(j, "person");
    item.dress = Decode::optional<FriendDress>(j, "dress");
    item.t = Decode::required<std::int64_t>(j, "t");
}

void to_json(nlohmann::json& j, const DressItem& item) {
    j = {{"person", item.person}, {"t", item.t}};
    MessageCodec::put(j, "dress", item.dress);
}

void from_json(const nlohmann::json& j, Dress& dress) {
    dress.v = Decode::required<std::int64_t>(j, "v");
    dress.items = Decode::required<std::vector<DressItem>>(j, "items");
}

void to_json(nlohmann::json& j, const Dress& dress) { j = {{"v", dress.v}, {"items", dress.items}}; }

std::vector<std::string> keys() { return {"keep", "dressup"}; }

bool needsList(const std::vector<std::string>& keys, const std::map<std::string, std::int64_t>& known) {
    for (const std::string& key : keys) {
        const auto it = known.find(key);
        if (it == known.end() || it->second == 0) return true;
    }
    return false;
}

std::string messageKey(const ChatMessage& message) {
    if (message.serverId && message.serverId->starts_with("ms_")) return *message.serverId;
    return "ref:" + message.id;
}

void mark(const ChatMessage& message, bool kept, MessageStore& store, Time at) {
    const std::string key = messageKey(message);
    const KeepMark decision{kept, MessageDates::truncatedMs(at)};
    store.edit([&](MessageState& s) {
        OwnSyncState& sync = ownSync(s);
        if (!sync.keepMarks) sync.keepMarks = Marks{};
        (*sync.keepMarks)[key] = decision;
    });
}

KeepDoc::Entries keepEntries(const MessageStore& store, Time now) {
    const MessageState& state = store.state();
    const Marks marks = marksOf(state);
    KeepDoc::Entries entries;
    for (const ChatMessage& message : state.messages) {
        if (message.kind == ChatMessage::Kind::touch || message.kind == ChatMessage::Kind::system) continue;
        const std::string key = messageKey(message);
        const KeepMark* known = find(marks, key);
        if (!message.kept && !(known && !known->kept)) continue;
        std::int64_t t = 0;
        if (known) {
            t = known->t;
        } else if (state.ownSync) {
            const auto it = state.ownSync->keepStamps.find(message.id);
            if (it != state.ownSync->keepStamps.end()) t = it->second;
        }
        entries[key] = entryOf(message, key, t);
    }
    for (const auto& [key, known] : marks)
        if (!known.kept && !entries.contains(key)) entries[key] = letGoEntry(key, known);
    return KeepDoc::prune(entries, now);
}

bool applyKeep(const KeepDoc::Entries& entries, MessageStore& store, Time now) {
    Marks marks = marksOf(store.state());
    bool changed = false;
    for (const auto& [key, entry] : entries) {
        if (!entry.is_object()) continue;
        const bool kept = KeepDoc::kept(entry);
        const std::int64_t t = KeepDoc::t(entry);
        const auto local = localMessage(store.state(), text(entry, "id"), text(entry, "ref"));
        if (local) {
            changed |= applyToLocal(*local, kept, t, store, marks, now);
        } else if (!kept) {
            marks[key] = KeepMark{false, t};
        } else if (showable(entry, store)) {
            // Not showable yet (say the conversation is still unknown): no mark, so a later round takes it.
            changed |= addKeptElsewhere(key, entry, store, marks, t, now);
        }
    }
    const std::int64_t oldest = MessageDates::truncatedMs(now) - KeepDoc::kLetGoLifetimeSeconds * 1000;
    std::erase_if(marks, [&](const auto& pair) { return !pair.second.kept && pair.second.t < oldest; });
    store.edit([&](MessageState& s) { ownSync(s).keepMarks = std::move(marks); });
    return changed;
}

Dress dress(const MessageStore& store) {
    const MessageState& state = store.state();
    const std::map<std::string, std::int64_t> noStamps;
    const auto& stamps = state.ownSync ? state.ownSync->dressStamps : noStamps;
    Dress out;
    for (const Contact& contact : state.contacts) {
        if (contact.kind != Contact::Kind::friend_ || !contact.personId) continue;
        const auto it = stamps.find(*contact.personId);
        // A friend without a dress but with a stamp had it taken off; that too must reach the others.
        if (contact.dress || it != stamps.end())
            out.items.push_back({*contact.personId, contact.dress, it == stamps.end() ? 0 : it->second});
    }
    return out;
}

Dress merge(const Dress& local, const Dress& remote) {
    std::map<std::string, DressItem> byPerson;
    for (const DressItem& item : remote.items)
        if (item.person.starts_with("pe_")) byPerson[item.person] = item;
    for (const DressItem& item : local.items) {
        const auto it = byPerson.find(item.person);
        if (it == byPerson.end() || item.t >= it->second.t) byPerson[item.person] = item;
    }
    Dress out;
    for (auto& [person, item] : byPerson) out.items.push_back(std::move(item));
    return out;
}

bool apply(const Dress& document, MessageStore& store) {
    bool changed = false;
    for (const DressItem& item : document.items) {
        const MessageState& state = store.state();
        if (state.ownSync) {
            const auto& stamps = state.ownSync->dressStamps;
            const auto it = stamps.find(item.person);
            if (it != stamps.end() ? it->second >= item.t : item.t <= 0) continue;
        } else if (item.t <= 0) {
            continue;
        }
        std::optional<std::size_t> index;
        for (std::size_t i = 0; i < state.contacts.size() && !index; ++i)
            if (state.contacts[i].kind == Contact::Kind::friend_ && state.contacts[i].personId == item.person) index = i;
        // No stamp for a friend not here yet, so the same item still applies once they are added.
        if (!index) continue;
        if (state.contacts[*index].dress != item.dress) {
            store.edit([&](MessageState& s) { s.contacts[*index].dress = item.dress; });
            changed = true;
        }
        store.edit([&](MessageState& s) { ownSync(s).dressStamps[item.person] = item.t; });
    }
    return changed;
}

std::optional<Bytes> encode(const Dress& document) {
    try {
        const std::string text = nlohmann::json(document).dump();
        return Bytes(text.begin(), text.end());
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

Dress decode(const Bytes& bytes) {
    try {
        return Decode::value<Dress>(JsonReader::parse(bytes));
    } catch (const nlohmann::json::exception&) {
        return {};
    } catch (const DecodeError&) {
        return {};
    }
}
}
