#pragma once
// The status item's glyph: a round sticker with its lower-right edge peeled back over itself.
#include <QColor>
#include <QImage>

class QPainter;

namespace MenuBarGlyph {
inline constexpr double kSize = 18.0;   // points

// Draws the glyph in `color` into the 18 × 18 point square at the painter's origin, y down; scale
// the painter for other sizes. Uses the Clear composition mode for the gap around the flap, so draw
// into a layer of its own (see image()) and composite that.
void draw(QPainter& painter, const QColor& color = Qt::black);

// The glyph alone on a transparent square of `pixels` × `pixels`.
QImage image(int pixels, const QColor& color = Qt::black);

// The glyph at eight times its size on a white 144 × 144 ground, as the render switch writes it.
QImage whiteRender();
}
