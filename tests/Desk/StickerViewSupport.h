#pragma once
// A sticker panel on the offscreen platform with everything around it made up: the desk panels, the
// pointer, the media clock, the opener, the sounds and the haptics, all put back afterwards.
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "Desk/core/Haptics.h"
#include "Desk/ui/Sound.h"
#include "Desk/ui/StickerPanel.h"
#include "Desk/ui/StickerView.h"
#include "platform/testing/MemoryDeskPanels.h"

struct RecordingDelegate final : StickerWindowDelegate {
    std::vector<Point> glued;
    int peeledOff = 0;
    std::vector<double> resized;
    void stickerGlued(StickerWindow&, Point at) override { glued.push_back(at); }
    void stickerPeeledOff(StickerWindow&) override { ++peeledOff; }
    void stickerResize(StickerWindow&, double longSide) override { resized.push_back(longSide); }
};

// An opaque rounded card of the given pixel size, so its corners are clear and its middle solid.
inline QImage cardArt(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(40, 120, 220));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), size.width() * 0.2, size.height() * 0.2);
    return image;
}

class StickerViewFixture : public ::testing::Test {
protected:
    StickerViewFixture() {
        StickerView::mouseLocation = [this] { return mouse; };
        StickerView::now = [this] { return clock; };
        StickerView::opener = {[](const Sticker& s) { return s.givenLink.has_value(); },
                               [this](const Sticker& s) { opened.push_back(s.id); }};
        StickerView::didOpen = [this](const Sticker& s) { didOpen.push_back(s.id); };
        Sound::muted = false;
        Sound::enabled = [this] { return soundsOn; };
        Sound::played = [this](Sound::Effect e) { sounds.push_back(e); };
        Haptics::record = [this](HapticPattern p) { haptics.push_back(p); };
    }
    ~StickerViewFixture() override {
        panels_.clear();
        StickerView::mouseLocation = saved_.mouse;
        StickerView::now = saved_.now;
        StickerView::opener = saved_.opener;
        StickerView::didOpen = {};
        Sound::enabled = saved_.enabled;
        Sound::played = {};
        Haptics::record = {};
    }

    // A sticker of `artPixels` drawn at `longSide` points and `scale`, centred on `centre`.
    StickerPanel& panel(QSize artPixels = {300, 200}, double longSide = 150, double scale = 2, Point centre = {500, 400},
                        std::optional<QUrl> link = std::nullopt, std::string finish = "gloss") {
        Sticker sticker("st_test_" + std::to_string(panels_.size()), "test", "Test", finish, std::move(link),
                        cardArt(artPixels));
        auto art = std::make_shared<StickerArt>(sticker.art, longSide, scale, finish, sticker.id);
        panels_.push_back(std::make_unique<StickerPanel>(desk, sticker, "placement", art, 0, centre));
        panels_.back()->setStickerDelegate(&delegate);
        return *panels_.back();
    }

    void closeAll() { panels_.clear(); }

    // Ticks at 60 frames a second until the view rests or `seconds` have passed.
    void run(StickerView& view, double seconds) {
        for (double end = clock + seconds; clock < end && view.isRunning();) {
            clock += 1.0 / 60;
            view.tick(clock);
        }
    }

    MemoryDeskPanels desk;
    RecordingDelegate delegate;
    Point mouse{500, 400};
    double clock = 1000;
    bool soundsOn = true;
    std::vector<std::string> opened, didOpen;
    std::vector<Sound::Effect> sounds;
    std::vector<HapticPattern> haptics;

private:
    struct Saved {
        std::function<Point()> mouse = StickerView::mouseLocation;
        std::function<double()> now = StickerView::now;
        StickerView::Opener opener = StickerView::opener;
        std::function<bool()> enabled = Sound::enabled;
    } saved_;
    std::vector<std::unique_ptr<StickerPanel>> panels_;
};
