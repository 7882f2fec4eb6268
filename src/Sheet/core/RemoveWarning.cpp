#include "Sheet/core/RemoveWarning.h"

namespace RemoveWarning {
namespace {
Closing closing(const Facts& f) {
    switch (f.origin) {
    case StickerOrigin::made: return Closing::made;
    case StickerOrigin::shared:
        if (f.paidEdition) return Closing::bought;
        return f.boardCopy ? Closing::boardCopy : Closing::sharedLink;
    case StickerOrigin::seasonal:
        if (!f.hasSeasonMark) return Closing::none;
        if (!f.seasonOpen) return Closing::seasonOver;
        if (f.seasonHasLastDay) return f.copyNumber ? Closing::seasonUntilNumbered : Closing::seasonUntil;
        return f.copyNumber ? Closing::seasonOpenNumbered : Closing::seasonOpen;
    case StickerOrigin::popular: return Closing::popular;
    case StickerOrigin::emoji: return Closing::emoji;
    case StickerOrigin::starter: return Closing::starter;
    case StickerOrigin::alive: return Closing::alive;
    case StickerOrigin::habits: return Closing::none;
    case StickerOrigin::kitchen: return f.comboKitchen ? Closing::combo : Closing::ingredient;
    case StickerOrigin::living: return Closing::living;
    }
    return Closing::none;
}
}

Sentences sentences(const Facts& facts) { return {facts.onDesktop, facts.copy, closing(facts)}; }
}
