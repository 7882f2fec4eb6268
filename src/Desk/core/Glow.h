#pragma once
// The glow finish as code off the main thread sees it.
#include <set>
#include <string>

#include "Base/core/LockedValue.h"

namespace Glow {
// Whether the server offers the glow finish: false until the flags model learns otherwise.
inline LockedValue<bool> gate;
}

namespace Glow {
// Which glow a sticker shows: the bought finish, or a glow some stickers have for free.
enum class Kind { paid, free };
}

namespace Glow {
// Stickers that glow at no charge while the gate is on.
inline const std::set<std::string> free{"st_season_halloween_2026_boo"};
}
