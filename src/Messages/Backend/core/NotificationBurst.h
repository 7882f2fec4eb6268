#pragma once
// How often one conversation (or one friend's sticker) may sound or pop: a burst of arrivals makes one
// noise, not one each. The callers keep the map of when each thread last sounded and store what
// noting() hands back; nothing here keeps state, so it is safe on any thread.
#include <cstddef>
#include <map>
#include <string>

namespace NotificationBurst {
// Thread id (the caller's key for a conversation or a friend) → when it last sounded, in seconds since 1970.
using Map = std::map<std::string, double>;

inline constexpr double kQuietSeconds = 10;    // after a sound the thread stays silent this long
inline constexpr double kMemorySeconds = 60;   // entries older than this are forgotten when noting
inline constexpr std::size_t kMaxEntries = 64; // this many recent threads empty the map: it stays small

// True while the thread sounded less than 10 s ago. A time in the future (a clock set back) does not
// silence it.
bool isQuiet(const std::string& thread, double now, const Map& last);
// The map after the thread sounds at `now`: recent entries only, emptied when 64 or more remain, and
// the thread's own entry set to `now`.
Map noting(const std::string& thread, double now, Map last);
}
