#include "platform/testing/FakeClock.h"

#include <algorithm>
#include <stdexcept>

namespace {
// Far from the steady clock's zero, so code that treats a zero time point as "never" is not fooled.
constexpr auto kSteadyStart = std::chrono::steady_clock::time_point{std::chrono::hours(24)};
}

FakeClock::FakeClock(WallTime start) : wall_(start), steady_(kSteadyStart) {}

Clock::TimerId FakeClock::after(Duration delay, std::function<void()> action) {
    const TimerId id = nextId_++;
    timers_.emplace(Key{steady_ + std::max(delay, Duration::zero()), id}, std::move(action));
    return id;
}

void FakeClock::cancel(TimerId id) {
    auto it = std::find_if(timers_.begin(), timers_.end(), [id](const auto& timer) { return timer.first.second == id; });
    if (it != timers_.end()) timers_.erase(it);
}

void FakeClock::advance(Duration span) {
    if (span < Duration::zero()) throw std::invalid_argument("FakeClock::advance: time cannot go back");
    const SteadyTime target = steady_ + span;
    // Takes one timer at a time, so whatever a callback schedules or cancels is seen by the next turn.
    while (!timers_.empty() && timers_.begin()->first.first <= target) {
        auto due = timers_.extract(timers_.begin());
        moveTo(due.key().first);
        due.mapped()();
    }
    moveTo(target);
}

// Never backwards: a callback may have advanced the clock past the outer advance's target.
void FakeClock::moveTo(SteadyTime when) {
    if (when <= steady_) return;
    wall_ += std::chrono::duration_cast<WallTime::duration>(when - steady_);
    steady_ = when;
}
