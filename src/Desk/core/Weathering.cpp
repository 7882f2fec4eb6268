#include "Desk/core/Weathering.h"

namespace Weathering {
namespace {
// One box pass along lines of `count` samples `stride` apart; a running total keeps it independent of
// the radius.
void boxPass(const float* in, float* out, int lines, int lineStep, int count, int stride, int radius) {
    const double divisor = 2.0 * radius + 1;
    for (int line = 0; line < lines; ++line) {
        const float* src = in + static_cast<std::ptrdiff_t>(line) * lineStep;
        float* dst = out + static_cast<std::ptrdiff_t>(line) * lineStep;
        auto at = [&](int i) { return i >= 0 && i < count ? static_cast<double>(src[static_cast<std::ptrdiff_t>(i) * stride]) : 0.0; };
        double sum = 0;
        for (int i = -radius; i <= radius; ++i) sum += at(i);
        for (int i = 0; i < count; ++i) {
            dst[static_cast<std::ptrdiff_t>(i) * stride] = static_cast<float>(sum / divisor);
            sum += at(i + radius + 1) - at(i - radius);
        }
    }
}
}

std::vector<float> blur3(const std::vector<float>& plane, int width, int height, int radius) {
    std::vector<float> result = plane;
    if (width <= 0 || height <= 0 || radius <= 0) return result;
    std::vector<float> scratch(result.size());
    for (int round = 0; round < 3; ++round) {
        boxPass(result.data(), scratch.data(), height, width, width, 1, radius);
        boxPass(scratch.data(), result.data(), width, 1, height, width, radius);
    }
    return result;
}
}
