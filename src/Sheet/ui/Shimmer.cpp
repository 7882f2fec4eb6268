#include "Sheet/ui/Shimmer.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "Sheet/core/ShimmerBand.h"
#include "Sheet/ui/SheetStyle.h"
#include "platform/Clock.h"

namespace {
double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }
}

Shimmer::Shimmer(QWidget& host, Clock& clock, bool reduceMotion)
    : host_(host), clock_(clock), still_(ShimmerBand::still(reduceMotion)) {}

Shimmer::~Shimmer() { stop(); }

void Shimmer::start() {
    if (still_ || sweeping_) return;
    sweeping_ = true;
    since_ = clock_.monotonic();
    schedule();
}

void Shimmer::stop() {
    if (timer_) clock_.cancel(timer_);
    timer_ = 0;
    if (sweeping_) host_.update();
    sweeping_ = false;
}

double Shimmer::phase() const { return sweeping_ ? ShimmerBand::phase(seconds(clock_.monotonic() - since_)) : -1; }

// While the band is over the box a frame every 33 ms; between sweeps one wake-up when it comes back.
void Shimmer::schedule() {
    const double wait = ShimmerBand::untilOverBox(seconds(clock_.monotonic() - since_));
    const auto delay = wait > 0 ? std::chrono::milliseconds(static_cast<long long>(std::ceil(wait * 1000))) : kFrame;
    timer_ = clock_.after(delay, [this] {
        timer_ = 0;
        // Scrolled out of sight or hidden: no more frames until it is painted again.
        if (!host_.isVisible() || host_.visibleRegion().isEmpty()) {
            sweeping_ = false;
            return;
        }
        host_.update();
        schedule();
    });
}

void Shimmer::paint(QPainter& painter, const QPainterPath& shape) const {
    if (!sweeping_) return;
    const double p = phase();
    if (!ShimmerBand::overBox(p)) return;
    const QRectF bounds = shape.boundingRect();
    const double w = bounds.width();
    const double left = bounds.left() + ShimmerBand::leading(w, p);
    const QRectF band(left, bounds.top(), ShimmerBand::kWidthFraction * w, bounds.height());
    QLinearGradient gradient(band.topLeft(), band.topRight());
    QColor light(Qt::white);
    light.setAlphaF(static_cast<float>(ShimmerBand::kPeakOpacity));
    gradient.setColorAt(0, Qt::transparent);
    gradient.setColorAt(0.5, light);
    gradient.setColorAt(1, Qt::transparent);
    painter.save();
    painter.setClipPath(shape, Qt::IntersectClip);
    painter.fillRect(band, gradient);
    painter.restore();
}

PlaceholderBox::PlaceholderBox(std::optional<double> width, double height, double radius, Clock& clock,
                               bool reduceMotion, QWidget* parent)
    : QWidget(parent), width_(width), height_(height), radius_(radius), shimmer_(*this, clock, reduceMotion) {
    setFixedHeight(static_cast<int>(std::ceil(height)));
    if (width) setFixedWidth(static_cast<int>(std::ceil(*width)));
    else setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Nothing here for a screen reader to announce: the content it stands for is not there yet.
    setAccessibleName({});
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

PlaceholderBox::~PlaceholderBox() = default;

QRectF PlaceholderBox::box() const {
    const double w = width_.value_or(width());
    return {(width() - w) / 2, (height() - height_) / 2, w, height_};
}

void PlaceholderBox::paintEvent(QPaintEvent*) {
    shimmer_.start();   // back in sight after scrolling away
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(box(), radius_, radius_);
    QColor fill = SheetStyle::primary();
    fill.setAlphaF(0.08f);
    painter.fillPath(shape, fill);
    shimmer_.paint(painter, shape);
}

void PlaceholderBox::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    shimmer_.start();
}

void PlaceholderBox::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    shimmer_.stop();
}
