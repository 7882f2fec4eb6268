#include "Desk/core/Glow.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "Desk/core/Weathering.h"

namespace Glow {
namespace {
// The glow's numbers; the web renderer uses the same ones, so a sticker glows alike everywhere.
constexpr double kHourOn = 22, kHourOff = 6, kFadeMinutes = 20;
constexpr std::array<double, 3> kPhosphorGlow{0.49, 1, 0.63}, kPhosphorHighlight{0.78, 1, 0.82};
constexpr std::array<double, 3> kDayTint{0.94, 0.985, 0.92};
constexpr double kDayBorder = 0.4, kDayInk = 0.03;
constexpr double kNightDim = 0.84, kNightDesaturate = 0.12, kNightEmit = 0.95, kNightInkEmit = 0.8,
                 kNightInkGamma = 4, kNightRim = 0.25, kNightRimRadius = 0.025, kNightAbsorb = 0.85;
constexpr std::array<double, 3> kHaloColor{0.49, 1, 0.63};
constexpr double kHaloMargin = 0.2;

struct HaloLayer {
    double sigma, alpha;
    std::array<double, 3> color;
};
// Widest and faintest first, so the tight bright layer lies on top.
constexpr std::array<HaloLayer, 3> kHaloLayers{HaloLayer{0.055, 0.5, kHaloColor}, HaloLayer{0.02, 0.75, kHaloColor},
                                               HaloLayer{0.005, 0.95, {0.78, 1, 0.82}}};

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
std::uint8_t byteOf(double v) { return static_cast<std::uint8_t>(std::floor(clamp01(v) * 255 + 0.5)); }

// A float picture: straight colour, coverage and the art's own coverage per pixel.
struct Pixels {
    int width = 0, height = 0;
    std::vector<double> r, g, b, a, ink;

    Pixels(const Picture& face, std::span<const std::uint8_t> inkBytes) : width(face.width), height(face.height) {
        const std::size_t n = static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0));
        r.assign(n, 0), g.assign(n, 0), b.assign(n, 0), a.assign(n, 0), ink.assign(n, 0);
        for (std::size_t i = 0; i < n && 4 * i + 3 < face.rgba.size(); ++i) {
            a[i] = face.rgba[4 * i + 3] / 255.0;
            if (a[i] > 0) {
                r[i] = std::min(1.0, face.rgba[4 * i] / 255.0 / a[i]);
                g[i] = std::min(1.0, face.rgba[4 * i + 1] / 255.0 / a[i]);
                b[i] = std::min(1.0, face.rgba[4 * i + 2] / 255.0 / a[i]);
            }
            if (i < inkBytes.size()) ink[i] = inkBytes[i] / 255.0;
        }
    }

    Picture picture() const {
        Picture out{width, height, std::vector<std::uint8_t>(4 * a.size())};
        for (std::size_t i = 0; i < a.size(); ++i) {
            const double alpha = clamp01(a[i]);
            out.rgba[4 * i] = byteOf(clamp01(r[i]) * alpha);
            out.rgba[4 * i + 1] = byteOf(clamp01(g[i]) * alpha);
            out.rgba[4 * i + 2] = byteOf(clamp01(b[i]) * alpha);
            out.rgba[4 * i + 3] = byteOf(alpha);
        }
        return out;
    }
};

int pixelsOf(double length, int longSide) { return static_cast<int>(std::floor(length * longSide + 0.5)); }
}

Picture day(const Picture& face, std::span<const std::uint8_t> ink) {
    Pixels p(face, ink);
    for (std::size_t i = 0; i < p.a.size(); ++i) {
        if (!(p.a[i] > 0)) continue;
        const double k = p.ink[i] * kDayInk + (1 - p.ink[i]) * kDayBorder;
        p.r[i] += (kDayTint[0] - p.r[i]) * k;
        p.g[i] += (kDayTint[1] - p.g[i]) * k;
        p.b[i] += (kDayTint[2] - p.b[i]) * k;
    }
    return p.picture();
}

Picture night(const Picture& face, std::span<const std::uint8_t> ink) {
    Pixels p(face, ink);
    const int longSide = std::max(p.width, p.height);
    const int radius = std::max(1, pixelsOf(kNightRimRadius, longSide));
    const std::vector<float> coverage(p.a.begin(), p.a.end());
    const std::vector<float> blurred = Weathering::blur3(coverage, p.width, p.height, radius);
    for (std::size_t i = 0; i < p.a.size(); ++i) {
        if (!(p.a[i] > 0)) continue;
        const float edge = std::clamp(2 * (1 - blurred[i]), 0.0f, 1.0f);   // 1 at the cut, 0 deep inside
        const double y = 0.299 * p.r[i] + 0.587 * p.g[i] + 0.114 * p.b[i];
        const double lightness = std::pow(y, kNightInkGamma);
        const double e = std::min(1.0, edge * kNightRim + p.ink[i] * kNightInkEmit * lightness + (1 - p.ink[i]) * kNightEmit);
        for (auto [c, k] : {std::pair{&p.r[i], 0}, std::pair{&p.g[i], 1}, std::pair{&p.b[i], 2}}) {
            const double light = kPhosphorGlow[k] + (kPhosphorHighlight[k] - kPhosphorGlow[k]) * e;
            const double print = ((y - *c) * kNightDesaturate + *c) * kNightDim * (1 - kNightAbsorb * e);
            *c = 1 - (1 - light * e) * (1 - print);
        }
    }
    return p.picture();
}

Halo halo(const Picture& face) {
    const int w = face.width, h = face.height;
    const int longSide = std::max(w, h);
    const int m = std::max(2, pixelsOf(kHaloMargin, longSide));
    const int cw = w + 2 * m, ch = h + 2 * m;
    const std::size_t n = static_cast<std::size_t>(cw) * static_cast<std::size_t>(ch);
    std::vector<float> mask(n, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t from = 4 * (static_cast<std::size_t>(y) * w + x) + 3;
            if (from < face.rgba.size())
                mask[static_cast<std::size_t>(y + m) * cw + (x + m)] = face.rgba[from] / 255.0f;
        }

    std::vector<double> red(n, 0), green(n, 0), blue(n, 0), alpha(n, 0);
    for (const auto& layer : kHaloLayers) {
        const int radius = std::max(1, pixelsOf(layer.sigma, longSide));
        const std::vector<float> blurred = Weathering::blur3(mask, cw, ch, radius);
        for (std::size_t i = 0; i < n; ++i) {
            const double j = clamp01(blurred[i] * layer.alpha);
            red[i] = red[i] * (1 - j) + layer.color[0] * j;
            green[i] = green[i] * (1 - j) + layer.color[1] * j;
            blue[i] = blue[i] * (1 - j) + layer.color[2] * j;
            alpha[i] = j + (1 - j) * alpha[i];
        }
    }
    Halo out{{cw, ch, std::vector<std::uint8_t>(4 * n)}, m};
    for (std::size_t i = 0; i < n; ++i) {
        out.image.rgba[4 * i] = byteOf(red[i]);
        out.image.rgba[4 * i + 1] = byteOf(green[i]);
        out.image.rgba[4 * i + 2] = byteOf(blue[i]);
        out.image.rgba[4 * i + 3] = byteOf(alpha[i]);
    }
    return out;
}

double level(double minutes) {
    const double half = kFadeMinutes * 0.5, on = kHourOn * 60, off = kHourOff * 60;
    const auto smooth = [](double x) {
        x = clamp01(x);
        return x * x * (3 - 2 * x);
    };
    const double rising = smooth((minutes - (on - half)) / kFadeMinutes);
    const double falling = 1 - smooth((minutes - (off - half)) / kFadeMinutes);
    return std::max(rising, falling);
}
}
