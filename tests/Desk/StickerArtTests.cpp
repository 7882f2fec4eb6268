// The die-cut renderer: its geometry (pad, crop, face grid), hit testing, curl start, shine, shadows
// and whole pictures, the last also written out as PNG files to look at.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <gtest/gtest.h>

#include "support/BadgeArt.h"

#include "Desk/render/StickerArt.h"
#include "support/TempDir.h"

namespace {

QImage clearImage(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// An opaque square of `side` pixels whose top-left corner is at (at, at) in a clear 256 × 256 image.
QImage squareArt(int at = 100, int side = 56, QColor colour = Qt::red) {
    QImage image = clearImage(256, 256);
    for (int y = at; y < at + side; ++y)
        for (int x = at; x < at + side; ++x) image.setPixelColor(x, y, colour);
    return image;
}


int alphaAt(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)); }

}

TEST(StickerArt, PadIsTheRoundedShareOfTheLongSide) {
    struct Case { double longSide; double pad; };
    for (auto [longSide, pad] : {Case{100, 22}, Case{150, 33}, Case{210, 46}, Case{25, 6}}) {
        StickerArt art(squareArt(), longSide, 2, "gloss", "st_a");
        EXPECT_EQ(art.pad, pad) << longSide;
        EXPECT_EQ(art.size(), QSizeF(longSide, longSide)) << longSide;
        EXPECT_EQ(art.face.width(), static_cast<int>(longSide * 2)) << longSide;
        EXPECT_EQ(art.back.size(), art.face.size()) << longSide;
    }
}

TEST(StickerArt, GlossByFinish) {
    struct Case { const char* finish; bool gloss; };
    for (auto [finish, gloss] : {Case{"gloss", true}, Case{"grunge", true}, Case{"glow", true}, Case{"selfie", true},
                                 Case{"anything", true}, Case{"matte", false}, Case{"holo", false},
                                 Case{"worn", false}, Case{"rust", false}})
        EXPECT_EQ(StickerArt(squareArt(), 50, 1, finish, "st_a").gloss, gloss) << finish;
}

// The 256-pixel art maps one to one onto the measuring grid, so its bounds are exact and a long side
// equal to the crop's side keeps the face at the art's own pixels.
TEST(StickerArt, PaperBorderAndCropMarginDependOnSelfie) {
    EXPECT_EQ(StickerArt::opaqueBounds(squareArt()), QRectF(100, 100, 56, 56));

    // Ordinary sticker: crop grown by 34 on every side (124 pixels), paper all round the art.
    StickerArt sticker(squareArt(), 124, 1, "gloss", "st_a");
    ASSERT_EQ(sticker.face.width(), 124);
    const QColor paper = sticker.face.pixelColor(34 - 15, 62);   // 15 pixels left of the art
    EXPECT_EQ(paper.alpha(), 255);
    EXPECT_GE(paper.red(), 250);
    EXPECT_GE(paper.blue(), 252);
    EXPECT_EQ(sticker.face.pixelColor(62, 62), QColor(Qt::red));
    EXPECT_EQ(alphaAt(sticker.face, 1, 1), 0);             // corners stay clear
    EXPECT_EQ(alphaAt(sticker.back, 34 - 15, 62), 255);    // the back covers the border too
    EXPECT_EQ(sticker.back.pixelColor(62, 62), QColor(232, 232, 238));   // 0.91, 0.91, 0.935

    // Selfie: crop grown by 4 only (64 pixels) and nothing but the art itself.
    StickerArt selfie(squareArt(), 64, 1, "selfie", "st_a");
    ASSERT_EQ(selfie.face.width(), 64);
    EXPECT_EQ(selfie.face.pixelColor(32, 32), QColor(Qt::red));
    EXPECT_EQ(alphaAt(selfie.face, 2, 32), 0);   // two pixels outside the art: no paper
    EXPECT_LT(alphaAt(selfie.back, 1, 32), 16);  // the back is the art's own (softened) silhouette
    EXPECT_EQ(alphaAt(selfie.back, 32, 32), 255);
}

TEST(StickerArt, OpaqueBoundsOfClearArtIsTheWholeImage) {
    EXPECT_EQ(StickerArt::opaqueBounds(clearImage(300, 200)), QRectF(0, 0, 300, 200));
    EXPECT_EQ(StickerArt::opaqueBounds(QImage()), QRectF());
}

TEST(StickerArt, ExplicitCropIsMeasuredFromTheTop) {
    // The crop keeps the art's lower-left quarter: the square's bottom-left corner region.
    StickerArt art(squareArt(), 128, 1, "selfie", "st_a", QRect(0, 128, 128, 128));
    ASSERT_EQ(art.face.size(), QSize(128, 128));
    EXPECT_EQ(art.face.pixelColor(110, 10), QColor(Qt::red));   // art (110, 138) lies in the square
    EXPECT_EQ(alphaAt(art.face, 110, 40), 0);                   // art (110, 168) is below it
}

class CoverageTest : public ::testing::Test {
protected:
    // A 16 × 16 fully covered face drawn at scale 2 one art pixel per face pixel, with two pixels of
    // coverage right at the threshold: 25 at column 3 and 24 at column 4, both in row 5 from the top.
    static QImage art() {
        QImage image = clearImage(16, 16);
        image.fill(qRgba(0, 0, 0, 255));
        image.setPixel(3, 5, qRgba(0, 0, 0, 25));
        image.setPixel(4, 5, qRgba(0, 0, 0, 24));
        return image;
    }
    StickerArt sticker{art(), 8, 2, "selfie", "st_a", QRect(0, 0, 16, 16)};
};

TEST_F(CoverageTest, ContainsByTheCoverageByte) {
    ASSERT_EQ(sticker.face.size(), QSize(16, 16));
    ASSERT_EQ(sticker.alpha.size(), 256u);
    EXPECT_EQ(sticker.alpha[5 * 16 + 3], 25);
    struct Case { double x, y; bool inside; };
    // Row 5 from the top is y pixel 10 from the bottom, that is 5…5.5 points.
    for (auto [x, y, inside] : {Case{1.6, 5.1, true}, Case{2.1, 5.1, false}, Case{2.6, 5.1, true},
                                Case{-0.2, 1, true}, Case{-0.5, 1, false}, Case{1, -0.2, true}, Case{1, -0.5, false},
                                Case{7.9, 7.9, true}, Case{8, 1, false}, Case{1, 8, false}, Case{1e300, 1, false}})
        EXPECT_EQ(sticker.contains({x, y}), inside) << x << ", " << y;
}

TEST_F(CoverageTest, CurlStartIsZeroWhenOpaqueFromTheEdge) {
    // Peeling from the left edge starts on covered pixels at once.
    EXPECT_NEAR(sticker.curlStart(std::numbers::pi), 0, 1e-12);
    // From the top, pixels are measured by their index from the middle (8), so the top row (15)
    // stands one pixel short of the reach: 1 / (2 × 8).
    EXPECT_DOUBLE_EQ(sticker.curlStart(std::numbers::pi / 2), 1 / 16.0);
}

TEST(StickerArt, CurlStartIsTheEmptyShareOfTheSweep) {
    // Only the left half is covered: peeling from the left meets it at once; from the right the sweep
    // crosses the clear half and the two sampled columns short of the middle: (16 + 2) / 32.
    QImage image = clearImage(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 16; ++x) image.setPixel(x, y, qRgba(0, 0, 0, 255));
    StickerArt art(image, 32, 1, "selfie", "st_a", QRect(0, 0, 32, 32));
    EXPECT_EQ(art.curlStart(std::numbers::pi), 0);
    EXPECT_DOUBLE_EQ(art.curlStart(0), 0.5625);
}

TEST(StickerArt, CurlStartIsCachedPerHundredthOfARadian) {
    // A lone dot near a corner: the answer moves with every small change of angle.
    QImage image = clearImage(200, 200);
    for (int y = 20; y < 24; ++y)
        for (int x = 20; x < 24; ++x) image.setPixel(x, y, qRgba(0, 0, 0, 255));
    const QRect whole(0, 0, 200, 200);
    StickerArt cached(image, 200, 1, "selfie", "st_a", whole);
    StickerArt fresh(image, 200, 1, "selfie", "st_a", whole);
    const double first = cached.curlStart(2.3546);
    EXPECT_GT(first, 0);
    EXPECT_EQ(cached.curlStart(2.3454), first);   // 235.46 and 234.54 hundredths both round to 235
    EXPECT_NE(fresh.curlStart(2.3454), first);
    EXPECT_EQ(cached.curlStart(2.3649), fresh.curlStart(2.3649));   // key 236 is worked out anew
}

TEST(StickerArt, ShineProfileHasABroadBandAndAStreak) {
    const auto strip = StickerArt::shineProfile(100);
    ASSERT_EQ(strip.size(), 100u);
    EXPECT_EQ(strip[50], 43);   // 0.17 × 255, the broad band's peak
    EXPECT_EQ(strip[69], 29);   // the streak 0.19 × 100 to the side, over the band's tail
    EXPECT_EQ(strip[0], 0);
    EXPECT_EQ(strip[99], 0);
    EXPECT_EQ(StickerArt::shineProfile(5).size(), 16u);
}

TEST(StickerArt, ShineBrightensOnlyTheOpaquePart) {
    StickerArt art(squareArt(100, 56, QColor(60, 60, 60)), 124, 1, "gloss", "st_a");
    const FloatImage& face = art.faceImage();
    const FloatImage lit = art.shined(face, {0, 0, 1});
    EXPECT_EQ(lit.extent(), face.extent());
    const Rgba before = face.at(62, 62), after = lit.at(62, 62);   // the face's centre, under the band
    EXPECT_GT(after.r, before.r + 0.1f);
    EXPECT_FLOAT_EQ(after.a, before.a);
    EXPECT_EQ(lit.at(1, 1).a, 0);   // a clear corner stays clear
    // Moved far aside the band misses the centre.
    EXPECT_NEAR(art.shined(face, {1.6, 0, 1}).at(62, 62).r, before.r, 0.01f);
}

TEST(StickerArt, ShadowIsATintedSilhouetteMovedDown) {
    FloatImage dot({0, 0, 1, 1});
    dot.ref(0, 0) = {1, 1, 1, 1};
    EXPECT_TRUE(StickerArt::shadow(dot, 2, 3, 0.001).isEmpty());
    const FloatImage shadow = StickerArt::shadow(dot, 1, 3, 0.5);
    ASSERT_FALSE(shadow.isEmpty());
    EXPECT_EQ(shadow.extent(), (PixelRect{-3, -6, 7, 7}));
    const Rgba centre = shadow.at(0, -3);
    EXPECT_NEAR(centre.r / centre.a, 0.06f, 1e-4f);
    EXPECT_NEAR(centre.b / centre.a, 0.1f, 1e-4f);
    // Narrow and wide blurs (the wide ones are worked at half size) keep the coverage and its place.
    FloatImage square({0, 0, 4, 4});
    square.fill({1, 1, 1, 1});
    for (double blur : {1.0, 2.4, 8.0, 30.0}) {
        const FloatImage soft = StickerArt::shadow(square, blur, 5, 0.5);
        double sum = 0, sx = 0, sy = 0;
        for (int y = soft.extent().y; y < soft.extent().top(); ++y)
            for (int x = soft.extent().x; x < soft.extent().right(); ++x) {
                const float a = soft.at(x, y).a;
                sum += a;
                sx += a * (x + 0.5);
                sy += a * (y + 0.5);
            }
        EXPECT_NEAR(sum, 8, 0.02) << blur;                // 16 pixels at half opacity
        EXPECT_NEAR(sx / sum, 2, 0.05) << blur;           // still centred across
        EXPECT_NEAR(sy / sum, 2 - 5, 0.05) << blur;       // and 5 pixels lower
    }
}

TEST(StickerArt, FramesAndFlatImagesKeepRoomForTheShadows) {
    StickerArt art(badgeArt(512), 150, 2, "gloss", "st_a");
    ASSERT_EQ(art.face.size(), QSize(300, 300));
    StickerFrame still;
    EXPECT_EQ(art.frame(still).size(), QSize(300 + 2 * 66, 300 + 2 * 66));
    StickerFrame peeling;
    peeling.curl = 0.4;
    peeling.lift = 1;
    peeling.room = 10;
    peeling.shine = Shine{0.3, -0.2, 1};
    const QImage moving = art.frame(peeling);
    EXPECT_EQ(moving.size(), QSize(300 + 2 * (33 + 10) * 2, 300 + 2 * (33 + 10) * 2));
    EXPECT_EQ(moving.devicePixelRatio(), 2);

    const QImage flat = art.flatImage();
    EXPECT_EQ(art.frame(still), flat);   // without glow, lying still is the flat picture
    EXPECT_EQ(flat.deviceIndependentSize(), QSizeF(150 + 66, 150 + 66));
    // At rest the face sits in the middle and the shadow falls below it, not above.
    EXPECT_EQ(flat.pixelColor(216, 216).alpha(), 255);
    EXPECT_GT(alphaAt(flat, 216, 66 + 300 + 4), alphaAt(flat, 216, 66 - 4));
}

// Given any glow look, the blend and the halo follow the level.
TEST(StickerArt, GlowLookBlendsTowardNightAndLaysTheHaloUnder) {
    StickerArt art(squareArt(), 64, 1, "selfie", "st_a");
    ASSERT_EQ(art.face.size(), QSize(64, 64));
    auto look = std::make_shared<GlowLook>();
    look->night = QImage(64, 64, QImage::Format_ARGB32_Premultiplied);
    look->night.fill(qRgba(0, 0, 255, 255));
    look->margin = 8;
    look->halo = QImage(80, 80, QImage::Format_ARGB32_Premultiplied);
    look->halo.fill(qRgba(0, 200, 0, 200));
    art.glow = look;

    const FloatImage& face = art.faceImage();
    EXPECT_EQ(art.lit(face, 0.001).at(32, 32), face.at(32, 32));
    const Rgba half = art.lit(face, 0.5).at(32, 32);
    EXPECT_NEAR(half.r, 0.5f, 1e-6f);
    EXPECT_NEAR(half.b, 0.5f, 1e-6f);
    EXPECT_EQ(art.lit(face, 0.9995).at(32, 32), (Rgba{0, 0, 1, 1}));

    EXPECT_FALSE(art.glowHalo(*look, 0.001));
    const auto halo = art.glowHalo(*look, 0.5);
    ASSERT_TRUE(halo);
    EXPECT_EQ(halo->extent(), (PixelRect{-8, -8, 80, 80}));
    EXPECT_NEAR(halo->at(-8, -8).a, 100 / 255.0f, 1e-6f);

    // At night the flat picture shows the night face and, beyond the face, the halo over the shadow.
    const QImage night = art.flatImage(1);
    EXPECT_EQ(night.pixelColor(night.width() / 2, night.height() / 2), QColor(0, 0, 255));
    EXPECT_GE(qGreen(night.pixel(night.width() / 2, 14 - 2)), 190);   // 2 pixels above the face: halo
    EXPECT_LT(qAlpha(art.frame({}).pixel(night.width() / 2, 14 - 2)), 100);   // frames leave it out
}

TEST(StickerArt, ArtWithoutPixelsDrawsNothing) {
    for (const QImage& image : {QImage(), clearImage(0, 0)}) {
        StickerArt art(image, 150, 2, "gloss", "st_a");
        EXPECT_TRUE(art.face.isNull());
        EXPECT_EQ(art.size(), QSizeF(0, 0));
        EXPECT_FALSE(art.contains({0, 0}));
        EXPECT_EQ(art.curlStart(1), 0);
        EXPECT_TRUE(art.frame({}).isNull());
        EXPECT_TRUE(art.flatImage().isNull());
        EXPECT_EQ(art.pad, 33);
    }
    StickerArt missed(squareArt(), 150, 2, "gloss", "st_a", QRect(400, 400, 10, 10));
    EXPECT_TRUE(missed.face.isNull());
}

// Float copies cost 16 bytes a pixel: a sticker holds them only while it moves, and a picture made
// after they were let go is the same picture.
TEST(StickerArt, HoldsFloatImagesOnlyWhileItMoves) {
    StickerArt art(badgeArt(), 150, 2, "gloss", "st_a");
    EXPECT_FALSE(art.holdsFloatImages());
    const QImage flat = art.flatImage();
    EXPECT_FALSE(art.holdsFloatImages());   // thumbnails draw once and keep nothing

    StickerFrame peeling;
    peeling.curl = 0.3;
    peeling.lift = 0.5;
    const QImage moving = art.frame(peeling);
    EXPECT_TRUE(art.holdsFloatImages());
    EXPECT_EQ(art.frame({}), flat);         // settling draws the flat picture and lets them go
    EXPECT_FALSE(art.holdsFloatImages());
    EXPECT_EQ(art.frame(peeling), moving);
    art.dropFloatImages();
    EXPECT_FALSE(art.holdsFloatImages());
}

// Every placement of one art that lies flat shows one picture, drawn once; anything that moves is
// drawn for itself, and settling comes back to the shared picture.
TEST(StickerArt, RestingPlacementsShareOneFlatPicture) {
    StickerArt art(badgeArt(), 150, 2, "gloss", "st_a");
    const QImage first = art.frame({});
    StickerFrame lifted;
    lifted.lift = 0.5;
    StickerFrame shining;
    shining.shine = Shine{0.2, -0.3, 0.9};
    EXPECT_NE(art.frame(lifted), first);
    EXPECT_NE(art.frame(shining), first);
    const QImage again = art.frame({});
    EXPECT_EQ(again.constBits(), first.constBits());   // the same pixels, not a copy
    EXPECT_FALSE(art.holdsFloatImages());
    EXPECT_EQ(again, StickerArt(badgeArt(), 150, 2, "gloss", "st_a").frame({}));
}

// Pictures to look at: set QUILLORY_RENDER_DIR to keep them.
TEST(StickerArt, RendersLookLikeStickers) {
    TempDir temp;
    const char* kept = std::getenv("QUILLORY_RENDER_DIR");
    const std::filesystem::path folder = kept ? std::filesystem::path(kept) : temp.path();
    std::filesystem::create_directories(folder);

    StickerArt art(badgeArt(), 150, 2, "gloss", "st_a");
    StickerFrame rest;
    StickerFrame lifted;
    lifted.lift = 0.8;
    lifted.shine = Shine{-0.4, 0.3, 1};
    StickerFrame curled;
    curled.curl = 0.35;
    curled.lift = 0.5;
    curled.room = 20;
    StickerFrame corner = curled;
    corner.curl = 0.06;
    corner.peelAngle = -0.5;
    const QImage restImage = art.frame(rest), liftedImage = art.frame(lifted), curledImage = art.frame(curled);
    StickerArt selfie(badgeArt(), 150, 2, "selfie", "st_a");
    for (auto [name, image] : {std::pair{"rest.png", restImage}, std::pair{"lifted.png", liftedImage},
                               std::pair{"curled.png", curledImage}, std::pair{"flat.png", art.flatImage()},
                               std::pair{"corner.png", art.frame(corner)}, std::pair{"selfie.png", selfie.frame(curled)}})
        EXPECT_TRUE(image.save(QString::fromStdString((folder / name).string()))) << name;

    // The curl bares the top-left and shows the paper's pale back over the face.
    const QPoint centre(curledImage.width() / 2, curledImage.height() / 2);
    EXPECT_LT(alphaAt(curledImage, centre.x() - 110, centre.y() - 110), alphaAt(restImage, 216 - 110, 216 - 110));
    int pale = 0;
    for (int y = 0; y < curledImage.height(); ++y)
        for (int x = 0; x < curledImage.width(); ++x) {
            const QColor c = curledImage.pixelColor(x, y);
            if (c.alpha() == 255 && c.blue() > c.red() && c.red() > 150) ++pale;
        }
    EXPECT_GT(pale, 1000);
}
