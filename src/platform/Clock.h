#pragma once
// The one source of "now" and of delays, so tests can run on a fake clock.
#include <chrono>
#include <cstdint>
#include <functional>

class Clock {
public:
    using WallTime = std::chrono::system_clock::time_point;
    using Duration = std::chrono::milliseconds;
    using TimerId = std::uint64_t;

    virtual ~Clock() = default;
    // Wall-clock time (may jump when the user changes the clock).
    virtual WallTime now() const = 0;
    // Monotonic time since an arbitrary start; for measuring spans and deadlines.
    virtual std::chrono::steady_clock::time_point monotonic() const = 0;
    // Runs `action` once, `delay` from now, on the thread that owns the clock (the main thread for the
    // system clock). Returns an id for cancel(); ids are never 0.
    virtual TimerId after(Duration delay, std::function<void()> action) = 0;
    // Cancels a pending timer; cancelling one that fired or was cancelled does nothing.
    virtual void cancel(TimerId id) = 0;
};
