#pragma once
// Float rasters for the sticker renderer: premultiplied RGBA (or coverage alone) placed on a y-up
// pixel plane by an integer extent, so images of different sizes line up by their coordinates the
// way layered compositing expects. Values are the 8-bit sRGB values / 255, never linearised.
#include <algorithm>
#include <cstdint>
#include <vector>

#include <QImage>

// An integer rectangle on the y-up pixel plane: pixel (x, y) covers [x, x + 1] × [y, y + 1].
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    int right() const { return x + width; }
    int top() const { return y + height; }
    PixelRect grown(int d) const { return {x - d, y - d, width + 2 * d, height + 2 * d}; }
    PixelRect translated(int dx, int dy) const { return {x + dx, y + dy, width, height}; }
    PixelRect intersected(const PixelRect& o) const;
    PixelRect united(const PixelRect& o) const;
    bool contains(int px, int py) const { return px >= x && px < right() && py >= y && py < top(); }
    bool operator==(const PixelRect&) const = default;
};

// One premultiplied pixel; the arithmetic is what the filters need to treat it as a vector. Kept
// trivial (write Rgba{} for clear) so that new rasters are cleared in one sweep of memory.
struct Rgba {
    float r, g, b, a;

    Rgba& operator+=(const Rgba& o) { r += o.r; g += o.g; b += o.b; a += o.a; return *this; }
    Rgba& operator-=(const Rgba& o) { r -= o.r; g -= o.g; b -= o.b; a -= o.a; return *this; }
    friend Rgba operator+(Rgba p, const Rgba& o) { return p += o; }
    friend Rgba operator-(Rgba p, const Rgba& o) { return p -= o; }
    friend Rgba operator*(const Rgba& p, float k) { return {p.r * k, p.g * k, p.b * k, p.a * k}; }
    friend Rgba operator*(float k, const Rgba& p) { return p * k; }
    bool operator==(const Rgba&) const = default;
};
inline Rgba pixelMax(const Rgba& p, const Rgba& q) {
    return {std::max(p.r, q.r), std::max(p.g, q.g), std::max(p.b, q.b), std::max(p.a, q.a)};
}
inline float pixelMax(float p, float q) { return std::max(p, q); }

// Rows are stored top first (row 0 holds the extent's highest y), like a bitmap, so turning a QImage
// into a raster and back copies rows in order.
template <typename Pixel>
class Raster {
public:
    Raster() = default;
    explicit Raster(PixelRect extent)
        : extent_(extent.isEmpty() ? PixelRect{} : extent),
          pixels_(static_cast<std::size_t>(extent_.width) * static_cast<std::size_t>(extent_.height)) {}

    const PixelRect& extent() const { return extent_; }
    int width() const { return extent_.width; }
    int height() const { return extent_.height; }
    bool isEmpty() const { return extent_.isEmpty(); }

    Pixel* row(int r) { return pixels_.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(extent_.width); }
    const Pixel* row(int r) const {
        return pixels_.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(extent_.width);
    }
    // The storage row of plane row y.
    int rowOf(int y) const { return extent_.y + extent_.height - 1 - y; }
    // A pixel by its plane coordinates; clear outside the extent.
    Pixel at(int px, int py) const {
        return extent_.contains(px, py) ? row(rowOf(py))[px - extent_.x] : Pixel{};
    }
    Pixel& ref(int px, int py) { return row(rowOf(py))[px - extent_.x]; }

    std::vector<Pixel>& pixels() { return pixels_; }
    const std::vector<Pixel>& pixels() const { return pixels_; }

    // Moves the image on the plane without touching its pixels.
    void moveBy(int dx, int dy) { extent_ = extent_.translated(dx, dy); }
    void fill(const Pixel& p) { std::fill(pixels_.begin(), pixels_.end(), p); }

private:
    PixelRect extent_;
    std::vector<Pixel> pixels_;
};

using FloatImage = Raster<Rgba>;
using AlphaImage = Raster<float>;

namespace FloatImages {
// One pixel as a premultiplied ARGB32 word, clamped to what a byte pixel can hold.
inline std::uint32_t pack(const Rgba& p) {
    const float a = std::min(std::max(p.a, 0.0f), 1.0f);
    auto byte = [a](float v) { return static_cast<std::uint32_t>(std::min(std::max(v, 0.0f), a) * 255.0f + 0.5f); };
    return (byte(a) << 24) | (byte(p.r) << 16) | (byte(p.g) << 8) | byte(p.b);
}
// Any QImage, its row 0 at the top, placed with its bottom-left pixel at (x, y).
FloatImage fromQImage(const QImage& image, int x = 0, int y = 0);
AlphaImage alphaFromQImage(const QImage& image, int x = 0, int y = 0);
// Premultiplied ARGB32, values clamped to 0…1 and colour to at most alpha.
QImage toQImage(const FloatImage& image);
// The coverage of every pixel as bytes, row 0 at the top.
std::vector<std::uint8_t> alphaBytes(const FloatImage& image);
// A solid colour's alpha channel as a premultiplied image of the constant colour `rgb` × alpha.
FloatImage tinted(const AlphaImage& alpha, float r, float g, float b);
}
