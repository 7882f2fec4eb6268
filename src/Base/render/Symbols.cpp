#include "Base/render/Symbols.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace Symbols {
namespace {
QString path(const QString& name) { return QStringLiteral(":/icons/%1.svg").arg(name); }
}

bool has(const QString& name) { return !name.isEmpty() && QFile::exists(path(name)); }

void draw(QPainter& painter, const QString& name, const QRectF& box, const QBrush& paint) {
    // A name the set lacks leaves the renderer invalid: nothing is drawn.
    QSvgRenderer renderer(path(name));
    if (!renderer.isValid()) return;
    // Drawn alone first and then tinted, so the tint covers exactly the symbol's own pixels.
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

QImage image(const QString& name, double points, const QBrush& paint, double devicePixelRatio) {
    if (!has(name) || !(points > 0) || !(devicePixelRatio > 0)) return {};
    const int side = static_cast<int>(std::ceil(points * devicePixelRatio));
    QImage picture(side, side, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(devicePixelRatio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    draw(painter, name, QRectF(0, 0, points, points), paint);
    return picture;
}
}
