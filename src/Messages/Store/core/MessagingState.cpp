#include "Messages/Store/core/MessagingState.h"

#include "Messages/Store/core/MessageCodec.h"

using MessageCodec::put;
using MessageCodec::putDate;

namespace {
// The sticker looks are the look editor's records; here they only have to be objects.
std::optional<nlohmann::json> optionalObject(const nlohmann::json& j, std::string_view key) {
    auto value = Decode::optional<nlohmann::json>(j, key);
    if (value && !value->is_object())
        throw DecodeError(std::string(key), std::string("expected an object, found ") + value->type_name());
    return value;
}
}

void from_json(const nlohmann::json& j, FaceBox& box) {
    box.x = Decode::required<double>(j, "x");
    box.y = Decode::required<double>(j, "y");
    box.w = Decode::required<double>(j, "w");
    box.h = Decode::required<double>(j, "h");
}

void to_json(nlohmann::json& j, const FaceBox& box) { j = {{"x", box.x}, {"y", box.y}, {"w", box.w}, {"h", box.h}}; }

void from_json(const nlohmann::json& j, MyProfile& profile) {
    profile.name = Decode::required<std::string>(j, "name");
    profile.artVersion = Decode::required<std::int64_t>(j, "artVersion");
    profile.uploaded = Decode::required<bool>(j, "uploaded");
    profile.personId = Decode::optional<std::string>(j, "personId");
    profile.changedAt = MessageDates::required(j, "changedAt");
    profile.settings = optionalObject(j, "settings");
    profile.faceBox = Decode::optional<FaceBox>(j, "faceBox");
    profile.placeholder = optionalObject(j, "placeholder");
}

void to_json(nlohmann::json& j, const MyProfile& profile) {
    j = {{"name", profile.name}, {"artVersion", profile.artVersion}, {"uploaded", profile.uploaded}};
    put(j, "personId", profile.personId);
    j["changedAt"] = MessageDates::json(profile.changedAt);
    put(j, "settings", profile.settings);
    put(j, "faceBox", profile.faceBox);
    put(j, "placeholder", profile.placeholder);
}

void from_json(const nlohmann::json& j, KeepMark& mark) {
    mark.kept = Decode::required<bool>(j, "kept");
    mark.t = Decode::required<std::int64_t>(j, "t");
}

void to_json(nlohmann::json& j, const KeepMark& mark) { j = {{"kept", mark.kept}, {"t", mark.t}}; }

void from_json(const nlohmann::json& j, OwnSyncState& sync) {
    using Stamps = std::map<std::string, std::int64_t>;
    sync.keepStamps = Decode::required<Stamps>(j, "keepStamps");
    sync.dressStamps = Decode::required<Stamps>(j, "dressStamps");
    sync.versions = Decode::required<Stamps>(j, "versions");
    sync.keptGone = Decode::optional<std::vector<std::string>>(j, "keptGone");
    sync.keptAgain = Decode::optional<std::vector<std::string>>(j, "keptAgain");
    sync.keepMarks = Decode::optional<std::map<std::string, KeepMark>>(j, "keepMarks");
}

void to_json(nlohmann::json& j, const OwnSyncState& sync) {
    j = {{"keepStamps", sync.keepStamps}, {"dressStamps", sync.dressStamps}, {"versions", sync.versions}};
    put(j, "keptGone", sync.keptGone);
    put(j, "keptAgain", sync.keptAgain);
    put(j, "keepMarks", sync.keepMarks);
}

// Every member is read, none kept from the starting value: an optional the document lacks is none,
// even where a fresh state would hold a value.
void from_json(const nlohmann::json& j, MessageState& state) {
    using Stamps = std::map<std::string, std::int64_t>;
    state.contacts = Decode::required<std::vector<Contact>>(j, "contacts");
    state.messages = Decode::required<std::vector<ChatMessage>>(j, "messages");
    state.me = Decode::optional<MyProfile>(j, "me");
    state.personId = Decode::optional<std::string>(j, "personId");
    state.access = Decode::optional<AccessInfo>(j, "access");
    state.invites = Decode::optional<InvitesInfo>(j, "invites");
    state.cursor = Decode::optional<std::string>(j, "cursor");
    state.outbox = Decode::required<std::vector<std::string>>(j, "outbox");
    state.offerAskedOn = MessageDates::optional(j, "offerAskedOn");
    state.offerNever = Decode::required<bool>(j, "offerNever");
    state.myName = Decode::optional<std::string>(j, "myName");
    state.bannerHiddenUntil = MessageDates::optional(j, "bannerHiddenUntil");
    state.pausedUntil = MessageDates::optional(j, "pausedUntil");
    state.safetyCodeVersion = Decode::optional<std::int64_t>(j, "safetyCodeVersion");
    state.ownSync = Decode::optional<OwnSyncState>(j, "ownSync");
    state.nameOnServer = Decode::optional<bool>(j, "nameOnServer");
    state.seenReceipts = Decode::required<bool>(j, "seenReceipts");
    state.touchMarks = Decode::optional<std::vector<TouchMark>>(j, "touchMarks");
    state.reactionLog = Decode::optional<std::vector<ReactionEvent>>(j, "reactionLog");
    state.parked = Decode::optional<std::vector<PendingIntake::Parked>>(j, "parked");
    state.trust = Decode::optional<std::map<std::string, PersonTrust>>(j, "trust");
    state.seenRefs = Decode::optional<Stamps>(j, "seenRefs");
    state.groupChainHeads = Decode::optional<std::map<std::string, GroupChain::Head>>(j, "groupChainHeads");
    state.sealedHighest = Decode::optional<Stamps>(j, "sealedHighest");
}

void to_json(nlohmann::json& j, const MessageState& state) {
    j = nlohmann::json::object();
    j["contacts"] = state.contacts;
    j["messages"] = state.messages;
    put(j, "me", state.me);
    put(j, "personId", state.personId);
    put(j, "access", state.access);
    put(j, "invites", state.invites);
    put(j, "cursor", state.cursor);
    j["outbox"] = state.outbox;
    putDate(j, "offerAskedOn", state.offerAskedOn);
    j["offerNever"] = state.offerNever;
    put(j, "myName", state.myName);
    putDate(j, "bannerHiddenUntil", state.bannerHiddenUntil);
    putDate(j, "pausedUntil", state.pausedUntil);
    put(j, "safetyCodeVersion", state.safetyCodeVersion);
    put(j, "ownSync", state.ownSync);
    put(j, "nameOnServer", state.nameOnServer);
    j["seenReceipts"] = state.seenReceipts;
    put(j, "touchMarks", state.touchMarks);
    put(j, "reactionLog", state.reactionLog);
    put(j, "parked", state.parked);
    put(j, "trust", state.trust);
    put(j, "seenRefs", state.seenRefs);
    put(j, "groupChainHeads", state.groupChainHeads);
    put(j, "sealedHighest", state.sealedHighest);
}
