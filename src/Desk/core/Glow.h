#pragma once
// The glow finish: glow-in-the-dark vinyl. By day the white vinyl takes a faint pale tint; at night
// the print dims a little and the phosphor lights up through the white border and the pale parts of
// the print, with a soft green halo round the die-cut outline. The day face, the night face and the
// halo are drawn once per sticker look (the sticker art keeps them); only the level changes with the
// hour. Everything here may run on any thread.
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "Base/core/LockedValue.h"

namespace Glow {
// Whether the server offers the glow finish: false until the flags model learns otherwise.
inline LockedValue<bool> gate;

// Which glow a sticker shows: the bought finish, or a glow some stickers have for free.
enum class Kind { paid, free };

// Stickers that glow at no charge while the gate is on.
inline const std::set<std::string> free{"st_season_halloween_2026_boo"};

// An 8-bit picture, premultiplied RGBA, rows from the top.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;   // 4 × width × height
};

// The faces take the sticker's face and its art alone, stretched to the face's size: `ink` holds one
// coverage byte per face pixel (how much of it is print rather than white vinyl), rows from the top.
// Fully transparent pixels stay untouched.
Picture day(const Picture& face, std::span<const std::uint8_t> ink);
Picture night(const Picture& face, std::span<const std::uint8_t> ink);

// The halo round a finished face: the face's size plus `margin` pixels on every side.
struct Halo {
    Picture image;
    int margin = 0;
};
Halo halo(const Picture& face);

// The glow level at a minute of the local day (0 ≤ minutes < 1440): 1 through the night, 0 by day,
// easing over 20 minutes centred on 22:00 and 06:00.
double level(double minutes);
}
