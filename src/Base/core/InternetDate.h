#pragma once
// Internet date-times (RFC 3339) as the server and the user's other devices write them:
// "2026-11-10T10:00:00Z", with or without a fraction of a second, in UTC or with a numeric offset.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace InternetDate {
enum class Fraction { none, milliseconds };

// The time in UTC ("Z"), cut (not rounded) to whole seconds or milliseconds.
std::string text(std::chrono::system_clock::time_point time, Fraction fraction);

// Unix milliseconds, rounded half away from zero from up to nine fractional digits; nothing when the
// text is absent or not such a date-time.
std::optional<std::int64_t> millis(std::optional<std::string_view> text);
}
