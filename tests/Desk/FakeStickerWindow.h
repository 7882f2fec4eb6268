#pragma once
// A sticker window without a screen: it keeps its frame and state and tells a shared log what was
// done to it, so tests can follow windows even after the store let them go.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QTimer>

#include "Desk/services/StickerWindow.h"

struct WindowLog {
    struct Entry {
        std::string placementId, stickerId;
        int fronts = 0, hides = 0, closes = 0, artChanges = 0, glides = 0;
        bool alive = true;
        double scale = 0;
        Rect frame;
    };
    std::vector<Entry> entries;   // one per window made, in order

    std::vector<const Entry*> open() const {
        std::vector<const Entry*> out;
        for (const auto& e : entries)
            if (e.alive && e.closes == 0) out.push_back(&e);
        return out;
    }
};

class FakeStickerWindow final : public StickerWindow {
public:
    FakeStickerWindow(std::shared_ptr<WindowLog> log, const Sticker& sticker, std::string placementId,
                      std::shared_ptr<StickerArt> art, double tilt, Point center)
        : log_(std::move(log)), index_(log_->entries.size()), sticker_(sticker),
          placementId_(std::move(placementId)), art_(std::move(art)), tilt_(tilt) {
        const double side = stickerWindowSide(*art_);
        frame_ = Rect::centered(center, {side, side});
        log_->entries.push_back({placementId_, sticker.id, 0, 0, 0, 0, 0, true, art_->scale, frame_});
    }
    ~FakeStickerWindow() override { entry().alive = false; }

    static StickerWindowFactory factory(std::shared_ptr<WindowLog> log) {
        return [log](const Sticker& sticker, const std::string& placementId, std::shared_ptr<StickerArt> art,
                     double tilt, Point center, const DeskDisplay&) -> std::unique_ptr<StickerWindow> {
            return std::make_unique<FakeStickerWindow>(log, sticker, placementId, std::move(art), tilt, center);
        };
    }

    const Sticker& sticker() const override { return sticker_; }
    void setSticker(Sticker sticker) override { sticker_ = std::move(sticker); }
    const std::string& placementId() const override { return placementId_; }
    StickerWindowDelegate* stickerDelegate() const override { return delegate_; }
    void setStickerDelegate(StickerWindowDelegate* delegate) override { delegate_ = delegate; }
    std::shared_ptr<StickerArt> art() const override { return art_; }
    void setArt(std::shared_ptr<StickerArt> art) override {
        art_ = std::move(art);
        entry().artChanges++;
        entry().scale = art_->scale;
    }
    bool hasNewsDot() const override { return newsDot_; }
    void setHasNewsDot(bool dot) override { newsDot_ = dot, ++newsDotSets_; }
    bool newsDot_ = false;
    int newsDotSets_ = 0;
    const StickerOverlays& overlays() const override { return overlays_; }
    void setOverlays(const StickerOverlays& overlays) override { overlays_ = overlays; }
    StickerOverlays overlays_;
    StickerMode mode() const override { return mode_; }
    double tilt() const override { return tilt_; }
    Rect frame() const override { return frame_; }
    void setFrame(Rect frame) override { entry().frame = frame_ = frame; }
    void glide(Point center, bool) override {
        entry().glides++;
        setFrame(Rect::centered(center, frame_.size()));
    }
    bool isVisible() const override { return visible_; }
    std::optional<DeskDisplay> screen() const override { return std::nullopt; }
    void orderFront() override {
        visible_ = true;
        entry().fronts++;
    }
    void orderOut() override {
        visible_ = false;
        entry().hides++;
    }
    void close() override {
        visible_ = false;
        entry().closes++;
    }
    void fadeOut(double, std::function<void()> done) override {
        close();
        QTimer::singleShot(0, std::move(done));
    }
    void beginHeld() override { mode_ = StickerMode::held; }
    // Sticks down with a set tilt, as the real view does with a random one.
    void glue() override {
        mode_ = StickerMode::stuck;
        tilt_ = glueTilt;
        if (delegate_) delegate_->stickerGlued(*this, frame_.center());
    }
    void peelOff() override { mode_ = StickerMode::peelingOff; }

    // The user carried the sticker to a new centre and let go.
    void dragTo(Point center) {
        frame_ = Rect::centered(center, frame_.size());
        glue();
    }

    double glueTilt = 0.05;

private:
    WindowLog::Entry& entry() { return log_->entries[index_]; }

    std::shared_ptr<WindowLog> log_;
    std::size_t index_;
    Sticker sticker_;
    std::string placementId_;
    std::shared_ptr<StickerArt> art_;
    double tilt_;
    Rect frame_;
    bool visible_ = false;
    StickerMode mode_ = StickerMode::stuck;
    StickerWindowDelegate* delegate_ = nullptr;
};
