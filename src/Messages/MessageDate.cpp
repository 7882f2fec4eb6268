#include "Messages/MessageDate.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "Decode.h"

namespace MessageDates {
MessageDate fromMs(double ms) { return MessageDate(MessageMillis(ms)); }

double ms(MessageDate date) { return date.time_since_epoch().count(); }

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
}
