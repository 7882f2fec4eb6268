#include "Messages/Store/core/MessageDate.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "Base/core/Decode.h"

namespace MessageDates {
MessageDate fromMs(double ms) { return MessageDate(MessageMillis(ms)); }

double ms(MessageDate date) { return date.time_since_epoch().count(); }

MessageDate of(Time time) { return std::chrono::time_point_cast<MessageMillis>(time); }

std::int64_t truncatedMs(Time time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

std::int64_t roundedMs(Time time) {
    constexpr std::int64_t kPerMs = 1'000'000;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    std::int64_t ms = ns / kPerMs;
    const std::int64_t rest = ns % kPerMs;
    if (rest >= kPerMs / 2) ++ms;
    if (rest <= -kPerMs / 2) --ms;
    return ms;
}

nlohmann::json json(MessageDate date) {
    const double value = ms(date);
    // Whole milliseconds are written as integers so the stored text stays short and exact.
    if (std::trunc(value) == value && std::fabs(value) < 9.0e15) return static_cast<std::int64_t>(value);
    return value;
}

MessageDate required(const nlohmann::json& j, std::string_view key) {
    return fromMs(Decode::required<double>(j, key));
}

std::optional<MessageDate> optional(const nlohmann::json& j, std::string_view key) {
    if (auto value = Decode::optional<double>(j, key)) return fromMs(*value);
    return std::nullopt;
}

MessageDate required(const Decode::Members& j, std::string_view key) {
    return fromMs(j.required<double>(key));
}

std::optional<MessageDate> optional(const Decode::Members& j, std::string_view key) {
    if (auto value = j.optional<double>(key)) return fromMs(*value);
    return std::nullopt;
}
}
