#pragma once
// Every rendered StickerArt, kept so that each view that shows a sticker at some size draws it once.
// In memory only; an entry stays until forget() drops its sticker or the process ends. Touched on
// the main thread only; prewarm() renders off it, one sticker after another.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QFuture>

#include <qcoro/qcorotask.h>

#include "Desk/render/Sticker.h"
#include "Desk/render/StickerArt.h"

class ArtCache {
public:
    struct Request {
        Sticker sticker;
        double longSide;
        double scale;
    };

    static ArtCache& shared();

    // The art to draw, rendered on the calling thread when it is not cached yet.
    std::shared_ptr<StickerArt> art(const Sticker& sticker, double longSide, double scale);
    // Renders the art of each request that is not cached yet, in the background and in order; an
    // entry that arrived meanwhile wins. Living stickers are skipped: their art comes frame by frame.
    QCoro::Task<> prewarm(std::vector<Request> requests);
    // Drops every entry of a sticker id, at all sizes.
    void forget(const std::string& stickerId);

    // "<id>|<finish>|<glow token>|<long side>|<scale>", numbers as "60.0".
    static std::string key(const Sticker& sticker, double longSide, double scale);
    std::size_t size() const { return cache_.size(); }

    // A fresh art that the cache does not keep: pictures made once and then held elsewhere (the
    // sheet's thumbnails) need not pay for the full art's float buffers. Safe on any thread.
    static std::shared_ptr<StickerArt> render(const Sticker& sticker, double longSide, double scale);

private:
    static QFuture<std::shared_ptr<StickerArt>> renderInBackground(const Request& request);

    std::map<std::string, std::shared_ptr<StickerArt>, std::less<>> cache_;
};
