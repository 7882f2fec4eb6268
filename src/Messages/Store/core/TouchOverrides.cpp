#include "Messages/Store/core/TouchOverrides.h"

#include "Base/core/UserDefaults.h"

void TouchOverrides::set(std::string_view stored, std::string_view key) {
    auto table = defaults_.dictionary(defaultsKey).value_or(DefaultsValue::Dictionary{});
    if (stored != same)
        table.insert_or_assign(std::string(key), DefaultsValue(std::string(stored)));
    else if (const auto found = table.find(key); found != table.end())
        table.erase(found);
    defaults_.set(defaultsKey, DefaultsValue(std::move(table)));
    // Copied first: an observer may stop observing while it is told.
    const auto observers = observers_;
    for (const auto& [id, observer] : observers) observer();
}

std::map<std::string, std::string> TouchOverrides::all() const {
    std::map<std::string, std::string> out;
    for (const auto& [key, value] : defaults_.dictionary(defaultsKey).value_or(DefaultsValue::Dictionary{}))
        if (const auto* text = value.get<std::string>()) out.emplace(key, *text);
    return out;
}

std::uint64_t TouchOverrides::observe(Observer observer) {
    observers_.emplace(nextObserver_, std::move(observer));
    return nextObserver_++;
}

void TouchOverrides::stopObserving(std::uint64_t id) { observers_.erase(id); }
