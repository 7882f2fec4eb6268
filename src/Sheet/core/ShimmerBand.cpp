#include "Sheet/core/ShimmerBand.h"

#include <cmath>

namespace ShimmerBand {
namespace {
// The phases between which the band [leading, leading + 0.6 w] meets the box [0, w].
constexpr double kEnters = -kWidthFraction / kTravel;
constexpr double kLeaves = 1 / kTravel;
}

double phase(double seconds) {
    if (!(seconds > 0)) return -1;
    const double within = std::fmod(seconds, kPassSeconds) / kPassSeconds;
    return -1 + 2 * within;
}

double leading(double width, double phase) { return width * phase * kTravel; }

bool overBox(double p) { return p > kEnters && p < kLeaves; }

double untilOverBox(double seconds) {
    const double p = phase(seconds);
    if (overBox(p)) return 0;
    // The band enters at the same phase in every pass: later in this pass, or in the next one.
    const double enters = (kEnters + 1) / 2 * kPassSeconds;
    const double into = (p + 1) / 2 * kPassSeconds;
    const double wait = into <= enters ? enters - into : kPassSeconds - into + enters;
    // Land just inside the band's window rather than on its edge.
    return wait + 1e-3;
}

bool still(bool reduceMotion, const char* snapshotVariable) { return reduceMotion || snapshotVariable != nullptr; }
}
