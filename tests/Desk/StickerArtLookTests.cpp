// The pictures of a few stickers held against reference pictures kept in resources/fixtures/art, so
// that making the renderer faster cannot change what the user sees beyond edges moved by a fraction
// of a pixel. QUILLORY_WRITE_ART_REFERENCES=1 writes the references afresh from the current code.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <gtest/gtest.h>

#include "support/BadgeArt.h"

#include "Desk/render/StickerArt.h"

namespace {

const std::filesystem::path kReferences = std::filesystem::path(QUILLORY_SOURCE_DIR) / "resources/fixtures/art";

// Uploaded art: an oval badge, 1024 pixels like a maker's upload.
QImage ovalBadge() { return badgeArt(1024, 0.24); }

// Small art enlarged: a 96-pixel square badge with a ring, shown at 120 points on a scale-2 screen.
QImage smallArt() {
    QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(30, 160, 90));
    p.setPen(QPen(QColor(250, 240, 200), 6));
    p.drawRoundedRect(QRectF(20, 24, 56, 48), 10, 10);
    return image;
}

struct Difference {
    int largest = 0;       // the largest difference of one channel, in byte levels
    double share = 0;      // the share of pixels with a channel more than eight levels off
};

Difference compare(const QImage& made, const QImage& reference) {
    Difference d;
    const QImage a = made.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = reference.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    long off = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int worst = std::max({std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                                        std::abs(qBlue(p[x]) - qBlue(q[x])), std::abs(qAlpha(p[x]) - qAlpha(q[x]))});
            d.largest = std::max(d.largest, worst);
            if (worst > 8) ++off;
        }
    }
    d.share = static_cast<double>(off) / std::max(1, a.width() * a.height());
    return d;
}

struct Look {
    std::string name;
    QImage picture;
};

// Every picture the desk takes from one sticker's art: the faces, the back, the glow's night face and
// halo and the flat picture at night, and when asked a resting, a lifted shining and a peeling frame.
// The frames are drawn from the face and back alone, so one sticker's frames stand for every finish.
std::vector<Look> looksOf(const std::string& name, const QImage& art, double longSide, const std::string& finish,
                          bool frames) {
    StickerArt sticker(art, longSide, 2, finish, "st_look");
    std::vector<Look> looks{{name + "-face", sticker.face}, {name + "-back", sticker.back}};
    if (sticker.glow) {
        looks.push_back({name + "-night", sticker.glow->night});
        looks.push_back({name + "-halo", sticker.glow->halo});
        looks.push_back({name + "-flat-night", sticker.flatImage(1)});
    }
    if (!frames) return looks;
    StickerFrame lifted;
    lifted.lift = 0.8;
    lifted.shine = Shine{-0.4, 0.3, 1};
    StickerFrame peeling;
    peeling.curl = 0.35;
    peeling.lift = 0.5;
    peeling.room = 20;
    looks.push_back({name + "-rest", sticker.frame({})});
    looks.push_back({name + "-lifted", sticker.frame(lifted)});
    looks.push_back({name + "-peeling", sticker.frame(peeling)});
    return looks;
}

}

TEST(StickerArtLook, StaysWithinAFractionOfAPixelOfTheReferences) {
    const bool writing = std::getenv("QUILLORY_WRITE_ART_REFERENCES") != nullptr;
    if (writing) std::filesystem::create_directories(kReferences);
    struct Case { const char* name; QImage art; double longSide; const char* finish; bool frames; };
    const QImage badge = ovalBadge();
    for (const auto& [name, art, longSide, finish, frames] :
         {Case{"gloss", badge, 150, "gloss", true}, Case{"selfie", badge, 150, "selfie", false},
          Case{"glow", badge, 150, "glow", false}, Case{"small", smallArt(), 120, "gloss", false}}) {
        for (const Look& look : looksOf(name, art, longSide, finish, frames)) {
            const QString file = QString::fromStdString((kReferences / (look.name + ".png")).string());
            ASSERT_FALSE(look.picture.isNull()) << look.name;
            if (writing) {
                ASSERT_TRUE(look.picture.save(file)) << look.name;
                continue;
            }
            const QImage reference(file);
            ASSERT_FALSE(reference.isNull()) << "missing reference " << look.name;
            ASSERT_EQ(look.picture.size(), reference.size()) << look.name;
            const Difference d = compare(look.picture, reference);
            // The die-cut outline may move by a fifth of a pixel, which shows only on the pixels of
            // its edge; colours and shapes may not change.
            EXPECT_LE(d.largest, 32) << look.name;
            EXPECT_LE(d.share, 0.015) << look.name;
        }
    }
    if (writing) GTEST_SKIP() << "references written to " << kReferences;
}
