#include "Desk/ui/StickerServices.h"

#include <QDesktopServices>

bool LinkOpener::hasSomethingToOpen(const Sticker& sticker) const { return sticker.givenLink.has_value(); }

void LinkOpener::open(const Sticker& sticker) {
    if (sticker.givenLink) QDesktopServices::openUrl(*sticker.givenLink);
}
