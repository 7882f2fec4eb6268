#include "Desk/services/Desktop.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QTimer>

#include "Base/core/Allocator.h"
#include "Desk/core/CopyStore.h"
#include "Desk/render/EmojiCatalog.h"
#include "Desk/core/EmojiStore.h"
#include "Live/core/LiveKind.h"
#include "Base/core/Localized.h"
#include "Base/core/SystemLog.h"
#include "Base/core/Trace.h"
#include "Base/core/Uuid.h"
#include "Base/core/UserDefaults.h"
#include "platform/Clock.h"
#include "platform/Screens.h"

namespace {
constexpr double kDegrees = 180 / std::numbers::pi;

template <class List>
bool containsId(const List& list, const std::string& id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}


// "live_<raw name>" of a built-in living kind.
std::optional<LiveKind> livingKindOfId(const std::string& stickerId) {
    constexpr std::string_view prefix = "live_";
    if (!std::string_view(stickerId).starts_with(prefix)) return std::nullopt;
    return LiveKinds::named(std::string_view(stickerId).substr(prefix.size()));
}

bool hasArt(const StickerArt& art) { return !art.face.isNull() && art.face.width() > 0 && art.face.height() > 0; }
}

Desktop::Desktop(std::vector<Sticker> starters, PopularBoard popular, bool onScreen, Services services,
                 QObject* parent)
    : QObject(parent), services_(std::move(services)), popular_(std::move(popular)), starters_(std::move(starters)) {
    auto claimed = services_.defaults.stringArray("claimedMade").value_or(std::vector<std::string>{});
    claimedMade_ = {claimed.begin(), claimed.end()};
    loadCollection();
    loadPlacements();
    if (!onScreen) return;

    std::vector<ArtCache::Request> warm;
    const auto displays = services_.screens.displays();
    for (const auto& placement : placements_) {
        auto* sticker = stickerWithId(placement.stickerId);
        auto display = Displays::with(displays, placement.display);
        if (sticker && display) warm.push_back({*sticker, placement.size, display->scale});
    }
    warmUpThenReconcile(std::move(warm));
    for (const auto& id : copies_) popular_.keep(id);
}

Desktop::~Desktop() { *alive_ = false; }

QCoro::Task<> Desktop::warmUpThenReconcile(std::vector<ArtCache::Request> requests) {
    auto alive = alive_;
    co_await services_.art.prewarm(std::move(requests));
    if (!*alive) co_return;
    reconcile();
    Allocator::handBackFreed();   // the desk's art is built and on screen: it rests now
}

// The collection, in the sheet's order: starters kept, popular copies, emoji, made, followed,
// seasonal, living, kitchen, pets, habits. Stores of the made, followed, living, kitchen, pet and
// habit stickers join here as they arrive.
void Desktop::loadCollection() {
    copies_ = CopyStore::load();
    auto removedStarters = services_.defaults.stringArray("removedStarters").value_or(std::vector<std::string>{});
    seasonal_ = SeasonStore::load();

    std::vector<Sticker> collection;
    for (const auto& starter : starters_)
        if (!containsId(removedStarters, starter.id)) collection.push_back(starter);
    for (const auto& id : copies_)
        if (auto sticker = popular_.localSticker(id)) collection.push_back(*sticker);
    for (const auto& emoji : EmojiStore::load()) collection.push_back(EmojiCatalog::sticker(emoji));
    for (const auto& copy : seasonal_)
        if (auto sticker = SeasonStore::sticker(copy)) collection.push_back(std::move(*sticker));
    stickers_ = std::move(collection);
    Q_EMIT stickersChanged();
}

// Keeps the placements whose sticker is still known here; the file itself is rewritten only by the
// next save, so nothing is lost at start-up.
void Desktop::loadPlacements() {
    std::set<std::string> known;
    for (const auto& sticker : stickers_) known.insert(sticker.id);
    known.insert(copies_.begin(), copies_.end());
    std::vector<Placement> kept;
    for (auto& placement : PlacementStore::load())
        if (known.contains(placement.stickerId) || livingKindOfId(placement.stickerId))
            kept.push_back(std::move(placement));
    setPlacements(std::move(kept));
}

void Desktop::followFeatures(const FeatureSet& features) {
    if (lastFeatures_ && *lastFeatures_ == features) return;
    const bool first = !lastFeatures_;
    lastFeatures_ = features;
    if (first) return;
    auto alive = alive_;
    QTimer::singleShot(0, this, [this, alive] {
        if (*alive) reconcile();
    });
}

void Desktop::setStickers(std::vector<Sticker> stickers) {
    stickers_ = std::move(stickers);
    Q_EMIT stickersChanged();
}

void Desktop::setPlacements(std::vector<Placement> placements) {
    placements_ = std::move(placements);
    Q_EMIT placementsChanged();
}

void Desktop::savePlacements() { PlacementStore::save(placements_); }

void Desktop::saveCollections() {
    CopyStore::save(copies_);
    std::vector<std::string> emoji;
    for (const auto& sticker : stickers_)
        if (sticker.emoji) emoji.push_back(*sticker.emoji);
    EmojiStore::save(emoji);
    std::vector<SeasonalCopy> confirmed;
    for (const auto& copy : seasonal_)
        if (!pendingSeasonal_.contains(copy.stickerId)) confirmed.push_back(copy);
    SeasonStore::save(confirmed);
}

void Desktop::restoreStarters() {
    std::vector<Sticker> missing;
    for (const auto& starter : starters_)
        if (!stickerWithId(starter.id)) missing.push_back(starter);
    if (!missing.empty()) {
        missing.insert(missing.end(), stickers_.begin(), stickers_.end());
        setStickers(std::move(missing));
    }
    services_.defaults.set("removedStarters", DefaultsValue::Array{});
}

const Sticker* Desktop::stickerWithId(const std::string& id) const {
    auto it = std::find_if(stickers_.begin(), stickers_.end(), [&](const Sticker& s) { return s.id == id; });
    return it == stickers_.end() ? nullptr : &*it;
}

StickerWindow* Desktop::window(const std::string& placementId) const {
    auto it = windows_.find(placementId);
    return it == windows_.end() ? nullptr : it->second.get();
}

bool Desktop::isShown(const Sticker& sticker) const {
    const auto features = services_.features();
    if (sticker.live) {
        if (auto kind = LiveKinds::named(*sticker.live);
            kind && !LiveKinds::isShown(*kind, services_.liveStickersEnabled(), features))
            return false;
        if (*sticker.live == "frame-pet" && !features.contains(Feature::living)) return false;
    }
    if (sticker.habitId && !features.contains(Feature::habits)) return false;
    if (sticker.kitchen && !features.contains(Feature::recipes)) return false;
    return true;
}

bool Desktop::isOnDesktop(const Sticker& sticker) const {
    return std::any_of(placements_.begin(), placements_.end(),
                       [&](const Placement& p) { return p.stickerId == sticker.id; });
}

std::optional<std::string> Desktop::whereIs(const std::string& stickerId) const {
    auto it = std::find_if(placements_.begin(), placements_.end(),
                           [&](const Placement& p) { return p.stickerId == stickerId; });
    if (it == placements_.end()) return std::nullopt;
    if (auto display = Displays::with(services_.screens.displays(), it->display)) return display->name;
    //: Where a sticker is when the display it was stuck on is unplugged; shown after "On", as in "On a
    //: disconnected display"
    return LOCALIZED("Desktop", "a disconnected display");
}

std::vector<Rect> Desktop::stickerRects() const {
    std::vector<Rect> rects;
    for (const auto& [id, window] : windows_) {
        if (!window->isVisible()) continue;
        auto art = window->art();
        rects.push_back(Rect::centered(window->frame().center(), {art->size().width(), art->size().height()}));
    }
    return rects;
}

std::unique_ptr<StickerWindow> Desktop::makeWindow(const Sticker& sticker, const std::string& placementId,
                                                   double longSide, double tilt, Point center,
                                                   const DeskDisplay& display) {
    auto art = services_.art.art(sticker, longSide, display.scale);
    if (!hasArt(*art)) {
        Trace::log("sticker " + sticker.id + " has no art to show; skipped");
        return nullptr;
    }
    auto window = services_.makeWindow(sticker, placementId, std::move(art), tilt, center, display);
    if (window) window->setStickerDelegate(this);
    return window;
}

void Desktop::closeWindow(const std::string& placementId) {
    auto it = windows_.find(placementId);
    if (it == windows_.end()) return;
    auto window = std::move(it->second);
    windows_.erase(it);
    if (held_ == window.get()) held_ = nullptr;
    window->close();
}

void Desktop::reconcile() {
    const auto displays = services_.screens.displays();
    const auto snapshot = placements_;
    for (const auto& placement : snapshot) {
        if (auto kind = livingKindOfId(placement.stickerId);
            kind && !LiveKinds::isBehaviour(*kind) &&
            !LiveKinds::isShown(*kind, services_.liveStickersEnabled(), services_.features())) {
            closeWindow(placement.id);
            continue;
        }
        auto* sticker = stickerWithId(placement.stickerId);
        if (!sticker) continue;
        if (!isShown(*sticker)) {
            closeWindow(placement.id);
            continue;
        }
        auto display = Displays::with(displays, placement.display);
        auto* existing = window(placement.id);
        if (!display) {
            if (existing) existing->orderOut();
            continue;
        }
        const auto center = Displays::global(*display, {placement.x, placement.y}, placement.size * 0.5);
        if (existing) {
            if (existing->art()->scale != display->scale)
                existing->setArt(services_.art.art(*sticker, placement.size, display->scale));
            const auto frame = existing->frame();
            existing->setFrame({roundHalfAway(center.x - frame.width * 0.5), roundHalfAway(center.y - frame.height * 0.5),
                                frame.width, frame.height});
            existing->orderFront();
            continue;
        }
        auto made = makeWindow(*sticker, placement.id, placement.size, placement.tilt / kDegrees, center, *display);
        if (!made) continue;
        auto* shown = made.get();
        windows_[placement.id] = std::move(made);
        shown->orderFront();
    }
}

void Desktop::pick(const Sticker& sticker) {
    if (isOnDesktop(sticker)) {
        SystemLog::write("Quillory: " + sticker.slug + " is already on the desktop");
        return;
    }
    auto display = Displays::containing(services_.screens.displays(), services_.screens.mouseLocation());
    if (!display) return;
    auto placementId = Uuid::random();
    auto window = makeWindow(sticker, placementId, kPickLongSide, 0, services_.screens.mouseLocation(), *display);
    if (!window) return;
    auto* picked = window.get();
    windows_[placementId] = std::move(window);
    picked->orderFront();
    picked->beginHeld();
    held_ = picked;
}

void Desktop::dropHeld() {
    if (held_ && held_->mode() == StickerMode::held) held_->glue();
}

void Desktop::peelOff(const Sticker& sticker) {
    const auto snapshot = placements_;
    for (const auto& placement : snapshot) {
        if (placement.stickerId != sticker.id) continue;
        if (auto* open = window(placement.id)) {
            open->peelOff();
            continue;
        }
        auto kept = placements_;
        std::erase_if(kept, [&](const Placement& p) { return p.id == placement.id; });
        setPlacements(std::move(kept));
        if (!isOnDesktop(sticker) && services_.recordCopyEvent) services_.recordCopyEvent(sticker.id, "peeled");
    }
    savePlacements();
}

void Desktop::remove(const Sticker& sticker) {
    const auto id = sticker.id;
    peelOff(sticker);
    auto collection = stickers_;
    std::erase_if(collection, [&](const Sticker& s) { return s.id == id; });
    setStickers(std::move(collection));
    std::erase(copies_, id);
    if (std::erase_if(seasonal_, [&](const SeasonalCopy& c) { return c.stickerId == id; }) > 0)
        pendingSeasonal_.erase(id);
    pendingBoard_.erase(id);
    if (std::any_of(starters_.begin(), starters_.end(), [&](const Sticker& s) { return s.id == id; })) {
        auto removed = services_.defaults.stringArray("removedStarters").value_or(std::vector<std::string>{});
        removed.push_back(id);
        services_.defaults.set("removedStarters", DefaultsValue::fromStrings(removed));
    }
    followed_.erase(id);
    if (made_.erase(id) > 0) {
        claimedMade_.erase(id);
        auto claimed = services_.defaults.stringArray("claimedMade").value_or(std::vector<std::string>{});
        std::erase(claimed, id);
        services_.defaults.set("claimedMade", DefaultsValue::fromStrings(claimed));
    }
    saveCollections();
}

void Desktop::stickerGlued(StickerWindow& window, Point at) {
    const auto displays = services_.screens.displays();
    auto display = Displays::containing(displays, at);
    if (!display || !display->uuid) return;
    const auto local = Displays::local(*display, at);
    const double tilt = window.tilt() * kDegrees;
    const auto& placementId = window.placementId();

    auto placements = placements_;
    auto it = std::find_if(placements.begin(), placements.end(), [&](const Placement& p) { return p.id == placementId; });
    double size = kNewLongSide;
    if (it != placements.end()) {
        size = it->size;
        it->display = *display->uuid;
        it->x = local.x;
        it->y = local.y;
        it->tilt = tilt;
        setPlacements(std::move(placements));
    } else {
        placements.push_back({placementId, window.sticker().id, *display->uuid, local.x, local.y, size, tilt});
        setPlacements(std::move(placements));
        if (services_.recordCopyEvent) services_.recordCopyEvent(window.sticker().id, "placed");
        if (services_.noteUsage) services_.noteUsage(UsageName::stuck);
    }
    if (window.art()->scale != display->scale)
        window.setArt(services_.art.art(window.sticker(), size, display->scale));
    savePlacements();
    if (services_.pushIcons) {
        auto art = window.art();
        services_.pushIcons(Rect::centered(at, {art->size().width(), art->size().height()}));
    }
    if (held_ == &window) {
        held_ = nullptr;
        if (onPlaced) onPlaced();
    }
}

void Desktop::stickerPeeledOff(StickerWindow& window) {
    const auto placementId = window.placementId();
    const auto stickerId = window.sticker().id;
    auto placements = placements_;
    const bool existed = std::erase_if(placements, [&](const Placement& p) { return p.id == placementId; }) > 0;
    setPlacements(std::move(placements));
    if (existed) {
        if (services_.noteUsage) services_.noteUsage(UsageName::peel);
        bool stillPlaced = std::any_of(placements_.begin(), placements_.end(),
                                       [&](const Placement& p) { return p.stickerId == stickerId; });
        if (!stillPlaced && services_.recordCopyEvent) services_.recordCopyEvent(stickerId, "peeled");
    }
    savePlacements();
    auto it = windows_.find(placementId);
    if (it == windows_.end() || it->second.get() != &window) return;
    auto leaving = std::move(it->second);
    windows_.erase(it);
    if (held_ == leaving.get()) held_ = nullptr;
    retire(std::move(leaving));
}

// The window fades out and closes; it is kept alive until its fade ends.
void Desktop::retire(std::unique_ptr<StickerWindow> window) {
    auto* fading = window.get();
    leaving_.push_back(std::move(window));
    auto alive = alive_;
    fading->fadeOut(kPeelFadeSeconds, [this, alive, fading] {
        if (!*alive) return;
        std::erase_if(leaving_, [&](const auto& w) { return w.get() == fading; });
    });
}

void Desktop::stickerResize(StickerWindow& window, double longSide) {
    const auto placementId = window.placementId();
    auto placements = placements_;
    auto it = std::find_if(placements.begin(), placements.end(), [&](const Placement& p) { return p.id == placementId; });
    if (it == placements.end()) return;
    it->size = longSide;
    setPlacements(std::move(placements));
    savePlacements();
    closeWindow(placementId);
    reconcile();
}

void Desktop::movePlacement(const std::string& placementId, Point local, double size) {
    auto placements = placements_;
    auto it = std::find_if(placements.begin(), placements.end(), [&](const Placement& p) { return p.id == placementId; });
    if (it == placements.end()) return;
    it->x = local.x;
    it->y = local.y;
    it->size = size;
    setPlacements(std::move(placements));
}

void Desktop::glide(StickerWindow& window, Point center) { window.glide(center, !services_.reduceMotion()); }

void Desktop::apply(const std::vector<Placement>& old) {
    const auto displays = services_.screens.displays();
    std::vector<std::string> resized;
    for (const auto& placement : placements_) {
        auto* open = window(placement.id);
        if (!open) continue;
        auto display = Displays::with(displays, placement.display);
        if (!display) continue;
        glide(*open, Displays::global(*display, {placement.x, placement.y}, placement.size * 0.5));
        auto before = std::find_if(old.begin(), old.end(), [&](const Placement& p) { return p.id == placement.id; });
        if (before != old.end() && std::abs(before->size - placement.size) > kResizeThreshold)
            resized.push_back(placement.id);
    }
    savePlacements();
    if (!resized.empty()) rebuildLater(std::move(resized));
}

void Desktop::rebuildLater(std::vector<std::string> placementIds) {
    auto alive = alive_;
    services_.clock.after(kRebuildDelay, [this, alive, ids = std::move(placementIds)] {
        if (!*alive) return;
        for (const auto& id : ids) closeWindow(id);
        reconcile();
    });
}
