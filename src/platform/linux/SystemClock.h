#pragma once
// The real clock: system time, steady time, and delays run by Qt timers on the clock's thread.
#include "platform/Clock.h"

#include <memory>
#include <mutex>
#include <unordered_map>

class QObject;
class QTimer;

class SystemClock final : public Clock {
public:
    // The clock belongs to the thread that makes it (the main thread for the application's clock);
    // that thread needs a running Qt event loop for delays to fire.
    // The application's clock, made on first use (on the main thread) and kept for the process.
    static SystemClock& shared();

    SystemClock();
    ~SystemClock() override;
    SystemClock(const SystemClock&) = delete;
    SystemClock& operator=(const SystemClock&) = delete;

    WallTime now() const override;
    std::chrono::steady_clock::time_point monotonic() const override;
    // May be called from any thread; the action always runs on the clock's thread.
    TimerId after(Duration delay, std::function<void()> action) override;
    void cancel(TimerId id) override;

private:
    void start(TimerId id, Duration delay, std::function<void()> action);
    void fire(TimerId id, QTimer* timer, const std::function<void()>& action);

    std::unique_ptr<QObject> context_;                 // owns the timers; lives on the clock's thread
    std::mutex mutex_;
    std::unordered_map<TimerId, QTimer*> pending_;     // null until started on the clock's thread
    TimerId nextId_ = 1;
};
