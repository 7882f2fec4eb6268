#pragma once
// One placed sticker's window as its owner (the desktop store) sees it. The panel on the desk lives
// in the ui layer (StickerPanel); tests use a double. Geometry is global, y up, in points.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Desk/core/Display.h"
#include "Desk/render/Sticker.h"
#include "Desk/render/StickerArt.h"
#include "Desk/render/StickerOverlays.h"

class StickerWindow;

// What a sticker window reports to its owner. The owner outlives none of its windows' reports: a
// window whose delegate has gone tells nobody.
class StickerWindowDelegate {
public:
    // A held or dragged sticker was stuck down; `at` is the centre of the window's frame.
    virtual void stickerGlued(StickerWindow& window, Point at) = 0;
    // The peel-off curl ran to its end.
    virtual void stickerPeeledOff(StickerWindow& window) = 0;
    // The user picked a new long side, in points.
    virtual void stickerResize(StickerWindow& window, double longSide) = 0;

protected:
    ~StickerWindowDelegate() = default;
};

// The view's mode, ordered as declared: "below dragging" means stuck or pressing.
enum class StickerMode { stuck, pressing, dragging, held, peelingOff };

class StickerWindow {
public:
    virtual ~StickerWindow() = default;

    virtual const Sticker& sticker() const = 0;
    // Shows a replaced sticker (new link, finish or edition) without touching the art.
    virtual void setSticker(Sticker sticker) = 0;
    virtual const std::string& placementId() const = 0;
    virtual StickerWindowDelegate* stickerDelegate() const = 0;
    virtual void setStickerDelegate(StickerWindowDelegate* delegate) = 0;

    virtual std::shared_ptr<StickerArt> art() const = 0;
    // New art (new size, scale or look): the face, ring and glow are laid out again and redrawn.
    virtual void setArt(std::shared_ptr<StickerArt> art) = 0;
    virtual bool hasNewsDot() const = 0;
    virtual void setHasNewsDot(bool dot) = 0;
    // The badges, rings, streak and crown over the art. Setting what is already shown returns at
    // once, so owners may set them on every update of their own.
    virtual const StickerOverlays& overlays() const = 0;
    virtual void setOverlays(const StickerOverlays& overlays) = 0;

    virtual StickerMode mode() const = 0;
    virtual double tilt() const = 0;          // radians
    virtual Rect frame() const = 0;           // global
    virtual void setFrame(Rect frame) = 0;    // moves (and sizes) the window at once
    // Moves the window so its frame is centred on `center` (origin rounded to whole points, halves
    // away from zero), over 0.4 s with ease-in-ease-out unless `animate` is false.
    virtual void glide(Point center, bool animate) = 0;
    virtual bool isVisible() const = 0;
    // The display the window is on now, or nothing while it is on none.
    virtual std::optional<DeskDisplay> screen() const = 0;

    // Orders the panel in (and starts its living controller).
    virtual void orderFront() = 0;
    // Hides the panel; stops its living controller and its hover watch.
    virtual void orderOut() = 0;
    // Closes the panel for good; stops its living controller and its hover watch.
    virtual void close() = 0;
    // Fades the window to nothing over `seconds`, then closes it and calls `done`.
    virtual void fadeOut(double seconds, std::function<void()> done) = 0;

    // The view's sticking-down state machine: carried under the pointer after a pick, stuck down
    // with a bump, a tilt, a sound and a haptic, peeled off with a page curl.
    virtual void beginHeld() = 0;
    virtual void glue() = 0;
    virtual void peelOff() = 0;
};

// Makes the window of a placement: the art's padded face fits a square of side
// ceil(hypot(w + 2·pad, h + 2·pad)) centred on `center` (not rounded); tilt in radians. Not yet shown.
using StickerWindowFactory = std::function<std::unique_ptr<StickerWindow>(
    const Sticker& sticker, const std::string& placementId, std::shared_ptr<StickerArt> art,
    double tilt, Point center, const DeskDisplay& display)>;

// The side of a sticker window for a piece of art: room for the padded face at any tilt.
double stickerWindowSide(const StickerArt& art, double room = 0);
