#pragma once
// The user's access to Messages and the invitations left, as the server tells them; both are kept in
// the messaging state, so they have a strict stored form besides the lenient readers of the server's
// answers.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Messages/Store/core/Waitlist.h"

struct AccessInfo {
    bool unlocked = false;
    std::optional<std::string> via;
    std::optional<std::string> waitlistStatus;
    std::optional<std::int64_t> position;
    std::optional<WaitlistInfo> waitlist;
    std::optional<WaitlistPace> pace;
    std::optional<std::string> lane;

    // The server's access object; nothing unless it holds "unlocked" as a boolean. `pace` and `lane`
    // start absent: the access refresh and the live frame fill them.
    static std::optional<AccessInfo> fromServer(const nlohmann::json& access);

    bool operator==(const AccessInfo&) const = default;
};

struct InvitesInfo {
    std::int64_t left = 0;
    std::int64_t earnedFromFriends = 0;

    // The server's "invites" object; nothing unless "left" is an integer.
    static std::optional<InvitesInfo> fromServer(const nlohmann::json& invites);

    bool operator==(const InvitesInfo&) const = default;
};

void from_json(const nlohmann::json& j, AccessInfo& info);   // throws DecodeError naming the key
void to_json(nlohmann::json& j, const AccessInfo& info);
void from_json(const nlohmann::json& j, InvitesInfo& info);
void to_json(nlohmann::json& j, const InvitesInfo& info);
