#pragma once
// Dates of the messaging state are milliseconds since 1970 as JSON numbers, possibly with a fraction,
// so an instant keeps whatever precision it was written with and compares as an instant.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Base/core/Decode.h"

using MessageMillis = std::chrono::duration<double, std::milli>;
using MessageDate = std::chrono::time_point<std::chrono::system_clock, MessageMillis>;

namespace MessageDates {
using Time = std::chrono::system_clock::time_point;

MessageDate fromMs(double ms);
// A clock time as a message date, at its full precision.
MessageDate of(Time time);
// Whole milliseconds since 1970: cut toward zero (the stamps of shared decisions and key times), or
// rounded with halves away from zero (the stamps of sealed content and the replay memory). Both in
// integer arithmetic, so no double rounds a far date wrong.
std::int64_t truncatedMs(Time time);
std::int64_t roundedMs(Time time);
double ms(MessageDate date);
// The JSON number of a date: an integer when the instant falls on a whole millisecond.
nlohmann::json json(MessageDate date);
// Any JSON number reads; anything else throws DecodeError naming the key.
MessageDate required(const nlohmann::json& j, std::string_view key);
std::optional<MessageDate> optional(const nlohmann::json& j, std::string_view key);
MessageDate required(const Decode::Members& j, std::string_view key);
std::optional<MessageDate> optional(const Decode::Members& j, std::string_view key);
}
