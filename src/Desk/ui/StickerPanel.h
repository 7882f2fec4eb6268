#pragma once
// The desk panel of one placed sticker: a borderless, translucent, never-focused top-level window at
// the desk level (just above the desktop icons, below ordinary windows), on every workspace, whose
// only child is the sticker's view. Clicks on its clear margin pass through to what lies below.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QPointer>
#include <QWidget>

#include "Desk/services/StickerWindow.h"
#include "Desk/ui/StickerServices.h"
#include "platform/DeskPanels.h"

class QVariantAnimation;
class StickerView;

class StickerPanel final : public QWidget, public StickerWindow {
public:
    // Not yet shown; `center` is global (y up) and not rounded.
    // `services` must outlive the panel.
    StickerPanel(DeskPanels& panels, const StickerServices& services, Sticker sticker, std::string placementId,
                 std::shared_ptr<StickerArt> art, double tilt, Point center);
    ~StickerPanel() override;

    // Makes panels for the desktop store.
    static StickerWindowFactory factory(DeskPanels& panels, const StickerServices& services);

    StickerView& view() const { return *view_; }
    // The level the window stands at now: the desk, or floating while carried or peeling.
    int level() const;

    const Sticker& sticker() const override { return sticker_; }
    void setSticker(Sticker sticker) override;
    const std::string& placementId() const override { return placementId_; }
    StickerWindowDelegate* stickerDelegate() const override { return delegate_; }
    void setStickerDelegate(StickerWindowDelegate* delegate) override { delegate_ = delegate; }

    std::shared_ptr<StickerArt> art() const override;
    void setArt(std::shared_ptr<StickerArt> art) override;
    bool hasNewsDot() const override;
    void setHasNewsDot(bool dot) override;
    const StickerOverlays& overlays() const override;
    void setOverlays(const StickerOverlays& overlays) override;

    StickerMode mode() const override;
    double tilt() const override;
    Rect frame() const override { return frame_; }
    void setFrame(Rect frame) override;
    void glide(Point center, bool animate) override;
    bool isVisible() const override { return QWidget::isVisible(); }
    std::optional<DeskDisplay> screen() const override;

    void orderFront() override;
    void orderOut() override;
    void close() override;
    void fadeOut(double seconds, std::function<void()> done) override;

    void beginHeld() override;
    void glue() override;
    void peelOff() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void stopGlide();

    DeskPanels& panels_;
    const StickerServices& services_;
    Sticker sticker_;
    std::string placementId_;
    StickerWindowDelegate* delegate_ = nullptr;
    Rect frame_;
    StickerView* view_ = nullptr;
    QPointer<QVariantAnimation> glide_;
};
