#pragma once
// The device that lets the user feel a haptic step (a trackpad's actuator). Desktops without one
// answer unavailable and ignore every step.
#include "Desk/core/Haptics.h"

class HapticActuator {
public:
    virtual ~HapticActuator() = default;
    virtual bool available() const = 0;
    virtual void perform(HapticPattern pattern) = 0;
};
