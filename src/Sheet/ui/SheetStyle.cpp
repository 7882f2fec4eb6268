#include "Sheet/ui/SheetStyle.h"

#include "Base/render/Symbols.h"

#include <QAbstractScrollArea>
#include <QGuiApplication>
#include <QPainter>
#include <QScrollBar>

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

namespace {
QString scrollBarSheet() {
    const auto rgba = [](const QColor& c) { return c.name(QColor::HexArgb); };
    QColor thumb = primary(), hover = primary();
    thumb.setAlpha(72);
    hover.setAlpha(130);
    // The track is clear and the thumb sits 2 points in from it, so a bar takes 10 points and shows 6.
    return QStringLiteral(
               "QScrollBar { background: transparent; border: none; margin: 0; }"
               "QScrollBar:vertical { width: %1px; }"
               "QScrollBar:horizontal { height: %1px; }"
               "QScrollBar::handle { background: %2; border-radius: 3px; margin: 2px; }"
               "QScrollBar::handle:vertical { min-height: 28px; }"
               "QScrollBar::handle:horizontal { min-width: 28px; }"
               "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %3; }"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
        .arg(kScrollBarWidth)
        .arg(rgba(thumb), rgba(hover));
}

// The vertical bar floats over the trailing edge of the content, in its margin, instead of taking
// width from it: the area's own bar stays hidden and keeps the range, this one mirrors it.
class OverlayScrollBar final : public QScrollBar {
public:
    explicit OverlayScrollBar(QAbstractScrollArea& area) : QScrollBar(Qt::Vertical, &area), area_(area) {
        setObjectName(QStringLiteral("sheet.scrollBar"));
        setStyleSheet(scrollBarSheet());
        QScrollBar* inner = area.verticalScrollBar();
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        connect(inner, &QScrollBar::rangeChanged, this, [this, inner](int min, int max) {
            setPageStep(inner->pageStep());
            setSingleStep(inner->singleStep());
            setRange(min, max);
            follow();
        });
        connect(inner, &QScrollBar::valueChanged, this, &QScrollBar::setValue);
        connect(this, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
        area.installEventFilter(this);
        setPageStep(inner->pageStep());
        setRange(inner->minimum(), inner->maximum());
        setValue(inner->value());
        follow();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &area_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) follow();
        return QScrollBar::eventFilter(watched, event);
    }

private:
    void follow() {
        const QRect content = area_.viewport()->geometry();
        setGeometry(content.right() + 1 - kScrollBarWidth, content.top(), kScrollBarWidth, content.height());
        setVisible(maximum() > minimum());
        raise();
    }

    QAbstractScrollArea& area_;
};
}  // namespace

void styleScrollBars(QAbstractScrollArea& area) {
    area.horizontalScrollBar()->setStyleSheet(scrollBarSheet());
    new OverlayScrollBar(area);
}
}
