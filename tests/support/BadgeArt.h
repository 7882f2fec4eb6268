#pragma once
// Art as a sticker maker would upload it: a shaded disc with a dark star on it and wide clear margins.
// `discHeight` is the disc's vertical radius as a share of the side, so a test can ask for an oval.
#include <cmath>
#include <numbers>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

inline QImage badgeArt(int size = 1024, double discHeight = 0.3) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(size / 2.0, size / 2.0);
    QRadialGradient fill(centre - QPointF(size * 0.1, size * 0.1), size * 0.38);
    fill.setColorAt(0, QColor(255, 196, 64));
    fill.setColorAt(1, QColor(224, 72, 40));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(centre, size * 0.3, size * discHeight);
    QPainterPath star;
    for (int i = 0; i < 10; ++i) {
        const double r = (i % 2 ? 0.09 : 0.22) * size, a = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const QPointF point = centre + QPointF(r * std::cos(a), r * std::sin(a));
        i ? star.lineTo(point) : star.moveTo(point);
    }
    star.closeSubpath();
    p.setBrush(QColor(40, 48, 120));
    p.drawPath(star);
    return image;
}
