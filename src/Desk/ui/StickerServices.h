#pragma once
// What a sticker view asks of the world around it: the clock that runs its animation and its delays,
// the pointer, what a click opens, the sounds and their setting, and the hover watch. The owner of
// the sticker windows makes one and passes it down to every panel; it must outlive them. The app
// wires the real ones, tests their doubles.
#include <functional>

#include "Desk/services/StickerWindow.h"

class Clock;
class DeskVisibility;
class Screens;
class SoundPlayer;
class UserDefaults;

// What a click on a sticker opens.
class StickerOpener {
public:
    virtual ~StickerOpener() = default;
    virtual bool hasSomethingToOpen(const Sticker& sticker) const = 0;
    virtual void open(const Sticker& sticker) = 0;
};

// The desk's opener: a sticker opens the link it was given, in the user's browser, when it is a web
// link (StickerLinks); any other link opens nothing and leaves a trace line saying why. When the
// desktop finds no browser for it, a toast says so.
class LinkOpener final : public StickerOpener {
public:
    static constexpr double kNoBrowserToastSeconds = 4;
    // The toast that says no browser took a link.
    static void tellNoBrowser();

    using Launch = std::function<bool(const QUrl&)>;
    // `launch` hands a web address to the desktop and answers whether it was taken (by default
    // xdg-open, whose later failure also tells the person).
    explicit LinkOpener(Launch launch = {});
    bool hasSomethingToOpen(const Sticker& sticker) const override;
    void open(const Sticker& sticker) override;

private:
    Launch launch_;
};

struct StickerServices {
    Clock& clock;                  // media time (monotonic), the display link and the pending open
    Screens& screens;              // the pointer's location
    StickerOpener& opener;
    SoundPlayer& sounds;
    const UserDefaults& defaults;  // the "sounds" setting
    DeskVisibility& visibility;
};
