#include "Sheet/ui/SheetStyle.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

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

namespace {
QString path(const QString& name) { return QStringLiteral(":/icons/%1.svg").arg(name); }
}

bool hasSymbol(const QString& name) { return QFile::exists(path(name)); }

void drawSymbol(QPainter& painter, const QString& name, const QRectF& box, const QBrush& paint) {
    QSvgRenderer renderer(path(name));
    if (!renderer.isValid()) return;
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QImage layer((box.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull()) return;
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(QPointF(0, 0), box.size() * dpr));
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(layer.rect(), paint);
    }
    layer.setDevicePixelRatio(dpr);
    painter.drawImage(box.topLeft(), layer);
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
