#include "Messages/Store/core/StateRecords.h"

#include "Base/core/Base64.h"
#include "Messages/Store/core/MessageCodec.h"

namespace {
constexpr std::pair<PendingIntake::Reason, std::string_view> kReasonTexts[] = {
    {PendingIntake::Reason::newerVersion, "newerVersion"},
    {PendingIntake::Reason::unavailable, "unavailable"},
    {PendingIntake::Reason::codeChanged, "codeChanged"},
};
}

void from_json(const nlohmann::json& j, TouchMark& mark) {
    mark.id = Decode::required<std::string>(j, "id");
    mark.conversation = Decode::required<std::string>(j, "conversation");
    mark.at = MessageDates::required(j, "at");
    mark.mine = Decode::required<bool>(j, "mine");
}

void to_json(nlohmann::json& j, const TouchMark& mark) {
    j = {{"id", mark.id}, {"conversation", mark.conversation}, {"at", MessageDates::json(mark.at)}, {"mine", mark.mine}};
}

void from_json(const nlohmann::json& j, ReactionEvent& event) {
    event.id = Decode::required<std::string>(j, "id");
    event.conversation = Decode::required<std::string>(j, "conversation");
    event.message = Decode::required<std::string>(j, "message");
    event.from = Decode::required<std::string>(j, "from");
    event.emoji = Decode::required<std::string>(j, "emoji");
    event.at = MessageDates::required(j, "at");
    event.seen = Decode::required<bool>(j, "seen");
    event.seenAt = MessageDates::optional(j, "seenAt");
}

void to_json(nlohmann::json& j, const ReactionEvent& event) {
    j = {{"id", event.id},       {"conversation", event.conversation}, {"message", event.message},
         {"from", event.from},   {"emoji", event.emoji},               {"at", MessageDates::json(event.at)},
         {"seen", event.seen}};
    MessageCodec::putDate(j, "seenAt", event.seenAt);
}

namespace PendingIntake {
std::string_view text(Reason reason) { return MessageCodec::textOf(reason, kReasonTexts); }

void from_json(const nlohmann::json& j, Parked& parked) {
    parked.id = Decode::required<std::string>(j, "id");
    parked.raw = MessageCodec::requiredBytes(j, "raw");
    parked.at = MessageDates::required(j, "at");
    parked.build = Decode::required<std::string>(j, "build");
    parked.reason = MessageCodec::requiredEnum(j, "reason", kReasonTexts);
    parked.person = Decode::optional<std::string>(j, "person");
}

void to_json(nlohmann::json& j, const Parked& parked) {
    j = {{"id", parked.id},
         {"raw", Base64::encode(parked.raw)},
         {"at", MessageDates::json(parked.at)},
         {"build", parked.build},
         {"reason", text(parked.reason)}};
    MessageCodec::put(j, "person", parked.person);
}
}

