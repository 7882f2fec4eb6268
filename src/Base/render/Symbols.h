#pragma once
// The symbols of resources/icons, looked up by the names the program gives them
// ("checkmark.circle", "square.grid.3x3", ...), drawn in one colour at any size.
#include <QBrush>
#include <QImage>
#include <QString>

class QPainter;
class QRectF;

namespace Symbols {
// Whether the icon set has a picture of this name.
bool has(const QString& name);
// Draws the named symbol into the box, tinted with `paint`; nothing for an unknown name.
void draw(QPainter& painter, const QString& name, const QRectF& box, const QBrush& paint);
// The symbol alone, `points` square at a device pixel ratio; a null image for an unknown name.
QImage image(const QString& name, double points, const QBrush& paint, double devicePixelRatio);
}
