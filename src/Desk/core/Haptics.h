#pragma once
// Haptic steps of the desk: a sticker landing, snapping to the grid, peeling off, a pet reacting.
// Each step reaches the installed actuator, then the trace log, in that order; the trace line is
// written even where the machine has nothing to feel it with.
#include <memory>
#include <string_view>

class HapticActuator;

enum class HapticPattern { generic, alignment, levelChange };

namespace Haptics {
// Plays one step and writes the trace line "haptic: " + label.
void perform(HapticPattern pattern, std::string_view label);
// The device that plays the steps; none installed (the default) plays nothing.
void install(std::shared_ptr<HapticActuator> actuator);
}
