#include "Desk/ui/StickerServices.h"

#include <QDesktopServices>

#include "Base/core/Trace.h"
#include "Desk/services/StickerLinks.h"

LinkOpener::LinkOpener(Launch launch)
    : launch_(launch ? std::move(launch) : Launch([](const QUrl& url) { return QDesktopServices::openUrl(url); })) {}

bool LinkOpener::hasSomethingToOpen(const Sticker& sticker) const { return StickerLinks::openable(sticker).has_value(); }

void LinkOpener::open(const Sticker& sticker) {
    if (!sticker.givenLink) return;
    if (auto why = StickerLinks::refusal(*sticker.givenLink)) {
        Trace::log("links: sticker " + sticker.id + " has " + *why + "; not opened");
        return;
    }
    if (!launch_(*sticker.givenLink)) Trace::log("links: the desktop could not open the link of sticker " + sticker.id);
}
