#include "Api/core/UsageTallies.h"

#include <charconv>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "Base/core/UserDefaults.h"

namespace {
using namespace std::chrono;

std::string written(sys_days day) {
    const year_month_day date(day);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

std::optional<int> number(std::string_view digits) {
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::optional<UsageTallies::Counts> countsIn(const DefaultsValue& value) {
    const auto* dictionary = value.get<DefaultsValue::Dictionary>();
    if (!dictionary) return std::nullopt;
    UsageTallies::Counts counts;
    for (const auto& [name, count] : *dictionary) {
        const auto* integer = count.get<std::int64_t>();
        if (!integer) return std::nullopt;
        counts.emplace(name, *integer);
    }
    return counts;
}
}  // namespace

namespace UsageTallies {

std::string dayOf(system_clock::time_point when) { return written(floor<days>(when)); }

std::optional<sys_days> readDay(std::string_view day) {
    if (day.size() != 10 || day[4] != '-' || day[7] != '-') return std::nullopt;
    const auto y = number(day.substr(0, 4));
    const auto m = number(day.substr(5, 2));
    const auto d = number(day.substr(8, 2));
    if (!y || !m || !d) return std::nullopt;
    const year_month_day date{year(*y), month(static_cast<unsigned>(*m)), std::chrono::day(static_cast<unsigned>(*d))};
    if (!date.ok()) return std::nullopt;
    return sys_days(date);
}

Tallies pruned(Tallies tallies, std::string_view today) {
    const auto day = readDay(today);
    if (!day) return tallies;
    const auto cutoff = written(*day - days(kDaysKept));
    std::erase_if(tallies, [&](const auto& entry) { return entry.first < cutoff; });
    return tallies;
}

std::optional<std::string> body(std::string_view day, std::string_view version, const Counts& counts) {
    auto reported = nlohmann::json::object();
    for (const auto& [name, count] : counts)
        if (count > 0) reported[name] = std::min(count, kDailyCap);
    if (reported.empty()) return std::nullopt;
    // nlohmann writes members in sorted order, compactly, and leaves "/" unescaped.
    const nlohmann::json report = {{"counts", std::move(reported)}, {"day", day}, {"platform", "mac"}, {"version", version}};
    try {
        return report.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;   // a version that is not UTF-8
    }
}

bool isSettled(std::optional<int> status) {
    if (!status) return false;
    return (*status >= 200 && *status < 300) || (*status >= 400 && *status < 500 && *status != 429);
}

bool sharing(const UserDefaults& defaults) {
    const auto value = defaults.object(kSharingKey);
    const auto* choice = value ? value->get<bool>() : nullptr;
    return choice ? *choice : true;
}

Tallies read(const UserDefaults& defaults) {
    const auto stored = defaults.dictionary(kTalliesKey);
    if (!stored) return {};
    Tallies tallies;
    for (const auto& [day, value] : *stored) {
        auto counts = countsIn(value);
        if (!counts) return {};
        tallies.emplace(day, std::move(*counts));
    }
    return tallies;
}

void write(UserDefaults& defaults, const Tallies& tallies) {
    if (tallies.empty()) {
        defaults.remove(kTalliesKey);
        return;
    }
    DefaultsValue::Dictionary stored;
    for (const auto& [day, counts] : tallies) {
        DefaultsValue::Dictionary perName;
        for (const auto& [name, count] : counts) perName.emplace(name, count);
        stored.emplace(day, std::move(perName));
    }
    defaults.set(kTalliesKey, std::move(stored));
}

void note(UserDefaults& defaults, UsageName name, system_clock::time_point now) {
    if (!sharing(defaults)) return;
    const auto today = dayOf(now);
    auto tallies = read(defaults);
    auto& count = tallies[today][std::string(rawValue(name))];
    if (count >= kDailyCap) return;
    ++count;
    write(defaults, pruned(std::move(tallies), today));
}

}  // namespace UsageTallies
