#include "Sheet/ui/SheetStyle.h"

#include "Base/render/Symbols.h"

#include <QGuiApplication>
#include <QPainter>

#include <cmath>

namespace SheetStyle {

QColor background() { return QColor(40, 40, 44); }
QColor primary() { return QColor(255, 255, 255, 217); }
QColor secondary() { return QColor(255, 255, 255, 140); }
QColor tertiary() { return QColor(255, 255, 255, 64); }
QColor quaternaryFill() { return QColor(255, 255, 255, 13); }
QColor tertiaryFill() { return QColor(255, 255, 255, 31); }
QColor separator() { return QColor(255, 255, 255, 26); }
QColor accent() { return QColor(10, 132, 255); }
QColor link() { return QColor::fromRgbF(0.45f, 0.72f, 1.0f); }

QFont font(double points, QFont::Weight weight) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(static_cast<int>(std::lround(points)));
    font.setWeight(weight);
    return font;
}

bool hasSymbol(const QString& name) { return Symbols::has(name); }

void drawSymbol(QPainter& painter, const QString& name, const QRectF& box, const QBrush& paint) {
    Symbols::draw(painter, name, box, paint);
}

QPixmap symbol(const QString& name, double points, const QColor& color, double devicePixelRatio) {
    QPixmap pixmap(QSize(static_cast<int>(std::ceil(points * devicePixelRatio)), static_cast<int>(std::ceil(points * devicePixelRatio))));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    drawSymbol(painter, name, QRectF(0, 0, points, points), color);
    return pixmap;
}
}
