#include "Messages/Backend/core/FramePatch.h"

#include <algorithm>
#include <array>

#include "Base/core/Decode.h"
#include "Messages/Store/core/GroupTitle.h"

namespace FramePatch {
namespace {

const nlohmann::json* key(const nlohmann::json& object, const char* name) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

bool isText(const nlohmann::json& object, const char* name, std::string_view expected) {
    const auto value = Decode::lenient<std::string>(object, name);
    return value && *value == expected;
}

bool arrayOfObjects(const nlohmann::json* value) {
    return value && value->is_array() && std::all_of(value->begin(), value->end(), [](const auto& e) { return e.is_object(); });
}

}  // namespace

std::string paletteColour(std::string_view id) {
    static constexpr std::array<std::string_view, 12> kPalette = {"#3D7BFF", "#8A5CFF", "#FF4F9A", "#FF8A3D",
                                                                  "#FFB54D", "#FF6B6B", "#3DDC97", "#2EC4B6",
                                                                  "#6EC1FF", "#C9B1FF", "#FFE066", "#2B2B30"};
    std::uint32_t hash = 2166136261u;
    for (const unsigned char byte : id) {
        hash ^= byte;
        hash *= 16777619u;
    }
    return std::string(kPalette[hash % kPalette.size()]);
}

std::optional<RequestDraft> friendRequest(const nlohmann::json& connection) {
    const auto id = Decode::lenient<std::string>(connection, "id");
    if (!id) return std::nullopt;
    const auto* found = key(connection, "person");
    const auto person = found && found->is_object() ? *found : nlohmann::json::object();
    RequestDraft draft;
    draft.request.id = *id;
    draft.request.personId = Decode::lenient<std::string>(person, "id").value_or("");
    draft.request.name = Decode::lenient<std::string>(person, "name").value_or("");
    draft.request.colour = Decode::lenient<std::string>(person, "placeholderColor").value_or(paletteColour(draft.request.personId));
    if (const auto* selfie = key(person, "selfie"); selfie && selfie->is_object()) draft.selfie = *selfie;
    return draft;
}

Contact groupContact(Contact base, const nlohmann::json& conversation, const std::vector<GroupChain::Change>& changes,
                     const std::string& me, const std::optional<std::string>& invitedName) {
    auto contact = std::move(base);
    const auto* listed = key(conversation, "members");
    const auto members = arrayOfObjects(listed) ? *listed : nlohmann::json::array();
    contact.kind = Contact::Kind::group;
    contact.colour = paletteColour(contact.id);
    auto read = groupMembers(members, joined(changes));
    contact.members = std::move(read.active);
    contact.invitedMembers = std::move(read.invited);
    const auto owner = std::find_if(contact.members.begin(), contact.members.end(), [](const auto& m) { return m.owner; });
    contact.ownerId = owner == contact.members.end() ? std::nullopt : std::optional<std::string>(owner->personId);
    if (const auto title = GroupTitle::sealed(contact)) {
        contact.sealedName = *title;
        contact.name = *title;
    } else if (invitedName) {
        contact.sealedName = *invitedName;
        contact.name = *invitedName;
    } else {
        contact.sealedName = std::string();
        contact.name = GroupTitle::fallback(contact.members, contact.invitedMembers, me);
    }
    const auto* touch = key(conversation, "touchOn");
    contact.touchOn = touch && touch->is_boolean() ? touch->get<bool>() : true;
    if (const auto* muted = key(conversation, "muted"); muted && muted->is_boolean()) contact.muted = muted->get<bool>();
    return contact;
}

nlohmann::json membersConversation(const std::string& id, const nlohmann::json& frame) {
    nlohmann::json out = {{"id", id}, {"kind", "group"}};
    const auto* members = key(frame, "members");
    out["members"] = members ? *members : nlohmann::json::array();
    const auto* epoch = key(frame, "epoch");
    out["epoch"] = epoch ? *epoch : nlohmann::json(0);
    if (const auto* touch = key(frame, "touchOn"); touch && touch->is_boolean()) out["touchOn"] = *touch;
    return out;
}

bool resendsGroupInfo(const Contact& held, const nlohmann::json& conversation, std::optional<std::int64_t> lastJoin,
                      const std::string& me) {
    if (held.kind != Contact::Kind::group || held.invited || me.empty() || !GroupTitle::sealed(held)) return false;
    if (held.groupInfoEpoch) {
        const auto epoch = Decode::wholeNumber(conversation, "epoch");
        const bool current = epoch && *epoch == *held.groupInfoEpoch;
        if (current || *held.groupInfoEpoch >= lastJoin.value_or(0)) return false;
    }
    const auto* members = key(conversation, "members");
    if (!members || !members->is_array()) return false;
    const auto owner = std::any_of(members->begin(), members->end(), [&](const nlohmann::json& m) {
        return isText(m, "personId", me) && isText(m, "role", "owner");
    });
    const auto others = std::any_of(members->begin(), members->end(), [&](const nlohmann::json& m) {
        const auto person = Decode::lenient<std::string>(m, "personId");
        return person && *person != me && isText(m, "status", "active");
    });
    return owner && others;
}

std::string requestArtKey(const std::string& person, std::int64_t version) {
    return person + "-" + std::to_string(version);
}

Selfie selfie(const nlohmann::json& frame) {
    const auto* value = key(frame, "selfie");
    if (!value) return SelfieAbsent{};
    if (value->is_null()) return SelfieNull{};
    if (value->is_object()) return *value;
    return SelfieAbsent{};
}

std::int64_t memberVersion(const std::optional<nlohmann::json>& selfie, bool active) {
    if (!selfie) return 0;
    if (active && isText(*selfie, "kind", "placeholder")) return 0;
    return Decode::wholeNumber(*selfie, "version").value_or(0);
}

FriendPatch friendSelfie(const Contact& contact, const std::optional<nlohmann::json>& selfie,
                         const std::function<bool(const std::string& key)>& hasArt) {
    FriendPatch out{contact, std::nullopt};
    if (!selfie || !selfie->is_object() || selfie->empty()) return out;
    const auto version = Decode::wholeNumber(*selfie, "version");
    if (!version) return out;
    out.contact.selfieVersion = *version;
    const auto* labelled = key(*selfie, "labelled");
    out.contact.selfieLabelled = labelled && labelled->is_boolean() ? std::optional<bool>(labelled->get<bool>()) : std::nullopt;
    if (isText(*selfie, "kind", "placeholder")) return out;
    if (hasArt && hasArt(contact.id + "-" + std::to_string(*version))) return out;
    out.fetch = Decode::lenient<std::string>(*selfie, "artUrl");
    return out;
}

std::optional<Contact> group(const Contact& contact, const std::string& person, const std::optional<nlohmann::json>& selfie) {
    if (contact.kind != Contact::Kind::group || contact.invited) return std::nullopt;
    auto copy = contact;
    bool matched = false;
    for (auto& member : copy.members)
        if (member.personId == person) {
            member.selfieVersion = memberVersion(selfie, true);
            matched = true;
        }
    for (auto& member : copy.invitedMembers)
        if (member.personId == person) {
            member.selfieVersion = memberVersion(selfie, false);
            matched = true;
        }
    if (!matched) return std::nullopt;
    return copy;
}

Members groupMembers(const nlohmann::json& members, const std::map<std::string, std::string>& joinedAt) {
    Members out;
    if (!members.is_array()) return out;
    for (const auto& entry : members) {
        const auto person = Decode::lenient<std::string>(entry, "personId");
        if (!person) continue;
        const auto* picture = key(entry, "selfie");
        const auto selfieObject = picture && picture->is_object() ? std::optional<nlohmann::json>(*picture) : std::nullopt;
        Contact::Member member;
        member.personId = *person;
        member.name = Decode::lenient<std::string>(entry, "name").value_or(std::string());
        if (isText(entry, "status", "active")) {
            member.owner = isText(entry, "role", "owner");
            member.admin = isText(entry, "role", "admin");
            if (const auto at = joinedAt.find(*person); at != joinedAt.end()) member.joinedAt = at->second;
            member.selfieVersion = memberVersion(selfieObject, true);
            out.active.push_back(std::move(member));
        } else if (isText(entry, "status", "invited")) {
            member.selfieVersion = memberVersion(selfieObject, false);
            out.invited.push_back(std::move(member));
        }
    }
    return out;
}

std::map<std::string, std::string> joined(const std::vector<GroupChain::Change>& changes) {
    auto sorted = changes;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.epoch < b.epoch; });
    std::map<std::string, std::string> out;
    for (const auto& change : sorted)
        if ((change.change == "create" || change.change == "join") && change.atISO) out.emplace(change.member, *change.atISO);
    return out;
}

std::optional<std::int64_t> lastJoin(const std::vector<GroupChain::Change>& changes) {
    std::optional<std::int64_t> out;
    for (const auto& change : changes)
        if ((change.change == "create" || change.change == "join") && (!out || change.epoch > *out)) out = change.epoch;
    return out;
}

ConversationPlan conversation(const nlohmann::json& frame,
                              const std::function<std::optional<Contact>(const std::string&)>& held) {
    if (!isText(frame, "change", "members")) return {};
    const auto id = Decode::lenient<std::string>(frame, "conversationId");
    if (!id || !arrayOfObjects(key(frame, "members")) || !Decode::wholeNumber(frame, "epoch")) return {};
    const auto contact = held ? held(*id) : std::nullopt;
    if (!contact || contact->kind != Contact::Kind::group || contact->invited) return {};
    return ConversationPlan{*id};
}

ConnectionPlan connection(const nlohmann::json& frame, const std::vector<Contact>& contacts) {
    const auto* object = key(frame, "connection");
    if (!object || !object->is_object()) return {};
    const auto id = Decode::lenient<std::string>(*object, "id");
    const auto status = Decode::lenient<std::string>(*object, "status");
    if (!id || !status) return {};
    if (*status == "ended") {
        const auto it = std::find_if(contacts.begin(), contacts.end(), [&](const Contact& c) {
            return c.kind == Contact::Kind::friend_ && c.connectionId && *c.connectionId == *id;
        });
        return ConnectionPlan{ConnectionPlan::Kind::ended, *id,
                              it == contacts.end() ? std::nullopt : std::optional<std::string>(it->id)};
    }
    if (*status == "pending" && isText(*object, "awaiting", "you"))
        return ConnectionPlan{ConnectionPlan::Kind::request, *id, std::nullopt};
    return {};
}

std::vector<FriendRequest> requests(std::vector<FriendRequest> list, const FriendRequest& replacing) {
    const auto it = std::find_if(list.begin(), list.end(), [&](const auto& r) { return r.id == replacing.id; });
    if (it != list.end())
        *it = replacing;
    else
        list.push_back(replacing);
    return list;
}

std::optional<nlohmann::json> ownDevices(const nlohmann::json& frame, const std::optional<std::string>& myDevice) {
    const auto* devices = key(frame, "devices");
    if (!myDevice || !arrayOfObjects(devices) || devices->empty()) return std::nullopt;
    const bool active = std::any_of(devices->begin(), devices->end(), [&](const auto& d) {
        return isText(d, "deviceId", *myDevice) && isText(d, "status", "active");
    });
    if (!active) return std::nullopt;
    auto out = nlohmann::json::array();
    for (auto entry : *devices) {
        entry["current"] = isText(entry, "deviceId", *myDevice);
        out.push_back(std::move(entry));
    }
    return out;
}

bool isPong(const nlohmann::json& frame) { return frame.is_object() && frame.size() == 1 && isText(frame, "t", "pong"); }

std::vector<nlohmann::json> ackFrames(const std::vector<std::string>& ids) {
    std::vector<nlohmann::json> out;
    out.reserve((ids.size() + kAckIdsPerFrame - 1) / kAckIdsPerFrame);
    for (std::size_t from = 0; from < ids.size(); from += kAckIdsPerFrame) {
        const auto to = std::min(ids.size(), from + kAckIdsPerFrame);
        auto frame = nlohmann::json::object();
        frame["t"] = "ack";
        frame["ids"] = std::vector<std::string>(ids.begin() + static_cast<std::ptrdiff_t>(from),
                                                ids.begin() + static_cast<std::ptrdiff_t>(to));
        out.push_back(std::move(frame));
    }
    return out;
}

nlohmann::json readFrame(const std::string& conversation, std::int64_t seq) {
    auto frame = nlohmann::json::object();
    frame["t"] = "read";
    frame["conversationId"] = conversation;
    frame["seq"] = seq;
    return frame;
}

}  // namespace FramePatch
