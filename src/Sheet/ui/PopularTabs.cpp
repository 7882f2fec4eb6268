#include "Sheet/ui/PopularTabs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>
#include <cstdlib>

#include "Sheet/ui/SheetStyle.h"

namespace {
QFontMetricsF titleMetrics(bool on) { return QFontMetricsF(SheetStyle::font(11, on ? QFont::DemiBold : QFont::Normal)); }
QFontMetricsF countMetrics() { return QFontMetricsF(SheetStyle::font(10)); }

class SidewaysWheel final : public QObject {
public:
    explicit SidewaysWheel(QScrollArea& row) : QObject(&row), row_(row) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Wheel) return false;
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint angle = wheel->angleDelta();
        // A sideways turn (a touchpad, a tilting wheel) already scrolls the row.
        if (std::abs(angle.x()) >= std::abs(angle.y())) return false;
        QScrollBar* bar = row_.horizontalScrollBar();
        const double pixels = !wheel->pixelDelta().isNull()
                                  ? -wheel->pixelDelta().y()
                                  : -angle.y() / 120.0 * QApplication::wheelScrollLines() * bar->singleStep();
        if (pixels == 0 || (pixels > 0 && bar->value() >= bar->maximum()) || (pixels < 0 && bar->value() <= bar->minimum()))
            return false;
        bar->setValue(bar->value() + static_cast<int>(std::lround(pixels)));
        event->accept();
        return true;
    }

private:
    QScrollArea& row_;
};
// One end of the scrolling strip fades into the strip's box while tabs lie past it, so a tab cut by
// the edge reads as "more this way" rather than as a clipped word.
class EdgeFade final : public QWidget {
public:
    static constexpr int kWidth = 18;

    EdgeFade(QScrollArea& strip, bool trailing) : QWidget(&strip), strip_(strip), trailing_(trailing) {
        setObjectName(trailing ? QStringLiteral("trailingFade") : QStringLiteral("leadingFade"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        strip.installEventFilter(this);
        QScrollBar* bar = strip.horizontalScrollBar();
        connect(bar, &QScrollBar::valueChanged, this, [this] { follow(); });
        connect(bar, &QScrollBar::rangeChanged, this, [this] { follow(); });
        follow();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) follow();
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        // The strip's box: the quaternary fill over the sheet's material.
        const QColor under = SheetStyle::background(), fill = SheetStyle::quaternaryFill();
        const double a = fill.alphaF();
        const QColor box = QColor::fromRgbF(static_cast<float>(under.redF() * (1 - a) + fill.redF() * a),
                                            static_cast<float>(under.greenF() * (1 - a) + fill.greenF() * a),
                                            static_cast<float>(under.blueF() * (1 - a) + fill.blueF() * a));
        QColor clear = box;
        clear.setAlpha(0);
        QLinearGradient gradient(0, 0, width(), 0);
        gradient.setColorAt(0, trailing_ ? clear : box);
        gradient.setColorAt(1, trailing_ ? box : clear);
        // Only inside the box's rounded corners: past them lies the sheet itself.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath corners;
        corners.addRoundedRect(QRectF(-x(), 0, strip_.width(), strip_.height()), 8, 8);
        p.fillPath(corners, gradient);
    }

private:
    void follow() {
        const QScrollBar* bar = strip_.horizontalScrollBar();
        setGeometry(trailing_ ? strip_.width() - kWidth : 0, 0, kWidth, strip_.height());
        setVisible(trailing_ ? bar->value() < bar->maximum() : bar->value() > bar->minimum());
        raise();
    }

    QScrollArea& strip_;
    bool trailing_;
};
}  // namespace

void scrollSidewaysOnWheel(QScrollArea& row) { row.viewport()->installEventFilter(new SidewaysWheel(row)); }

// ---- One tab

TextTab::TextTab(const QString& title, int count, bool on, bool fill, QWidget* parent)
    : QAbstractButton(parent), count_(QString::number(count)), on_(on), fill_(fill) {
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(fill ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleDescription(on ? QStringLiteral("selected") : QString());
}

double TextTab::labelWidth() const {
    return titleMetrics(on_).horizontalAdvance(text()) + kGap + countMetrics().horizontalAdvance(count_);
}

int TextTab::paddedWidth() const { return static_cast<int>(std::ceil(labelWidth() + 2 * kPadding)); }

// A filling tab is never given less than its padded width, so neighbours keep their distance even
// when the strip only just holds them.
QSize TextTab::sizeHint() const { return {paddedWidth(), static_cast<int>(kMinHeight)}; }
QSize TextTab::minimumSizeHint() const { return sizeHint(); }

void TextTab::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (on_) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        p.fillPath(path, SheetStyle::background());
    }
    const double titleWidth = titleMetrics(on_).horizontalAdvance(text());
    const double countWidth = countMetrics().horizontalAdvance(count_);
    const double x = (width() - titleWidth - kGap - countWidth) / 2;
    p.setFont(SheetStyle::font(11, on_ ? QFont::DemiBold : QFont::Normal));
    p.setPen(on_ ? SheetStyle::accent() : SheetStyle::primary());
    p.drawText(QRectF(x, 0, titleWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    p.setFont(SheetStyle::font(10));
    p.setPen(SheetStyle::secondary());
    p.drawText(QRectF(x + titleWidth + kGap, 0, countWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, count_);
}

// ---- The strip

PopularTabs::PopularTabs(MakeTabs make, int width, QWidget* parent) : QWidget(parent), make_(std::move(make)) {
    setObjectName(QStringLiteral("sheet.popularTabs"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(static_cast<int>(TextTab::kMinHeight) + 2 * kInset);
    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    // The strip takes the width it is given and chooses its layout for it; the filling row's minimum
    // must not widen it.
    layout_->setSizeConstraint(QLayout::SetNoConstraint);
    build(true);
    if (!fillingFits(width)) build(false);
}

bool PopularTabs::fillingFits(int width) const { return needed_ <= width; }

QSize PopularTabs::sizeHint() const { return {needed_, height()}; }
// The strip scrolls, so it can be as narrow as the page makes it.
QSize PopularTabs::minimumSizeHint() const { return {0, height()}; }

void PopularTabs::build(bool fill) {
    delete strip_;
    delete content_;
    strip_ = nullptr;
    tabs_ = make_(fill);
    content_ = new QWidget;
    content_->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(content_);
    row->setContentsMargins(kInset, kInset, kInset, kInset);
    row->setSpacing(0);
    needed_ = 2 * kInset;
    for (auto* tab : tabs_) {
        row->addWidget(tab);
        needed_ += tab->paddedWidth();
    }
    if (fill) {
        layout_->addWidget(content_);
        return;
    }
    strip_ = new QScrollArea;
    strip_->setObjectName(QStringLiteral("sheet.popularTabStrip"));
    strip_->setFrameShape(QFrame::NoFrame);
    strip_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip_->setWidgetResizable(false);
    strip_->viewport()->setAutoFillBackground(false);
    strip_->setWidget(content_);
    content_->setAutoFillBackground(false);   // the scroll area fills its widget; the strip lies on its box
    content_->adjustSize();
    scrollSidewaysOnWheel(*strip_);
    new EdgeFade(*strip_, false);
    new EdgeFade(*strip_, true);
    content_ = nullptr;   // owned by the strip from now on
    layout_->addWidget(strip_);
    centreChosen();
}

// After the strip is laid out: the chosen tab (All when no group is chosen) to the centre, at once.
void PopularTabs::centreChosen() {
    TextTab* target = nullptr;
    for (auto* tab : tabs_)
        if (tab->chosen()) target = tab;
    if (!target) return;
    // The strip owns the tabs: when it goes, the queued call goes with it.
    QScrollArea* strip = strip_;
    QMetaObject::invokeMethod(
        strip,
        [strip, target] {
            const int centre = target->x() + target->width() / 2;
            strip->horizontalScrollBar()->setValue(centre - strip->viewport()->width() / 2);
        },
        Qt::QueuedConnection);
}

void PopularTabs::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool fill = fillingFits(event->size().width());
    if (fill == scrolls()) build(fill);
}

void PopularTabs::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(path, SheetStyle::quaternaryFill());
}
