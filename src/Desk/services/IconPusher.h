#pragma once
// Moves desktop icons out from under stickers, when the user has asked for it ("pushIcons"): once for
// every sticker when the setting is turned on, and again for each sticker glued afterwards. Talking to
// the icon layer can block for long, so the work runs on a worker thread of its own, one job at a
// time in the order queued; nobody waits for it. Toasts go back to the main thread.
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Desk/core/Display.h"
#include "Base/core/Geometry.h"

class DesktopIcons;
class Screens;
class UserDefaults;

class IconPusher {
public:
    // An icon where the icon layer says it stands: the centre of its box, y down from the main
    // display's top-left corner.
    struct Icon {
        std::string name;
        Point position;
        bool operator==(const Icon&) const = default;
    };
    // Final positions by icon name; an icon moved twice keeps only its last position.
    using Moves = std::map<std::string, Point>;

    static constexpr Size kIconBox{80, 100};
    static constexpr double kZoneMargin = 18;
    // Kept clear of the display's edges: the sides, the top panel plus a little, the bottom.
    static constexpr double kUsableSide = 40, kUsableTop = 74, kUsableBottom = 50;
    static constexpr double kToastSeconds = 1.8;

    // Over the desktop's icon layer, the Qt screens and the standard defaults.
    static IconPusher& shared();

    IconPusher(DesktopIcons& icons, const Screens& screens, UserDefaults& defaults);
    // Finishes the jobs already queued.
    ~IconPusher();
    IconPusher(const IconPusher&) = delete;
    IconPusher& operator=(const IconPusher&) = delete;

    // A sticker was just glued at `rect` (global, y up): moves the icons under it, when "pushIcons" is
    // on. Never shows a toast.
    void push(const Rect& rect);
    // The setting was just turned on: moves the icons under every sticker and tells the user how it went.
    void enable(std::vector<Rect> rects);
    // Waits until every job queued so far has run (tests and orderly shutdown).
    void waitUntilIdle();

    // ---- The rules, without the icon layer
    // Moves that clear the icons from under the stickers' rectangles, in order; every rectangle and
    // display frame is in the icon layer's coordinates. `icons` ends with the icons where they now stand.
    static Moves plan(const std::vector<Rect>& stickers, std::vector<Icon>& icons, const std::vector<Rect>& displays);
    // The listing's icons: lines of exactly three tab-separated parts, the last two decimal numbers.
    static std::vector<Icon> parseListing(std::string_view listing);
    // A global rectangle (y up) in the icon layer's coordinates (y down from the main display's top),
    // where `mainTop` is the main display's maximum y.
    static Rect toIconLayer(const Rect& global, double mainTop);

private:
    void post(std::function<void()> job);
    void work();
    void enableNow(const std::vector<Rect>& rects, const std::vector<DeskDisplay>& displays);
    int pushNow(const std::vector<Rect>& rects, const std::vector<DeskDisplay>& displays);
    std::optional<std::vector<Icon>> desktopIcons();

    DesktopIcons& icons_;
    const Screens& screens_;
    UserDefaults& defaults_;

    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<std::function<void()>> jobs_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread worker_;   // last, so it starts after everything it uses
};
