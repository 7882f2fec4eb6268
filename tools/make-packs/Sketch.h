#pragma once

#include <QtGui/QColor>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <initializer_list>

// The house style of the built-in sticker art: bold plum outlines, flat colour lifted by a soft
// gradient, a shaded crescent on the side away from the light (top left) and a white gloss.
// Every drawing works in a square of ±512 around the centre of a 1024-pixel canvas and keeps
// to about ±400 so the die-cut border the renderer adds never runs off the image.
namespace Shapes {
QPainterPath circle(QPointF c, qreal r);
QPainterPath ellipse(QPointF c, qreal rx, qreal ry);
QPainterPath roundRect(const QRectF& r, qreal radius);
QPainterPath polygon(std::initializer_list<QPointF> points);
// A closed curve through every point (Catmull-Rom), for soft organic outlines.
QPainterPath blob(std::initializer_list<QPointF> points);
QPainterPath blob(const QList<QPointF>& points);
// Grows a sharp-cornered shape by radius with round corners.
QPainterPath rounded(const QPainterPath& path, qreal radius);
QPainterPath star(QPointF c, qreal outer, qreal inner, int points, qreal turnDeg = 0);
QPainterPath heart(QPointF c, qreal size);
QPainterPath sparkle(QPointF c, qreal r);
QPainterPath capsule(QPointF from, QPointF to, qreal radius);
QPainterPath rotated(const QPainterPath& path, qreal deg, QPointF about = {});
QColor mix(const QColor& a, const QColor& b, qreal t);
}  // namespace Shapes

namespace Palette {
inline const QColor ink{0x3b, 0x26, 0x47};
inline const QColor white{0xff, 0xff, 0xff};
inline const QColor blush{0xff, 0x7e, 0x9d};
inline const QColor tongue{0xff, 0x6f, 0x8a};
}  // namespace Palette

// Eyes draws only eyes and cheeks, for a face whose mouth is part of the drawing.
enum class Face { Smile, Joy, Open, Cat, Sleepy, Wink, Eyes };

class Sketch {
public:
    static constexpr qreal kLine = 20;

    explicit Sketch(QPainter& painter) : p(painter) {}

    // Gradient fill, shaded crescent, optional gloss and outline: the look of every main part.
    void body(const QPainterPath& path, const QColor& colour, bool gloss = true);
    // Fill and outline without shading, for small details.
    void flat(const QPainterPath& path, const QColor& colour);
    void fill(const QPainterPath& path, const QColor& colour);
    void outline(const QPainterPath& path, qreal width = kLine);
    void line(const QPainterPath& path, qreal width, const QColor& colour = Palette::ink);
    // A soft white highlight, tilted by deg; clip first to keep it inside its part.
    void shine(QPointF c, qreal rx, qreal ry, qreal deg = -35, int alpha = 215);
    void gloss(const QPainterPath& path);
    void face(QPointF c, qreal size, Face kind = Face::Smile);
    void blush(QPointF c, qreal size);
    void sparkle(QPointF c, qreal r, const QColor& colour);

    QPainter& p;
};
