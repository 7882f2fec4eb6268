#include "Shell/render/MenuBarGlyph.h"

#include <QPainter>
#include <QPainterPath>

namespace MenuBarGlyph {
namespace {
// The art is laid out in y-up points with the origin at the lower left; these are its exact values.
constexpr double kFold = 5.232590180780452;   // fold line y = x - kFold, half the radius from the centre
const QPointF foldA(25.758430714121175, 20.525840533340723);
const QPointF foldB(-2.5258405333407232, -7.758430714121175);

QPainterPath disc() {
    QPainterPath path;
    path.addEllipse(QRectF(1.6, 1.6, 14.8, 14.8));
    return path;
}

QPainterPath quad(QPointF c, QPointF d) {
    QPainterPath path;
    path.moveTo(foldA);
    path.lineTo(foldB);
    path.lineTo(c);
    path.lineTo(d);
    path.closeSubpath();
    return path;
}

QPainterPath body() {
    return disc().intersected(quad({-19.2842712474619, 9.0}, {9.0, 37.2842712474619}));
}

// The cut-off segment, reflected across the fold line so its tip reaches the centre.
QPainterPath flap() {
    QPainterPath segment = disc().intersected(quad({9.0, -19.2842712474619}, {37.2842712474619, 9.0}));
    const QTransform reflection(0, 1, 1, 0, kFold, -kFold);   // (x, y) -> (y + kFold, x - kFold)
    return reflection.map(segment);
}
}

void draw(QPainter& painter, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // From the art's y-up points to the painter's y-down space.
    painter.setTransform(QTransform(1, 0, 0, -1, 0, kSize) * painter.transform());

    const QPainterPath bodyPath = body();
    const QPainterPath flapPath = flap();
    painter.fillPath(bodyPath, color);

    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    QPen gap(Qt::black, 2.4, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    painter.setPen(gap);
    painter.setBrush(Qt::black);
    painter.drawPath(flapPath);

    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QColor half = color;
    half.setAlphaF(color.alphaF() * 0.5f);
    painter.fillPath(flapPath, half);
    painter.restore();
}

QImage image(int pixels, const QColor& color) {
    QImage result(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.scale(pixels / kSize, pixels / kSize);
    draw(painter, color);
    return result;
}

QImage whiteRender() {
    constexpr int kPixels = 144;
    QImage result(kPixels, kPixels, QImage::Format_ARGB32);
    result.fill(Qt::white);
    QPainter painter(&result);
    painter.drawImage(0, 0, image(kPixels));
    return result;
}
}
