#include "Messages/Store/core/FriendRecords.h"

#include "Base/core/Decode.h"
#include "Base/core/Localized.h"
#include "Base/core/InternetDate.h"
#include "Messages/Store/core/Graphemes.h"
#include "Base/core/Text.h"
#include "Base/core/UrlComponents.h"

namespace {
std::string textOr(const nlohmann::json& j, std::string_view key, std::string fallback) {
    return Decode::lenient<std::string>(j, key).value_or(std::move(fallback));
}

bool isSlugCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
}

std::string FriendRequest::displayName() const {
    if (!Graphemes::trimmedBlanks(name).empty()) return name;
    //: Stands in for a person's name when they have not given one
    return LOCALIZED("FriendRequest", "Someone");
}

std::string FriendRequest::title() const {
    if (!Graphemes::trimmedBlanks(name).empty())
        //: Notification title and row text of a friend request; %1 is the person's name
        return Localized::format(LOCALIZED("FriendRequest", "%1 wants to add you"), {name});
    //: Friend request when the person has no name: notification title and row text
    return LOCALIZED("FriendRequest", "Someone wants to add you");
}

std::optional<FriendLink> FriendLink::fromServer(const nlohmann::json& link) {
    if (!link.is_object()) return std::nullopt;
    auto token = Decode::lenient<std::string>(link, "token");
    auto url = Decode::lenient<std::string>(link, "url");
    if (!token || !url || !UrlComponents::parse(*url)) return std::nullopt;
    FriendLink out{.token = std::move(*token), .url = std::move(*url),
                   .pending = Decode::lenient<std::int64_t>(link, "pending").value_or(0),
                   .maxPending = Decode::lenient<std::int64_t>(link, "maxPending").value_or(kDefaultMaxPending),
                   .expiresAt = std::nullopt};
    if (auto ms = InternetDate::millis(Decode::lenient<std::string>(link, "expiresAt")))
        out.expiresAt = MessageDates::fromMs(static_cast<double>(*ms));
    return out;
}

std::optional<GroupInvite> GroupInvite::fromServer(const nlohmann::json& entry, std::string group) {
    if (!entry.is_object()) return std::nullopt;
    auto id = Decode::lenient<std::string>(entry, "id");
    auto conversationId = Decode::lenient<std::string>(entry, "conversationId");
    if (!id || !conversationId) return std::nullopt;
    GroupInvite invite{.id = std::move(*id), .conversationId = std::move(*conversationId), .group = std::move(group),
                       .by = {}, .others = {}};
    if (auto it = entry.find("invitedBy"); it != entry.end() && it->is_object()) invite.by = textOr(*it, "name", {});
    if (auto it = entry.find("members"); it != entry.end() && it->is_array())
        for (const auto& member : *it)
            if (member.is_object())
                if (auto name = Decode::lenient<std::string>(member, "name")) invite.others.push_back(std::move(*name));
    return invite;
}

std::string GroupInvite::unopenedName() {
    //: A group's name in an invitation that could not be opened
    return LOCALIZED("GroupInvite", "a group");
}

std::optional<BlockedPerson> BlockedPerson::fromServer(const nlohmann::json& entry) {
    if (!entry.is_object()) return std::nullopt;
    auto personId = Decode::lenient<std::string>(entry, "personId");
    if (!personId) return std::nullopt;
    return BlockedPerson{std::move(*personId), textOr(entry, "name", {})};
}

FriendLinkPreview FriendLinkPreview::fromServer(std::string token, const nlohmann::json& answer) {
    FriendLinkPreview preview;
    preview.token = std::move(token);
    if (!answer.is_object()) return preview;
    preview.name = textOr(answer, "name", {});
    preview.state = textOr(answer, "state", "open");
    preview.requiresApproval = Decode::lenient<bool>(answer, "approval").value_or(false);
    if (Decode::lenient<std::string>(answer, "kind") == "broadcast")
        if (auto slugText = Decode::lenient<std::string>(answer, "slug")) preview.broadcastSlug = slug(*slugText);
    return preview;
}

std::optional<std::string> FriendLinkPreview::artAddress(const nlohmann::json& answer) {
    if (!answer.is_object()) return std::nullopt;
    return Decode::lenient<std::string>(answer, "artUrl");
}

std::optional<std::string> FriendLinkPreview::slug(std::string_view text) {
    const std::string lowered = Text::asciiLowered(text);
    if (lowered.size() < 3 || lowered.size() > 30) return std::nullopt;
    if (!isSlugCharacter(lowered.front()) || !isSlugCharacter(lowered.back())) return std::nullopt;
    for (std::size_t i = 1; i + 1 < lowered.size(); ++i) {
        const char c = lowered[i];
        if (isSlugCharacter(c)) continue;
        if (c != '-' || lowered[i + 1] == '-') return std::nullopt;
    }
    return lowered;
}
