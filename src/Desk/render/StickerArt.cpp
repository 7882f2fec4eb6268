#include "Desk/render/StickerArt.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

#include "Base/core/Allocator.h"
#include "Base/render/FloatRows.h"
#include "Base/render/ImageFilters.h"
#include "Desk/render/PageCurl.h"

namespace {

constexpr double kBorderRadius = 30;
constexpr double kBorderSoftening = 1.4;
constexpr double kCropMargin = 4;
constexpr int kCoverageThreshold = 24;   // a byte above this is inside
constexpr int kOpaqueThreshold = 9;
constexpr int kBoundsGrid = 256;
constexpr double kShineTilt = 0.42;
constexpr double kShineCos = 0.9130889403123083;
constexpr double kShineSin = 0.40776045305957015;
// The shadows' colour: a blue-black rather than pure black, like a shadow on a desk.
constexpr float kShadowR = 0.06f, kShadowG = 0.06f, kShadowB = 0.1f;

bool sameText(const std::string& a, const char* b) { return a == b; }

bool isGlossy(const std::string& finish) {
    for (const char* dull : {"matte", "holo", "worn", "rust"})
        if (sameText(finish, dull)) return false;
    return true;
}

// The glow finish draws on plain premultiplied RGBA bytes, rows from the top.
Glow::Picture pictureOf(const QImage& image) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    Glow::Picture picture{rgba.width(), rgba.height(), {}};
    const auto rowBytes = static_cast<std::size_t>(4 * rgba.width());
    picture.rgba.resize(rowBytes * static_cast<std::size_t>(rgba.height()));
    for (int y = 0; y < rgba.height(); ++y)
        std::memcpy(picture.rgba.data() + rowBytes * static_cast<std::size_t>(y), rgba.constScanLine(y), rowBytes);
    return picture;
}

QImage imageOf(const Glow::Picture& picture) {
    QImage image(picture.width, picture.height, QImage::Format_RGBA8888_Premultiplied);
    const auto rowBytes = static_cast<std::size_t>(4 * picture.width);
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(image.scanLine(y), picture.rgba.data() + rowBytes * static_cast<std::size_t>(y), rowBytes);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

int ceilPixels(double v) { return v > 0 ? static_cast<int>(std::ceil(v - 1e-9)) : 0; }

// The whole-pixel rectangle that covers a fractional one.
PixelRect roundedOut(double x, double y, double w, double h) {
    const int x0 = static_cast<int>(std::floor(x + 1e-9)), y0 = static_cast<int>(std::floor(y + 1e-9));
    return {x0, y0, static_cast<int>(std::ceil(x + w - 1e-9)) - x0, static_cast<int>(std::ceil(y + h - 1e-9)) - y0};
}

// Blurs of a few pixels and more lose nothing visible when worked at half size: the coverage is averaged down in 2 × 2 blocks,
// blurred by half the radius and stretched back bilinearly.
constexpr double kHalfSizeBlur = 2.4;

int halfDown(int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); }

// The half-size rectangle whose pixels cover every pixel of `r`.
PixelRect halvedRect(const PixelRect& r) {
    const int x0 = halfDown(r.x), y0 = halfDown(r.y);
    return {x0, y0, halfDown(r.right() + 1) - x0, halfDown(r.top() + 1) - y0};
}

AlphaImage halved(const AlphaImage& alpha) {
    const PixelRect e = alpha.extent();
    const auto down = halfDown;
    AlphaImage half(halvedRect(e));
    const int x0 = half.extent().x;
    // Each source row adds its pixels pairwise into the half row it falls in; a source row that
    // starts on an odd column sends its first pixel alone.
    const int lead = e.x - 2 * x0;   // 0 or 1
    for (int y = e.y; y < e.top(); ++y) {
        const float* src = alpha.row(alpha.rowOf(y));
        float* dst = half.row(half.rowOf(down(y)));
        int i = 0, h = 0;
        if (lead) dst[h++] += src[i++] * 0.25f;
        for (; i + 1 < e.width; i += 2, ++h) dst[h] += (src[i] + src[i + 1]) * 0.25f;
        if (i < e.width) dst[h] += src[i] * 0.25f;
    }
    return half;
}

AlphaImage doubled(const AlphaImage& half) {
    const PixelRect h = half.extent();
    // A clear border of one pixel lets every output pixel read its four neighbours unchecked.
    const int w = h.width + 2;
    std::vector<float> padded(static_cast<std::size_t>(w) * static_cast<std::size_t>(h.height + 2));
    for (int r = 0; r < h.height; ++r) std::copy_n(half.row(r), h.width, padded.data() + (r + 1) * w + 1);
    AlphaImage out({h.x * 2, h.y * 2, h.width * 2, h.height * 2});
    for (int r = 0; r < out.height(); ++r) {
        // Full row r lies a quarter pixel from half row r / 2, toward the next or previous one.
        const float* nearRow = padded.data() + (r / 2 + 1) * w;
        const float* otherRow = nearRow + (r % 2 ? w : -w);
        float* dst = out.row(r);
        for (int c = 0; c < h.width; ++c) {
            const int n = c + 1;
            const float centre = 0.75f * nearRow[n] + 0.25f * otherRow[n];
            const float left = 0.75f * nearRow[n - 1] + 0.25f * otherRow[n - 1];
            const float right = 0.75f * nearRow[n + 1] + 0.25f * otherRow[n + 1];
            dst[2 * c] = 0.75f * centre + 0.25f * left;
            dst[2 * c + 1] = 0.75f * centre + 0.25f * right;
        }
    }
    return out;
}

AlphaImage softened(const AlphaImage& alpha, double blur) {
    if (blur < kHalfSizeBlur) return ImageFilters::gaussianBlur(alpha, blur);
    return doubled(ImageFilters::gaussianBlur(halved(alpha), blur / 2));
}

// A shadow's coverage: the silhouette at an opacity, softened and moved down by a fraction of a
// pixel where the offset asks for it.
AlphaImage shadowAlpha(const AlphaImage& alpha, double blur, double offset, double opacity) {
    AlphaImage soft = softened(alpha, blur);
    const float k = static_cast<float>(opacity);
    for (float& a : soft.pixels()) a *= k;
    const double whole = std::floor(offset);
    const float part = static_cast<float>(offset - whole);
    soft.moveBy(0, -static_cast<int>(whole));
    if (part <= 0 || soft.isEmpty()) return soft;
    // Each output row mixes the row it sits on with the one above it.
    const PixelRect e = soft.extent();
    AlphaImage moved({e.x, e.y - 1, e.width, e.height + 1});
    for (int r = 0; r < moved.height(); ++r) {
        float* dst = moved.row(r);
        const float* same = r < e.height ? soft.row(r) : nullptr;
        const float* above = r > 0 ? soft.row(r - 1) : nullptr;
        for (int i = 0; i < e.width; ++i)
            dst[i] = (same ? same[i] * (1 - part) : 0) + (above ? above[i] * part : 0);
    }
    return moved;
}

// A shadow's coverage (`soft`, not yet moved or faded) laid over the coverage held in `acc` (laid out
// on `area`): faded to `opacity` and moved down by `offset` pixels, mixing two rows for a fraction.
void coverageOver(std::vector<float>& acc, const PixelRect& area, const AlphaImage& soft, double offset, double opacity) {
    const double whole = std::floor(offset);
    const float part = static_cast<float>(offset - whole), k = static_cast<float>(opacity);
    const int shift = static_cast<int>(whole);
    const PixelRect reached = soft.extent().translated(0, -shift);
    const PixelRect both = area.intersected({reached.x, reached.y - 1, reached.width, reached.height + 1});
    const int column = both.x - soft.extent().x;
    for (int y = both.y; y < both.top(); ++y) {
        // Shadow row y shows soft rows y + shift (weight 1 − part) and the one above it (weight part).
        const int sy = y + shift;
        const float* same = soft.extent().contains(soft.extent().x, sy) ? soft.row(soft.rowOf(sy)) + column : nullptr;
        const float* above = soft.extent().contains(soft.extent().x, sy + 1) ? soft.row(soft.rowOf(sy + 1)) + column : nullptr;
        const float wSame = same ? k * (1 - part) : 0, wAbove = above ? k * part : 0;
        if (!same) same = above;
        if (!above) above = same;
        float* __restrict dst = acc.data() + static_cast<std::size_t>(area.top() - 1 - y) * static_cast<std::size_t>(area.width) +
                                (both.x - area.x);
        const float* __restrict one = same;
        const float* __restrict two = above;
        int i = 0;
        for (; i + 4 <= both.width; i += 4) {
            const FloatRows::Lanes a = FloatRows::load(one + i) * wSame + FloatRows::load(two + i) * wAbove;
            FloatRows::store(dst + i, a + FloatRows::load(dst + i) * (1 - a));
        }
        for (; i < both.width; ++i) {
            const float a = one[i] * wSame + two[i] * wAbove;
            dst[i] = a + dst[i] * (1 - a);
        }
    }
}

// A premultiplied pixel held in vector lanes as an ARGB32 word, clamped like FloatImages::pack.
std::uint32_t packLanes(FloatRows::Lanes v) {
    using Words = std::int32_t __attribute__((vector_size(16)));
    const float a = std::min(std::max(v[3], 0.0f), 1.0f);
    const FloatRows::Lanes zero{0, 0, 0, 0}, top{a, a, a, a};
    v = v < zero ? zero : v;
    v = v > top ? top : v;
    const Words bytes = __builtin_convertvector(v * 255.0f + 0.5f, Words);
    return (static_cast<std::uint32_t>(bytes[3]) << 24) | (static_cast<std::uint32_t>(bytes[0]) << 16) |
           (static_cast<std::uint32_t>(bytes[1]) << 8) | static_cast<std::uint32_t>(bytes[2]);
}

// The image over the tinted shadow coverage, straight into bytes: the path every frame takes.
QImage flattened(const FloatImage& image, const std::vector<float>& under, const PixelRect& area) {
    QImage picture(area.width, area.height, QImage::Format_ARGB32_Premultiplied);
    const PixelRect e = image.extent();
    const PixelRect inside = area.intersected(e);
    for (int r = 0; r < area.height; ++r) {
        const int y = area.top() - 1 - r;
        const float* shade = under.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(area.width);
        auto* dst = reinterpret_cast<QRgb*>(picture.scanLine(r));
        const bool onImage = y >= inside.y && y < inside.top();
        const int from = onImage ? inside.x - area.x : area.width, to = onImage ? inside.right() - area.x : area.width;
        auto shadowOnly = [&](int i) {
            dst[i] = FloatImages::pack({kShadowR * shade[i], kShadowG * shade[i], kShadowB * shade[i], shade[i]});
        };
        for (int i = 0; i < from; ++i) shadowOnly(i);
        if (onImage) {
            const Rgba* src = image.row(image.rowOf(y)) + (area.x + from - e.x);
            using FloatRows::Lanes;
            const Lanes tint{kShadowR, kShadowG, kShadowB, 1};
            for (int i = from; i < to; ++i) {
                const Lanes top = FloatRows::load(&src[i - from].r);
                const Lanes v = top + tint * (shade[i] * (1 - top[3]));
                dst[i] = packLanes(v);
            }
        }
        for (int i = to; i < area.width; ++i) shadowOnly(i);
    }
    return picture;
}

void overInPlace(FloatImage& dst, const FloatImage& top) {
    const PixelRect both = dst.extent().intersected(top.extent());
    for (int y = both.y; y < both.top(); ++y) {
        const Rgba* src = top.row(top.rowOf(y)) + (both.x - top.extent().x);
        Rgba* out = dst.row(dst.rowOf(y)) + (both.x - dst.extent().x);
        for (int i = 0; i < both.width; ++i) out[i] = src[i] + out[i] * (1 - src[i].a);
    }
}

}

struct StickerArt::Caches {
    // Float copies of the face and back and the curl's shading: 16 bytes a pixel, so made only for a
    // sticker that moves, shines or curls, and dropped when it lies flat again.
    std::optional<FloatImage> face, back, shading;
    std::vector<float> profile;   // the shine strip's opacities, made on first use
    std::map<int, double> curlStarts;
    // The picture of the sticker lying flat at one glow level: every placement of this art that rests
    // shows these very pixels, drawn once.
    QImage rest;
    double restLevel = 0;
};

StickerArt::StickerArt(const QImage& art, double longSide, double scale_, const std::string& finish,
                       const std::string& id, std::optional<QRect> crop, std::optional<Glow::Kind> glowKind)
    : scale(scale_), pad(std::round(kPadFactor * longSide)), caches_(std::make_shared<Caches>()) {
    (void)id;
    gloss = isGlossy(finish);
    if (art.isNull() || art.width() <= 0 || art.height() <= 0 || !(longSide > 0) || !(scale_ > 0)) return;

    const bool selfie = sameText(finish, "selfie");
    const double border = selfie ? 0 : kBorderRadius;
    const PixelRect whole{0, 0, art.width(), art.height()};

    PixelRect region;
    if (crop) {
        region = roundedOut(crop->x(), art.height() - (crop->y() + crop->height()), crop->width(), crop->height());
    } else {
        const QRectF bounds = opaqueBounds(art);
        const double grow = kCropMargin + border;
        region = roundedOut(bounds.x() - grow, bounds.y() - grow, bounds.width() + 2 * grow, bounds.height() + 2 * grow);
    }
    region = region.intersected(whole);
    if (region.isEmpty()) return;
    const double factor = longSide * scale_ / std::max(region.width, region.height);

    // The die-cut outline: the silhouette grown by the border and softened. Only what can reach the
    // crop rectangle is worked on.
    const int reach = static_cast<int>(std::ceil(border + 3 * kBorderSoftening)) + 1;
    const PixelRect worked = region.grown(reach).intersected(whole);
    // Rectangles of the art are read in place, never copied: an upload is megabytes.
    const QImage upload = art.format() == QImage::Format_ARGB32_Premultiplied
                              ? art
                              : art.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    auto inPlace = [&upload](const PixelRect& r) {
        return QImage(upload.constScanLine(upload.height() - r.top()) + 4 * static_cast<std::ptrdiff_t>(r.x), r.width,
                      r.height, upload.bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
    };
    const QImage workedArt = inPlace(worked);

    // Into the face's grid: the crop rectangle's corner at the origin, scaled to the long side.
    const PixelRect grid{0, 0, static_cast<int>(std::round(region.width * factor)),
                         static_cast<int>(std::round(region.height * factor))};
    auto intoGrid = [&grid](const auto& image, double by) {
        return ImageFilters::crop(ImageFilters::lanczosScale(image, by), grid);
    };
    // The art over its paper (the cut shape in the paper's colour); both cover the same rectangle.
    auto onPaper = [selfie](FloatImage image, const AlphaImage& shape) {
        if (selfie) return image;
        const Rgba paper{0.99f, 0.99f, 0.995f, 1};
        auto& pixels = image.pixels();
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] += paper * (shape.pixels()[i] * (1 - pixels[i].a));
        return image;
    };

    // The outline is cut at the upload's resolution, where the border is a whole number of pixels, or
    // at half of it for art at least twice the face's size: the border is then still whole, the
    // outline costs a quarter as much, and brought to the face's pixels it lies within a fifth of a
    // pixel of where the full-size cut puts it.
    const bool halve = factor <= 0.5;
    const double unit = halve ? 0.5 : 1;
    AlphaImage silhouette = FloatImages::alphaFromQImage(workedArt, worked.x - region.x, worked.y - region.y);
    PixelRect outline{0, 0, region.width, region.height};
    if (halve) {
        silhouette = halved(silhouette);
        outline = halvedRect(outline);
    }
    if (!selfie) silhouette = ImageFilters::morphologyMaximum(silhouette, border * unit);
    silhouette = ImageFilters::crop(ImageFilters::gaussianBlur(silhouette, kBorderSoftening * unit), outline);
    const FloatImage regionArt = FloatImages::fromQImage(inPlace(region));

    AlphaImage cut;
    FloatImage base;
    std::optional<FloatImage> print;   // the art alone in the face's grid, when a finish asks for it
    const bool paidGlow = sameText(finish, "glow");
    if (!glowKind && paidGlow) glowKind = Glow::Kind::paid;
    if (halve) {
        // Large art is brought down first and laid on its paper at the face's size.
        cut = intoGrid(silhouette, factor / unit);
        print = intoGrid(regionArt, factor);
        base = onPaper(*print, cut);
    } else {
        base = intoGrid(onPaper(regionArt, silhouette), factor);
        cut = intoGrid(silhouette, factor);
        if (glowKind) print = intoGrid(regionArt, factor);
    }

    // The finishes drawn into the art come on top of this plain face; of them only the glow's day and
    // night faces are drawn yet, and every other finish shows its plain face.
    face = FloatImages::toQImage(base);
    if (glowKind) {
        // How much of each face pixel is print rather than vinyl.
        const auto ink = FloatImages::alphaBytes(*print);
        Glow::Picture finished = pictureOf(face);
        if (paidGlow) {
            finished = Glow::day(finished, ink);
            face = imageOf(finished);
        }
        auto look = std::make_shared<GlowLook>();
        look->kind = *glowKind;
        look->night = imageOf(Glow::night(finished, ink));
        const Glow::Halo halo = Glow::halo(finished);
        look->halo = imageOf(halo.image);
        look->margin = halo.margin;
        glow = std::move(look);
    }
    back = FloatImages::toQImage(FloatImages::tinted(cut, 0.91f, 0.91f, 0.935f));
    alpha.resize(static_cast<std::size_t>(face.width()) * static_cast<std::size_t>(face.height()));
    for (int y = 0; y < face.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(face.constScanLine(y));
        std::uint8_t* out = alpha.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(face.width());
        for (int x = 0; x < face.width(); ++x) out[x] = static_cast<std::uint8_t>(qAlpha(line[x]));
    }
}

QSizeF StickerArt::size() const {
    if (face.isNull() || !(scale > 0)) return {0, 0};
    return {face.width() / scale, face.height() / scale};
}

bool StickerArt::contains(QPointF point) const {
    const int width = face.width(), height = face.height();
    if (width <= 0 || height <= 0) return false;
    const double x = std::trunc(point.x() * scale), y = std::trunc(point.y() * scale);
    if (!(x >= 0 && x < width && y >= 0 && y < height)) return false;
    const auto column = static_cast<std::size_t>(x);
    const auto row = static_cast<std::size_t>(height - 1 - static_cast<int>(y));
    return alpha[row * static_cast<std::size_t>(width) + column] > kCoverageThreshold;
}

double StickerArt::curlStart(double angle) {
    const double keyed = std::round(angle * 100);
    const int key = std::isfinite(keyed) ? static_cast<int>(std::clamp(keyed, -1e9, 1e9)) : 0;
    if (auto found = caches_->curlStarts.find(key); found != caches_->curlStarts.end()) return found->second;

    const int width = face.width(), height = face.height();
    const double s = std::sin(angle), c = std::cos(angle);
    const double cx = width / 2.0, cy = height / 2.0;
    const double reach = std::abs(s) * cy + std::abs(c) * cx;
    double farthest = -reach;
    for (int row = 0; row < height; row += 2) {
        const std::uint8_t* line = alpha.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
        const double y = height - 1 - row;
        for (int column = 0; column < width; column += 2)
            if (line[column] > kCoverageThreshold) farthest = std::max(farthest, (column - cx) * c + (y - cy) * s);
    }
    double start = (reach - farthest) / (2 * reach);
    if (!(start >= 0)) start = 0;
    caches_->curlStarts.emplace(key, start);
    return start;
}

QRectF StickerArt::opaqueBounds(const QImage& image) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return {};
    const QImage grid = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                            .scaled(kBoundsGrid, kBoundsGrid, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    int minColumn = kBoundsGrid, maxColumn = -1, minRow = kBoundsGrid, maxRow = -1;
    for (int row = 0; row < grid.height(); ++row) {
        const auto* line = reinterpret_cast<const QRgb*>(grid.constScanLine(row));
        for (int column = 0; column < grid.width(); ++column) {
            if (qAlpha(line[column]) < kOpaqueThreshold) continue;
            minColumn = std::min(minColumn, column);
            maxColumn = std::max(maxColumn, column);
            minRow = std::min(minRow, row);
            maxRow = std::max(maxRow, row);
        }
    }
    if (maxColumn < 0) return {0, 0, double(image.width()), double(image.height())};
    const double sx = image.width() / double(kBoundsGrid), sy = image.height() / double(kBoundsGrid);
    return {minColumn * sx, (kBoundsGrid - 1 - maxRow) * sy, (maxColumn - minColumn + 1) * sx,
            (maxRow - minRow + 1) * sy};
}

const FloatImage& StickerArt::faceImage() const {
    if (!caches_->face) caches_->face = FloatImages::fromQImage(face);
    return *caches_->face;
}

bool StickerArt::holdsFloatImages() const { return caches_->face || caches_->back || caches_->shading; }

void StickerArt::dropFloatImages() {
    if (!holdsFloatImages()) return;
    caches_->face.reset();
    caches_->back.reset();
    caches_->shading.reset();
    // The sticker has settled: its float copies and the frames' scratch images are all freed now.
    Allocator::handBackFreed();
}

std::vector<std::uint8_t> StickerArt::shineProfile(int length) {
    const int n = std::max(length, 16);
    std::vector<std::uint8_t> strip(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double broad = std::exp(-std::pow((i - n / 2.0) / (0.1 * n), 2));
        const double streak = std::exp(-std::pow((i - n / 2.0 - 0.19 * n) / (0.022 * n), 2));
        strip[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(std::clamp((0.11 * streak + 0.17 * broad) * 255, 0.0, 255.0));
    }
    return strip;
}

FloatImage StickerArt::lit(const FloatImage& image, double level) const {
    const double g = std::clamp(level, 0.0, 1.0);
    if (!glow || g <= 0.001) return image;
    const FloatImage night = FloatImages::fromQImage(glow->night);
    if (g >= 0.999) return night;
    return ImageFilters::dissolve(image, night, g);
}

FloatImage StickerArt::shined(const FloatImage& image, const Shine& shine) const {
    if (image.isEmpty()) return image;
    std::vector<float>& profile = caches_->profile;
    if (profile.empty())
        for (std::uint8_t v : shineProfile(std::max(face.width(), face.height()))) profile.push_back(v / 255.0f);
    const int length = static_cast<int>(profile.size());
    // Only this stretch of the strip is lit; elsewhere the band is clear and the face shows as it is.
    const auto lit = std::find_if(profile.begin(), profile.end(), [](float v) { return v > 0; });
    if (lit == profile.end()) return image;
    const int first = static_cast<int>(lit - profile.begin());
    const int last = length - 1 - static_cast<int>(std::find_if(profile.rbegin(), profile.rend(), [](float v) { return v > 0; }) - profile.rbegin());

    // The strip, one row repeated up and down, turned 0.42 radians clockwise and centred on the
    // face moved along the band's normal by d.
    const PixelRect e = image.extent();
    const double longest = std::max(e.width, e.height);
    const double d = (shine.x * kShineCos - shine.y * kShineSin) * longest * 0.28;
    const Affine place = Affine::translation(-length / 2.0, 0)
                             .then(Affine::rotation(-kShineTilt))
                             .then(Affine::translation(e.x + e.width / 2.0 + d * kShineCos, e.y + e.height / 2.0 - d * kShineSin));
    const Affine inverse = place.inverted();
    const float amount = std::clamp(static_cast<float>(shine.amount), 0.0f, 1.0f);

    FloatImage out = image;
    for (int r = 0; r < out.height(); ++r) {
        const double y = e.top() - 1 - r + 0.5;
        // Strip position (in pixel indices) of this row's first pixel, and its step per pixel.
        const double u0 = inverse.a * (e.x + 0.5) + inverse.c * y + inverse.tx - 0.5, step = inverse.a;
        int from = 0, to = e.width;
        if (step != 0) {
            const double i1 = (first - 1 - u0) / step, i2 = (last + 1 - u0) / step;
            from = std::max(0, static_cast<int>(std::floor(std::min(i1, i2))));
            to = std::min(e.width, static_cast<int>(std::ceil(std::max(i1, i2))) + 1);
        }
        const Rgba* under = image.row(r);
        Rgba* dst = out.row(r);
        for (int i = from; i < to; ++i) {
            const double u = std::clamp(u0 + step * i, 0.0, static_cast<double>(length - 1));
            const int k = std::min(static_cast<int>(u), length - 2);
            const float t = static_cast<float>(u - k);
            const float v = (profile[k] + (profile[k + 1] - profile[k]) * t) * amount * under[i].a;
            // The band (premultiplied white at opacity v, kept where the face is) over the face.
            dst[i] = Rgba{v, v, v, v} + under[i] * (1 - v);
        }
    }
    return out;
}

FloatImage StickerArt::shadow(const FloatImage& image, double blur, double offset, double opacity) {
    if (opacity <= 0.001 || image.isEmpty()) return {};
    return FloatImages::tinted(shadowAlpha(ImageFilters::alphaOf(image), blur, offset, opacity), kShadowR, kShadowG,
                               kShadowB);
}

std::optional<FloatImage> StickerArt::glowHalo(const GlowLook& look, double opacity) const {
    if (opacity <= 0.001) return std::nullopt;
    FloatImage halo = FloatImages::fromQImage(look.halo, -look.margin, -look.margin);
    return ImageFilters::opacity(halo, static_cast<float>(opacity));
}

FloatImage StickerArt::shading(PixelRect rect) {
    return ImageFilters::radialGradient(rect.x + rect.width / 2.0, rect.y + rect.height / 2.0, 0,
                                        std::max(rect.width, rect.height) * 0.7, {0.5f, 0.5f, 0.5f, 0.5f},
                                        {0, 0, 0, 0.18f}, rect);
}

QImage StickerArt::composite(const FloatImage& image, double lift, double level, double room, bool halo) const {
    return compose(image, image.extent(), lift, level, room, halo);
}

std::vector<float> StickerArt::shadowCoverage(const AlphaImage& silhouette, PixelRect area, double lift, double dim) const {
    const double castOpacity = (0.07 * lift + 0.16) * dim, contactOpacity = (1 - lift) * 0.34 * dim;
    const double castBlur = (15 * lift + 3) * scale, castOffset = (13 * lift + 2) * scale;
    const double contactBlur = 1.2 * scale, contactOffset = 1 * scale;
    const std::size_t size = static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height);
    if (contactBlur < kHalfSizeBlur) {
        std::vector<float> under(size);
        if (castOpacity > 0.001) coverageOver(under, area, softened(silhouette, castBlur), castOffset, castOpacity);
        if (contactOpacity > 0.001) coverageOver(under, area, softened(silhouette, contactBlur), contactOffset, contactOpacity);
        return under;
    }
    // Both shadows are soft enough to be laid together at half size and stretched back once.
    const AlphaImage small = halved(silhouette);
    AlphaImage half(halvedRect(area));
    if (castOpacity > 0.001)
        coverageOver(half.pixels(), half.extent(), ImageFilters::gaussianBlur(small, castBlur / 2), castOffset / 2, castOpacity);
    if (contactOpacity > 0.001)
        coverageOver(half.pixels(), half.extent(), ImageFilters::gaussianBlur(small, contactBlur / 2), contactOffset / 2,
                     contactOpacity);
    AlphaImage full = ImageFilters::crop(doubled(half), area);
    return std::move(full.pixels());
}

QImage StickerArt::compose(const FloatImage& image, PixelRect around, double lift, double level, double room,
                           bool halo) const {
    if (image.isEmpty()) return {};
    const double g = std::clamp(level, 0.0, 1.0);
    const double dim = 1 - 0.5 * g;
    const PixelRect area = around.grown(ceilPixels((pad + room) * scale));

    // Both shadows share one colour, so they are laid together as coverage and tinted once.
    const std::vector<float> under = shadowCoverage(ImageFilters::alphaOf(image), area, lift, dim);

    const std::optional<FloatImage> lookHalo = halo && glow ? glowHalo(*glow, g) : std::nullopt;
    QImage picture;
    if (lookHalo) {
        FloatImage out(area);
        auto& pixels = out.pixels();
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = {kShadowR * under[i], kShadowG * under[i], kShadowB * under[i], under[i]};
        overInPlace(out, *lookHalo);
        overInPlace(out, image);
        picture = FloatImages::toQImage(out);
    } else {
        picture = flattened(image, under, area);
    }
    picture.setDevicePixelRatio(scale);
    return picture;
}

QImage StickerArt::frame(const StickerFrame& state) {
    if (face.isNull()) return {};
    const double g = glow ? std::clamp(state.glowLevel, 0.0, 1.0) : 0.0;
    const bool blends = glow && g > 0.001;
    const bool shines = gloss && state.shine && state.shine->amount > 0.005;
    const bool curls = state.curl > 0.001;
    // A sticker lying flat is drawn once and then left alone: its float copies would only sit there.
    const bool flat = !blends && !shines && !curls && state.lift <= 0 && state.room <= 0 && !state.holoTilt;
    if (flat && !caches_->rest.isNull() && caches_->restLevel == g) {
        dropFloatImages();
        return caches_->rest;
    }
    const FloatImage& base = faceImage();
    // The foil redrawn for a tilt comes with the holo finish; until then the face is the foil at rest.
    // Each step reads the previous picture; the plain face itself is never copied.
    const FloatImage* current = &base;
    FloatImage blended, shining, curled;
    if (blends) current = &(blended = lit(*current, g));
    if (shines) current = &(shining = shined(*current, *state.shine));
    const PixelRect e = current->extent();
    if (curls) {
        PageCurlInput curl;
        curl.image = current;
        if (!caches_->back) caches_->back = FloatImages::fromQImage(back);
        if (!caches_->shading) caches_->shading = shading(base.extent());
        curl.backside = &*caches_->back;
        curl.shading = &*caches_->shading;
        curl.extent = e;
        curl.clearLead = curlStart(state.peelAngle);
        curl.time = std::min(1.0, state.curl + curl.clearLead);
        curl.angle = state.peelAngle + std::numbers::pi;
        curl.radius = 0.09 * std::min(e.width, e.height);
        current = &(curled = PageCurl::render(curl, e.grown(ceilPixels(state.room * scale))));
    }
    QImage picture = compose(*current, e, state.lift, g, state.room, false);
    if (flat) {
        caches_->rest = picture;
        caches_->restLevel = g;
        dropFloatImages();
    }
    return picture;
}

QImage StickerArt::flatImage(double glowLevel) const {
    const double g = glow ? std::clamp(glowLevel, 0.0, 1.0) : 0.0;
    if (face.isNull()) return {};
    // Thumbnails and cells draw once: the float face is borrowed when a moving sticker holds one and
    // made for this picture alone otherwise.
    if (caches_->face) return composite(lit(*caches_->face, g), 0, g, 0, true);
    return composite(lit(FloatImages::fromQImage(face), g), 0, g, 0, true);
}
