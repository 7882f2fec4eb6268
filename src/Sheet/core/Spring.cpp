#include "Sheet/core/Spring.h"

#include <cmath>
#include <numbers>

namespace Spring {
namespace {
// x(t) of a unit step for x'' + 2ζω x' + ω² x = ω², starting at rest at 0.
double offset(const Motion& motion, double t) {
    const double omega = 2 * std::numbers::pi / motion.response;
    const double zeta = motion.dampingFraction;
    if (zeta < 1) {
        const double wd = omega * std::sqrt(1 - zeta * zeta);
        return std::exp(-zeta * omega * t) * (std::cos(wd * t) + zeta * omega / wd * std::sin(wd * t));
    }
    if (zeta == 1) return std::exp(-omega * t) * (1 + omega * t);
    const double root = std::sqrt(zeta * zeta - 1);
    const double r1 = -omega * (zeta - root), r2 = -omega * (zeta + root);
    return (r2 * std::exp(r1 * t) - r1 * std::exp(r2 * t)) / (r2 - r1);
}
}

double progress(const Motion& motion, double seconds) {
    if (seconds <= 0) return 0;
    return 1 - offset(motion, seconds);
}

bool settled(const Motion& motion, double seconds) {
    const double step = 1e-3;
    return std::abs(1 - progress(motion, seconds)) < 1e-3 &&
           std::abs(progress(motion, seconds + step) - progress(motion, seconds)) / step < 1e-2;
}
}
