#pragma once
// One sticker on the desk as drawn and handled: the die-cut face with its shadows, lift, tilt, shine
// and page curl, eased frame by frame while anything moves and idle at rest; and the mouse on it:
// press, click, drag, the carry after a pick from the sheet, the glue and the peel-off. The view
// fills its sticker window; the window is a square with room for the padded face at any tilt.
//
// Geometry: global points are y up (Geometry.h); points in the view are Qt's, y down, from the
// view's top-left corner. Angles (tilt, peel angle) turn counter-clockwise on screen.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QPointer>
#include <QPointF>
#include <QTransform>
#include <QWidget>

#include "Base/core/Geometry.h"
#include "Desk/services/StickerLinks.h"
#include "Desk/services/StickerWindow.h"
#include "Desk/ui/StickerServices.h"
#include "platform/Clock.h"
#include "platform/DeskPanels.h"
#include "platform/SoundPlayer.h"

class LinkTag;
class QMenu;

class StickerView final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRestAngle = 2.356194490192345;   // 3π/4: peels from the top-left
    static constexpr QPointF kHoloRest{0.5, -0.4};            // the foil's resting tilt

    // The animated quantities, with the values a new view starts from. Other parts of the app set
    // targets, a press bump (press = 0 with a depth) or a wiggle start here and then call start().
    struct Motion {
        double glowLevel = 0;          // 0 day face … 1 night face
        double curl = 0, curlTarget = 0;
        double lift = 0, liftTarget = 0;
        double curlSpeed = 14;         // per second
        double peelAngle = kRestAngle;
        double press = 1;              // runs from 0 to 1 during a press bump
        double pressDepth = 0.025;
        QPointF holoTilt = kHoloRest, holoTarget = kHoloRest;
        QPointF shinePos, shineTarget;
        double shineAmount = 0;
        std::optional<double> wiggleStart;   // media time
        double wiggle = 0;                   // radians
        std::optional<double> squashPressAt;
        double room = 0;                     // points of clear space kept while peeling off
    };

    StickerView(StickerWindow& owner, DeskPanels& panels, const StickerServices& services,
                std::shared_ptr<StickerArt> art, double tilt, QWidget* parent);
    ~StickerView() override;

    const StickerServices& services() const { return services_; }
    // Media time in seconds: the clock's monotonic time.
    double now() const;
    // The pointer's global location.
    Point mouseLocation() const;

    StickerWindow& owner() const { return owner_; }
    const std::shared_ptr<StickerArt>& art() const { return art_; }
    // New art: laid out and drawn again at once.
    void setArt(std::shared_ptr<StickerArt> art);
    StickerMode mode() const { return mode_; }
    double tilt() const { return tilt_; }
    void setTilt(double radians);
    bool hasNewsDot() const { return hasNewsDot_; }
    void setHasNewsDot(bool dot);

    // Decorations over the art, drawn into one layer when they change and never per frame. Each
    // setter returns at once when nothing changed.
    const StickerOverlays& overlays() const { return overlays_; }
    void setOverlays(const StickerOverlays& overlays);
    void setBadge(int count, bool muted, bool mention);
    void setMuted(bool muted);
    void setConnected(bool connected);
    void setRing(std::optional<HabitRing> ring);
    void setCrowned(bool crowned);
    // How the last ring change was shown (fill grown, streak rolled).
    Overlays::RingChange lastRingChange() const { return lastRingChange_; }
    const QImage& overlayImage() const { return overlayImage_; }
    // The global frames (y up) of the badges other windows sit beside: the muted badge while it
    // shows; nothing while the view is hidden.
    std::vector<Rect> badgeScreenFrames() const;
    // How many times the decorations were drawn: once per change, never for a frame.
    int overlayDraws() const { return overlayDraws_; }
    // Raised above ordinary windows while carried or peeling.
    bool isFloating() const { return floating_; }
    Motion& motion() { return motion_; }
    const Motion& motion() const { return motion_; }

    // Drawing. render() draws the face anew when its key changed or when forced (and answers
    // whether it did); the transform of lift, tilt, wiggle and bump applies on every call.
    bool render(bool force);
    std::string renderKey() const;
    const std::string& renderedKey() const { return renderedKey_; }
    const QImage& faceImage() const { return faceImage_; }
    // Maps the face's own coordinates (origin at its centre, y down, points) into the view.
    QTransform faceTransform() const;
    void layoutFace();

    // The display link: runs while anything moves, stops itself at rest. Its frames are delays on
    // the clock, each one armed by the frame before.
    void start();
    void tick(double now);
    bool isRunning() const;
    double lastTick() const { return lastTick_; }

    // The mouse, in global points and event seconds. clickCount 2 is the press of a double click.
    void press(Point at, double time, int clickCount = 1);
    void drag(Point at);
    void release(Point at, double time);
    bool hasPendingOpen() const;
    // Whether a release `seconds` after the press and `distance` points from it is a click.
    static bool isClick(double seconds, double distance);

    void beginHeld();
    void glue();
    void peelOff();

    // Whether a point of the view lies on the sticker's art (not on the clear margin round it).
    bool onSticker(QPointF viewPoint) const;
    // Whether the view takes a click at that point in its current mode.
    bool takesPoint(QPointF viewPoint) const;
    // The spans of window pixels that take clicks, or nothing while the whole square does.
    std::optional<std::vector<DeskPanels::Span>> inputSpans() const;

    // The pointer resting on the uncovered sticker (the hover watch decides).
    bool pointerInside() const { return pointerInside_; }
    bool pointerNear() const { return pointerNear_; }
    void pointerArrived();
    void pointerWent();
    void refreshHover();
    // The pointer came into the view or left it: the hover watch starts or stops.
    void mouseEntered();
    void mouseExited();
    // The pointer relative to the sticker's centre in half-sizes, turned into the sticker's own
    // frame (y up), each coordinate clamped to -1.6…1.6.
    QPointF pointerTilt() const;

    // The tag: above the art's top edge (with the lift's growth, without the tilt), global, y up.
    Point topCenter() const;
    // What the tag would say now; nothing when there is nothing to show.
    std::optional<TagInfo> tagInfo() const;
    // What the tag shows while it is up.
    std::optional<TagInfo> linkTag() const;
    void refreshTag();
    void hideTag();

    // The right-click menu, built afresh from the sticker as it is now.
    std::unique_ptr<QMenu> contextMenu();
    // A right click: the menu at the pointer, only on a resting sticker; a pending open is dropped.
    void rightClicked(QPoint globalQt);
    // The menu's actions.
    void peelOffFromMenu();
    void resize(double longSide);
    // The long sides the Size submenu offers, points.
    static constexpr double kSmall = 110, kMedium = 150, kLarge = 210;

Q_SIGNALS:
    // A click is about to open the sticker.
    void didOpen(const Sticker& sticker);
    // A sticker with a news dot was clicked; whoever shows the news listens.
    void newsClicked(StickerWindow& window);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    class Coverage;

    QSizeF artSize() const;
    bool isHolo() const;
    bool shineApplies() const;
    // The pointer rests on a sticker whose shine or foil follows it.
    bool isAiming() const;
    StickerFrame frameNow() const;
    void ease(double dt, double now);
    bool atRest() const;
    void snapToRest();
    void centreWindowOn(Point point);
    void setFloating(bool floating);
    void setMode(StickerMode mode);
    void updateInputShape();
    std::optional<QPointF> newsDotCentre() const;
    void clickReleased(bool click);
    void openClicked();
    void paintHalo(QPainter& painter, const QTransform& transform) const;
    void paintNewsDot(QPainter& painter, const QTransform& transform) const;
    void paintOverlays(QPainter& painter, const QTransform& transform) const;
    void drawOverlays();
    bool overlaysAnimating() const;
    void describeRing();
    void animateOverlays(double time);
    void handleMouse(QMouseEvent* event, int clickCount);
    void armLink();
    void stopLink();
    void cancelPendingOpen();
    void playSound(SoundPlayer::Effect effect);

    StickerWindow& owner_;
    DeskPanels& panels_;
    StickerServices services_;
    std::shared_ptr<StickerArt> art_;
    double tilt_;
    bool hasNewsDot_ = false;
    StickerOverlays overlays_;
    QImage overlayImage_;
    QImage connectionRing_;   // made when the ring turns on or the art changes, not per frame
    int overlayDraws_ = 0;
    Overlays::RingChange lastRingChange_;
    // The ring's fill and the connection ring's fade run on the frame ticks, then stop.
    std::optional<double> ringFillStart_, connectStart_;
    double ringFillFrom_ = 0;
    Motion motion_;
    StickerMode mode_ = StickerMode::stuck;
    bool floating_ = false;

    bool linkMade_ = false;                 // the first start() sets the first frame's time
    bool running_ = false;
    Clock::TimerId linkFrame_ = 0;
    double lastTick_ = 0;
    std::string renderedKey_;
    QTransform paintedTransform_;   // the transform of the last paint asked for
    QImage faceImage_;
    std::string shapeKey_;

    bool pointerInside_ = false;
    bool pointerNear_ = false;
    QPointer<LinkTag> tag_;

    Point downMouse_, downCenter_, downPoint_;
    double downAt_ = 0;
    bool secondPress_ = false;
    Clock::TimerId pendingOpen_ = 0;
};
