#include "Desk/render/ArtPlaceholder.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace ArtPlaceholder {
QImage image() {
    QImage card(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    card.fill(Qt::transparent);
    QPainter p(&card);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outer(8, 8, kSide - 16, kSide - 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(226, 226, 231));
    p.drawRoundedRect(outer, 36, 36);

    const QColor mark(150, 150, 160);
    QPen dashed(mark, 6, Qt::CustomDashLine, Qt::RoundCap, Qt::RoundJoin);
    dashed.setDashPattern({3, 3});
    p.setPen(dashed);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(outer.adjusted(18, 18, -18, -18), 22, 22);

    // A picture mark: a sun over two hills, the sign of art that should be here.
    p.setPen(Qt::NoPen);
    p.setBrush(mark);
    p.drawEllipse(QPointF(160, 96), 18, 18);
    QPainterPath hills;
    hills.moveTo(64, 176);
    hills.lineTo(108, 116);
    hills.lineTo(138, 154);
    hills.lineTo(158, 132);
    hills.lineTo(192, 176);
    hills.closeSubpath();
    p.drawPath(hills);
    return card;
}
}
