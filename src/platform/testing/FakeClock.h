#pragma once
// The clock double: time stands still until the test moves it, and timers fire only inside advance().
#include "platform/Clock.h"

#include <cstddef>
#include <map>
#include <utility>

class FakeClock final : public Clock {
public:
    explicit FakeClock(WallTime start);

    WallTime now() const override { return wall_; }
    std::chrono::steady_clock::time_point monotonic() const override { return steady_; }
    TimerId after(Duration delay, std::function<void()> action) override;
    void cancel(TimerId id) override;

    // Moves both times forward by `span` (not negative), firing every timer that falls due on the way
    // in deadline order (ties in the order they were scheduled), each with the clock standing at its
    // own deadline. Timers that callbacks schedule or cancel along the way count as well.
    void advance(Duration span);
    // Sets the wall clock without firing anything, as when the user changes the system time. Timers
    // keep their deadlines on the steady clock.
    void setNow(WallTime wall) { wall_ = wall; }
    std::size_t pendingTimers() const { return timers_.size(); }

private:
    using SteadyTime = std::chrono::steady_clock::time_point;
    using Key = std::pair<SteadyTime, TimerId>;   // ids grow, so they order ties by scheduling

    void moveTo(SteadyTime when);

    WallTime wall_;
    SteadyTime steady_;
    std::map<Key, std::function<void()>> timers_;
    TimerId nextId_ = 1;
};
