#pragma once
// The Linux desktop's actuator: no trackpad here can be asked to tap, so nothing is felt; the steps
// still reach the trace log through Haptics.
#include "platform/HapticActuator.h"

class NoHaptics : public HapticActuator {
public:
    bool available() const override;
    void perform(HapticPattern pattern) override;
};
