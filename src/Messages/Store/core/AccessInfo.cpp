#include "Messages/Store/core/AccessInfo.h"

#include "Messages/Store/core/MessageCodec.h"

using MessageCodec::put;

std::optional<AccessInfo> AccessInfo::fromServer(const nlohmann::json& access) {
    if (!access.is_object()) return std::nullopt;
    const auto unlocked = Decode::lenient<bool>(access, "unlocked");
    if (!unlocked) return std::nullopt;
    AccessInfo info;
    info.unlocked = *unlocked;
    info.via = Decode::lenient<std::string>(access, "via");
    if (auto it = access.find("waitlist"); it != access.end() && it->is_object()) {
        info.waitlistStatus = Decode::lenient<std::string>(*it, "status");
        info.position = Decode::lenient<std::int64_t>(*it, "position");
        info.waitlist = WaitlistInfo::parse(&*it);
    }
    return info;
}

std::optional<InvitesInfo> InvitesInfo::fromServer(const nlohmann::json& invites) {
    if (!invites.is_object()) return std::nullopt;
    const auto left = Decode::lenient<std::int64_t>(invites, "left");
    if (!left) return std::nullopt;
    return InvitesInfo{*left, Decode::lenient<std::int64_t>(invites, "earnedFromFriends").value_or(0)};
}

void from_json(const nlohmann::json& j, AccessInfo& info) {
    info.unlocked = Decode::required<bool>(j, "unlocked");
    info.via = Decode::optional<std::string>(j, "via");
    info.waitlistStatus = Decode::optional<std::string>(j, "waitlistStatus");
    info.position = Decode::optional<std::int64_t>(j, "position");
    info.waitlist = Decode::optional<WaitlistInfo>(j, "waitlist");
    info.pace = Decode::optional<WaitlistPace>(j, "pace");
    info.lane = Decode::optional<std::string>(j, "lane");
}

void to_json(nlohmann::json& j, const AccessInfo& info) {
    j = {{"unlocked", info.unlocked}};
    put(j, "via", info.via);
    put(j, "waitlistStatus", info.waitlistStatus);
    put(j, "position", info.position);
    put(j, "waitlist", info.waitlist);
    put(j, "pace", info.pace);
    put(j, "lane", info.lane);
}

void from_json(const nlohmann::json& j, InvitesInfo& info) {
    info.left = Decode::required<std::int64_t>(j, "left");
    info.earnedFromFriends = Decode::required<std::int64_t>(j, "earnedFromFriends");
}

void to_json(nlohmann::json& j, const InvitesInfo& info) {
    j = {{"left", info.left}, {"earnedFromFriends", info.earnedFromFriends}};
}
