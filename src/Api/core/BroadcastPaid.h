#pragma once
// Paid broadcasts (extra slots, Plus) as code off the main thread sees them.
#include "Base/core/LockedValue.h"

namespace BroadcastPaid {
// Whether the server has opened paid broadcasts: false until the flags model learns otherwise.
inline LockedValue<bool> gate;
}
