#pragma once
// The day rules of the anonymous usage counts: which day a count belongs to, how long a day waits,
// what one day's report holds. The counts live only in the user defaults, so every step reads them
// afresh and counts noted while a report is on its way are kept.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "Api/core/UsageName.h"

class UserDefaults;

namespace UsageTallies {
using Counts = std::map<std::string, std::int64_t>;   // usage name -> count
using Tallies = std::map<std::string, Counts>;        // day -> counts

inline constexpr std::string_view kTalliesKey = "QuilloryUsage";
inline constexpr std::string_view kSharingKey = "QuilloryShareUsage";
// A name stops counting here for the day; a report never says more.
inline constexpr std::int64_t kDailyCap = 500;
// Today and this many days before it wait to be sent; older days are dropped unsent.
inline constexpr int kDaysKept = 2;

// "yyyy-MM-dd" of the UTC calendar day.
std::string dayOf(std::chrono::system_clock::time_point when);
// Nothing unless the text is a real "yyyy-MM-dd" date.
std::optional<std::chrono::sys_days> readDay(std::string_view day);

// Without the days before today minus two (plain string order); unchanged when today does not read.
Tallies pruned(Tallies tallies, std::string_view today);
// The report of one day: {"counts", "day", "platform": "mac", "version"}, compact with sorted keys;
// only counts above 0, each capped. Nothing when no count is above 0.
std::optional<std::string> body(std::string_view day, std::string_view version, const Counts& counts);
// Whether a day whose report got this answer is done with: sent, or refused for good (a 4xx other
// than 429). No answer at all, 429 and server errors keep it for later.
bool isSettled(std::optional<int> status);

// The user's choice; absent or not a boolean means on.
bool sharing(const UserDefaults& defaults);
// A stored value of any other shape counts as no tallies.
Tallies read(const UserDefaults& defaults);
// An empty dictionary removes the key.
void write(UserDefaults& defaults, const Tallies& tallies);
// Counts one action for the UTC day of `now`, unless sharing is off or the day's cap is reached.
void note(UserDefaults& defaults, UsageName name, std::chrono::system_clock::time_point now);
}
