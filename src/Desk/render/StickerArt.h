#pragma once
// A sticker's art turned into everything needed to show it as a die-cut vinyl sticker: the face on
// its white paper border with the finish applied, the paper back seen when it curls, the coverage
// mask for hit testing, the moving shine, the shadows, the glow look and the page curl. Built once
// per look (art, long side, scale, finish, id) and then only read, apart from two small caches; the
// art cache keeps them. Pixel sizes except `pad` and size(), which are points.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QSizeF>

#include "Base/render/FloatImage.h"
#include "Desk/core/Glow.h"

// The moving shine band: the pointer relative to the sticker's centre in half-sizes (each clamped by
// the view to -1.6…1.6) and the strength 0…1.
struct Shine {
    double x = 0, y = 0, amount = 0;
};

// A glowing sticker's night face (face-sized) and halo (larger by `margin` pixels on every side).
struct GlowLook {
    Glow::Kind kind = Glow::Kind::paid;
    QImage night;
    QImage halo;
    int margin = 0;
};

// What one picture of a sticker on the desk depends on besides its art: the view's animated state.
struct StickerFrame {
    double curl = 0;                       // page-curl progress
    double lift = 0;                       // 0 lying flat, 1 fully lifted
    double peelAngle = 2.356194490192345;  // radians, 3π/4 at rest
    double glowLevel = 0;                  // 0 day face … 1 night face
    std::optional<QPointF> holoTilt;       // set only when the foil is drawn away from its rest
    std::optional<Shine> shine;            // set only when the shine applies
    double room = 0;                       // points of extra clear space while peeling off
};

class StickerArt {
public:
    static constexpr double kPadFactor = 0.22;

    // Never fails; a crop rectangle is in pixels of the art with the origin at the top-left.
    StickerArt(const QImage& art, double longSide, double scale, const std::string& finish,
               const std::string& id, std::optional<QRect> crop = std::nullopt,
               std::optional<Glow::Kind> glow = std::nullopt);

    QImage face;                       // premultiplied ARGB; long side = longSide × scale pixels
    std::shared_ptr<const GlowLook> glow;
    bool gloss = true;                 // whether the moving shine may sweep the face
    QImage back;                       // same pixel size as face
    double scale = 1;
    double pad = 0;                    // 0.22 × longSide, rounded half away from zero
    std::vector<std::uint8_t> alpha;   // face coverage, width × height, row 0 at the top

    // The face in points.
    QSizeF size() const;
    // Whether a point in points from the face's lower-left corner (y up) lies on the opaque part.
    bool contains(QPointF point) const;
    // The fraction of a page-curl sweep in direction `angle` that passes empty canvas before the
    // curl reaches the first opaque pixel; cached per hundredth of a radian.
    double curlStart(double angle);
    // The bounding box of an image's opaque pixels measured on a 256 × 256 grid, origin bottom-left.
    static QRectF opaqueBounds(const QImage& image);

    // One picture of the sticker on the desk: the face (foil, glow blend, shine and page curl as the
    // frame asks), on its contact and cast shadows, cropped to the face grown by (room + pad) × scale
    // pixels on every side. No halo: the view shows it in a layer of its own. The picture of the
    // sticker lying flat is kept and shared by every caller that asks for it again.
    QImage frame(const StickerFrame& frame);
    // The sticker lying flat at a glow level, with the halo: thumbnails, cells, previews. Its size in
    // points is the face's plus 2 × pad.
    QImage flatImage(double glowLevel = 0) const;

    // The drawing recipe every picture of a sticker follows, on float images in the face's grid
    // (the face's bottom-left pixel at the origin). The face as a float image, empty for art that
    // could not be drawn; made on first use and kept until dropFloatImages() or a flat frame:
    const FloatImage& faceImage() const;
    // Whether float copies (face, back, curl shading) are held, and letting them go; the next picture
    // that needs one makes it again. A frame lying flat lets them go by itself.
    bool holdsFloatImages() const;
    void dropFloatImages();
    // The glow blend: the image moved toward the night face by a glow level 0…1.
    FloatImage lit(const FloatImage& image, double level) const;
    // The face with the moving shine band over its opaque part.
    FloatImage shined(const FloatImage& image, const Shine& shine) const;
    // A soft blue-black shadow of the image's silhouette, shifted down; empty at opacity ≤ 0.001.
    static FloatImage shadow(const FloatImage& image, double blur, double offset, double opacity);
    // The glow halo lined up with the face at an opacity; nothing when too faint to see.
    std::optional<FloatImage> glowHalo(const GlowLook& look, double opacity) const;
    // What the paper's back is shaded with while it curls, for a face of that extent.
    static FloatImage shading(PixelRect rect);
    // The image on its contact and cast shadows (and the halo when asked for), cropped to its extent
    // grown by (pad + room) × scale pixels; device pixel ratio = scale.
    QImage composite(const FloatImage& image, double lift, double level, double room, bool halo) const;
    // The shine band's intensity strip: one opacity byte per pixel along a strip `length` pixels
    // long (at least 16).
    static std::vector<std::uint8_t> shineProfile(int length);

private:
    // The contact and cast shadows' coverage laid out on `area`, row 0 at the top.
    std::vector<float> shadowCoverage(const AlphaImage& silhouette, PixelRect area, double lift, double dim) const;
    QImage compose(const FloatImage& image, PixelRect around, double lift, double level, double room,
                   bool halo) const;

    struct Caches;
    std::shared_ptr<Caches> caches_;
};
