#pragma once
// Everything messaging keeps on this computer, as one value that the message store holds, publishes and
// writes out whole. The stored form is strict: a missing required member or a wrong type anywhere,
// nested records included, makes the whole document unreadable, and the store then keeps what it had.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Messages/Store/core/AccessInfo.h"
#include "Messages/Store/core/ChatMessage.h"
#include "Messages/Store/core/Contact.h"
#include "Messages/Store/core/MessageDate.h"
#include "Messages/Store/core/PersonTrust.h"
#include "Messages/Store/core/StateRecords.h"

// A face rectangle found in the cut-out picture of the user's own sticker.
struct FaceBox {
    double x = 0, y = 0, w = 0, h = 0;
    bool operator==(const FaceBox&) const = default;
};

// The user's own sticker profile. The sticker looks belong to the look editor, so they are kept as
// the JSON objects they were written as and go back out unchanged.
struct MyProfile {
    std::string name;
    std::int64_t artVersion = 0;
    bool uploaded = false;
    std::optional<std::string> personId;
    MessageDate changedAt = MessageDates::of(std::chrono::system_clock::now());
    std::optional<nlohmann::json> settings;      // a selfie sticker's look
    std::optional<FaceBox> faceBox;
    std::optional<nlohmann::json> placeholder;   // the look of a sticker made without a photo

    bool operator==(const MyProfile&) const = default;
};

// The latest keep decision known for one message, here or on another of the user's devices.
struct KeepMark {
    bool kept = false;
    std::int64_t t = 0;   // ms since 1970

    bool operator==(const KeepMark&) const = default;
};

// Bookkeeping of the sync of the user's own state between their devices.
struct OwnSyncState {
    std::map<std::string, std::int64_t> keepStamps;    // message id → ms
    std::map<std::string, std::int64_t> dressStamps;   // person id → ms
    std::map<std::string, std::int64_t> versions;      // own-state document name → server version
    std::optional<std::vector<std::string>> keptGone;
    std::optional<std::vector<std::string>> keptAgain;
    std::optional<std::map<std::string, KeepMark>> keepMarks;   // by message key

    bool operator==(const OwnSyncState&) const = default;
};

struct MessageState {
    // The version of the safety code that the contacts' verifications were made under.
    static constexpr std::int64_t kSafetyCodeVersion = 2;

    std::vector<Contact> contacts;
    std::vector<ChatMessage> messages;   // in the order they were added
    std::optional<MyProfile> me;
    std::optional<std::string> personId;
    std::optional<AccessInfo> access;
    std::optional<InvitesInfo> invites;
    std::optional<std::string> cursor;
    std::vector<std::string> outbox;
    std::optional<MessageDate> offerAskedOn;
    bool offerNever = false;
    std::optional<std::string> myName;
    std::optional<MessageDate> bannerHiddenUntil;
    std::optional<MessageDate> pausedUntil;
    // A fresh state is already on the current version; a stored document without it reads as none,
    // which is what tells the store's load to clear the old verifications.
    std::optional<std::int64_t> safetyCodeVersion = kSafetyCodeVersion;
    std::optional<OwnSyncState> ownSync;
    std::optional<bool> nameOnServer;
    bool seenReceipts = true;
    std::optional<std::vector<TouchMark>> touchMarks;
    std::optional<std::vector<ReactionEvent>> reactionLog;
    std::optional<std::vector<PendingIntake::Parked>> parked;
    std::optional<std::map<std::string, PersonTrust>> trust;   // by person id
    std::optional<std::map<std::string, std::int64_t>> seenRefs;
    std::optional<std::map<std::string, GroupChain::Head>> groupChainHeads;   // by group id
    std::optional<std::map<std::string, std::int64_t>> sealedHighest;

    bool operator==(const MessageState&) const = default;
};

// Decoding throws DecodeError naming the key; absent optionals are left out when writing.
void from_json(const nlohmann::json& j, FaceBox& box);
void to_json(nlohmann::json& j, const FaceBox& box);
void from_json(const nlohmann::json& j, MyProfile& profile);
void to_json(nlohmann::json& j, const MyProfile& profile);
void from_json(const nlohmann::json& j, KeepMark& mark);
void to_json(nlohmann::json& j, const KeepMark& mark);
void from_json(const nlohmann::json& j, OwnSyncState& sync);
void to_json(nlohmann::json& j, const OwnSyncState& sync);
void from_json(const nlohmann::json& j, MessageState& state);
void to_json(nlohmann::json& j, const MessageState& state);
