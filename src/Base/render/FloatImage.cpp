#include "Base/render/FloatImage.h"

#include <cmath>

#include "Base/render/FloatRows.h"

PixelRect PixelRect::intersected(const PixelRect& o) const {
    const int x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    const int x1 = std::min(right(), o.right()), y1 = std::min(top(), o.top());
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

PixelRect PixelRect::united(const PixelRect& o) const {
    if (isEmpty()) return o;
    if (o.isEmpty()) return *this;
    const int x0 = std::min(x, o.x), y0 = std::min(y, o.y);
    return {x0, y0, std::max(right(), o.right()) - x0, std::max(top(), o.top()) - y0};
}

namespace {
constexpr float kByte = 1.0f / 255.0f;

QImage premultiplied(const QImage& image) {
    return image.format() == QImage::Format_ARGB32_Premultiplied
               ? image
               : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

std::uint32_t toByte(float v) {
    return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}
}

namespace FloatImages {

FloatImage fromQImage(const QImage& source, int x, int y) {
    if (source.isNull() || source.width() <= 0 || source.height() <= 0) return {};
    const QImage image = premultiplied(source);
    FloatImage out({x, y, image.width(), image.height()});
    for (int r = 0; r < image.height(); ++r) {
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(r));
        Rgba* dst = out.row(r);
        for (int c = 0; c < image.width(); ++c) {
            // The four bytes widened and converted in one vector.
            using Words = std::int32_t __attribute__((vector_size(16)));
            const auto p = static_cast<std::int32_t>(in[c]);
            const Words bytes = Words{p >> 16, p >> 8, p, p >> 24} & 0xFF;
            const FloatRows::Lanes v = __builtin_convertvector(bytes, FloatRows::Lanes) * kByte;
            FloatRows::store(&dst[c].r, v);
        }
    }
    return out;
}

AlphaImage alphaFromQImage(const QImage& source, int x, int y) {
    if (source.isNull() || source.width() <= 0 || source.height() <= 0) return {};
    const QImage image = premultiplied(source);
    AlphaImage out({x, y, image.width(), image.height()});
    for (int r = 0; r < image.height(); ++r) {
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(r));
        float* dst = out.row(r);
        for (int c = 0; c < image.width(); ++c) dst[c] = static_cast<float>(qAlpha(in[c])) * kByte;
    }
    return out;
}

QImage toQImage(const FloatImage& image) {
    if (image.isEmpty()) return {};
    QImage out(image.width(), image.height(), QImage::Format_ARGB32_Premultiplied);
    for (int r = 0; r < image.height(); ++r) {
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(r));
        const Rgba* src = image.row(r);
        for (int c = 0; c < image.width(); ++c) dst[c] = pack(src[c]);
    }
    return out;
}

std::vector<std::uint8_t> alphaBytes(const FloatImage& image) {
    std::vector<std::uint8_t> bytes(image.pixels().size());
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(toByte(image.pixels()[i].a));
    return bytes;
}

FloatImage tinted(const AlphaImage& alpha, float r, float g, float b) {
    FloatImage out(alpha.extent());
    const auto& in = alpha.pixels();
    auto& dst = out.pixels();
    for (std::size_t i = 0; i < in.size(); ++i) dst[i] = {r * in[i], g * in[i], b * in[i], in[i]};
    return out;
}

}
