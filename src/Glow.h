#pragma once
// The glow finish as code off the main thread sees it.
#include "LockedValue.h"

namespace Glow {
// Whether the server offers the glow finish: false until the flags model learns otherwise.
inline LockedValue<bool> gate;
}
