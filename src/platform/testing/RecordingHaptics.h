#pragma once
// The actuator double: an actuator that is there and remembers every step it was asked to play.
#include <vector>

#include "platform/HapticActuator.h"

class RecordingHaptics : public HapticActuator {
public:
    bool available() const override { return true; }
    void perform(HapticPattern pattern) override { performed.push_back(pattern); }

    std::vector<HapticPattern> performed;
};
