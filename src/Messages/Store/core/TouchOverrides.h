#pragma once
// Per-friend exceptions to how touches are felt, kept in the user defaults under
// "messagesTouchOverrides": a friend's person id (or a group's conversation id) to the stored text of
// the override. A friend without an entry feels touches like everyone else ("same").
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

class UserDefaults;

class TouchOverrides {
public:
    static constexpr std::string_view defaultsKey = "messagesTouchOverrides";
    static constexpr std::string_view same = "same";

    explicit TouchOverrides(UserDefaults& defaults) : defaults_(defaults) {}

    // Stores the override's text under the key; "same" removes the key's entry. Observers hear of it.
    void set(std::string_view stored, std::string_view key);
    // Every stored exception, key to stored text.
    std::map<std::string, std::string> all() const;

    using Observer = std::function<void()>;
    std::uint64_t observe(Observer observer);
    void stopObserving(std::uint64_t id);

private:
    UserDefaults& defaults_;
    std::map<std::uint64_t, Observer> observers_;
    std::uint64_t nextObserver_ = 1;
};
