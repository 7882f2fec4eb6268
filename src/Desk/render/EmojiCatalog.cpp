#include "Desk/render/EmojiCatalog.h"

#include <cstdio>

#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QString>

namespace EmojiCatalog {
namespace {
constexpr char32_t kVariationSelector16 = 0xFE0F;   // asks for emoji style; the same emoji either way
constexpr int kArtSide = 512;                        // pixels of the square art
constexpr int kArtMargin = 64;                       // clear pixels on every side, room for the die-cut outline
constexpr int kFontPixelSize = 256;                  // drawn at this size, then scaled to fill the square

std::string hex(char32_t scalar) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%x", static_cast<unsigned>(scalar));
    return buffer;
}

// Fonts need the GUI application's font database; without one (command-line tools, core tests) the
// art stays an empty transparent square rather than aborting the process.
bool canDrawText() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

QImage art(const QString& text) {
    QImage image(kArtSide, kArtSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (text.isEmpty() || !canDrawText()) return image;

    QFont font;
    font.setPixelSize(kFontPixelSize);
    const QFontMetricsF metrics(font);
    QRectF bounds = metrics.tightBoundingRect(text);
    if (bounds.isEmpty()) bounds = metrics.boundingRect(text);
    if (bounds.isEmpty()) return image;

    const double room = kArtSide - 2.0 * kArtMargin;
    const double scale = std::min(room / bounds.width(), room / bounds.height());
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.translate(kArtSide / 2.0, kArtSide / 2.0);
    painter.scale(scale, scale);
    painter.translate(-bounds.center());
    painter.drawText(QPointF(0, 0), text);
    return image;
}
}

std::string id(std::string_view emoji) {
    std::string result = "emoji_";
    bool first = true;
    const auto scalars = QString::fromUtf8(emoji.data(), static_cast<qsizetype>(emoji.size())).toUcs4();
    for (char32_t scalar : scalars) {
        if (scalar == kVariationSelector16) continue;
        if (!first) result += '_';
        result += hex(scalar);
        first = false;
    }
    return result;
}

Sticker sticker(const std::string& emoji) {
    const std::string stickerId = id(emoji);
    return Sticker(stickerId, stickerId, emoji, "gloss", std::nullopt, art(QString::fromStdString(emoji)), emoji);
}
}
