// Every haptic step reaches the test hook, then the actuator, then the trace log, and a machine
// without an actuator still logs the step.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Desk/core/Haptics.h"
#include "support/TraceCapture.h"
#include "platform/HapticActuator.h"
#include "platform/linux/NoHaptics.h"

namespace {

class RecordingActuator : public HapticActuator {
public:
    explicit RecordingActuator(std::vector<std::string>& events) : events_(events) {}
    bool available() const override { return true; }
    void perform(HapticPattern pattern) override { events_.push_back("actuator " + name(pattern)); }

    static std::string name(HapticPattern pattern) {
        switch (pattern) {
        case HapticPattern::generic: return "generic";
        case HapticPattern::alignment: return "alignment";
        case HapticPattern::levelChange: return "levelChange";
        }
        return "?";
    }

private:
    std::vector<std::string>& events_;
};

class HapticsTest : public ::testing::Test {
protected:
    void TearDown() override {
        Haptics::record = nullptr;
        Haptics::install(nullptr);
    }
};

TEST_F(HapticsTest, HookThenActuatorThenTraceLine) {
    std::vector<std::string> events;
    Haptics::record = [&](HapticPattern p) { events.push_back("hook " + RecordingActuator::name(p)); };
    Haptics::install(std::make_shared<RecordingActuator>(events));
    TraceCapture trace;

    Haptics::perform(HapticPattern::alignment, "landed");
    Haptics::perform(HapticPattern::levelChange, "peeled");

    EXPECT_EQ(events, (std::vector<std::string>{"hook alignment", "actuator alignment", "hook levelChange",
                                                "actuator levelChange"}));
    EXPECT_EQ(trace.linesStartingWith("haptic: "), (std::vector<std::string>{"haptic: landed", "haptic: peeled"}));
}

TEST_F(HapticsTest, WithoutHookOrActuatorOnlyTheTraceLineIsWritten) {
    TraceCapture trace;
    Haptics::perform(HapticPattern::generic, "pet reacted");
    Haptics::install(std::make_shared<NoHaptics>());
    Haptics::perform(HapticPattern::generic, "size step");
    EXPECT_EQ(trace.linesStartingWith("haptic: "),
              (std::vector<std::string>{"haptic: pet reacted", "haptic: size step"}));
    EXPECT_FALSE(NoHaptics().available());
}

}
