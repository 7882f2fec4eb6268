#pragma once
// Where the loading shimmer's band of light stands: one linear pass of 1.3 seconds from fully before
// the box's leading edge to fully past its trailing edge, over and over. The band is 60 % of the box
// wide and travels 1.6 box widths each way, so it touches the box only during part of each pass; the
// rest of the pass needs no frames at all.
#include <cstdlib>

namespace ShimmerBand {
inline constexpr double kPassSeconds = 1.3;
inline constexpr double kWidthFraction = 0.6;
inline constexpr double kTravel = 1.6;
inline constexpr double kPeakOpacity = 0.22;

// The phase after `seconds` on screen: −1 at the start of every pass, rising linearly toward 1.
double phase(double seconds);
// The band's leading edge, in the box's own coordinates, for a box `width` wide.
double leading(double width, double phase);
// Whether any of the band lies over the box at that phase (−0.375 < phase < 0.625).
bool overBox(double phase);
// Seconds from `seconds` until the band next comes over the box; 0 while it is over it.
double untilOverBox(double seconds);

// The band is left out when the user asked to reduce motion, or in snapshot renders: the variable
// QUILLORY_SNAPSHOT_ACTIVE is present, whatever its value.
bool still(bool reduceMotion, const char* snapshotVariable = std::getenv("QUILLORY_SNAPSHOT_ACTIVE"));
}
