#include "Sketch.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Shapes {

QPainterPath circle(QPointF c, qreal r) { return ellipse(c, r, r); }

QPainterPath ellipse(QPointF c, qreal rx, qreal ry) {
    QPainterPath path;
    path.addEllipse(c, rx, ry);
    return path;
}

QPainterPath roundRect(const QRectF& r, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

QPainterPath polygon(std::initializer_list<QPointF> points) {
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    return path;
}

QPainterPath blob(std::initializer_list<QPointF> points) { return blob(QList<QPointF>(points)); }

QPainterPath blob(const QList<QPointF>& pts) {
    QPainterPath path;
    const auto n = pts.size();
    if (n < 3) return path;
    const auto at = [&](qsizetype i) { return pts[((i % n) + n) % n]; };
    path.moveTo(pts[0]);
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF c1 = at(i) + (at(i + 1) - at(i - 1)) / 6.0;
        const QPointF c2 = at(i + 1) - (at(i + 2) - at(i)) / 6.0;
        path.cubicTo(c1, c2, at(i + 1));
    }
    path.closeSubpath();
    return path;
}

QPainterPath rounded(const QPainterPath& path, qreal radius) {
    QPainterPathStroker stroker;
    stroker.setWidth(radius * 2);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setCapStyle(Qt::RoundCap);
    return path.united(stroker.createStroke(path)).simplified();
}

QPainterPath star(QPointF c, qreal outer, qreal inner, int points, qreal turnDeg) {
    QPolygonF poly;
    for (int i = 0; i < points * 2; ++i) {
        const qreal r = (i % 2 == 0) ? outer : inner;
        const qreal a = (turnDeg - 90 + 180.0 * i / points) * std::numbers::pi / 180;
        poly << c + QPointF(std::cos(a) * r, std::sin(a) * r);
    }
    QPainterPath path;
    path.addPolygon(poly);
    path.closeSubpath();
    return path;
}

QPainterPath heart(QPointF c, qreal s) {
    const auto at = [&](qreal x, qreal y) { return c + QPointF(x * s, y * s); };
    QPainterPath path;
    path.moveTo(at(0, -0.42));
    path.cubicTo(at(0.22, -1.0), at(1.12, -0.92), at(1.02, -0.22));
    path.cubicTo(at(0.95, 0.3), at(0.42, 0.62), at(0, 0.98));
    path.cubicTo(at(-0.42, 0.62), at(-0.95, 0.3), at(-1.02, -0.22));
    path.cubicTo(at(-1.12, -0.92), at(-0.22, -1.0), at(0, -0.42));
    path.closeSubpath();
    return path;
}

QPainterPath sparkle(QPointF c, qreal r) {
    QPainterPath path;
    path.moveTo(c + QPointF(0, -r));
    path.quadTo(c, c + QPointF(r, 0));
    path.quadTo(c, c + QPointF(0, r));
    path.quadTo(c, c + QPointF(-r, 0));
    path.quadTo(c, c + QPointF(0, -r));
    path.closeSubpath();
    return path;
}

QPainterPath capsule(QPointF from, QPointF to, qreal radius) {
    QPainterPath spine;
    spine.moveTo(from);
    spine.lineTo(to);
    QPainterPathStroker stroker;
    stroker.setWidth(radius * 2);
    stroker.setCapStyle(Qt::RoundCap);
    return stroker.createStroke(spine).simplified();
}

QPainterPath rotated(const QPainterPath& path, qreal deg, QPointF about) {
    QTransform t;
    t.translate(about.x(), about.y());
    t.rotate(deg);
    t.translate(-about.x(), -about.y());
    return t.map(path);
}

QColor mix(const QColor& a, const QColor& b, qreal t) {
    const auto m = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
    return QColor(m(a.red(), b.red()), m(a.green(), b.green()), m(a.blue(), b.blue()),
                  m(a.alpha(), b.alpha()));
}

}  // namespace Shapes

using namespace Shapes;

void Sketch::body(const QPainterPath& path, const QColor& colour, bool withGloss) {
    const QRectF box = path.boundingRect();
    QLinearGradient g(box.topLeft(), box.bottomLeft());
    g.setColorAt(0, mix(colour, Palette::white, 0.22));
    g.setColorAt(1, colour);
    p.fillPath(path, g);
    // The shade is the part of the shape that a copy nudged towards the light does not cover.
    const qreal off = std::clamp(std::min(box.width(), box.height()) * 0.075, 8.0, 30.0);
    const QPainterPath shade = path.subtracted(path.translated(-off, -off * 1.15));
    p.fillPath(shade, mix(colour, QColor(0x5a, 0x2f, 0x7a), 0.22));
    if (withGloss) gloss(path);
    outline(path);
}

void Sketch::flat(const QPainterPath& path, const QColor& colour) {
    p.fillPath(path, colour);
    outline(path);
}

void Sketch::fill(const QPainterPath& path, const QColor& colour) { p.fillPath(path, colour); }

void Sketch::outline(const QPainterPath& path, qreal width) { line(path, width); }

void Sketch::line(const QPainterPath& path, qreal width, const QColor& colour) {
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.restore();
}

void Sketch::shine(QPointF c, qreal rx, qreal ry, qreal deg, int alpha) {
    p.save();
    p.translate(c);
    p.rotate(deg);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, alpha));
    p.drawEllipse(QPointF(), rx, ry);
    p.restore();
}

void Sketch::gloss(const QPainterPath& path) {
    const QRectF b = path.boundingRect();
    const qreal w = b.width(), h = b.height();
    p.save();
    p.setClipPath(path);
    shine(b.topLeft() + QPointF(w * 0.26, h * 0.22), w * 0.1, std::max(h * 0.045, 9.0));
    shine(b.topLeft() + QPointF(w * 0.15, h * 0.34), std::max(w * 0.025, 8.0), std::max(w * 0.025, 8.0));
    p.restore();
}

void Sketch::blush(QPointF c, qreal s) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(Palette::blush.red(), Palette::blush.green(), Palette::blush.blue(), 150));
    p.drawEllipse(c + QPointF(-s * 0.9, s * 0.2), s * 0.2, s * 0.12);
    p.drawEllipse(c + QPointF(s * 0.9, s * 0.2), s * 0.2, s * 0.12);
}

void Sketch::face(QPointF c, qreal s, Face kind) {
    blush(c, s);
    const qreal stroke = std::max(s * 0.1, 9.0);
    const auto openEye = [&](QPointF e) {
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::ink);
        p.drawEllipse(e, s * 0.15, s * 0.2);
        p.setBrush(Palette::white);
        p.drawEllipse(e + QPointF(-s * 0.045, -s * 0.075), s * 0.06, s * 0.065);
        p.drawEllipse(e + QPointF(s * 0.06, s * 0.08), s * 0.028, s * 0.028);
    };
    const auto arcEye = [&](QPointF e, bool up) {
        QPainterPath a;
        const qreal dy = up ? -s * 0.16 : s * 0.14;
        a.moveTo(e + QPointF(-s * 0.15, up ? s * 0.05 : -s * 0.03));
        a.quadTo(e + QPointF(0, dy * 1.6), e + QPointF(s * 0.15, up ? s * 0.05 : -s * 0.03));
        line(a, stroke);
    };
    const QPointF left = c + QPointF(-s * 0.55, 0), right = c + QPointF(s * 0.55, 0);
    switch (kind) {
    case Face::Joy: arcEye(left, true); arcEye(right, true); break;
    case Face::Sleepy: arcEye(left, false); arcEye(right, false); break;
    case Face::Wink: openEye(left); arcEye(right, true); break;
    default: openEye(left); openEye(right); break;
    }
    if (kind == Face::Eyes) return;
    const QPointF m = c + QPointF(0, s * 0.2);
    QPainterPath mouth;
    if (kind == Face::Open || kind == Face::Joy) {
        mouth.moveTo(m + QPointF(-s * 0.2, -s * 0.02));
        mouth.cubicTo(m + QPointF(-s * 0.18, s * 0.32), m + QPointF(s * 0.18, s * 0.32), m + QPointF(s * 0.2, -s * 0.02));
        mouth.closeSubpath();
        p.save();
        p.fillPath(mouth, Palette::ink);
        p.setClipPath(mouth);
        p.fillPath(ellipse(m + QPointF(0, s * 0.25), s * 0.14, s * 0.1), Palette::tongue);
        p.restore();
        line(mouth, stroke * 0.7);
    } else if (kind == Face::Cat) {
        mouth.moveTo(m + QPointF(-s * 0.2, 0));
        mouth.quadTo(m + QPointF(-s * 0.1, s * 0.16), m + QPointF(0, 0));
        mouth.quadTo(m + QPointF(s * 0.1, s * 0.16), m + QPointF(s * 0.2, 0));
        line(mouth, stroke);
    } else {
        mouth.moveTo(m + QPointF(-s * 0.14, 0));
        mouth.quadTo(m + QPointF(0, s * 0.17), m + QPointF(s * 0.14, 0));
        line(mouth, stroke);
    }
}

void Sketch::sparkle(QPointF c, qreal r, const QColor& colour) {
    const QPainterPath path = Shapes::sparkle(c, r);
    p.fillPath(path, colour);
    outline(path, kLine * 0.7);
}
