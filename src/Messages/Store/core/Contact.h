#pragma once
// One conversation partner: a friend or a group. Its id is the server's conversation id. The stored
// form has no defaults: a contact missing a required member is not read at all.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Messages/Store/core/MessageDate.h"
#include "Messages/Store/core/StickerLook.h"

struct Contact {
    enum class Kind { friend_, group };

    struct Member {
        std::string personId;
        std::string name;
        bool owner = false;
        std::optional<bool> admin;
        std::optional<std::string> joinedAt;   // ISO-8601 text from the group's change chain
        std::int64_t selfieVersion = 0;

        bool operator==(const Member&) const = default;
    };

    // The look of a conversation the backend has just met, before the server's fields are written.
    static constexpr std::string_view kNewColour = "#3D7BFF";
    static constexpr double kNewSize = 130;

    std::string id;
    Kind kind;
    std::optional<std::string> personId;
    std::string name;
    std::string colour;
    std::optional<std::int64_t> number;
    bool muted;
    std::int64_t artVersion;
    std::int64_t selfieVersion;
    std::optional<std::string> connectionId;
    std::optional<std::string> fingerprint;
    std::optional<std::string> verifiedFingerprint;
    std::optional<std::int64_t> devicesVersion;
    bool touchOn;
    bool inDrawer;
    std::optional<MessageDate> placedAt;
    std::optional<std::string> display;
    std::optional<double> x;
    std::optional<double> y;
    double size;
    double tilt;
    MessageDate addedAt;
    std::vector<Member> members;
    bool verified;
    bool invited;
    std::optional<bool> selfieLabelled;
    std::int64_t noticeEpoch;
    std::vector<Member> invitedMembers;
    std::optional<std::string> ownerId;
    std::optional<GroupSettings> groupStyle;
    std::optional<std::string> sealedName;   // absent: predates sealed names; empty: none arrived yet
    std::optional<std::int64_t> groupInfoEpoch;
    std::optional<FriendDress> dress;

    // A friend contact for a conversation seen for the first time.
    static Contact fresh(std::string id, MessageDate now);

    // Whether `person` may run the owner's and admins' actions: the owner, or an active admin.
    bool manages(const std::optional<std::string>& person) const;

    bool operator==(const Contact&) const = default;
};

std::string_view text(Contact::Kind kind);   // "friend", "group"

// Decoding throws DecodeError naming the key; absent optionals are left out when writing.
void from_json(const nlohmann::json& j, Contact::Member& member);
void to_json(nlohmann::json& j, const Contact::Member& member);
void from_json(const nlohmann::json& j, Contact& contact);
void to_json(nlohmann::json& j, const Contact& contact);
