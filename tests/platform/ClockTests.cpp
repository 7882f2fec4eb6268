#include "platform/testing/FakeClock.h"
#include "platform/linux/SystemClock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {
const Clock::WallTime kStart = Clock::WallTime{} + 20'000h;

// A timer's name and where the fake clock stood when it fired.
struct Firing {
    std::string name;
    Clock::WallTime at;
    bool operator==(const Firing&) const = default;
};

void PrintTo(const Firing& f, std::ostream* os) {
    *os << f.name << "@+" << std::chrono::duration_cast<std::chrono::milliseconds>(f.at - kStart).count() << "ms";
}

class FakeClockTest : public testing::Test {
protected:
    std::function<void()> record(std::string name) {
        return [this, name] { fired.push_back({name, clock.now()}); };
    }
    FakeClock clock{kStart};
    std::vector<Firing> fired;
};
}

TEST_F(FakeClockTest, AdvanceMovesBothClocksTogether) {
    const auto steadyStart = clock.monotonic();
    EXPECT_EQ(clock.now(), kStart);
    clock.advance(1500ms);
    clock.advance(0ms);
    EXPECT_EQ(clock.now(), kStart + 1500ms);
    EXPECT_EQ(clock.monotonic() - steadyStart, 1500ms);
}

TEST_F(FakeClockTest, FiresDueTimersInDeadlineOrderTiesInSchedulingOrderEachAtItsDeadline) {
    clock.after(300ms, record("a300"));
    clock.after(100ms, record("b100"));
    clock.after(300ms, record("c300"));
    clock.after(100ms, record("d100"));
    clock.after(400ms, record("e400 exactly due"));
    clock.after(401ms, record("f401 not yet"));
    clock.after(-5ms, record("g negative is now"));

    clock.advance(400ms);

    const std::vector<Firing> expected{{"g negative is now", kStart},    {"b100", kStart + 100ms},
                                       {"d100", kStart + 100ms},         {"a300", kStart + 300ms},
                                       {"c300", kStart + 300ms},         {"e400 exactly due", kStart + 400ms}};
    EXPECT_EQ(fired, expected);
    EXPECT_EQ(clock.now(), kStart + 400ms);
    EXPECT_EQ(clock.pendingTimers(), 1u);
}

TEST_F(FakeClockTest, TimersScheduledByCallbacksFireInTheSameAdvanceWhenDue) {
    clock.after(100ms, [this] {
        record("a100")();
        clock.after(0ms, record("c scheduled at 100 for 100"));     // after b: same deadline, scheduled later
        clock.after(50ms, record("d scheduled at 100 for 150"));
        clock.after(500ms, record("e scheduled at 100 for 600"));
    });
    clock.after(100ms, record("b100"));

    clock.advance(200ms);

    const std::vector<Firing> expected{{"a100", kStart + 100ms},
                                       {"b100", kStart + 100ms},
                                       {"c scheduled at 100 for 100", kStart + 100ms},
                                       {"d scheduled at 100 for 150", kStart + 150ms}};
    EXPECT_EQ(fired, expected);
    EXPECT_EQ(clock.pendingTimers(), 1u);
    clock.advance(400ms);
    EXPECT_EQ(fired.back(), (Firing{"e scheduled at 100 for 600", kStart + 600ms}));
}

TEST_F(FakeClockTest, CancelWorksFromInsideCallbacksAndIgnoresSpentIds) {
    Clock::TimerId self = 0, later = 0, tie = 0;
    self = clock.after(100ms, [&] {
        record("a")();
        clock.cancel(self);    // already firing: nothing to do
        clock.cancel(tie);     // due at this very moment, not yet run
        clock.cancel(later);
    });
    tie = clock.after(100ms, record("tie"));
    later = clock.after(200ms, record("later"));
    EXPECT_NE(self, 0u);
    EXPECT_NE(self, tie);

    clock.advance(1s);

    EXPECT_EQ(fired, (std::vector<Firing>{{"a", kStart + 100ms}}));
    EXPECT_EQ(clock.pendingTimers(), 0u);
    clock.cancel(self);
    clock.cancel(12345);
}

TEST_F(FakeClockTest, SetNowJumpsTheWallClockWithoutFiringOrMovingDeadlines) {
    clock.after(1000ms, record("a"));
    const auto steady = clock.monotonic();
    const auto jumped = kStart + 2h;

    clock.setNow(jumped);

    EXPECT_TRUE(fired.empty());
    EXPECT_EQ(clock.monotonic(), steady);
    clock.advance(999ms);
    EXPECT_TRUE(fired.empty());
    clock.advance(1ms);
    EXPECT_EQ(fired, (std::vector<Firing>{{"a", jumped + 1000ms}}));
}

namespace {
// Runs the event loop until `done` or a generous bound (only a broken clock ever reaches it).
void processEventsUntil(const bool& done) {
    QDeadlineTimer bound(10s);
    while (!done && !bound.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}
}

TEST(SystemClock, FiresThroughTheEventLoopOnItsThreadAndSkipsCancelledTimers) {
    SystemClock clock;
    bool fired = false, cancelledFired = false;
    QThread* firedOn = nullptr;
    const auto cancelled = clock.after(0ms, [&] { cancelledFired = true; });
    clock.after(1ms, [&] {
        fired = true;
        firedOn = QThread::currentThread();
    });
    clock.cancel(cancelled);
    EXPECT_FALSE(fired);   // only the event loop runs timers

    processEventsUntil(fired);

    EXPECT_TRUE(fired);
    EXPECT_EQ(firedOn, QCoreApplication::instance()->thread());
    EXPECT_FALSE(cancelledFired);
}

TEST(SystemClock, TimersFromAnotherThreadRunOnTheClocksThread) {
    SystemClock clock;
    bool fired = false;
    QThread* firedOn = nullptr;
    std::thread([&] {
        clock.after(0ms, [&] {
            fired = true;
            firedOn = QThread::currentThread();
        });
    }).join();

    processEventsUntil(fired);

    EXPECT_TRUE(fired);
    EXPECT_EQ(firedOn, QCoreApplication::instance()->thread());
}
