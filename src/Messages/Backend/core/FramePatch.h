#pragma once
// Pure rules for the live socket: small changes a server frame carries are applied to what the app
// holds without reading the people lists again, and the two frames the client sends (acknowledgements
// and read marks) are built here. Nothing here reads a store or fails: what cannot be read plans a
// refresh or changes nothing.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "Messages/Store/core/Contact.h"
#include "Messages/Store/core/FriendRecords.h"
#include "Messages/Store/core/GroupChain.h"

namespace FramePatch {

inline constexpr std::size_t kAckIdsPerFrame = 200;

// A frame's "selfie": the key missing (an older server), null (no picture), or the picture's object.
struct SelfieAbsent {
    bool operator==(const SelfieAbsent&) const = default;
};
struct SelfieNull {
    bool operator==(const SelfieNull&) const = default;
};
using Selfie = std::variant<SelfieAbsent, SelfieNull, nlohmann::json>;

struct ConnectionPlan {
    enum class Kind { ended, request, refresh };
    Kind kind = Kind::refresh;
    std::string id;
    std::optional<std::string> conversation;   // ended: the friend conversation of the connection
    bool operator==(const ConnectionPlan&) const = default;
};

struct ConversationPlan {
    std::optional<std::string> patch;   // the conversation to patch from the frame; none: refresh
    bool operator==(const ConversationPlan&) const = default;
};

struct FriendPatch {
    Contact contact;
    std::optional<std::string> fetch;   // the server path of a picture this computer does not have
};

struct Members {
    std::vector<Contact::Member> active, invited;
};

// A waiting friend request as the server's connection object tells it, before its picture: the
// asking person's selfie object travels beside it (none when missing, null or not an object).
struct RequestDraft {
    FriendRequest request;
    std::optional<nlohmann::json> selfie;
};

// A person or group without a colour of its own: every computer picks the same palette entry, by the
// FNV-1a hash of the id.
std::string paletteColour(std::string_view id);
// Nothing without a text "id"; a missing person gives empty texts and the palette colour of "".
std::optional<RequestDraft> friendRequest(const nlohmann::json& connection);
// A group contact rebuilt from the server's conversation object and the group's change chain; every
// field the object does not speak of keeps the base's value. The name is the sealed one, else the one
// read from the invitation, else made up from the members (with the sealed name left empty, so it is
// never taken for a real one).
Contact groupContact(Contact base, const nlohmann::json& conversation, const std::vector<GroupChain::Change>& changes,
                     const std::string& me, const std::optional<std::string>& invitedName);
// The conversation object a members frame stands for: its members, epoch and touchOn as received.
nlohmann::json membersConversation(const std::string& id, const nlohmann::json& frame);
// Whether the user, the group's owner, sends the group's name and look to the members again: the group
// is held, joined and named, someone else is active, and it never went out or went out before the
// last join (and not at the conversation's current epoch).
bool resendsGroupInfo(const Contact& held, const nlohmann::json& conversation, std::optional<std::int64_t> lastJoin,
                      const std::string& me);
// The picture key of a request's selfie: the person id, "-", the version.
std::string requestArtKey(const std::string& person, std::int64_t version);

Selfie selfie(const nlohmann::json& frame);
std::int64_t memberVersion(const std::optional<nlohmann::json>& selfie, bool active);
FriendPatch friendSelfie(const Contact& contact, const std::optional<nlohmann::json>& selfie,
                         const std::function<bool(const std::string& key)>& hasArt);
std::optional<Contact> group(const Contact& contact, const std::string& person, const std::optional<nlohmann::json>& selfie);
Members groupMembers(const nlohmann::json& members, const std::map<std::string, std::string>& joined);
std::map<std::string, std::string> joined(const std::vector<GroupChain::Change>& changes);
std::optional<std::int64_t> lastJoin(const std::vector<GroupChain::Change>& changes);
ConversationPlan conversation(const nlohmann::json& frame,
                              const std::function<std::optional<Contact>(const std::string&)>& held);
ConnectionPlan connection(const nlohmann::json& frame, const std::vector<Contact>& contacts);
std::vector<FriendRequest> requests(std::vector<FriendRequest> list, const FriendRequest& replacing);
std::optional<nlohmann::json> ownDevices(const nlohmann::json& frame, const std::optional<std::string>& myDevice);
bool isPong(const nlohmann::json& frame);
std::vector<nlohmann::json> ackFrames(const std::vector<std::string>& ids);
nlohmann::json readFrame(const std::string& conversation, std::int64_t seq);

}  // namespace FramePatch
