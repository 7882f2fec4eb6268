#include "Shell/services/SheetHand.h"

#include "Base/core/SystemLog.h"
#include "Base/core/Trace.h"
#include "Desk/render/EmojiCatalog.h"
#include "Desk/render/Sticker.h"
#include "Market/render/PopularEntry.h"
#include "Market/services/Toast.h"

#include <utility>

SheetHand::SheetHand(Surface surface, Clock& clock, QObject* parent)
    : QObject(parent), surface_(std::move(surface)), clock_(clock) {}

SheetHand::~SheetHand() {
    *alive_ = false;
    if (unfadeTimer_) clock_.cancel(unfadeTimer_);
}

void SheetHand::dragOut(const Sticker& sticker, bool copy) {
    Trace::log("pressed " + sticker.slug + " on the sheet" + (copy ? " (copy)" : ""));
    SystemLog::write("Quillory: took " + sticker.slug + " off the sheet" + (copy ? " (a copy)" : ""));
    if (surface_.fadeSheet) surface_.fadeSheet();
    if (copy && surface_.takeCopy)
        surface_.takeCopy(sticker);
    else if (surface_.pick)
        surface_.pick(sticker);
}

void SheetHand::dragOutPopular(const PopularEntry& entry) {
    const int token = ++takeCount_;
    if (auto local = surface_.localPopular ? surface_.localPopular(entry.id) : std::nullopt) {
        pendingTake_.reset();
        dragOut(*local, true);
        return;
    }
    pendingTake_ = PendingTake{token, entry.id, false, false};
    Trace::log("pressed " + entry.slug + " on the sheet; fetching its art first");
    if (!surface_.fetchPopular) {
        popularArrived(token, std::nullopt, entry.id, "this build cannot fetch popular art");
        return;
    }
    surface_.fetchPopular(entry, [this, alive = std::weak_ptr<bool>(alive_), token, id = entry.id](
                                     std::optional<Sticker> sticker, std::string error) {
        if (alive.expired()) return;
        popularArrived(token, std::move(sticker), id, error);
    });
}

void SheetHand::popularArrived(int token, std::optional<Sticker> sticker, const std::string& id, const std::string& error) {
    const bool ours = pendingTake_ && pendingTake_->token == token;
    if (sticker) {
        if (!ours) return;
        const bool released = pendingTake_->released;
        pendingTake_.reset();
        if (!(surface_.sheetShown && surface_.sheetShown()) || (surface_.holding && surface_.holding())) return;
        dragOut(*sticker, true);
        if (released) release(false);
        return;
    }
    if (ours) {
        if (pendingTake_->released)
            pendingTake_.reset();
        else
            pendingTake_->failed = true;
    }
    SystemLog::write("Quillory: could not fetch the art of " + id + ": " + error);
    //: Toast when a popular sticker's art could not be fetched
    Toast::show(tr("Couldn't get that sticker"), tr("Check your connection."), QStringLiteral("wifi.exclamationmark"),
                kFailedToastSeconds);
}

void SheetHand::dragOutEmoji(const std::string& emoji) {
    SystemLog::write("Quillory: took emoji " + EmojiCatalog::name(emoji) + " off the sheet");
    if (surface_.fadeSheet) surface_.fadeSheet();
    if (surface_.takeEmoji)
        surface_.takeEmoji(emoji);
    else if (surface_.pick)
        surface_.pick(EmojiCatalog::sticker(emoji));
}

void SheetHand::release(bool moved) {
    const bool holding = surface_.holding && surface_.holding();
    if (pendingTake_ && !holding) {
        if (pendingTake_->failed) {
            pendingTake_.reset();
        } else {
            pendingTake_->released = true;
            pendingTake_->failed = false;
        }
        return;
    }
    SystemLog::write(moved ? "Quillory: let go after a drag, sticking it"
                           : "Quillory: let go without moving, it stays in the hand");
    if (moved && surface_.dropHeld) surface_.dropHeld();
    if (surface_.closeSheet) surface_.closeSheet();
    if (unfadeTimer_) clock_.cancel(unfadeTimer_);
    unfadeTimer_ = clock_.after(kUnfadeDelay, [this] {
        unfadeTimer_ = 0;
        if (surface_.unfadeSheet) surface_.unfadeSheet();
    });
}

void SheetHand::peelIntoHand(const Sticker& sticker) {
    if (surface_.closeMake) surface_.closeMake();
    if (surface_.sheetShown && !surface_.sheetShown() && surface_.openSheet) surface_.openSheet();
    clock_.after(kPeelDelay, [this, alive = std::weak_ptr<bool>(alive_), sticker] {
        if (alive.expired()) return;
        if (!(surface_.sheetShown && surface_.sheetShown())) return;
        if (surface_.holding && surface_.holding()) return;
        dragOut(sticker, false);
        release(false);
    });
}
