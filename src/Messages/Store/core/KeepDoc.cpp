#include "Messages/Store/core/KeepDoc.h"

#include <cmath>
#include <limits>
#include <optional>

namespace KeepDoc {
namespace {

// Other devices write "t" as they like; a value beyond 64 bits is held at the edge rather than wrapped.
std::optional<std::int64_t> numericT(const nlohmann::json& entry) {
    if (!entry.is_object()) return std::nullopt;
    const auto it = entry.find("t");
    if (it == entry.end() || !it->is_number()) return std::nullopt;
    if (it->is_number_integer() && !it->is_number_unsigned()) return it->get<std::int64_t>();
    if (it->is_number_unsigned()) {
        const auto n = it->get<std::uint64_t>();
        return n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(n);
    }
    const double d = std::trunc(it->get<double>());
    if (std::isnan(d)) return 0;
    if (d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

std::int64_t cutoff(std::chrono::system_clock::time_point now) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    return ms - kLetGoLifetimeSeconds * 1000;
}

}

bool kept(const nlohmann::json& entry) {
    if (!entry.is_object()) return false;
    const auto it = entry.find("kept");
    if (it == entry.end()) return false;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_number_float()) return it->get<double>() != 0;
    if (it->is_number()) return it->get<std::int64_t>() != 0;
    return false;
}

std::int64_t t(const nlohmann::json& entry) { return numericT(entry).value_or(0); }

Entries prune(const Entries& entries, std::chrono::system_clock::time_point now) {
    const std::int64_t oldest = cutoff(now);
    Entries out;
    for (const auto& [key, entry] : entries) {
        const auto stamp = numericT(entry);
        if (kept(entry) || (stamp && *stamp >= oldest)) out.emplace(key, entry);
    }
    return out;
}
}
