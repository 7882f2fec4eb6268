#include "Desk/ui/StickerView.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <utility>
#include <numbers>
#include <random>

#include <QApplication>
#include <QEnterEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>

#include "Desk/ui/DeskVisibility.h"
#include "Desk/ui/LinkTag.h"
#include "Desk/core/Haptics.h"
#include "Desk/core/StickerLines.h"
#include "Desk/core/Settings.h"
#include "Base/core/Trace.h"
#include "platform/Screens.h"
#include "platform/linux/QtScreens.h"

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kMaxStep = 1.0 / 30;        // a stalled frame advances no further than this
constexpr double kClickSeconds = 0.35;
constexpr double kClickDistance = 4;         // points; also the drag threshold
constexpr double kSlack = 1e-9;              // the click limits are inclusive
constexpr double kGlueTilt = 3.5 * kPi / 180;
constexpr double kNewsDotSide = Overlays::kNewsDotSide;   // points
constexpr double kNewsDotReach = 9.5;        // points round the dot's centre that take clicks
constexpr double kWiggleSeconds = 0.5;
constexpr double kSoundVolume = 0.5;
constexpr double kAimSettled = 0.004;        // how near the shine and the foil come to the pointer to rest

double ease(double value, double target, double rate, double dt) {
    return value + (target - value) * (1 - std::exp(-rate * dt));
}

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

std::mt19937& randomEngine() {
    static std::mt19937 engine{std::random_device{}()};
    return engine;
}

int refreshInterval(const QWidget& widget) {
    const QScreen* screen = widget.screen();
    const double rate = screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60;
    return std::max(1, static_cast<int>(std::lround(1000 / rate)));
}
}

StickerView::StickerView(StickerWindow& owner, DeskPanels& panels, const StickerServices& services,
                         std::shared_ptr<StickerArt> art, double tilt, QWidget* parent)
    : QWidget(parent), owner_(owner), panels_(panels), services_(services), art_(std::move(art)), tilt_(tilt) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    // Moves without a button re-aim the shine after it settled on a resting pointer.
    setMouseTracking(true);
    layoutFace();
    render(true);
}

StickerView::~StickerView() {
    hideTag();
    stopLink();
    cancelPendingOpen();
    services_.visibility.unwatch(*this);
}

double StickerView::now() const {
    return std::chrono::duration<double>(services_.clock.monotonic().time_since_epoch()).count();
}

Point StickerView::mouseLocation() const { return services_.screens.mouseLocation(); }

// ---- state ------------------------------------------------------------------------------------

void StickerView::setArt(std::shared_ptr<StickerArt> art) {
    art_ = std::move(art);
    connectionRing_ = {};
    if (!overlays_.isEmpty()) drawOverlays();
    layoutFace();
    render(true);
}

void StickerView::setTilt(double radians) {
    tilt_ = radians;
    render(false);
    updateInputShape();
}

void StickerView::setHasNewsDot(bool dot) {
    if (hasNewsDot_ == dot) return;
    hasNewsDot_ = dot;
    render(true);
    updateInputShape();
}

void StickerView::setOverlays(const StickerOverlays& overlays) {
    if (overlays == overlays_) return;
    bool animate = false;
    if (overlays.ring != overlays_.ring) {
        lastRingChange_ = Overlays::ringChange(overlays_.ring, overlays.ring);
        if (lastRingChange_.animated) {
            // From where the arc shows now, which mid-fill is not where it was set.
            ringFillFrom_ = ringFillStart_ ? ringFillFrom_ : (overlays_.ring ? Overlays::ringProgress(*overlays_.ring) : 0);
            ringFillStart_ = now();
            animate = true;
        } else {
            ringFillStart_.reset();   // an undone tap is set at once
        }
    }
    if (overlays.connected != overlays_.connected) {
        connectStart_.reset();
        if (overlays.connected) connectStart_ = now(), animate = true;
    }
    const bool ringChanged = overlays.ring != overlays_.ring;
    overlays_ = overlays;
    if (ringChanged) describeRing();
    drawOverlays();
    update();
    if (animate) start();
}

// Screen readers hear a habit sticker as its title and its count; other stickers say nothing here.
void StickerView::describeRing() {
    if (!overlays_.ring) {
        setAccessibleName({});
        setAccessibleDescription({});
        return;
    }
    const HabitRing& ring = *overlays_.ring;
    //: A habit sticker read aloud: how many times today out of the day's target, e.g. 3 of 5
    QString value = tr("%1 of %2").arg(ring.count).arg(ring.target);
    //: Follows the count of a habit sticker read aloud: the days of the streak, e.g. 4 in a row
    if (ring.streak > 1) value += QStringLiteral(", ") + tr("%1 in a row").arg(ring.streak);
    setAccessibleName(QString::fromStdString(owner_.sticker().title));
    setAccessibleDescription(value);
}

std::vector<Rect> StickerView::badgeScreenFrames() const {
    if (!overlays_.showsMuted || !isVisible()) return {};
    const QSizeF size = artSize();
    const QPointF place = Overlays::mutedPlace(size);   // y up from the art's bottom-left corner
    const double half = Overlays::kMutedBadgeSide / 2;
    const QRectF onFace(place.x() - size.width() / 2 - half, size.height() / 2 - place.y() - half,
                        Overlays::kMutedBadgeSide, Overlays::kMutedBadgeSide);
    const QRectF inView = faceTransform().mapRect(onFace);
    return {QtScreens::fromQt(QRectF(mapToGlobal(inView.topLeft()), inView.size()))};
}

bool StickerView::overlaysAnimating() const { return ringFillStart_ || connectStart_; }

void StickerView::animateOverlays(double time) {
    if (!overlaysAnimating()) return;
    if (ringFillStart_ && time - *ringFillStart_ >= Overlays::kRingFillSeconds) ringFillStart_.reset();
    if (connectStart_ && time - *connectStart_ >= Overlays::kConnectFadeSeconds) connectStart_.reset();
    drawOverlays();
    update();
}

void StickerView::setBadge(int count, bool muted, bool mention) {
    StickerOverlays next = overlays_;
    next.badgeCount = count, next.badgeMuted = muted, next.badgeMention = mention;
    setOverlays(next);
}

void StickerView::setMuted(bool muted) {
    StickerOverlays next = overlays_;
    next.showsMuted = muted;
    setOverlays(next);
}

void StickerView::setConnected(bool connected) {
    StickerOverlays next = overlays_;
    next.connected = connected;
    setOverlays(next);
}

void StickerView::setRing(std::optional<HabitRing> ring) {
    StickerOverlays next = overlays_;
    next.ring = ring;
    setOverlays(next);
}

void StickerView::setCrowned(bool crowned) {
    StickerOverlays next = overlays_;
    next.crowned = crowned;
    setOverlays(next);
}

void StickerView::drawOverlays() {
    Overlays::Presentation shown;
    const double time = overlaysAnimating() ? now() : 0;
    if (ringFillStart_ && overlays_.ring) {
        const double t = Overlays::easeOut((time - *ringFillStart_) / Overlays::kRingFillSeconds);
        shown.ringProgress = ringFillFrom_ + (Overlays::ringProgress(*overlays_.ring) - ringFillFrom_) * t;
    }
    if (connectStart_) shown.connectedOpacity = std::clamp((time - *connectStart_) / Overlays::kConnectFadeSeconds, 0.0, 1.0);
    if (!overlays_.connected) connectionRing_ = {};
    else if (connectionRing_.isNull()) connectionRing_ = Overlays::connectionRing(art_->face).image;
    overlayImage_ = Overlays::draw(overlays_, artSize(), art_->scale, connectionRing_, shown);
    if (!overlays_.isEmpty()) ++overlayDraws_;
}

QSizeF StickerView::artSize() const { return art_->size(); }

bool StickerView::isHolo() const { return owner_.sticker().finish == "holo"; }

bool StickerView::shineApplies() const { return art_->gloss && motion_.shineAmount > 0; }

void StickerView::setMode(StickerMode mode) {
    mode_ = mode;
    updateInputShape();
}

void StickerView::setFloating(bool floating) {
    floating_ = floating;
    if (const auto native = window()->internalWinId()) panels_.setFloating(native, floating);
}

// ---- drawing ----------------------------------------------------------------------------------

std::string StickerView::renderKey() const {
    char buffer[160];
    std::string key;
    std::snprintf(buffer, sizeof buffer, "%.3f|%.3f|%.2f|g%.3f", motion_.curl, motion_.lift, motion_.peelAngle,
                  motion_.glowLevel);
    key = buffer;
    if (isHolo() && motion_.holoTilt != kHoloRest) {
        std::snprintf(buffer, sizeof buffer, "|%.3f|%.3f", motion_.holoTilt.x(), motion_.holoTilt.y());
        key += buffer;
    }
    if (shineApplies()) {
        std::snprintf(buffer, sizeof buffer, "|s%.3f|%.3f|%.2f", motion_.shinePos.x(), motion_.shinePos.y(),
                      motion_.shineAmount);
        key += buffer;
    }
    return key;
}

StickerFrame StickerView::frameNow() const {
    StickerFrame frame;
    frame.curl = motion_.curl;
    frame.lift = motion_.lift;
    frame.peelAngle = motion_.peelAngle;
    frame.glowLevel = art_->glow ? std::clamp(motion_.glowLevel, 0.0, 1.0) : 0;
    if (isHolo() && motion_.holoTilt != kHoloRest) frame.holoTilt = motion_.holoTilt;
    if (shineApplies() && motion_.shineAmount > 0.005)
        frame.shine = Shine{motion_.shinePos.x(), motion_.shinePos.y(), motion_.shineAmount};
    frame.room = motion_.room;
    return frame;
}

bool StickerView::render(bool force) {
    const std::string key = renderKey();
    const bool draw = force || key != renderedKey_;
    if (draw) {
        faceImage_ = art_->frame(frameNow());
        faceImage_.setDevicePixelRatio(art_->scale);
        renderedKey_ = key;
    }
    // A frame that changes nothing drawn costs no paint.
    const QTransform transform = faceTransform();
    if (draw || transform != paintedTransform_) {
        paintedTransform_ = transform;
        update();
    }
    return draw;
}

QTransform StickerView::faceTransform() const {
    const double bump = motion_.press < 1 ? std::sin(motion_.press * kPi) * motion_.pressDepth : 0;
    const double k = 1 + 0.045 * motion_.lift - bump;
    QTransform transform;
    transform.translate(width() / 2.0, height() / 2.0);
    transform.rotateRadians(-(tilt_ + motion_.wiggle));
    if (bump != 0) {
        // A squash that keeps the bottom edge where it lies.
        transform.translate(0, artSize().height() * 0.14 * bump * 0.5);
        transform.scale(k * (1 + 0.1 * bump), k * (1 - 0.14 * bump));
    } else {
        transform.scale(k, k);
    }
    return transform;
}

void StickerView::layoutFace() {
    update();
    updateInputShape();
}

void StickerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const QTransform transform = faceTransform();
    paintHalo(painter, transform);
    painter.setTransform(transform);
    const QSizeF size = QSizeF(faceImage_.size()) / art_->scale;
    painter.drawImage(QRectF(QPointF(-size.width() / 2, -size.height() / 2), size), faceImage_);
    paintNewsDot(painter, transform);
    paintOverlays(painter, transform);
}

void StickerView::paintOverlays(QPainter& painter, const QTransform& transform) const {
    const double opacity = std::max(0.0, 1 - 6 * motion_.curl);
    if (overlayImage_.isNull() || opacity <= 0) return;
    painter.save();
    painter.setTransform(transform);
    painter.setOpacity(opacity);
    const QSizeF size = QSizeF(overlayImage_.size()) / art_->scale;
    painter.drawImage(QRectF(QPointF(-size.width() / 2, -size.height() / 2), size), overlayImage_);
    painter.restore();
}

void StickerView::paintHalo(QPainter& painter, const QTransform& transform) const {
    if (!art_->glow || art_->glow->halo.isNull()) return;
    const double opacity = std::max(0.0, 1 - 4 * motion_.curl) * motion_.glowLevel;
    if (opacity <= 0) return;
    painter.save();
    painter.setTransform(transform);
    painter.setOpacity(opacity);
    const QSizeF size = QSizeF(art_->glow->halo.size()) / art_->scale;
    painter.drawImage(QRectF(QPointF(-size.width() / 2, -size.height() / 2), size), art_->glow->halo);
    painter.restore();
}

std::optional<QPointF> StickerView::newsDotCentre() const {
    if (!hasNewsDot_) return std::nullopt;
    const QSizeF size = artSize();
    const QPointF place = Overlays::newsDotPlace(size);   // y up from the art's bottom-left corner
    return QPointF(place.x() - size.width() / 2, size.height() / 2 - place.y());
}

void StickerView::paintNewsDot(QPainter& painter, const QTransform& transform) const {
    const auto centre = newsDotCentre();
    const double opacity = std::max(0.0, 1 - 6 * motion_.curl);
    if (!centre || opacity <= 0) return;
    painter.save();
    painter.setTransform(transform);
    painter.setOpacity(opacity);
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(QColor(255, 59, 48));
    const double r = kNewsDotSide / 2 - 1;
    painter.drawEllipse(*centre, r, r);
    painter.restore();
}

void StickerView::resizeEvent(QResizeEvent*) { layoutFace(); }

// ---- the display link -------------------------------------------------------------------------

void StickerView::start() {
    if (!linkMade_) {
        linkMade_ = true;
        lastTick_ = now();
    }
    if (running_) return;
    running_ = true;
    armLink();
}

void StickerView::armLink() {
    linkFrame_ = services_.clock.after(Clock::Duration(refreshInterval(*this)), [this] {
        linkFrame_ = 0;
        // A frame may end the sticker (the delegate closes a peeled-off one).
        const QPointer<StickerView> alive(this);
        tick(now());
        if (alive && running_ && !linkFrame_) armLink();
    });
}

void StickerView::stopLink() {
    running_ = false;
    if (linkFrame_) services_.clock.cancel(std::exchange(linkFrame_, 0));
}

bool StickerView::isRunning() const { return running_; }

void StickerView::ease(double dt, double time) {
    auto& m = motion_;
    m.curl = ::ease(m.curl, m.curlTarget, m.curlSpeed, dt);
    m.lift = ::ease(m.lift, m.liftTarget, 12, dt);
    if (m.press < 1) m.press = std::min(1.0, m.press + dt / 0.26);

    const bool aimable = pointerNear_ && mode_ < StickerMode::dragging;
    if (aimable && isHolo()) m.holoTarget = pointerTilt();
    m.holoTilt = QPointF(::ease(m.holoTilt.x(), m.holoTarget.x(), 9, dt), ::ease(m.holoTilt.y(), m.holoTarget.y(), 9, dt));

    const bool shineAim = aimable && art_->gloss;
    if (shineAim) m.shineTarget = pointerTilt();
    m.shinePos = QPointF(::ease(m.shinePos.x(), m.shineTarget.x(), 10, dt), ::ease(m.shinePos.y(), m.shineTarget.y(), 10, dt));
    m.shineAmount = ::ease(m.shineAmount, shineAim ? 1 : 0, 7, dt);
    if (!shineAim && m.shineAmount < 0.01) m.shineAmount = 0;

    if (m.wiggleStart) {
        const double elapsed = time - *m.wiggleStart;
        if (elapsed >= kWiggleSeconds) {
            m.wiggleStart.reset();
            m.wiggle = 0;
        } else {
            const double p = elapsed / kWiggleSeconds;
            m.wiggle = (1 - p) * 0.07 * std::sin(5 * kPi * p);   // two and a half swings that die away
        }
    }
}

bool StickerView::isAiming() const { return pointerNear_ && mode_ < StickerMode::dragging && (isHolo() || art_->gloss); }

// A resting pointer aims the shine and the foil, but once they have caught up with it nothing moves
// until the pointer does (a move starts the link again): the link rests then as it does without one.
bool StickerView::atRest() const {
    const auto& m = motion_;
    const auto near = [](QPointF a, QPointF b) {
        return std::abs(a.x() - b.x()) < kAimSettled && std::abs(a.y() - b.y()) < kAimSettled;
    };
    const bool shineAim = isAiming() && art_->gloss;
    const bool shineSettled = shineAim ? std::abs(m.shineAmount - 1) < kAimSettled && near(m.shinePos, m.shineTarget)
                                       : m.shineAmount == 0;
    return std::abs(m.curl - m.curlTarget) < 0.0015 && std::abs(m.lift - m.liftTarget) < 0.002 && m.press >= 1 &&
           near(m.holoTilt, m.holoTarget) && shineSettled && !m.wiggleStart && !m.squashPressAt &&
           mode_ != StickerMode::held && !overlaysAnimating();
}

void StickerView::snapToRest() {
    motion_.curl = motion_.curlTarget;
    motion_.lift = motion_.liftTarget;
    motion_.holoTilt = motion_.holoTarget;
    if (motion_.shineAmount > 0) {
        motion_.shinePos = motion_.shineTarget;
        motion_.shineAmount = 1;
    }
    render(false);
    stopLink();
}

void StickerView::tick(double time) {
    const double dt = std::clamp(time - lastTick_, 0.0, kMaxStep);
    lastTick_ = time;
    if (mode_ == StickerMode::held) centreWindowOn(mouseLocation());
    ease(dt, time);
    if (mode_ == StickerMode::peelingOff) {
        motion_.curlSpeed = std::min(9.0, motion_.curlSpeed * 1.04);
        if (motion_.curl >= 0.995) {
            stopLink();
            if (auto* delegate = owner_.stickerDelegate()) delegate->stickerPeeledOff(owner_);
            return;
        }
    }
    render(false);
    animateOverlays(time);
    if (atRest()) snapToRest();
}

// ---- the window -------------------------------------------------------------------------------

void StickerView::centreWindowOn(Point point) {
    const Rect frame = owner_.frame();
    owner_.setFrame({roundHalfAway(point.x - frame.width / 2), roundHalfAway(point.y - frame.height / 2), frame.width,
                     frame.height});
}

// ---- the mouse --------------------------------------------------------------------------------

bool StickerView::isClick(double seconds, double distance) {
    return seconds >= 0 && seconds <= kClickSeconds + kSlack && distance <= kClickDistance + kSlack;
}

void StickerView::press(Point at, double time, int clickCount) {
    if (mode_ == StickerMode::held) {
        glue();
        return;
    }
    if (mode_ != StickerMode::stuck) return;
    hideTag();
    setMode(StickerMode::pressing);
    secondPress_ = clickCount > 1 || hasPendingOpen();
    cancelPendingOpen();
    downAt_ = time;
    downPoint_ = at;
    downMouse_ = mouseLocation();
    downCenter_ = owner_.frame().center();
    // The corner under the pointer lifts a little.
    motion_.peelAngle = std::atan2(at.y - downCenter_.y, at.x - downCenter_.x) - tilt_;
    motion_.curlSpeed = 16;
    motion_.curlTarget = 0.1;
    motion_.liftTarget = 0.3;
    start();
}

void StickerView::drag(Point at) {
    if (mode_ != StickerMode::pressing && mode_ != StickerMode::dragging) return;
    if (mode_ == StickerMode::pressing) {
        if (distance(at, downPoint_) <= kClickDistance) return;
        setMode(StickerMode::dragging);
        setFloating(true);
        motion_.curlSpeed = 12;
        motion_.curlTarget = 0.26;
        motion_.liftTarget = 1;
        start();
    }
    // The sticker keeps its grip point under the pointer.
    const Point mouse = mouseLocation();
    centreWindowOn({mouse.x + downCenter_.x - downMouse_.x, mouse.y + downCenter_.y - downMouse_.y});
}

void StickerView::release(Point at, double time) {
    if (mode_ == StickerMode::pressing) {
        setMode(StickerMode::stuck);
        motion_.curlTarget = 0;
        motion_.liftTarget = 0;
        start();
        clickReleased(isClick(time - downAt_, distance(at, downPoint_)));
    } else if (mode_ == StickerMode::dragging) {
        glue();
    }
}

void StickerView::clickReleased(bool click) {
    Trace::log("sticker " + owner_.sticker().id + " released: " + (click ? "click" : "not a click") +
               (secondPress_ ? " (second of a double-click)" : ""));
    // The second click of a double click neither opens nor wiggles: its press cancelled the open.
    if (!click || secondPress_) return;
    if (hasNewsDot_) {
        Q_EMIT newsClicked(owner_);
        return;
    }
    if (services_.opener.hasSomethingToOpen(owner_.sticker())) {
        // Wait out a second click of a double click, which would cancel the open.
        pendingOpen_ = services_.clock.after(Clock::Duration(QApplication::doubleClickInterval()), [this] {
            pendingOpen_ = 0;
            openClicked();
        });
        return;
    }
    motion_.wiggleStart = now();
    start();
}

bool StickerView::hasPendingOpen() const { return pendingOpen_ != 0; }

void StickerView::cancelPendingOpen() {
    if (pendingOpen_) services_.clock.cancel(std::exchange(pendingOpen_, 0));
}

void StickerView::openClicked() {
    const Sticker sticker = owner_.sticker();
    Q_EMIT didOpen(sticker);
    services_.opener.open(sticker);
}

// Sounds follow the user's setting; a setting that cannot be read leaves them at their default, on.
void StickerView::playSound(SoundPlayer::Effect effect) {
    bool on = true;
    try {
        on = Settings::sounds(services_.defaults);
    } catch (const std::exception&) {
    }
    if (on) services_.sounds.play(effect, kSoundVolume);
}

void StickerView::handleMouse(QMouseEvent* event, int clickCount) {
    if (event->button() != Qt::LeftButton || !takesPoint(event->position())) {
        event->ignore();
        return;
    }
    press(QtScreens::fromQt(event->globalPosition()), static_cast<double>(event->timestamp()) / 1000, clickCount);
}

void StickerView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        rightClicked(event->globalPosition().toPoint());
        return;
    }
    handleMouse(event, 1);
}
void StickerView::mouseDoubleClickEvent(QMouseEvent* event) { handleMouse(event, 2); }

void StickerView::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) drag(QtScreens::fromQt(event->globalPosition()));
    else if (isAiming()) start();
}

void StickerView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    release(QtScreens::fromQt(event->globalPosition()), static_cast<double>(event->timestamp()) / 1000);
}

// ---- sticking down and peeling off ------------------------------------------------------------

void StickerView::beginHeld() {
    setMode(StickerMode::held);
    setFloating(true);
    motion_.peelAngle = kRestAngle;
    motion_.curl = 0.02;
    motion_.curlSpeed = 9;
    motion_.curlTarget = 0.26;
    motion_.liftTarget = 1;
    centreWindowOn(mouseLocation());
    start();
}

void StickerView::glue() {
    mode_ = StickerMode::stuck;
    setFloating(false);
    motion_.curlSpeed = 11;
    motion_.curlTarget = 0;
    motion_.liftTarget = 0;
    motion_.pressDepth = 0.025;
    motion_.press = 0;
    tilt_ = std::uniform_real_distribution<double>(-kGlueTilt, kGlueTilt)(randomEngine());
    updateInputShape();
    playSound(SoundPlayer::Effect::press);
    Haptics::perform(HapticPattern::alignment, "landed");
    if (auto* delegate = owner_.stickerDelegate()) delegate->stickerGlued(owner_, owner_.frame().center());
    start();
}

void StickerView::peelOff() {
    hideTag();
    setMode(StickerMode::peelingOff);
    setFloating(true);
    const Point centre = owner_.frame().center();
    const Point mouse = mouseLocation();
    motion_.peelAngle = std::atan2(mouse.y - centre.y, mouse.x - centre.x) - tilt_;
    // The page curl needs room round the art.
    const QSizeF size = artSize();
    motion_.room = std::max(size.width(), size.height());
    const double side = stickerWindowSide(*art_, motion_.room);
    owner_.setFrame(Rect::centered(centre, {side, side}));
    layoutFace();
    motion_.curlSpeed = 3.2;
    motion_.curlTarget = 1.05;
    motion_.liftTarget = 0.6;
    playSound(SoundPlayer::Effect::peel);
    start();
}

// ---- hit testing ------------------------------------------------------------------------------

// Which points of the view take clicks while the sticker rests: the art, turned back by the tilt,
// and a little disc round the news dot. Worked out once per question or per input shape.
class StickerView::Coverage {
public:
    explicit Coverage(const StickerView& view)
        : art_(*view.art_), size_(view.artSize()), centre_(view.width() / 2.0, view.height() / 2.0),
          cos_(std::cos(view.tilt_)), sin_(std::sin(view.tilt_)) {
        if (auto dot = view.newsDotCentre()) dot_ = view.faceTransform().map(*dot);
    }

    bool onSticker(QPointF p) const {
        const double dx = p.x() - centre_.x();
        const double dy = centre_.y() - p.y();
        const double x = dx * cos_ + dy * sin_;
        const double y = dy * cos_ - dx * sin_;
        return art_.contains(QPointF(size_.width() / 2 + x, size_.height() / 2 + y));
    }

    bool takes(QPointF p) const {
        if (dot_ && std::hypot(p.x() - dot_->x(), p.y() - dot_->y()) <= kNewsDotReach) return true;
        return onSticker(p);
    }

    // The stretch of view x, on the row at view height y, outside which takes() is false: where the
    // row crosses the tilted art's rectangle or the news dot's reach, a point to spare each side.
    // Empty (from > to) when the row crosses neither.
    std::pair<double, double> reach(double y) const {
        constexpr double kSpare = 1;
        const double dy = centre_.y() - y;
        double from = -std::numeric_limits<double>::infinity(), to = std::numeric_limits<double>::infinity();
        // Along the row the art's own coordinates change linearly with dx: a·dx + b must stay within
        // ±half for both of them.
        auto within = [&](double a, double b, double half) {
            if (std::abs(a) < 1e-12) {
                if (std::abs(b) > half) from = 1, to = 0;
                return;
            }
            const double one = (-half - b) / a, other = (half - b) / a;
            from = std::max(from, std::min(one, other));
            to = std::min(to, std::max(one, other));
        };
        within(cos_, dy * sin_, size_.width() / 2 + kSpare);
        within(-sin_, dy * cos_, size_.height() / 2 + kSpare);
        from += centre_.x();
        to += centre_.x();
        if (dot_ && std::abs(y - dot_->y()) <= kNewsDotReach + kSpare) {
            const double left = dot_->x() - kNewsDotReach - kSpare, right = dot_->x() + kNewsDotReach + kSpare;
            if (from > to) from = left, to = right;
            else from = std::min(from, left), to = std::max(to, right);
        }
        return {from, to};
    }

private:
    const StickerArt& art_;
    QSizeF size_;
    QPointF centre_;
    double cos_, sin_;
    std::optional<QPointF> dot_;
};

bool StickerView::onSticker(QPointF viewPoint) const {
    return Coverage(*this).onSticker(viewPoint);
}

bool StickerView::takesPoint(QPointF viewPoint) const {
    if (mode_ > StickerMode::pressing) return true;
    return Coverage(*this).takes(viewPoint);
}

std::optional<std::vector<DeskPanels::Span>> StickerView::inputSpans() const {
    if (mode_ > StickerMode::pressing) return std::nullopt;
    const Coverage coverage(*this);
    const double ratio = window()->devicePixelRatioF();
    const int columns = static_cast<int>(std::lround(width() * ratio));
    const int rows = static_cast<int>(std::lround(height() * ratio));
    auto takes = [&](int column, double y) { return coverage.takes({(column + 0.5) / ratio, y}); };
    std::vector<DeskPanels::Span> spans;
    std::vector<std::pair<int, int>> previous, runs;
    std::size_t previousFirst = 0;
    for (int row = 0; row < rows; ++row) {
        runs.clear();
        const double y = (row + 0.5) / ratio;
        // Only the columns the art or the dot can reach are asked about: the rest of a row is clear.
        const auto [left, right] = coverage.reach(y);
        const int first = left > right ? columns : static_cast<int>(std::clamp(std::floor(left * ratio - 0.5), 0.0, double(columns)));
        const int end = left > right ? columns : static_cast<int>(std::clamp(std::ceil(right * ratio - 0.5) + 1, 0.0, double(columns)));
        for (int column = first; column < end;) {
            while (column < end && !takes(column, y)) ++column;
            const int begin = column;
            while (column < end && takes(column, y)) ++column;
            if (column > begin) runs.emplace_back(begin, column - begin);
        }
        // A row with the same runs as the row above makes the spans above taller.
        if (row > 0 && runs == previous) {
            for (std::size_t i = previousFirst; i < spans.size(); ++i) ++spans[i].height;
            continue;
        }
        previousFirst = spans.size();
        for (const auto& [x, w] : runs) spans.push_back({x, row, w, 1});
        previous = runs;
    }
    return spans;
}

void StickerView::updateInputShape() {
    const auto native = window()->internalWinId();
    if (!native || !art_) return;
    char key[160];
    std::snprintf(key, sizeof key, "%d|%.6f|%dx%d|%p|%d|%.2f", mode_ > StickerMode::pressing, tilt_, width(), height(),
                  static_cast<const void*>(art_.get()), hasNewsDot_, window()->devicePixelRatioF());
    if (shapeKey_ == key) return;
    shapeKey_ = key;
    if (auto spans = inputSpans()) panels_.setInputShape(native, *spans);
    else panels_.clearInputShape(native);
}

// ---- the pointer ------------------------------------------------------------------------------

void StickerView::enterEvent(QEnterEvent*) { mouseEntered(); }
void StickerView::leaveEvent(QEvent*) { mouseExited(); }

void StickerView::mouseEntered() {
    pointerInside_ = true;
    services_.visibility.watch(*this);
    refreshHover();
}

void StickerView::mouseExited() {
    pointerInside_ = false;
    services_.visibility.unwatch(*this);
    refreshHover();
}

void StickerView::refreshHover() {
    if (!pointerInside_) {
        if (pointerNear_) pointerWent();
        return;
    }
    if (mode_ != StickerMode::stuck) {
        if (!pointerNear_) pointerArrived();
        return;
    }
    const bool resting = services_.visibility.uncovered(*window(), mouseLocation(), 0);
    if (resting == pointerNear_) return;
    if (resting) pointerArrived();
    else pointerWent();
}

void StickerView::pointerArrived() {
    pointerNear_ = true;
    if (mode_ != StickerMode::stuck) return;
    motion_.liftTarget = 0.12;
    start();
    refreshTag();
    if (tag_) tag_->showAbove(topCenter());
}

void StickerView::pointerWent() {
    pointerNear_ = false;
    hideTag();
    if (mode_ != StickerMode::stuck) return;
    motion_.liftTarget = 0;
    start();
}

QPointF StickerView::pointerTilt() const {
    const Point mouse = mouseLocation();
    const Point centre = owner_.frame().center();
    const QSizeF size = artSize();
    const double nx = (mouse.x - centre.x) / std::max(1.0, size.width() / 2);
    const double ny = (mouse.y - centre.y) / std::max(1.0, size.height() / 2);
    const double c = std::cos(tilt_), s = std::sin(tilt_);
    return {std::clamp(nx * c + ny * s, -1.6, 1.6), std::clamp(ny * c - nx * s, -1.6, 1.6)};
}

// ---- the tag ----------------------------------------------------------------------------------

Point StickerView::topCenter() const {
    const Rect frame = owner_.frame();
    return {frame.midX(), frame.midY() + artSize().height() * 0.5 * (1 + 0.045 * motion_.lift)};
}

std::optional<TagInfo> StickerView::tagInfo() const { return StickerLinks::tagInfo(owner_.sticker()); }

std::optional<TagInfo> StickerView::linkTag() const {
    if (const LinkTag* tag = tag_.data()) return tag->info();
    return std::nullopt;
}

// A new tag only when what it says changed; a link that may not open says so in the trace once per
// rebuild, and the tag then offers nothing to open.
void StickerView::refreshTag() {
    auto info = tagInfo();
    if (linkTag() == info) return;
    hideTag();
    const Sticker& sticker = owner_.sticker();
    if (sticker.givenLink)
        if (auto why = StickerLinks::refusal(*sticker.givenLink))
            Trace::log("links: sticker " + sticker.id + " has " + *why + "; the tag offers nothing to open");
    if (info) tag_ = new LinkTag(*info);
}

void StickerView::hideTag() {
    if (!tag_) return;
    tag_->hide();
    tag_->deleteLater();
    tag_ = nullptr;
}

// ---- the right-click menu ---------------------------------------------------------------------

void StickerView::rightClicked(QPoint globalQt) {
    if (mode_ != StickerMode::stuck) return;
    cancelPendingOpen();
    hideTag();
    QMenu* menu = contextMenu().release();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalQt);
}

namespace {
QAction* informationLine(QMenu& menu, const std::string& text) {
    QAction* line = menu.addAction(QString::fromStdString(text));
    line->setEnabled(false);
    return line;
}

void separateUnlessEmpty(QMenu& menu) {
    const auto actions = menu.actions();
    if (!actions.isEmpty() && !actions.last()->isSeparator()) menu.addSeparator();
}
}

std::unique_ptr<QMenu> StickerView::contextMenu() {
    auto menu = std::make_unique<QMenu>();
    const Sticker& sticker = owner_.sticker();
    // Each action's context is this view: a menu outliving its sticker does nothing.

    // Never a leading or doubled separator: Qt draws every one it is given.
    auto addSizeAndPeel = [&] {
        separateUnlessEmpty(*menu);
        //: The submenu of a sticker's sizes.
        QMenu* sizes = menu->addMenu(tr("Size"));
        const QSizeF art = artSize();
        struct Choice { QString title; double side; };
        //: A sticker size.
        for (const auto& [title, side] : {Choice{tr("Small"), kSmall}, Choice{tr("Medium"), kMedium},
                                          //: A sticker size.
                                          Choice{tr("Large"), kLarge}}) {
            QAction* item = sizes->addAction(title);
            item->setData(side);
            item->setCheckable(true);
            item->setChecked(std::abs(roundHalfAway(art.width()) - side) < 2 ||
                             std::abs(roundHalfAway(art.height()) - side) < 2);
            connect(item, &QAction::triggered, this, [this, side = side] { resize(side); });
        }
        menu->addSeparator();
        //: Takes the sticker off the desktop.
        connect(menu->addAction(tr("Peel Off")), &QAction::triggered, this, [this] { peelOffFromMenu(); });
    };

    // A living sticker: its season, then only Size and Peel Off (its own items come with the living engine).
    if (sticker.live) {
        if (sticker.season) {
            informationLine(*menu, StickerLines::season(*sticker.season));
            menu->addSeparator();
        }
        addSizeAndPeel();
        return menu;
    }
    if (sticker.kitchen) {
        for (const auto& line : StickerLines::kitchen(*sticker.kitchen)) informationLine(*menu, line);
        addSizeAndPeel();
        return menu;
    }

    if (sticker.fan) {
        informationLine(*menu, Sticker::fanLine(*sticker.fan));
        if (!sticker.season) menu->addSeparator();
    }
    if (sticker.season) {
        informationLine(*menu, StickerLines::season(*sticker.season));
        menu->addSeparator();
    }
    const auto edition = sticker.edition ? StickerLines::edition(*sticker.edition) : std::nullopt;
    if (edition || sticker.seller) {
        if (edition) informationLine(*menu, *edition);
        if (sticker.seller) informationLine(*menu, StickerLines::seller(*sticker.seller));
        menu->addSeparator();
    }
    separateUnlessEmpty(*menu);
    // Only a link that may open offers to open, named by the host it really goes to.
    if (auto host = StickerLinks::host(sticker)) {
        //: Opens a sticker's web link; %1 is the site's domain.
        connect(menu->addAction(tr("Open %1").arg(QString::fromStdString(*host))), &QAction::triggered, this, [this] { services_.opener.open(owner_.sticker()); });
    }
    addSizeAndPeel();
    return menu;
}

void StickerView::peelOffFromMenu() {
    Haptics::perform(HapticPattern::levelChange, "peeled");
    peelOff();
}

void StickerView::resize(double longSide) {
    if (auto* delegate = owner_.stickerDelegate()) delegate->stickerResize(owner_, longSide);
}
