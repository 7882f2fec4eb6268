#include "Desk/services/ArtCache.h"

#include <charconv>
#include <optional>

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "Base/core/Trace.h"
#include "Desk/core/Glow.h"
#include "Desk/render/ArtPlaceholder.h"

namespace {
// Swift's text of a Double: the shortest form that reads back, with ".0" on whole numbers.
std::string doubleText(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

struct GlowChoice {
    const char* token;
    std::optional<Glow::Kind> kind;
};

GlowChoice glowFor(const Sticker& sticker) {
    if (sticker.finish == "glow") return {"paid", Glow::Kind::paid};
    if (Glow::free.contains(sticker.id)) return {"free", Glow::Kind::free};
    return {"-", std::nullopt};
}
}

ArtCache& ArtCache::shared() {
    static ArtCache cache;
    return cache;
}

std::string ArtCache::key(const Sticker& sticker, double longSide, double scale) {
    return sticker.id + "|" + sticker.finish + "|" + glowFor(sticker).token + "|" + doubleText(longSide) + "|" +
           doubleText(scale);
}

std::shared_ptr<StickerArt> ArtCache::render(const Sticker& sticker, double longSide, double scale) {
    QImage art = sticker.art.image();
    // Art that was refused or no longer decodes still gets a face on the desk: an invisible sticker
    // could be neither found nor removed.
    if (art.isNull() && !sticker.live && longSide > 0 && scale > 0) {
        Trace::log("art: " + sticker.id + " cannot be drawn; its placeholder stands in");
        art = ArtPlaceholder::image();
    }
    auto made = std::make_shared<StickerArt>(art, longSide, scale, sticker.finish, sticker.id, std::nullopt,
                                             glowFor(sticker).kind);
    // Everything on the desk draws from the built art; the upload itself would only sit in memory.
    sticker.art.release();
    return made;
}

// Outside the coroutine on purpose: GCC 12 mis-copies lambda captures made inside a co_await.
QFuture<std::shared_ptr<StickerArt>> ArtCache::renderInBackground(const Request& request) {
    return QtConcurrent::run([request] { return render(request.sticker, request.longSide, request.scale); });
}

std::shared_ptr<StickerArt> ArtCache::art(const Sticker& sticker, double longSide, double scale) {
    auto k = key(sticker, longSide, scale);
    if (auto it = cache_.find(k); it != cache_.end()) return it->second;
    auto made = render(sticker, longSide, scale);
    cache_.emplace(std::move(k), made);
    return made;
}

QCoro::Task<> ArtCache::prewarm(std::vector<Request> requests) {
    for (auto& request : requests) {
        if (request.sticker.live) continue;
        auto k = key(request.sticker, request.longSide, request.scale);
        if (cache_.contains(k)) continue;
        auto made = co_await renderInBackground(request);
        cache_.try_emplace(std::move(k), std::move(made));
    }
}

void ArtCache::forget(const std::string& stickerId) {
    const auto prefix = stickerId + "|";
    std::erase_if(cache_, [&](const auto& entry) { return entry.first.starts_with(prefix); });
}
