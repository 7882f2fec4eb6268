// Every haptic step reaches the installed actuator before the trace log, and a machine without an
// actuator still logs the step.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Desk/core/Haptics.h"
#include "support/TraceCapture.h"
#include "platform/linux/NoHaptics.h"
#include "platform/testing/RecordingHaptics.h"

namespace {

// Notes, with each step, how many trace lines of steps were written when the actuator played it.
class OrderedActuator final : public RecordingHaptics {
public:
    explicit OrderedActuator(const TraceCapture& trace) : trace_(trace) {}
    void perform(HapticPattern pattern) override {
        RecordingHaptics::perform(pattern);
        traceLinesBefore.push_back(trace_.linesStartingWith("haptic: ").size());
    }
    std::vector<std::size_t> traceLinesBefore;

private:
    const TraceCapture& trace_;
};

class HapticsTest : public ::testing::Test {
protected:
    void TearDown() override { Haptics::install(nullptr); }
};

TEST_F(HapticsTest, ActuatorThenTraceLine) {
    TraceCapture trace;
    auto actuator = std::make_shared<OrderedActuator>(trace);
    Haptics::install(actuator);

    Haptics::perform(HapticPattern::alignment, "landed");
    Haptics::perform(HapticPattern::levelChange, "peeled");

    EXPECT_EQ(actuator->performed, (std::vector{HapticPattern::alignment, HapticPattern::levelChange}));
    EXPECT_EQ(actuator->traceLinesBefore, (std::vector<std::size_t>{0, 1})) << "each step is felt before it is logged";
    EXPECT_EQ(trace.linesStartingWith("haptic: "), (std::vector<std::string>{"haptic: landed", "haptic: peeled"}));
}

TEST_F(HapticsTest, WithoutAnActuatorOnlyTheTraceLineIsWritten) {
    TraceCapture trace;
    Haptics::perform(HapticPattern::generic, "pet reacted");
    Haptics::install(std::make_shared<NoHaptics>());
    Haptics::perform(HapticPattern::generic, "size step");
    EXPECT_EQ(trace.linesStartingWith("haptic: "),
              (std::vector<std::string>{"haptic: pet reacted", "haptic: size step"}));
    EXPECT_FALSE(NoHaptics().available());
}

}
