// The decorations over a sticker's art: their rules, and what they draw on small images.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "Desk/render/StickerOverlays.h"

namespace {
constexpr QSizeF kArt{60, 40};   // points
constexpr double kScale = 2;

// The layer pixel under a point given, like every overlay position, from the art's bottom-left, y up.
QColor at(const QImage& layer, QSizeF art, QPointF p) {
    const double margin = Overlays::layerMargin(art);
    const double scale = layer.devicePixelRatio();
    const QPoint pixel(static_cast<int>((margin + p.x()) * scale), static_cast<int>((margin + art.height() - p.y()) * scale));
    return QColor::fromRgba(layer.pixel(pixel));
}

bool near(QColor a, QColor b, int tolerance = 12) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && a.alpha() == 255;
}

QImage squareFace(int side, int square) {
    QImage face(side, side, QImage::Format_ARGB32_Premultiplied);
    face.fill(Qt::transparent);
    QPainter painter(&face);
    painter.fillRect(QRect((side - square) / 2, (side - square) / 2, square, square), Qt::red);
    return face;
}
}

TEST(StickerOverlays, BadgeTextsAndColours) {
    struct Case {
        int count;
        bool muted, mention;
        std::string_view text;
        QColor fill;
    };
    const QColor red = Overlays::badgeFill(false, false), grey = Overlays::badgeFill(true, false);
    EXPECT_NE(red, grey);
    for (auto [count, muted, mention, text, fill] :
         {Case{1, false, false, "1", red}, Case{99, false, false, "99", red}, Case{100, false, false, "99+", red},
          Case{1, false, true, "@1", red}, Case{100, false, true, "@99+", red}, Case{5, true, false, "5", grey},
          Case{5, true, true, "@5", red}}) {
        EXPECT_EQ(Overlays::badgeText(count, mention), text) << count;
        EXPECT_EQ(Overlays::badgeFill(muted, mention), fill) << text;
    }
}

TEST(StickerOverlays, RingProgressTextAndSize) {
    struct Case {
        HabitRing ring;
        double progress;
        std::string_view text;
        double share;   // of the diameter
    };
    for (auto [ring, progress, text, share] :
         {Case{{0, 0, 0}, 0, "0/0", 0.32}, Case{{1, 0, 0}, 1, "1/0", 0.32}, Case{{3, 5, 0}, 0.6, "3/5", 0.32},
          Case{{9, 10, 0}, 0.9, "9/10", 0.27}, Case{{10, 10, 0}, 1, "10/10", 0.27}, Case{{12, 10, 0}, 1, "12/10", 0.27},
          Case{{-2, 5, 0}, 0, "-2/5", 0.27}}) {
        EXPECT_DOUBLE_EQ(Overlays::ringProgress(ring), progress) << text;
        EXPECT_EQ(Overlays::ringText(ring), text);
        EXPECT_DOUBLE_EQ(Overlays::ringTextSize(100, text), share * 100) << text;
    }
}

TEST(StickerOverlays, RingChangesFillAndRollOnlyForward) {
    using R = std::optional<HabitRing>;
    struct Case {
        R before, after;
        bool animated, rolled;
    };
    for (auto [before, after, animated, rolled] :
         {Case{HabitRing{2, 5, 3}, HabitRing{3, 5, 3}, true, false}, Case{HabitRing{3, 5, 3}, HabitRing{2, 5, 3}, false, false},
          Case{std::nullopt, HabitRing{1, 5, 4}, true, false}, Case{std::nullopt, HabitRing{0, 5, 0}, false, false},
          Case{HabitRing{3, 5, 2}, std::nullopt, false, false}, Case{HabitRing{5, 5, 6}, HabitRing{5, 5, 7}, false, true}}) {
        const auto change = Overlays::ringChange(before, after);
        EXPECT_EQ(change.animated, animated);
        EXPECT_EQ(change.rolled, rolled);
    }
}

TEST(StickerOverlays, StreakTiersMilestonesAndPhase) {
    for (auto [streak, tier] : {std::pair{2, 0}, {6, 0}, {7, 1}, {29, 1}, {30, 2}, {99, 2}, {100, 3}, {1000, 3}})
        EXPECT_EQ(Overlays::streakTier(streak), tier) << streak;
    for (auto [days, level] : {std::pair{3, 0}, {7, 1}, {14, 2}, {30, 3}, {50, 4}, {100, 5}, {365, 6}})
        EXPECT_EQ(Overlays::milestoneLevel(days), level) << days;
    EXPECT_FALSE(Overlays::milestoneLevel(21));
    EXPECT_FALSE(Overlays::milestoneLevel(0));
    for (auto [level, taps] : {std::pair{0, 1}, {1, 2}, {2, 2}, {3, 3}, {4, 3}, {5, 4}, {6, 4}})
        EXPECT_EQ(Overlays::hapticTaps(level), taps) << level;
    // 7·31 + 'a' = 314 → 0.314 s; two ids give two phases.
    EXPECT_DOUBLE_EQ(Overlays::flickerPhase("a"), 0.314);
    EXPECT_NE(Overlays::flickerPhase("habit_1"), Overlays::flickerPhase("habit_2"));
    EXPECT_LT(Overlays::flickerPhase("a long habit sticker id that wraps the 32-bit hash"), 1.2);
}

TEST(StickerOverlays, NothingToShowDrawsNothing) {
    EXPECT_TRUE(Overlays::draw({}, kArt, kScale, {}).isNull());
}

TEST(StickerOverlays, UnreadBadgeSitsOnTheNewsDotSpotInItsColour) {
    const QPointF spot = Overlays::newsDotPlace(kArt);
    EXPECT_GT(spot.y(), kArt.height() / 2) << "top right";
    EXPECT_GT(spot.x(), kArt.width() / 2);
    StickerOverlays overlays;
    overlays.badgeCount = 3;
    const QImage red = Overlays::draw(overlays, kArt, kScale, {});
    ASSERT_FALSE(red.isNull());
    EXPECT_EQ(red.devicePixelRatio(), kScale);
    // Left of the digit, inside the pill.
    EXPECT_TRUE(near(at(red, kArt, spot + QPointF(-6, 0)), Overlays::badgeFill(false, false)));
    overlays.badgeMuted = true;
    const QImage grey = Overlays::draw(overlays, kArt, kScale, {});
    EXPECT_TRUE(near(at(grey, kArt, spot + QPointF(-6, 0)), Overlays::badgeFill(true, false)));
    EXPECT_EQ(qAlpha(grey.pixel(0, 0)), 0) << "nothing but the badge";
}

TEST(StickerOverlays, HabitRingFillsGreenOnceReached) {
    const auto disc = Overlays::ringDisc(kArt);
    EXPECT_DOUBLE_EQ(disc.diameter, 26) << "never below 26 points";
    EXPECT_DOUBLE_EQ(disc.centre.x(), kArt.width() - 0.42 * 26);
    EXPECT_DOUBLE_EQ(disc.centre.y(), 0.42 * 26);
    const double w = std::max(0.13 * disc.diameter, 3.0);
    const double r = (disc.diameter - w) / 2;
    const QPointF top = disc.centre + QPointF(0, r);     // where the arc starts
    const QPointF left = disc.centre - QPointF(r, 0);    // three quarters round, clockwise
    StickerOverlays overlays;
    overlays.ring = HabitRing{1, 0, 0};   // target 0: full at the first count
    const QImage full = Overlays::draw(overlays, kArt, kScale, {});
    const QColor green = at(full, kArt, top), greenLeft = at(full, kArt, left);
    EXPECT_GT(green.green(), 150);
    EXPECT_LT(green.red(), 120);
    EXPECT_EQ(green, greenLeft);
    overlays.ring = HabitRing{1, 4, 0};   // a quarter: the arc reaches the right, not the left
    const QImage quarter = Overlays::draw(overlays, kArt, kScale, {});
    const QColor accent = at(quarter, kArt, top + QPointF(1, 0));
    EXPECT_GT(accent.blue(), 200);
    EXPECT_LT(accent.red(), 80);
    const QColor track = at(quarter, kArt, left);
    EXPECT_TRUE(near(track, QColor(217, 217, 217), 20)) << track.name().toStdString();
}

TEST(StickerOverlays, StreakBadgeOnlyFromTwoDays) {
    StickerOverlays overlays;
    overlays.ring = HabitRing{1, 5, 1};
    const QPointF pillInside(3, 3);   // the pill's bottom-left corner sits on the art's
    EXPECT_EQ(at(Overlays::draw(overlays, kArt, kScale, {}), kArt, pillInside).alpha(), 0);
    overlays.ring->streak = 2;
    EXPECT_GT(at(Overlays::draw(overlays, kArt, kScale, {}), kArt, pillInside).alpha(), 200);
}

TEST(StickerOverlays, ConnectionRingIsAWhiteBandAtAGap) {
    const QImage face = squareFace(100, 50);   // square from 25 to 74
    const auto ring = Overlays::connectionRing(face);
    ASSERT_FALSE(ring.image.isNull());
    // Gap and band are 2 pixels each at this size; margin ceil(4) + 4.
    EXPECT_EQ(ring.margin, 8);
    EXPECT_EQ(ring.image.size(), QSize(116, 116));
    const int row = 8 + 50;   // through the square's middle
    auto alpha = [&](int x) { return qAlpha(ring.image.pixel(8 + x, row)); };
    EXPECT_EQ(alpha(50), 0) << "the face itself stays clear";
    EXPECT_EQ(alpha(74), 0) << "the edge of the face";
    EXPECT_EQ(alpha(76), 0) << "inside the gap";
    EXPECT_EQ(alpha(77), 255) << "the band";
    EXPECT_EQ(QColor::fromRgba(ring.image.pixel(8 + 77, row)), QColor(Qt::white));
    EXPECT_EQ(alpha(80), 0) << "outside the band";
    EXPECT_TRUE(Overlays::connectionRing({}).image.isNull());
}

// The bell sits on the lower right, the crown leans over the top-right corner; each only when set.
TEST(StickerOverlays, MutedBellAndCrownShowWhereTheyBelong) {
    const double c = std::max(0.2 * std::min(kArt.width(), kArt.height()), 14.0);
    const QPointF bell(0.85 * kArt.width(), 0.15 * kArt.height());
    const QPointF crown(kArt.width() - 0.4 * c, kArt.height() - 0.3 * c);
    StickerOverlays muted;
    muted.showsMuted = true;
    StickerOverlays crowned;
    crowned.crowned = true;
    const QImage bellLayer = Overlays::draw(muted, kArt, kScale, {});
    const QImage crownLayer = Overlays::draw(crowned, kArt, kScale, {});
    EXPECT_EQ(at(bellLayer, kArt, bell + QPointF(-7, 3)).alpha(), 255) << "the bell's disc";
    EXPECT_EQ(at(bellLayer, kArt, crown).alpha(), 0);
    int crownPixels = 0;
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx) crownPixels += at(crownLayer, kArt, crown + QPointF(dx, dy)).alpha() > 0;
    EXPECT_GT(crownPixels, 20) << "the crown is drawn";
    EXPECT_EQ(at(crownLayer, kArt, bell).alpha(), 0);
}

// The connection ring shows centred on the art, only while connected, faded by the presentation.
TEST(StickerOverlays, ConnectionRingLiesCentredAndFadesIn) {
    const QImage face = squareFace(80, 40);   // 40 × 40 points at scale 2
    const auto ring = Overlays::connectionRing(face);
    const QSizeF art(40, 40);
    StickerOverlays overlays;
    EXPECT_TRUE(Overlays::draw(overlays, art, kScale, ring.image).isNull()) << "not connected: nothing";
    overlays.connected = true;
    // The band lies just outside the square's right edge, at half the art's height.
    const QPointF band(30 + (2 + 1) / kScale + 0.25, 20);
    const QImage shown = Overlays::draw(overlays, art, kScale, ring.image);
    EXPECT_EQ(at(shown, art, band).alpha(), 255);
    EXPECT_EQ(at(shown, art, QPointF(20, 20)).alpha(), 0) << "the face itself stays clear";
    const QImage fading = Overlays::draw(overlays, art, kScale, ring.image, {std::nullopt, 0.5});
    EXPECT_NEAR(at(fading, art, band).alpha(), 128, 2);
}
