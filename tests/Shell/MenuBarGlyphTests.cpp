#include "Shell/render/MenuBarGlyph.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {
// Points of the 18-point art in y-up coordinates, sampled in the 144-pixel render (8 pixels a point).
QColor at(const QImage& image, double x, double y) {
    return image.pixelColor(int(x * 8), int((MenuBarGlyph::kSize - y) * 8));
}

TEST(MenuBarGlyph, BodyFlapGapAndGround) {
    const QImage image = MenuBarGlyph::whiteRender();
    ASSERT_EQ(image.size(), QSize(144, 144));
    struct Case { const char* where; double x, y; int minGrey, maxGrey; };
    const Case cases[] = {
        {"corner is white ground", 0.5, 0.5, 250, 255},
        {"upper left of the disc is body", 6.0, 12.0, 0, 10},
        {"the flap is half ink", 10.5, 7.0, 110, 145},
        {"the gap past the flap's tip is cleared to white", 8.6, 9.4, 240, 255},
        {"the peeled segment beyond the fold is white", 13.0, 5.0, 250, 255},
    };
    for (const auto& c : cases) {
        const int grey = qGray(at(image, c.x, c.y).rgb());
        EXPECT_GE(grey, c.minGrey) << c.where;
        EXPECT_LE(grey, c.maxGrey) << c.where;
    }
}

TEST(MenuBarGlyph, TransparentGroundForTheTray) {
    const QImage image = MenuBarGlyph::image(36, Qt::white);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(image.pixelColor(12, 12).red(), 255);
    EXPECT_GT(qAlpha(image.pixel(12, 12)), 250);
}
}
