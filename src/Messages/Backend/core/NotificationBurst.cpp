#include "Messages/Backend/core/NotificationBurst.h"

namespace NotificationBurst {
namespace {
// Written so that a NaN age is never "within": a damaged entry neither silences nor survives.
bool within(double now, double then, double window) {
    const double age = now - then;
    return age >= 0 && age < window;
}
}

bool isQuiet(const std::string& thread, double now, const Map& last) {
    const auto it = last.find(thread);
    return it != last.end() && within(now, it->second, kQuietSeconds);
}

Map noting(const std::string& thread, double now, Map last) {
    std::erase_if(last, [now](const auto& entry) { return !within(now, entry.second, kMemorySeconds); });
    if (last.size() >= kMaxEntries) last.clear();
    last[thread] = now;
    return last;
}
}
