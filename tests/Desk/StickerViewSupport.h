#pragma once
// A sticker panel on the offscreen platform with everything around it made up: the desk panels, the
// pointer, the clock, the opener, the sounds, the window surroundings and the haptics.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "Desk/core/Haptics.h"
#include "Base/core/UserDefaults.h"
#include "Desk/ui/DeskVisibility.h"
#include "Desk/ui/StickerPanel.h"
#include "Desk/ui/StickerServices.h"
#include "Desk/ui/StickerView.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/FakeDesktopSurroundings.h"
#include "platform/testing/FixedScreens.h"
#include "platform/testing/MemoryDeskPanels.h"
#include "platform/testing/RecordingHaptics.h"
#include "platform/testing/RecordingSoundPlayer.h"
#include "support/TempDir.h"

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

// Records what a click opens; only stickers with a link have something to open.
struct RecordingOpener final : StickerOpener {
    std::vector<std::string> opened;
    bool hasSomethingToOpen(const Sticker& s) const override { return s.givenLink.has_value(); }
    void open(const Sticker& s) override { opened.push_back(s.id); }
};

class StickerViewFixture : public ::testing::Test {
protected:
    StickerViewFixture() { Haptics::install(haptics_); }

private:
    std::shared_ptr<RecordingHaptics> haptics_ = std::make_shared<RecordingHaptics>();

protected:
    ~StickerViewFixture() override {
        panels_.clear();
        Haptics::install(nullptr);
    }

    // A sticker of `artPixels` drawn at `longSide` points and `scale`, centred on `centre`.
    StickerPanel& panel(QSize artPixels = {300, 200}, double longSide = 150, double scale = 2, Point centre = {500, 400},
                        std::optional<QUrl> link = std::nullopt, std::string finish = "gloss") {
        Sticker sticker("st_test_" + std::to_string(panels_.size()), "test", "Test", finish, std::move(link),
                        cardArt(artPixels));
        auto art = std::make_shared<StickerArt>(sticker.art, longSide, scale, finish, sticker.id);
        panels_.push_back(std::make_unique<StickerPanel>(desk, services, sticker, "placement", art, 0, centre));
        panels_.back()->setStickerDelegate(&delegate);
        QObject::connect(&panels_.back()->view(), &StickerView::didOpen,
                         [this](const Sticker& s) { didOpen.push_back(s.id); });
        return *panels_.back();
    }

    void closeAll() { panels_.clear(); }

    // Media time now, in seconds, as the views read it.
    double now() const { return std::chrono::duration<double>(clock.monotonic().time_since_epoch()).count(); }
    // Moves the clock on a millisecond at a time, so the display link runs frame by frame, until the
    // view rests or `seconds` have passed.
    void run(StickerView& view, double seconds) {
        for (const double end = now() + seconds; now() < end && view.isRunning();) clock.advance(Clock::Duration(1));
    }
    void setMouse(Point at) { screens.setMouseLocation(at); }

    MemoryDeskPanels desk;
    RecordingDelegate delegate;
    FakeClock clock{std::chrono::system_clock::time_point(std::chrono::hours(480000))};
    FixedScreens screens{std::vector<DeskDisplay>{}, Point{500, 400}};
    RecordingOpener opener;
    RecordingSoundPlayer sounds;
    TempDir settingsDir;
    UserDefaults defaults{settingsDir.path() / "config", "test"};
    FakeDesktopSurroundings surroundings;
    DeskVisibility visibility{surroundings, clock};
    StickerServices services{clock, screens, opener, sounds, defaults, visibility};
    Point mouse{500, 400};
    std::vector<std::string>& opened = opener.opened;
    std::vector<std::string> didOpen;
    std::vector<HapticPattern>& haptics = haptics_->performed;

private:
    std::vector<std::unique_ptr<StickerPanel>> panels_;
};
