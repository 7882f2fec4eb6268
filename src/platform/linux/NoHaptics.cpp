#include "platform/linux/NoHaptics.h"

bool NoHaptics::available() const { return false; }

void NoHaptics::perform(HapticPattern) {}
