#include "Desk/app/DeskRestBench.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>

#include "Base/core/UserDefaults.h"
#include "Desk/render/EmojiCatalog.h"
#include "Desk/services/ArtCache.h"
#include "Desk/ui/DeskVisibility.h"
#include "Desk/ui/StickerPanel.h"
#include "Desk/ui/StickerServices.h"
#include "Desk/ui/StickerView.h"
#include "Desk/app/QuietStickerServices.h"
#include "platform/SoundPlayer.h"
#include "platform/linux/QtScreens.h"
#include "platform/linux/SystemClock.h"
#include "platform/linux/X11DeskPanels.h"
#include "platform/linux/X11DesktopSurroundings.h"

namespace DeskRestBench {
int run(const char* seconds) {
    char* end = nullptr;
    const double duration = std::strtod(seconds, &end);
    if (end == seconds || *end != '\0' || !(duration > 0 && duration <= 3600)) {
        std::fprintf(stderr, "--bench-desk-rest: give the seconds to stay, 1 to 3600\n");
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fprintf(stderr, "--bench-desk-rest: no screen\n");
        return 2;
    }
    SystemClock clock;
    QtScreens screens;
    X11DeskPanels panels;
    X11DesktopSurroundings surroundings;
    DeskVisibility visibility{surroundings, clock};
    Silence sounds;
    NoOpener opener;
    const StickerServices services{clock, screens, opener, sounds, UserDefaults::standard(), visibility};

    const Sticker sticker = EmojiCatalog::sticker("😀");   // gloss: the shine follows the pointer
    auto art = ArtCache::shared().art(sticker, 150, screen->devicePixelRatio());
    // The screen's middle is the same point in y-up and y-down coordinates.
    const QRect area = screen->geometry();
    const Point centre{area.x() + area.width() / 2.0, area.y() + area.height() / 2.0};
    auto panel = std::make_unique<StickerPanel>(panels, services, sticker, "desk-rest-bench", std::move(art), 0, centre);
    panel->orderFront();
    QCoreApplication::processEvents();
    // The window's own geometry may not have caught up yet; its centre is where it was asked to be.
    std::printf("sticker at %d %d\n", static_cast<int>(centre.x), static_cast<int>(centre.y));
    std::fflush(stdout);

    // One timer on the clock ends the run; nothing else of the bench wakes the loop.
    QEventLoop loop;
    clock.after(Clock::Duration(static_cast<Clock::Duration::rep>(duration * 1000)), [&loop] { loop.quit(); });
    loop.exec();
    // So the script can tell a quiet sticker from one the pointer never reached.
    std::printf("pointer on the sticker at the end: %s\n", panel->view().pointerInside() ? "yes" : "no");
    std::fflush(stdout);
    panel->close();
    return 0;
}
}
