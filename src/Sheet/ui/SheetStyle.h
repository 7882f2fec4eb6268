#pragma once
// The sheet's look in one place: its dark material, the hierarchical label and fill colours, the
// accent and link colours, fonts in points, and the symbols of resources/icons looked up by name.
#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>

class QAbstractScrollArea;
class QPainter;
class QRectF;

namespace SheetStyle {
inline constexpr int kWidth = 340;
inline constexpr int kInset = 16;
inline constexpr int kCellWidth = 78;
inline constexpr int kPictureHeight = 72;

QColor background();
QColor primary();
QColor secondary();
QColor tertiary();
QColor quaternaryFill();
QColor tertiaryFill();
QColor separator();
QColor accent();
QColor link();   // link-like buttons on the dark material

// The system face at a size in points (the sheet's points are device-independent pixels).
QFont font(double points, QFont::Weight weight = QFont::Normal);

// A symbol by its documented name, tinted, at a size in points; nothing drawn for an unknown name.
QPixmap symbol(const QString& name, double points, const QColor& color, double devicePixelRatio);
void drawSymbol(QPainter& painter, const QString& name, const QRectF& box, const QBrush& paint);
bool hasSymbol(const QString& name);

// Scroll bars that belong on the dark material: a thin rounded thumb in the label colour on a clear
// track, with no arrows; brighter under the pointer. The desktop's own style draws light, square bars
// that take width from the content. The vertical bar floats over the content's trailing edge and
// shows only while there is something to scroll; the area's own vertical bar stays hidden, so set no
// vertical policy on the area afterwards.
inline constexpr int kScrollBarWidth = 10;
void styleScrollBars(QAbstractScrollArea& area);
}
