#include "platform/linux/SystemClock.h"

#include <QObject>
#include <QThread>
#include <QTimer>

namespace {
// Coarse timers may fire up to 5% late, which is plenty for minutes-long polls but visible in a short
// animation step or a debounce.
constexpr Clock::Duration kPreciseBelow{2'000};
}

SystemClock& SystemClock::shared() {
    static SystemClock clock;
    return clock;
}

SystemClock::SystemClock() : context_(std::make_unique<QObject>()) {}

SystemClock::~SystemClock() = default;

Clock::WallTime SystemClock::now() const { return std::chrono::system_clock::now(); }

std::chrono::steady_clock::time_point SystemClock::monotonic() const { return std::chrono::steady_clock::now(); }

Clock::TimerId SystemClock::after(Duration delay, std::function<void()> action) {
    TimerId id = 0;
    {
        std::lock_guard lock(mutex_);
        id = nextId_++;
        pending_.emplace(id, nullptr);
    }
    if (QThread::currentThread() == context_->thread()) {
        start(id, delay, std::move(action));
    } else {
        QMetaObject::invokeMethod(
            context_.get(), [this, id, delay, action = std::move(action)]() mutable { start(id, delay, std::move(action)); },
            Qt::QueuedConnection);
    }
    return id;
}

// Runs on the clock's thread. A timer cancelled before it got here is simply not started.
void SystemClock::start(TimerId id, Duration delay, std::function<void()> action) {
    std::lock_guard lock(mutex_);
    auto it = pending_.find(id);
    if (it == pending_.end()) return;
    auto* timer = new QTimer(context_.get());
    timer->setSingleShot(true);
    timer->setTimerType(delay < kPreciseBelow ? Qt::PreciseTimer : Qt::CoarseTimer);
    QObject::connect(timer, &QTimer::timeout, context_.get(),
                     [this, id, timer, action = std::move(action)] { fire(id, timer, action); });
    timer->start(std::max(delay, Duration::zero()));
    it->second = timer;
}

// Whoever takes the timer out of `pending_` deletes it: here when it fires, in cancel() otherwise.
void SystemClock::fire(TimerId id, QTimer* timer, const std::function<void()>& action) {
    {
        std::lock_guard lock(mutex_);
        if (pending_.erase(id) == 0) return;
    }
    // The action is stored in the timer's connection, so it must outlive the call.
    timer->deleteLater();
    action();
}

void SystemClock::cancel(TimerId id) {
    QTimer* timer = nullptr;
    {
        std::lock_guard lock(mutex_);
        auto it = pending_.find(id);
        if (it == pending_.end()) return;
        timer = it->second;
        pending_.erase(it);
    }
    if (!timer) return;
    if (QThread::currentThread() == context_->thread())
        delete timer;
    else
        QMetaObject::invokeMethod(context_.get(), [timer] { delete timer; }, Qt::QueuedConnection);
}
