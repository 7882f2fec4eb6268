#pragma once
// Dates of the messaging state are milliseconds since 1970 as JSON numbers, possibly with a fraction,
// so an instant keeps whatever precision it was written with and compares as an instant.
#include <chrono>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

using MessageMillis = std::chrono::duration<double, std::milli>;
using MessageDate = std::chrono::time_point<std::chrono::system_clock, MessageMillis>;

namespace MessageDates {
MessageDate fromMs(double ms);
double ms(MessageDate date);
// The JSON number of a date: an integer when the instant falls on a whole millisecond.
nlohmann::json json(MessageDate date);
// Any JSON number reads; anything else throws DecodeError naming the key.
MessageDate required(const nlohmann::json& j, std::string_view key);
std::optional<MessageDate> optional(const nlohmann::json& j, std::string_view key);
}
