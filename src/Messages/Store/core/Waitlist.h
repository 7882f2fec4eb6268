#pragma once
// The waiting-list state and pace that the access record carries. Stored inside the messaging state
// under keys equal to the field names, dates as milliseconds since 1970.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Messages/Store/core/MessageDate.h"

struct WaitlistInfo {
    std::optional<std::int64_t> position;
    std::optional<std::string> status;
    bool autoOpen = false;   // stored as "auto"
    std::optional<MessageDate> estimateAt;
    std::optional<std::int64_t> batches;
    bool paused = false;
    std::optional<MessageDate> nextDailyAt;
    std::optional<MessageDate> nextFastAt;
    std::optional<std::string> refCode;
    std::optional<std::string> refURL;
    std::optional<std::int64_t> refsCount;
    std::optional<std::int64_t> refsGoal;
    std::optional<std::int64_t> refsBoost;
    bool fastLane = false;
    std::optional<MessageDate> fastLaneAt;
    std::optional<std::int64_t> fastLanePlace;
    bool fastLaneFull = false;
    bool updates = false;

    // The server's waitlist object, read leniently: what cannot be read is absent or false; dates may
    // come as ISO-8601 text or as milliseconds. Nothing when there is no object.
    static std::optional<WaitlistInfo> parse(const nlohmann::json* object);

    bool operator==(const WaitlistInfo&) const = default;
};

struct WaitlistPace {
    std::optional<std::int64_t> daily;
    std::optional<std::int64_t> fastLane;
    std::optional<std::int64_t> goal;
    std::optional<std::int64_t> boost;
    bool referrals = false;

    // The pace in the server's access answer (its "pace" object); nothing when it has none.
    static std::optional<WaitlistPace> parse(const nlohmann::json& answer);

    bool operator==(const WaitlistPace&) const = default;
};

void from_json(const nlohmann::json& j, WaitlistInfo& info);   // throws DecodeError naming the key
void to_json(nlohmann::json& j, const WaitlistInfo& info);
void from_json(const nlohmann::json& j, WaitlistPace& pace);
void to_json(nlohmann::json& j, const WaitlistPace& pace);
