#pragma once
// The people-side answers of the messaging server as the rest of the app sees them: friend requests,
// the user's own friend link, group invitations, blocked people and a friend link's preview. They
// live only in memory; the readers here never fail, what cannot be read gives no record or a default.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Messages/Store/core/MessageDate.h"
#include "Base/core/Bytes.h"

struct FriendRequest {
    std::string id;
    std::string personId;
    std::string name;
    std::string colour;
    std::int64_t selfieVersion = 0;
    std::optional<Bytes> art;
    std::optional<bool> labelled;

    // The name, or the localised "Someone" when it is blank.
    std::string displayName() const;
    // The notification title and row text: "<name> wants to add you", or "Someone wants to add you".
    std::string title() const;

    bool operator==(const FriendRequest&) const = default;
};

struct FriendLink {
    static constexpr std::int64_t kDefaultMaxPending = 20;

    std::string token;
    std::string url;
    std::int64_t pending = 0;
    std::int64_t maxPending = kDefaultMaxPending;
    std::optional<MessageDate> expiresAt;

    // The "current" or "link" object; nothing without a token and a URL that reads as an address.
    static std::optional<FriendLink> fromServer(const nlohmann::json& link);

    bool operator==(const FriendLink&) const = default;
};

struct GroupInvite {
    std::string id;
    std::string conversationId;
    std::string group;
    std::string by;
    std::vector<std::string> others;

    // One entry of the "invites" list; `group` is the name opened from the sealed invitation.
    static std::optional<GroupInvite> fromServer(const nlohmann::json& entry, std::string group);
    // The name for an invitation that could not be opened: the localised "a group".
    static std::string unopenedName();

    bool operator==(const GroupInvite&) const = default;
};

struct BlockedPerson {
    std::string personId;
    std::string name;

    static std::optional<BlockedPerson> fromServer(const nlohmann::json& entry);

    bool operator==(const BlockedPerson&) const = default;
};

struct FriendLinkPreview {
    std::string token;
    std::string name;
    std::optional<std::string> personId;
    std::optional<Bytes> art;
    std::string state = "open";
    bool isMine = false;
    bool requiresApproval = false;
    std::optional<std::string> broadcastSlug;

    // The answer to the link's GET, without its picture; `personId` and `isMine` stay absent and false.
    static FriendLinkPreview fromServer(std::string token, const nlohmann::json& answer);
    // The picture's address relative to the API base, when the answer names one.
    static std::optional<std::string> artAddress(const nlohmann::json& answer);
    // A broadcast sticker's slug: lower-cased, 3 to 30 of [a-z0-9-], no leading, trailing or double hyphen.
    static std::optional<std::string> slug(std::string_view text);

    bool operator==(const FriendLinkPreview&) const = default;
};
