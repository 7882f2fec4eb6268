#pragma once
// The image operations the sticker renderer is built from, each a pure function on float rasters.
// Extents follow layered-compositing rules: blurs and dilations grow the extent by their reach,
// compositing covers the union of its inputs, and whatever lies outside an extent is clear.
#include <array>

#include "Base/render/FloatImage.h"
#include "Base/render/FloatRows.h"

// A 2-D affine map: (x, y) → (a x + c y + tx, b x + d y + ty).
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Affine translation(double dx, double dy) { return {1, 0, 0, 1, dx, dy}; }
    static Affine rotation(double radians);
    static Affine scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    // This map followed by `next`.
    Affine then(const Affine& next) const;
    Affine inverted() const;
    void map(double x, double y, double& ox, double& oy) const {
        ox = a * x + c * y + tx;
        oy = b * x + d * y + ty;
    }
};

// Rows of a colour matrix: each output channel is the dot product of its vector with the straight
// (unpremultiplied) input colour, plus its bias.
struct ColorMatrix {
    std::array<float, 4> r{1, 0, 0, 0}, g{0, 1, 0, 0}, b{0, 0, 1, 0}, a{0, 0, 0, 1}, bias{0, 0, 0, 0};
};

// How sampling treats points outside an image: clear, or the nearest edge pixel repeated forever.
enum class Edge { clear, clamp };

namespace ImageFilters {
FloatImage colorMatrix(const FloatImage& image, const ColorMatrix& m);
// The alpha vector only, (0, 0, 0, k): the image at k times its opacity.
FloatImage opacity(const FloatImage& image, float k);
AlphaImage alphaOf(const FloatImage& image);

// The per-channel maximum over a disc of the radius; the extent grows by the radius rounded up.
FloatImage morphologyMaximum(const FloatImage& image, double radius);
AlphaImage morphologyMaximum(const AlphaImage& image, double radius);

// A Gaussian of standard deviation `sigma` pixels; the extent grows by 3 sigma rounded up.
FloatImage gaussianBlur(const FloatImage& image, double sigma);
AlphaImage gaussianBlur(const AlphaImage& image, double sigma);

// Lanczos-3 resampling by `scale` (horizontally scale × aspect); the extent scales with it, rounded
// outward.
FloatImage lanczosScale(const FloatImage& image, double scale, double aspect = 1);
AlphaImage lanczosScale(const AlphaImage& image, double scale, double aspect = 1);

// `top` over `bottom`, and `image` kept only where `backdrop` is opaque (in its alpha).
FloatImage sourceOver(const FloatImage& top, const FloatImage& bottom);
FloatImage sourceIn(const FloatImage& image, const FloatImage& backdrop);
// A linear mix from `from` (time 0) to `to` (time 1), on the union of the extents.
FloatImage dissolve(const FloatImage& from, const FloatImage& to, double time);

// A radial gradient: colour0 inside radius0, colour1 beyond radius1, linear in between, drawn on
// `extent`. Colours are premultiplied.
FloatImage radialGradient(double cx, double cy, double radius0, double radius1, Rgba color0, Rgba color1,
                          PixelRect extent);

FloatImage crop(const FloatImage& image, PixelRect rect);
AlphaImage crop(const AlphaImage& image, PixelRect rect);
FloatImage translated(FloatImage image, int dx, int dy);
// The infinite image that repeats the edge pixels outward, seen through `rect`.
FloatImage clampToExtent(const FloatImage& image, PixelRect rect);
// The image moved by `transform`, sampled bilinearly at the pixel centres of `out`.
FloatImage affineTransform(const FloatImage& image, const Affine& transform, PixelRect out, Edge edge = Edge::clear);
// A move by a fraction of a pixel, resampled; the extent grows by a pixel where the move is fractional.
FloatImage translated(const FloatImage& image, double dx, double dy);

// Bilinear sample at a point of the plane (pixel centres at half-integers).
Rgba sample(const FloatImage& image, double x, double y, Edge edge = Edge::clear);

// The same with clear surroundings, cheap enough for per-pixel use in a loop.
inline Rgba sampleClear(const FloatImage& image, double x, double y) {
    const PixelRect& e = image.extent();
    const double fx = x - 0.5 - e.x, fy = y - 0.5 - e.y;
    if (!(fx > -1 && fy > -1 && fx < e.width && fy < e.height)) return {};
    const int ix = fx < 0 ? -1 : static_cast<int>(fx), iy = fy < 0 ? -1 : static_cast<int>(fy);
    const float tx = static_cast<float>(fx - ix), ty = static_cast<float>(fy - iy);
    using FloatRows::Lanes;
    if (ix >= 0 && iy >= 0 && ix + 1 < e.width && iy + 1 < e.height) {   // all four neighbours inside
        const float* lowRow = &image.row(e.height - 1 - iy)[ix].r;
        const float* highRow = &image.row(e.height - 2 - iy)[ix].r;
        const Lanes v = (FloatRows::load(lowRow) * (1 - tx) + FloatRows::load(lowRow + 4) * tx) * (1 - ty) +
                        (FloatRows::load(highRow) * (1 - tx) + FloatRows::load(highRow + 4) * tx) * ty;
        return {v[0], v[1], v[2], v[3]};
    }
    const bool left = ix >= 0, right = ix + 1 < e.width, low = iy >= 0, high = iy + 1 < e.height;
    // Rows run top first: plane row iy is storage row height - 1 - iy.
    const Rgba* lowRow = low ? image.row(e.height - 1 - iy) : nullptr;
    const Rgba* highRow = high ? image.row(e.height - 2 - iy) : nullptr;
    auto pixel = [](const Rgba* row, bool inside, int at) {
        return row && inside ? FloatRows::load(&row[at].r) : Lanes{0, 0, 0, 0};
    };
    const Lanes v = (pixel(lowRow, left, ix) * (1 - tx) + pixel(lowRow, right, ix + 1) * tx) * (1 - ty) +
                    (pixel(highRow, left, ix) * (1 - tx) + pixel(highRow, right, ix + 1) * tx) * ty;
    return {v[0], v[1], v[2], v[3]};
}
}
