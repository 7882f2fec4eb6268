#include "Base/render/ImageFilters.h"

#include <cmath>
#include <numbers>
#include <type_traits>

#include "Base/render/FloatRows.h"

Affine Affine::rotation(double radians) {
    const double c = std::cos(radians), s = std::sin(radians);
    return {c, s, -s, c, 0, 0};
}

Affine Affine::then(const Affine& n) const {
    return {n.a * a + n.c * b,         n.b * a + n.d * b,         n.a * c + n.c * d,
            n.b * c + n.d * d,         n.a * tx + n.c * ty + n.tx, n.b * tx + n.d * ty + n.ty};
}

Affine Affine::inverted() const {
    const double det = a * d - b * c;
    if (det == 0) return {0, 0, 0, 0, 0, 0};
    const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
}

namespace {

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
float dot(const std::array<float, 4>& v, float r, float g, float b, float a) {
    return v[0] * r + v[1] * g + v[2] * b + v[3] * a;
}

// A row of pixels as the floats it is made of.
template <typename P>
constexpr std::size_t kLanes = sizeof(P) / sizeof(float);
template <typename P>
float* floats(P* p) { return reinterpret_cast<float*>(p); }
template <typename P>
const float* floats(const P* p) { return reinterpret_cast<const float*>(p); }

bool isClear(const Rgba& p) { return p.r == 0 && p.g == 0 && p.b == 0 && p.a == 0; }
bool isClear(float p) { return p == 0; }

// Lanczos overshoot and running-sum drift leave values a hair outside what a pixel can hold.
void settle(Rgba& p) {
    p.a = clamp01(p.a);
    p.r = std::clamp(p.r, 0.0f, p.a);
    p.g = std::clamp(p.g, 0.0f, p.a);
    p.b = std::clamp(p.b, 0.0f, p.a);
}
void settle(float& p) { p = clamp01(p); }

template <typename P>
Raster<P> cropRaster(const Raster<P>& image, PixelRect rect) {
    const PixelRect r = image.extent().intersected(rect);
    Raster<P> out(r);
    if (r.isEmpty()) return out;
    const int firstRow = image.rowOf(r.top() - 1);
    const int column = r.x - image.extent().x;
    for (int i = 0; i < r.height; ++i)
        std::copy_n(image.row(firstRow + i) + column, r.width, out.row(i));
    return out;
}

// `image` copied into a larger clear raster over `extent` (which must contain the image).
template <typename P>
Raster<P> placedOn(const Raster<P>& image, PixelRect extent) {
    Raster<P> out(extent);
    const int firstRow = out.rowOf(image.extent().top() - 1);
    const int column = image.extent().x - extent.x;
    for (int i = 0; i < image.height(); ++i) std::copy_n(image.row(i), image.width(), out.row(firstRow + i) + column);
    return out;
}

// ---- morphology: the max over a disc, as the max over its rows of horizontal max runs, each run
// width built from the one before, so every step is a plain vectorisable pass.
template <typename P>
Raster<P> dilate(const Raster<P>& in, double radius) {
    if (in.isEmpty()) return {};
    if (radius <= 0) return in;
    const int reach = static_cast<int>(std::ceil(radius));
    Raster<P> out(in.extent().grown(reach));
    const int w = in.width(), ow = out.width();
    std::vector<int> runOf(2 * reach + 1, -1);
    int widest = 0;
    for (int dy = -reach; dy <= reach; ++dy) {
        const double left = radius * radius - double(dy) * dy;
        if (left < 0) continue;
        runOf[dy + reach] = static_cast<int>(std::floor(std::sqrt(left) + 1e-9));
        widest = std::max(widest, runOf[dy + reach]);
    }
    std::vector<std::vector<P>> runs(widest + 1, std::vector<P>(ow));
    for (int sr = 0; sr < in.height(); ++sr) {
        const P* src = in.row(sr);
        if (std::all_of(src, src + w, [](const P& p) { return isClear(p); })) continue;
        std::vector<P>& base = runs[0];
        std::fill(base.begin(), base.end(), P{});
        std::copy_n(src, w, base.begin() + reach);
        constexpr std::size_t lanes = kLanes<P>;
        for (int k = 1; k <= widest && k < ow; ++k) {
            // Run k at i is run k − 1 there, or the pixels k to either side.
            float* cur = floats(runs[k].data());
            const float* prev = floats(runs[k - 1].data());
            const float* b = floats(base.data());
            const std::size_t span = static_cast<std::size_t>(ow - k) * lanes, shift = static_cast<std::size_t>(k) * lanes;
            std::copy_n(prev, shift, cur);
            FloatRows::maxOf(cur + shift, prev + shift, b, span);
            FloatRows::maxInto(cur, b + shift, span);
        }
        for (int dy = -reach; dy <= reach; ++dy) {
            const int k = std::min(runOf[dy + reach], ow - 1);
            if (k < 0) continue;
            FloatRows::maxInto(floats(out.row(sr + reach + dy)), floats(runs[k].data()), static_cast<std::size_t>(ow) * lanes);
        }
    }
    return out;
}

// ---- blur: a sampled Gaussian for small radii, three box passes (whose variance sums to sigma²)
// for larger ones, where the cost then stays the same whatever the radius.
std::vector<float> gaussianKernel(double sigma, int reach) {
    std::vector<float> k(2 * reach + 1);
    double sum = 0;
    for (int i = -reach; i <= reach; ++i) sum += k[i + reach] = static_cast<float>(std::exp(-0.5 * i * i / (sigma * sigma)));
    for (float& v : k) v = static_cast<float>(v / sum);
    return k;
}

std::array<int, 3> boxRadii(double sigma) {
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    const int upper = lower + 2;
    const double m = (12 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9) / (-4.0 * lower - 4);
    const int smaller = static_cast<int>(std::lround(m));
    std::array<int, 3> r{};
    for (int i = 0; i < 3; ++i) r[i] = ((i < smaller ? lower : upper) - 1) / 2;
    return r;
}

// A running sum, in three stretches so that the loop that covers most of the line has no tests.
template <typename P>
void boxLine(const P* src, P* dst, int n, int r) {
    const float inv = 1.0f / static_cast<float>(2 * r + 1);
    P acc{};
    for (int k = 0; k < std::min(r, n); ++k) acc += src[k];
    int x = 0;
    for (; x < n && x <= r; ++x) {   // the window's left end still outside
        if (x + r < n) acc += src[x + r];
        dst[x] = acc * inv;
    }
    // From here on each step drops src[x - r - 1] before adding src[x + r].
    for (; x + r < n; ++x) {
        acc += src[x + r];
        acc -= src[x - r - 1];
        dst[x] = acc * inv;
    }
    for (; x < n; ++x) {
        acc -= src[x - r - 1];
        dst[x] = acc * inv;
    }
}

// A running sum carries one long chain of dependent additions along a line; four coverage rows
// side by side in the lanes of one vector run four chains at the cost of one. Returns the first row
// not done.
int boxRowsByFours(AlphaImage& image, int from, int to, const std::array<int, 3>& radii) {
    using FloatRows::Lanes;
    const int w = image.width();
    std::vector<Lanes> lines(w), spare(w);
    int r = from;
    for (; r + 4 <= to; r += 4) {
        float* rows[4] = {image.row(r), image.row(r + 1), image.row(r + 2), image.row(r + 3)};
        for (int x = 0; x < w; ++x) lines[x] = Lanes{rows[0][x], rows[1][x], rows[2][x], rows[3][x]};
        boxLine(lines.data(), spare.data(), w, radii[0]);
        boxLine(spare.data(), lines.data(), w, radii[1]);
        boxLine(lines.data(), spare.data(), w, radii[2]);
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 4; ++k) rows[k][x] = spare[x][k];
    }
    return r;
}

template <typename P>
void kernelLine(const P* src, P* dst, int n, const std::vector<float>& k) {
    const int reach = static_cast<int>(k.size() / 2);
    for (int x = 0; x < n; ++x) {
        P acc{};
        const int lo = std::max(-reach, -x), hi = std::min(reach, n - 1 - x);
        for (int i = lo; i <= hi; ++i) acc += src[x + i] * k[i + reach];
        dst[x] = acc;
    }
}

// Horizontal passes over the rows that hold the image, then vertical passes as sweeps of whole rows.
template <typename P>
Raster<P> blur(const Raster<P>& in, double sigma) {
    if (in.isEmpty()) return {};
    if (sigma <= 0) return in;
    const int grow = static_cast<int>(std::ceil(3 * sigma));
    Raster<P> a = placedOn(in, in.extent().grown(grow));
    Raster<P> b(a.extent());
    const int w = a.width(), h = a.height();
    const bool boxes = sigma >= 2.0;
    const auto radii = boxRadii(sigma);
    const auto kernel = boxes ? std::vector<float>{} : gaussianKernel(sigma, grow);
    std::vector<P> line(w), spare(w);
    int firstRow = grow;
    if constexpr (std::is_same_v<P, float>) {
        if (boxes) firstRow = boxRowsByFours(a, grow, grow + in.height(), radii);
    }
    for (int r = firstRow; r < grow + in.height(); ++r) {
        P* row = a.row(r);
        if (boxes) {
            boxLine(row, line.data(), w, radii[0]);
            boxLine(line.data(), spare.data(), w, radii[1]);
            boxLine(spare.data(), row, w, radii[2]);
        } else {
            std::copy_n(row, w, line.data());
            kernelLine(line.data(), row, w, kernel);
        }
    }
    auto boxColumns = [&](const Raster<P>& src, Raster<P>& dst, int r) {
        const float inv = 1.0f / static_cast<float>(2 * r + 1);
        const std::size_t n = static_cast<std::size_t>(w) * kLanes<P>;
        std::vector<float> sums(n);
        float* acc = sums.data();
        for (int y = 0; y < std::min(r, h); ++y) FloatRows::add(acc, floats(src.row(y)), n);
        for (int y = 0; y < h; ++y) {
            if (y + r < h) FloatRows::add(acc, floats(src.row(y + r)), n);
            FloatRows::scaled(floats(dst.row(y)), acc, inv, n);
            if (y - r >= 0) FloatRows::subtract(acc, floats(src.row(y - r)), n);
        }
    };
    if (boxes) {
        boxColumns(a, b, radii[0]);
        boxColumns(b, a, radii[1]);
        boxColumns(a, b, radii[2]);
    } else {
        const int reach = static_cast<int>(kernel.size() / 2);
        for (int y = 0; y < h; ++y) {
            P* out = b.row(y);
            std::fill(out, out + w, P{});
            for (int i = std::max(-reach, -y); i <= std::min(reach, h - 1 - y); ++i)
                FloatRows::addScaled(floats(out), floats(a.row(y + i)), kernel[i + reach],
                                     static_cast<std::size_t>(w) * kLanes<P>);
        }
    }
    for (P& p : b.pixels()) settle(p);
    return b;
}

// ---- Lanczos-3: the taps of every output pixel along one axis, normalised over the whole window so
// that pixels past the edge count as clear.
struct Taps {
    int first = 0;
    std::vector<float> weights;
};

double lanczosExact(double t) {
    if (t == 0) return 1;
    if (std::abs(t) >= 3) return 0;
    const double pt = std::numbers::pi * t;
    return 3 * std::sin(pt) * std::sin(pt / 3) / (pt * pt);
}

// The kernel read from a table of 1024 steps a pixel, interpolated: two sines for every tap of every
// output pixel were a fifth of building a sticker's art, and the weights are normalised afterwards,
// so the table's error (a few millionths) never reaches a byte of the picture.
constexpr int kLanczosSteps = 1024;
double lanczos(double t) {
    static const std::vector<double> table = [] {
        std::vector<double> values(3 * kLanczosSteps + 2);
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = lanczosExact(static_cast<double>(i) / kLanczosSteps);
        return values;
    }();
    const double at = std::abs(t) * kLanczosSteps;
    if (!(at < 3 * kLanczosSteps)) return 0;
    const auto i = static_cast<std::size_t>(at);
    const double f = at - static_cast<double>(i);
    return table[i] + (table[i + 1] - table[i]) * f;
}

std::vector<Taps> lanczosTaps(int inOrigin, int inSize, int outOrigin, int outSize, double scale) {
    const double stretch = std::min(1.0, scale);
    const double support = 3 / stretch;
    std::vector<Taps> taps(outSize);
    std::vector<double> window;
    for (int i = 0; i < outSize; ++i) {
        const double centre = (outOrigin + i + 0.5) / scale;
        const int lo = static_cast<int>(std::floor(centre - support)), hi = static_cast<int>(std::ceil(centre + support));
        // Each weight is worked out once: the sines are most of what building the taps costs.
        window.clear();
        double sum = 0;
        for (int j = lo; j <= hi; ++j) sum += window.emplace_back(lanczos((j + 0.5 - centre) * stretch));
        const int first = std::max(lo, inOrigin), last = std::min(hi, inOrigin + inSize - 1);
        Taps& t = taps[i];
        t.first = first - inOrigin;
        t.weights.reserve(static_cast<std::size_t>(std::max(0, last - first + 1)));
        for (int j = first; j <= last; ++j)
            t.weights.push_back(static_cast<float>(sum != 0 ? window[static_cast<std::size_t>(j - lo)] / sum : 0));
    }
    return taps;
}

int floorScaled(int v, double s) { return static_cast<int>(std::floor(v * s + 1e-9)); }
int ceilScaled(int v, double s) { return static_cast<int>(std::ceil(v * s - 1e-9)); }

template <typename P>
Raster<P> resample(const Raster<P>& in, double scale, double aspect) {
    const double sx = scale * aspect, sy = scale;
    if (in.isEmpty() || !(sx > 0) || !(sy > 0)) return {};
    const PixelRect e = in.extent();
    const int x0 = floorScaled(e.x, sx), y0 = floorScaled(e.y, sy);
    const PixelRect oe{x0, y0, ceilScaled(e.right(), sx) - x0, ceilScaled(e.top(), sy) - y0};
    if (oe.isEmpty()) return {};
    const auto across = lanczosTaps(e.x, e.width, oe.x, oe.width, sx);
    // Rows run top first, so the vertical taps are worked out on flipped coordinates.
    const auto down = lanczosTaps(-e.top(), e.height, -oe.top(), oe.height, sy);
    Raster<P> wide({oe.x, e.y, oe.width, e.height});
    for (int r = 0; r < e.height; ++r) {
        const P* src = in.row(r);
        P* dst = wide.row(r);
        for (int i = 0; i < oe.width; ++i) {
            const Taps& t = across[i];
            const P* from = src + t.first;
            if constexpr (std::is_same_v<P, Rgba>) {
                // A pixel's four channels in the lanes of one vector.
                FloatRows::Lanes acc{0, 0, 0, 0};
                for (std::size_t k = 0; k < t.weights.size(); ++k) acc += FloatRows::load(&from[k].r) * t.weights[k];
                FloatRows::store(&dst[i].r, acc);
            } else {
                P acc{};
                for (std::size_t k = 0; k < t.weights.size(); ++k) acc += from[k] * t.weights[k];
                dst[i] = acc;
            }
        }
    }
    Raster<P> out(oe);
    for (int r = 0; r < oe.height; ++r) {
        P* dst = out.row(r);
        const Taps& t = down[r];
        for (std::size_t k = 0; k < t.weights.size(); ++k)
            FloatRows::addScaled(floats(dst), floats(wide.row(t.first + static_cast<int>(k))), t.weights[k],
                                 static_cast<std::size_t>(oe.width) * kLanes<P>);
        for (int i = 0; i < oe.width; ++i) settle(dst[i]);
    }
    return out;
}

Rgba lerp(const Rgba& p, const Rgba& q, float t) { return p * (1 - t) + q * t; }

}

namespace ImageFilters {

FloatImage colorMatrix(const FloatImage& image, const ColorMatrix& m) {
    FloatImage out(image.extent());
    const auto& in = image.pixels();
    auto& dst = out.pixels();
    for (std::size_t i = 0; i < in.size(); ++i) {
        const Rgba& p = in[i];
        const float inv = p.a > 0 ? 1.0f / p.a : 0.0f;
        const float r = p.r * inv, g = p.g * inv, b = p.b * inv;
        const float a = clamp01(dot(m.a, r, g, b, p.a) + m.bias[3]);
        dst[i] = {clamp01(dot(m.r, r, g, b, p.a) + m.bias[0]) * a, clamp01(dot(m.g, r, g, b, p.a) + m.bias[1]) * a,
                  clamp01(dot(m.b, r, g, b, p.a) + m.bias[2]) * a, a};
    }
    return out;
}

FloatImage opacity(const FloatImage& image, float k) {
    FloatImage out(image.extent());
    const float scale = clamp01(k);
    const auto& in = image.pixels();
    auto& dst = out.pixels();
    for (std::size_t i = 0; i < in.size(); ++i) dst[i] = in[i] * scale;
    return out;
}

AlphaImage alphaOf(const FloatImage& image) {
    AlphaImage out(image.extent());
    const auto& in = image.pixels();
    auto& dst = out.pixels();
    for (std::size_t i = 0; i < in.size(); ++i) dst[i] = in[i].a;
    return out;
}

FloatImage morphologyMaximum(const FloatImage& image, double radius) { return dilate(image, radius); }
AlphaImage morphologyMaximum(const AlphaImage& image, double radius) { return dilate(image, radius); }
FloatImage gaussianBlur(const FloatImage& image, double sigma) { return blur(image, sigma); }
AlphaImage gaussianBlur(const AlphaImage& image, double sigma) { return blur(image, sigma); }
FloatImage lanczosScale(const FloatImage& image, double scale, double aspect) { return resample(image, scale, aspect); }
AlphaImage lanczosScale(const AlphaImage& image, double scale, double aspect) { return resample(image, scale, aspect); }

FloatImage sourceOver(const FloatImage& top, const FloatImage& bottom) {
    if (top.isEmpty()) return bottom;
    const PixelRect all = top.extent().united(bottom.extent());
    FloatImage out = bottom.isEmpty() ? FloatImage(all) : placedOn(bottom, all);
    const int firstRow = out.rowOf(top.extent().top() - 1);
    const int column = top.extent().x - all.x;
    for (int r = 0; r < top.height(); ++r) {
        const Rgba* src = top.row(r);
        Rgba* dst = out.row(firstRow + r) + column;
        for (int i = 0; i < top.width(); ++i) dst[i] = src[i] + dst[i] * (1 - src[i].a);
    }
    return out;
}

FloatImage sourceIn(const FloatImage& image, const FloatImage& backdrop) {
    FloatImage out = cropRaster(image, backdrop.extent());
    const PixelRect e = out.extent();
    for (int r = 0; r < out.height(); ++r) {
        const int y = e.top() - 1 - r;
        const Rgba* under = backdrop.row(backdrop.rowOf(y)) + (e.x - backdrop.extent().x);
        Rgba* dst = out.row(r);
        for (int i = 0; i < out.width(); ++i) dst[i] = dst[i] * under[i].a;
    }
    return out;
}

FloatImage dissolve(const FloatImage& from, const FloatImage& to, double time) {
    const float t = clamp01(static_cast<float>(time));
    const PixelRect all = from.extent().united(to.extent());
    FloatImage out(all);
    for (int r = 0; r < out.height(); ++r) {
        const int y = all.top() - 1 - r;
        Rgba* dst = out.row(r);
        for (int i = 0; i < all.width; ++i) dst[i] = lerp(from.at(all.x + i, y), to.at(all.x + i, y), t);
    }
    return out;
}

FloatImage radialGradient(double cx, double cy, double radius0, double radius1, Rgba color0, Rgba color1,
                          PixelRect extent) {
    FloatImage out(extent);
    const double span = radius1 - radius0;
    for (int r = 0; r < out.height(); ++r) {
        const double y = extent.top() - 1 - r + 0.5;
        Rgba* dst = out.row(r);
        for (int i = 0; i < extent.width; ++i) {
            const double distance = std::hypot(extent.x + i + 0.5 - cx, y - cy);
            const double t = span > 0 ? std::clamp((distance - radius0) / span, 0.0, 1.0) : (distance < radius0 ? 0.0 : 1.0);
            dst[i] = lerp(color0, color1, static_cast<float>(t));
        }
    }
    return out;
}

FloatImage crop(const FloatImage& image, PixelRect rect) { return cropRaster(image, rect); }
AlphaImage crop(const AlphaImage& image, PixelRect rect) { return cropRaster(image, rect); }

FloatImage translated(FloatImage image, int dx, int dy) {
    image.moveBy(dx, dy);
    return image;
}

FloatImage clampToExtent(const FloatImage& image, PixelRect rect) {
    FloatImage out(rect);
    if (image.isEmpty()) return out;
    const PixelRect e = image.extent();
    for (int r = 0; r < out.height(); ++r) {
        const int y = std::clamp(rect.top() - 1 - r, e.y, e.top() - 1);
        const Rgba* src = image.row(image.rowOf(y));
        Rgba* dst = out.row(r);
        for (int i = 0; i < rect.width; ++i) dst[i] = src[std::clamp(rect.x + i, e.x, e.right() - 1) - e.x];
    }
    return out;
}

Rgba sample(const FloatImage& image, double x, double y, Edge edge) {
    if (image.isEmpty()) return {};
    const PixelRect e = image.extent();
    const double fx = x - 0.5 - e.x, fy = y - 0.5 - e.y;
    if (edge == Edge::clear && (fx <= -1 || fy <= -1 || fx >= e.width || fy >= e.height)) return {};
    const double flx = std::floor(fx), fly = std::floor(fy);
    const int ix = static_cast<int>(flx), iy = static_cast<int>(fly);
    const float tx = static_cast<float>(fx - flx), ty = static_cast<float>(fy - fly);
    auto pixel = [&](int cx, int cy) -> Rgba {
        if (edge == Edge::clamp) {
            cx = std::clamp(cx, 0, e.width - 1);
            cy = std::clamp(cy, 0, e.height - 1);
        } else if (cx < 0 || cy < 0 || cx >= e.width || cy >= e.height) {
            return {};
        }
        return image.row(e.height - 1 - cy)[cx];
    };
    const Rgba bottom = lerp(pixel(ix, iy), pixel(ix + 1, iy), tx);
    const Rgba top = lerp(pixel(ix, iy + 1), pixel(ix + 1, iy + 1), tx);
    return lerp(bottom, top, ty);
}

// A clamped strip one pixel high depends only on where a point falls along the strip.
FloatImage stripTransform(const FloatImage& strip, const Affine& back, PixelRect out) {
    FloatImage result(out);
    const Rgba* values = strip.row(0);
    const int last = strip.width() - 1;
    for (int r = 0; r < result.height(); ++r) {
        const double y = out.top() - 1 - r + 0.5;
        Rgba* dst = result.row(r);
        // Along a row the strip position moves by back.a per pixel.
        double u = back.a * (out.x + 0.5) + back.c * y + back.tx - 0.5 - strip.extent().x;
        for (int i = 0; i < out.width; ++i, u += back.a) {
            const double at = std::clamp(u, 0.0, static_cast<double>(last));
            const int k = std::min(static_cast<int>(at), std::max(last - 1, 0));
            const float t = static_cast<float>(at - k);
            dst[i] = last > 0 ? lerp(values[k], values[k + 1], t) : values[0];
        }
    }
    return result;
}

FloatImage affineTransform(const FloatImage& image, const Affine& transform, PixelRect out, Edge edge) {
    const Affine back = transform.inverted();
    if (edge == Edge::clamp && image.height() == 1) return stripTransform(image, back, out);
    FloatImage result(out);
    for (int r = 0; r < result.height(); ++r) {
        const double y = out.top() - 1 - r + 0.5;
        Rgba* dst = result.row(r);
        for (int i = 0; i < out.width; ++i) {
            double sx = 0, sy = 0;
            back.map(out.x + i + 0.5, y, sx, sy);
            dst[i] = sample(image, sx, sy, edge);
        }
    }
    return result;
}

FloatImage translated(const FloatImage& image, double dx, double dy) {
    if (dx == std::floor(dx) && dy == std::floor(dy)) return translated(image, static_cast<int>(dx), static_cast<int>(dy));
    const PixelRect e = image.extent();
    const int x0 = static_cast<int>(std::floor(e.x + dx)), y0 = static_cast<int>(std::floor(e.y + dy));
    const PixelRect out{x0, y0, static_cast<int>(std::ceil(e.right() + dx)) - x0, static_cast<int>(std::ceil(e.top() + dy)) - y0};
    return affineTransform(image, Affine::translation(dx, dy), out);
}

}
