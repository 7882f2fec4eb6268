#include "Desk/core/Haptics.h"

#include <string>

#include "Base/core/Trace.h"
#include "platform/HapticActuator.h"

namespace {
std::shared_ptr<HapticActuator>& installedActuator() {
    static std::shared_ptr<HapticActuator> actuator;
    return actuator;
}
}

namespace Haptics {

void perform(HapticPattern pattern, std::string_view label) {
    if (auto& actuator = installedActuator())
        actuator->perform(pattern);
    Trace::log("haptic: " + std::string(label));
}

void install(std::shared_ptr<HapticActuator> actuator) { installedActuator() = std::move(actuator); }

}
