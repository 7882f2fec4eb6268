#include "Messages/Store/core/Contact.h"

#include <algorithm>

#include "Messages/Store/core/MessageCodec.h"

using MessageCodec::put;
using MessageCodec::putDate;

namespace {
constexpr std::pair<Contact::Kind, std::string_view> kKinds[] = {
    {Contact::Kind::friend_, "friend"},
    {Contact::Kind::group, "group"},
};
}

std::string_view text(Contact::Kind kind) { return MessageCodec::textOf(kind, kKinds); }

Contact Contact::fresh(std::string id, MessageDate now) {
    return Contact{.id = std::move(id), .kind = Kind::friend_, .personId = {}, .name = {},
                   .colour = std::string(kNewColour), .number = {}, .muted = false, .artVersion = 0,
                   .selfieVersion = 0, .connectionId = {}, .fingerprint = {}, .verifiedFingerprint = {},
                   .devicesVersion = {}, .touchOn = true, .inDrawer = false, .placedAt = {}, .display = {},
                   .x = {}, .y = {}, .size = kNewSize, .tilt = 0, .addedAt = now, .members = {},
                   .verified = false, .invited = false, .selfieLabelled = {}, .noticeEpoch = 0,
                   .invitedMembers = {}, .ownerId = {}, .groupStyle = {}, .sealedName = {},
                   .groupInfoEpoch = {}, .dress = {}};
}

bool Contact::manages(const std::optional<std::string>& person) const {
    if (!person) return false;
    if (ownerId == person) return true;
    // Invited people are not in the group yet, whatever role they were invited with.
    return std::any_of(members.begin(), members.end(),
                       [&](const Member& m) { return m.personId == *person && m.admin == true; });
}

void from_json(const nlohmann::json& j, Contact::Member& member) {
    member.personId = Decode::required<std::string>(j, "personId");
    member.name = Decode::required<std::string>(j, "name");
    member.owner = Decode::required<bool>(j, "owner");
    member.admin = Decode::optional<bool>(j, "admin");
    member.joinedAt = Decode::optional<std::string>(j, "joinedAt");
    member.selfieVersion = Decode::required<std::int64_t>(j, "selfieVersion");
}

void to_json(nlohmann::json& j, const Contact::Member& member) {
    j = {{"personId", member.personId}, {"name", member.name}, {"owner", member.owner},
         {"selfieVersion", member.selfieVersion}};
    put(j, "admin", member.admin);
    put(j, "joinedAt", member.joinedAt);
}

namespace {
// Who the contact is and what the server says about them.
void readIdentity(const nlohmann::json& j, Contact& c) {
    c.id = Decode::required<std::string>(j, "id");
    c.kind = MessageCodec::requiredEnum(j, "kind", kKinds);
    c.personId = Decode::optional<std::string>(j, "personId");
    c.name = Decode::required<std::string>(j, "name");
    c.colour = Decode::required<std::string>(j, "colour");
    c.number = Decode::optional<std::int64_t>(j, "number");
    c.muted = Decode::required<bool>(j, "muted");
    c.artVersion = Decode::required<std::int64_t>(j, "artVersion");
    c.selfieVersion = Decode::required<std::int64_t>(j, "selfieVersion");
    c.connectionId = Decode::optional<std::string>(j, "connectionId");
    c.fingerprint = Decode::optional<std::string>(j, "fingerprint");
    c.verifiedFingerprint = Decode::optional<std::string>(j, "verifiedFingerprint");
    c.devicesVersion = Decode::optional<std::int64_t>(j, "devicesVersion");
    c.touchOn = Decode::required<bool>(j, "touchOn");
}

// Where the sticker stands on this computer.
void readPlacement(const nlohmann::json& j, Contact& c) {
    c.inDrawer = Decode::required<bool>(j, "inDrawer");
    c.placedAt = MessageDates::optional(j, "placedAt");
    c.display = Decode::optional<std::string>(j, "display");
    c.x = Decode::optional<double>(j, "x");
    c.y = Decode::optional<double>(j, "y");
    c.size = Decode::required<double>(j, "size");
    c.tilt = Decode::required<double>(j, "tilt");
    c.addedAt = MessageDates::required(j, "addedAt");
}

void readGroup(const nlohmann::json& j, Contact& c) {
    c.members = Decode::required<std::vector<Contact::Member>>(j, "members");
    c.verified = Decode::required<bool>(j, "verified");
    c.invited = Decode::required<bool>(j, "invited");
    c.selfieLabelled = Decode::optional<bool>(j, "selfieLabelled");
    c.noticeEpoch = Decode::required<std::int64_t>(j, "noticeEpoch");
    c.invitedMembers = Decode::required<std::vector<Contact::Member>>(j, "invitedMembers");
    c.ownerId = Decode::optional<std::string>(j, "ownerId");
    c.groupStyle = Decode::optional<GroupSettings>(j, "groupStyle");
    c.sealedName = Decode::optional<std::string>(j, "sealedName");
    c.groupInfoEpoch = Decode::optional<std::int64_t>(j, "groupInfoEpoch");
    c.dress = Decode::optional<FriendDress>(j, "dress");
}
}

void from_json(const nlohmann::json& j, Contact& contact) {
    readIdentity(j, contact);
    readPlacement(j, contact);
    readGroup(j, contact);
}

void to_json(nlohmann::json& j, const Contact& c) {
    j = {{"id", c.id},           {"kind", text(c.kind)},
         {"name", c.name},       {"colour", c.colour},
         {"muted", c.muted},     {"artVersion", c.artVersion},
         {"selfieVersion", c.selfieVersion},
         {"touchOn", c.touchOn}, {"inDrawer", c.inDrawer},
         {"size", c.size},       {"tilt", c.tilt},
         {"addedAt", MessageDates::json(c.addedAt)},
         {"members", c.members}, {"verified", c.verified},
         {"invited", c.invited}, {"noticeEpoch", c.noticeEpoch},
         {"invitedMembers", c.invitedMembers}};
    put(j, "personId", c.personId);
    put(j, "number", c.number);
    put(j, "connectionId", c.connectionId);
    put(j, "fingerprint", c.fingerprint);
    put(j, "verifiedFingerprint", c.verifiedFingerprint);
    put(j, "devicesVersion", c.devicesVersion);
    putDate(j, "placedAt", c.placedAt);
    put(j, "display", c.display);
    put(j, "x", c.x);
    put(j, "y", c.y);
    put(j, "selfieLabelled", c.selfieLabelled);
    put(j, "ownerId", c.ownerId);
    put(j, "groupStyle", c.groupStyle);
    put(j, "sealedName", c.sealedName);
    put(j, "groupInfoEpoch", c.groupInfoEpoch);
    put(j, "dress", c.dress);
}
