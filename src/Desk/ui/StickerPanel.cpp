#include "Desk/ui/StickerPanel.h"

#include <QMoveEvent>
#include <QTimer>

#include <cmath>

#include <QEasingCurve>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QVariantAnimation>

#include "Desk/ui/DeskVisibility.h"
#include "Desk/ui/StickerView.h"
#include "platform/linux/QtScreens.h"
#include "platform/DesktopSurroundings.h"

namespace {
constexpr int kGlideMilliseconds = 400;

// The system's ease-in-ease-out timing.
QEasingCurve easeInEaseOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

QRect qtGeometry(const Rect& frame) {
    const QRectF q = QtScreens::toQt(frame);
    return QRect(static_cast<int>(std::lround(q.x())), static_cast<int>(std::lround(q.y())),
                 static_cast<int>(std::lround(q.width())), static_cast<int>(std::lround(q.height())));
}
}

StickerPanel::StickerPanel(DeskPanels& panels, const StickerServices& services, Sticker sticker,
                           std::string placementId, std::shared_ptr<StickerArt> art, double tilt, Point center)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::WindowStaysOnBottomHint | Qt::NoDropShadowWindowHint),
      panels_(panels), services_(services), sticker_(std::move(sticker)), placementId_(std::move(placementId)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Stickers come and go; the application lives on without any.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFocusPolicy(Qt::NoFocus);
    // Named for the window list and screen readers (it never shows a title bar).
    setWindowTitle(QString::fromStdString(sticker_.title));
    const double side = stickerWindowSide(*art);
    view_ = new StickerView(*this, panels_, services_, std::move(art), tilt, this);
    setFrame(Rect::centered(center, {side, side}));
    panels_.makeDeskPanel(winId());
    // Now that the native window exists, its input shape can follow the art.
    view_->layoutFace();
}

StickerPanel::~StickerPanel() {
    stopGlide();
    services_.visibility.unwatch(*view_);
}

StickerWindowFactory StickerPanel::factory(DeskPanels& panels, const StickerServices& services) {
    return [&panels, &services](const Sticker& sticker, const std::string& placementId, std::shared_ptr<StickerArt> art,
                     double tilt, Point center, const DeskDisplay&) -> std::unique_ptr<StickerWindow> {
        return std::make_unique<StickerPanel>(panels, services, sticker, placementId, std::move(art), tilt, center);
    };
}

int StickerPanel::level() const { return view_->isFloating() ? WindowLevel::floating : WindowLevel::desk; }

void StickerPanel::setSticker(Sticker sticker) {
    sticker_ = std::move(sticker);
    setWindowTitle(QString::fromStdString(sticker_.title));
    view_->render(true);
}

std::shared_ptr<StickerArt> StickerPanel::art() const { return view_->art(); }
void StickerPanel::setArt(std::shared_ptr<StickerArt> art) { view_->setArt(std::move(art)); }
bool StickerPanel::hasNewsDot() const { return view_->hasNewsDot(); }
void StickerPanel::setHasNewsDot(bool dot) { view_->setHasNewsDot(dot); }
const StickerOverlays& StickerPanel::overlays() const { return view_->overlays(); }
void StickerPanel::setOverlays(const StickerOverlays& overlays) { view_->setOverlays(overlays); }
StickerMode StickerPanel::mode() const { return view_->mode(); }
double StickerPanel::tilt() const { return view_->tilt(); }

void StickerPanel::setFrame(Rect frame) {
    frame_ = frame;
    const QRect geometry = qtGeometry(frame);
    setGeometry(geometry);
    // A hidden window hears of its new size only when shown; the view must know it at once.
    view_->setGeometry(QRect(QPoint(0, 0), geometry.size()));
}

void StickerPanel::glide(Point center, bool animate) {
    stopGlide();
    const Point origin{roundHalfAway(center.x - frame_.width / 2), roundHalfAway(center.y - frame_.height / 2)};
    if (!animate) {
        setFrame({origin.x, origin.y, frame_.width, frame_.height});
        return;
    }
    glide_ = new QVariantAnimation(this);
    glide_->setDuration(kGlideMilliseconds);
    glide_->setEasingCurve(easeInEaseOut());
    glide_->setStartValue(QPointF(frame_.x, frame_.y));
    glide_->setEndValue(QPointF(origin.x, origin.y));
    connect(glide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const QPointF at = value.toPointF();
        setFrame({at.x(), at.y(), frame_.width, frame_.height});
    });
    glide_->start(QAbstractAnimation::DeleteWhenStopped);
}

void StickerPanel::stopGlide() {
    if (glide_) glide_->stop();
}

std::optional<DeskDisplay> StickerPanel::screen() const {
    for (const auto& display : QtScreens().displays())
        if (display.frame.intersects(frame_)) return display;
    return std::nullopt;
}

void StickerPanel::orderFront() {
    show();
    raise();
}

void StickerPanel::orderOut() {
    services_.visibility.unwatch(*view_);
    hide();
}

void StickerPanel::close() {
    stopGlide();
    services_.visibility.unwatch(*view_);
    QWidget::close();
}

void StickerPanel::fadeOut(double seconds, std::function<void()> done) {
    auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(static_cast<int>(std::lround(seconds * 1000)));
    fade->setStartValue(windowOpacity());
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, this, [this, done = std::move(done)] {
        close();
        if (done) done();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void StickerPanel::beginHeld() { view_->beginHeld(); }
void StickerPanel::glue() { view_->glue(); }
void StickerPanel::peelOff() { view_->peelOff(); }

// Some window managers place a new window by their own policy while it maps. A sticker sits where
// its placement says, so a move nobody asked for is undone.
void StickerPanel::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    const QRect wanted = qtGeometry(frame_);
    if (!isVisible() || event->pos() == wanted.topLeft()) return;
    QTimer::singleShot(0, this, [this] {
        const QRect again = qtGeometry(frame_);
        if (isVisible() && pos() != again.topLeft()) move(again.topLeft());
    });
}

void StickerPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    view_->setGeometry(rect());
}
