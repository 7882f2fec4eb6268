#include "Messages/Store/core/Waitlist.h"

#include "Base/core/InternetDate.h"
#include "Messages/Store/core/MessageCodec.h"

using MessageCodec::put;
using MessageCodec::putDate;

namespace {
// The server writes its times as internet date-times; a number is taken as milliseconds.
std::optional<MessageDate> serverDate(const nlohmann::json& j, std::string_view key) {
    if (auto ms = Decode::lenient<double>(j, key)) return MessageDates::fromMs(*ms);
    if (auto ms = InternetDate::millis(Decode::lenient<std::string>(j, key))) return MessageDates::fromMs(double(*ms));
    return std::nullopt;
}

bool flag(const nlohmann::json& j, std::string_view key) { return Decode::lenient<bool>(j, key).value_or(false); }
}

std::optional<WaitlistInfo> WaitlistInfo::parse(const nlohmann::json* object) {
    if (!object || !object->is_object()) return std::nullopt;
    const auto& j = *object;
    WaitlistInfo info;
    info.position = Decode::lenient<std::int64_t>(j, "position");
    info.status = Decode::lenient<std::string>(j, "status");
    info.autoOpen = flag(j, "auto");
    info.estimateAt = serverDate(j, "estimateAt");
    info.batches = Decode::lenient<std::int64_t>(j, "batches");
    info.paused = flag(j, "paused");
    info.nextDailyAt = serverDate(j, "nextDailyAt");
    info.nextFastAt = serverDate(j, "nextFastAt");
    info.refCode = Decode::lenient<std::string>(j, "refCode");
    info.refURL = Decode::lenient<std::string>(j, "refURL");
    info.refsCount = Decode::lenient<std::int64_t>(j, "refsCount");
    info.refsGoal = Decode::lenient<std::int64_t>(j, "refsGoal");
    info.refsBoost = Decode::lenient<std::int64_t>(j, "refsBoost");
    info.fastLane = flag(j, "fastLane");
    info.fastLaneAt = serverDate(j, "fastLaneAt");
    info.fastLanePlace = Decode::lenient<std::int64_t>(j, "fastLanePlace");
    info.fastLaneFull = flag(j, "fastLaneFull");
    info.updates = flag(j, "updates");
    return info;
}

std::optional<WaitlistPace> WaitlistPace::parse(const nlohmann::json& answer) {
    if (!answer.is_object()) return std::nullopt;
    auto it = answer.find("pace");
    if (it == answer.end() || !it->is_object()) return std::nullopt;
    const auto& j = *it;
    return WaitlistPace{.daily = Decode::lenient<std::int64_t>(j, "daily"),
                        .fastLane = Decode::lenient<std::int64_t>(j, "fastLane"),
                        .goal = Decode::lenient<std::int64_t>(j, "goal"),
                        .boost = Decode::lenient<std::int64_t>(j, "boost"),
                        .referrals = flag(j, "referrals")};
}

void from_json(const nlohmann::json& j, WaitlistInfo& info) {
    info.position = Decode::optional<std::int64_t>(j, "position");
    info.status = Decode::optional<std::string>(j, "status");
    info.autoOpen = Decode::required<bool>(j, "auto");
    info.estimateAt = MessageDates::optional(j, "estimateAt");
    info.batches = Decode::optional<std::int64_t>(j, "batches");
    info.paused = Decode::required<bool>(j, "paused");
    info.nextDailyAt = MessageDates::optional(j, "nextDailyAt");
    info.nextFastAt = MessageDates::optional(j, "nextFastAt");
    info.refCode = Decode::optional<std::string>(j, "refCode");
    info.refURL = Decode::optional<std::string>(j, "refURL");
    info.refsCount = Decode::optional<std::int64_t>(j, "refsCount");
    info.refsGoal = Decode::optional<std::int64_t>(j, "refsGoal");
    info.refsBoost = Decode::optional<std::int64_t>(j, "refsBoost");
    info.fastLane = Decode::required<bool>(j, "fastLane");
    info.fastLaneAt = MessageDates::optional(j, "fastLaneAt");
    info.fastLanePlace = Decode::optional<std::int64_t>(j, "fastLanePlace");
    info.fastLaneFull = Decode::required<bool>(j, "fastLaneFull");
    info.updates = Decode::required<bool>(j, "updates");
}

void to_json(nlohmann::json& j, const WaitlistInfo& info) {
    j = {{"auto", info.autoOpen},
         {"paused", info.paused},
         {"fastLane", info.fastLane},
         {"fastLaneFull", info.fastLaneFull},
         {"updates", info.updates}};
    put(j, "position", info.position);
    put(j, "status", info.status);
    putDate(j, "estimateAt", info.estimateAt);
    put(j, "batches", info.batches);
    putDate(j, "nextDailyAt", info.nextDailyAt);
    putDate(j, "nextFastAt", info.nextFastAt);
    put(j, "refCode", info.refCode);
    put(j, "refURL", info.refURL);
    put(j, "refsCount", info.refsCount);
    put(j, "refsGoal", info.refsGoal);
    put(j, "refsBoost", info.refsBoost);
    putDate(j, "fastLaneAt", info.fastLaneAt);
    put(j, "fastLanePlace", info.fastLanePlace);
}

void from_json(const nlohmann::json& j, WaitlistPace& pace) {
    pace.daily = Decode::optional<std::int64_t>(j, "daily");
    pace.fastLane = Decode::optional<std::int64_t>(j, "fastLane");
    pace.goal = Decode::optional<std::int64_t>(j, "goal");
    pace.boost = Decode::optional<std::int64_t>(j, "boost");
    pace.referrals = Decode::required<bool>(j, "referrals");
}

void to_json(nlohmann::json& j, const WaitlistPace& pace) {
    j = {{"referrals", pace.referrals}};
    put(j, "daily", pace.daily);
    put(j, "fastLane", pace.fastLane);
    put(j, "goal", pace.goal);
    put(j, "boost", pace.boost);
}
