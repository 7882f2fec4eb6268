#include "Desk/services/Desktop.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include <QTimer>

#include "Base/core/Allocator.h"
#include "Desk/core/CopyStore.h"
#include "Desk/render/EmojiCatalog.h"
#include "Desk/core/EmojiStore.h"
#include "Desk/core/Haptics.h"
#include "Desk/core/TidyLayout.h"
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
    // The desk's art is built and on screen, or is once the last windows have opened: it rests then.
    if (unopened_.empty()) Allocator::handBackFreed();
    else handBackWhenOpened_ = true;
}

// The collection, in the sheet's order: starters kept, popular copies, emoji, made, followed,
// seasonal, living, kitchen, pets, habits. Stores of the made, followed, living, kitchen, pet and
// habit stickers join here as they arrive.
void Desktop::loadCollection() {
    copies_ = CopyStore::load();
    const auto removed = removedStarters();
    seasonal_ = SeasonStore::load();

    std::vector<Sticker> collection;
    for (const auto& starter : starters_)
        if (!containsId(removed, starter.id)) collection.push_back(starter);
    for (const auto& id : copies_)
        if (auto sticker = popular_.localSticker(id)) collection.push_back(*sticker);
    for (auto& sticker : EmojiCatalog::stickers(EmojiStore::load())) collection.push_back(std::move(sticker));
    for (const auto& copy : seasonal_)
        if (auto sticker = SeasonStore::sticker(copy)) collection.push_back(std::move(*sticker));
    stickers_ = std::move(collection);
    Q_EMIT stickersChanged();
}

// Shows the placements whose sticker is known here. A placement of a starter the user removed goes
// with it; one whose sticker nothing here knows is kept aside and written back by every save, since
// a sticker can come back (its pack restored, a later version that knows it). The file itself is
// rewritten only by the next save, so nothing is lost at start-up.
void Desktop::loadPlacements() {
    std::set<std::string> known;
    for (const auto& sticker : stickers_) known.insert(sticker.id);
    known.insert(copies_.begin(), copies_.end());
    const auto removed = removedStarters();
    std::vector<Placement> kept;
    aside_.clear();
    for (auto& placement : PlacementStore::load()) {
        if (known.contains(placement.stickerId) || livingKindOfId(placement.stickerId))
            kept.push_back(std::move(placement));
        else if (!containsId(removed, placement.stickerId))
            aside_.push_back(std::move(placement));
    }
    if (!aside_.empty())
        Trace::log("desk: " + std::to_string(aside_.size()) + " placements of stickers not known here are kept aside");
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

void Desktop::savePlacements() {
    if (aside_.empty()) return PlacementStore::save(placements_);
    auto all = placements_;
    all.insert(all.end(), aside_.begin(), aside_.end());
    PlacementStore::save(all);
}

// Stickers that join the collection after the start (habits, pets, popular art that arrived) take
// back the placements kept aside for them.
void Desktop::takeBackAside() {
    std::vector<Placement> back;
    std::erase_if(aside_, [&](const Placement& p) {
        if (!stickerWithId(p.stickerId)) return false;
        back.push_back(p);
        return true;
    });
    if (back.empty()) return;
    auto placements = placements_;
    placements.insert(placements.end(), back.begin(), back.end());
    setPlacements(std::move(placements));
}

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

std::vector<std::string> Desktop::removedStarters() const {
    return services_.defaults.stringArray("removedStarters").value_or(std::vector<std::string>{});
}

bool Desktop::hasRemovedStarters() const {
    return !removedStarters().empty();
}

const Sticker* Desktop::stickerWithId(const std::string& id) const {
    auto it = std::find_if(stickers_.begin(), stickers_.end(), [&](const Sticker& s) { return s.id == id; });
    return it == stickers_.end() ? nullptr : &*it;
}

StickerWindow* Desktop::window(const std::string& placementId) const {
    auto it = windows_.find(placementId);
    return it == windows_.end() ? nullptr : it->second.get();
}

namespace {
// A made sticker's id: "st_" and 32 lower-case hexadecimal digits.
bool isMadeId(std::string_view id) {
    constexpr std::string_view kPrefix = "st_";
    if (id.size() != kPrefix.size() + 32 || !id.starts_with(kPrefix)) return false;
    return std::all_of(id.begin() + kPrefix.size(), id.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}
}

bool Desktop::isShown(const Sticker& sticker) const {
    const auto features = services_.features();
    const bool habits = features.contains(Feature::habits), living = features.contains(Feature::living);
    if (sticker.live)
        if (auto kind = LiveKinds::named(*sticker.live);
            kind && !LiveKinds::isShown(*kind, services_.liveStickersEnabled(), features))
            return false;
    if (sticker.habitId && !habits) return false;
    // A pet that counts a habit shows as the habit's own sticker, not twice.
    if (!sticker.habitId && habits && services_.isHabitPet && services_.isHabitPet(sticker.id)) return false;
    if (sticker.live == "frame-pet" && !living) return false;
    if (!sticker.habitId && isMadeId(sticker.id) && services_.madeManifest) {
        // A manifest that cannot be read is no reason to hide the sticker.
        if (const auto manifest = services_.madeManifest(sticker.id); manifest && manifest->living) {
            if (manifest->kind == "habit" ? !habits : !living) return false;
        }
    }
    if (sticker.kitchen && !features.contains(Feature::recipes)) return false;
    return true;
}

StickerOrigin Desktop::origin(const Sticker& sticker) const {
    if (sticker.habitId) return StickerOrigin::habits;
    if (sticker.live) {
        if (*sticker.live == "frame-pet") return StickerOrigin::alive;
        if (const auto kind = LiveKinds::named(*sticker.live)) {
            if (!LiveKinds::isBehaviour(*kind)) {
                const bool everyones = std::find(LiveKinds::publicBuiltIns.begin(), LiveKinds::publicBuiltIns.end(),
                                                 *kind) != LiveKinds::publicBuiltIns.end();
                return everyones && !services_.liveStickersEnabled() ? StickerOrigin::alive : StickerOrigin::living;
            }
            if (!sticker.season) return StickerOrigin::alive;
        }
    }
    if (sticker.kitchen) return StickerOrigin::kitchen;
    if (sticker.emoji) return StickerOrigin::emoji;
    if (sticker.season) return StickerOrigin::seasonal;
    if (followed_.contains(sticker.id)) return StickerOrigin::shared;
    if (made_.contains(sticker.id)) return claimedMade_.contains(sticker.id) ? StickerOrigin::shared : StickerOrigin::made;
    return std::find(starters_.begin(), starters_.end(), sticker) != starters_.end() ? StickerOrigin::starter
                                                                                    : StickerOrigin::popular;
}

bool Desktop::isOnDesktopEmoji(std::string_view emoji) const {
    const std::string id = EmojiCatalog::id(emoji);
    return std::any_of(placements_.begin(), placements_.end(), [&](const Placement& p) { return p.stickerId == id; });
}

bool Desktop::isOnDesktopIngredient(std::string_view key) const {
    const std::string id = "ingredient_" + std::string(key);
    return std::any_of(placements_.begin(), placements_.end(), [&](const Placement& p) { return p.stickerId == id; });
}

std::vector<std::string> Desktop::privateGone(const std::vector<std::string>& held, const std::set<std::string>& listed,
                                              const std::map<std::string, std::string>& seenBy,
                                              const std::string& device) {
    // Only a sticker this device itself saw listed may go: one made here and not listed yet stays.
    std::vector<std::string> gone;
    for (const auto& id : held) {
        const auto seen = seenBy.find(id);
        if (!listed.contains(id) && seen != seenBy.end() && seen->second == device) gone.push_back(id);
    }
    return gone;
}

std::map<std::string, std::string> Desktop::privateSeen(const std::vector<std::string>& held,
                                                        const std::set<std::string>& listed,
                                                        const std::map<std::string, std::string>& seenBy,
                                                        const std::string& device) {
    std::map<std::string, std::string> seen;
    for (const auto& id : held)
        if (const auto found = seenBy.find(id); found != seenBy.end()) seen[id] = found->second;
    for (const auto& id : held)
        if (listed.contains(id)) seen[id] = device;
    return seen;
}

void Desktop::petsChanged() {
    if (services_.takenStarterPets) {
        bool added = false;
        for (auto& pet : services_.takenStarterPets())
            if (!stickerWithId(pet.id)) stickers_.push_back(std::move(pet)), added = true;
        if (added) Q_EMIT stickersChanged();
    }
    habitsChanged();
}

void Desktop::habitsChanged() {
    const auto list = services_.habitIds ? services_.habitIds() : std::vector<std::string>{};
    const std::set<std::string> ids(list.begin(), list.end());
    bool changed = false;
    const auto snapshot = stickers_;
    for (const auto& sticker : snapshot) {
        if (!sticker.habitId || ids.contains(sticker.id)) continue;
        std::vector<std::string> closing;
        for (const auto& [placementId, window] : windows_)
            if (window->sticker().id == sticker.id) closing.push_back(placementId);
        for (const auto& placementId : closing) closeWindow(placementId);
        std::erase_if(placements_, [&](const Placement& p) { return p.stickerId == sticker.id; });
        std::erase_if(stickers_, [&](const Sticker& s) { return s.id == sticker.id; });
        Trace::log("habits: " + sticker.id + " is gone");
        changed = true;
    }
    savePlacements();
    for (const auto& id : list) {
        auto fresh = services_.habitSticker ? services_.habitSticker(id) : std::nullopt;
        if (!fresh) continue;   // a habit that cannot be drawn yet keeps what it had
        auto existing = std::find(stickers_.begin(), stickers_.end(), *fresh);
        if (existing == stickers_.end()) {
            stickers_.push_back(std::move(*fresh));
            changed = true;
            continue;
        }
        const bool renamed = existing->title != fresh->title || existing->finish != fresh->finish;
        // A placed habit sticker keeps its art: its being draws it on the desk.
        const bool newArt = !(existing->art == fresh->art) && !isOnDesktop(*existing);
        if (!renamed && !newArt) continue;
        *existing = *fresh;
        for (const auto& [placementId, window] : windows_)
            if (window->sticker().id == fresh->id) window->setSticker(*fresh);
        changed = true;
    }
    if (changed) {
        Q_EMIT stickersChanged();
        Q_EMIT placementsChanged();
    }
    takeBackAside();
    reconcile();
}

void Desktop::refreshNewsDots() {
    for (const auto& [placementId, window] : windows_) {
        const bool dot = services_.hasNewsDot && services_.hasNewsDot(window->sticker());
        if (dot != window->hasNewsDot()) window->setHasNewsDot(dot);
    }
}

StickerWindow* Desktop::newsWindow(const std::string& sellerId) const {
    if (!services_.newsSender) return nullptr;
    for (const auto& [placementId, window] : windows_)
        if (window->isVisible() && services_.newsSender(window->sticker()) == sellerId) return window.get();
    return nullptr;
}

void Desktop::refreshPopular() {
    std::set<std::string> have;
    for (const auto& sticker : stickers_) have.insert(sticker.id);
    for (const auto& id : copies_) {
        if (have.contains(id) || !popular_.entry(id)) continue;
        auto sticker = popular_.localSticker(id);
        if (!sticker || stickerWithId(id)) continue;
        stickers_.push_back(std::move(*sticker));
        Q_EMIT stickersChanged();
        takeBackAside();
        reconcile();
        SystemLog::write("Quillory: fetched the art of Popular copy " + id + " again");
    }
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
    std::vector<std::string> later;
    std::size_t opened = 0;
    for (const auto& placement : snapshot) {
        const Pass pass = reconcileOne(placement, displays, opened < kWindowsPerTurn);
        if (pass == Pass::opened) ++opened;
        else if (pass == Pass::deferred) later.push_back(placement.id);
    }
    unopened_ = std::move(later);
    openRestLater();
}

Desktop::Pass Desktop::reconcileOne(const Placement& placement, const std::vector<DeskDisplay>& displays,
                                    bool mayOpen) {
    if (auto kind = livingKindOfId(placement.stickerId);
        kind && !LiveKinds::isBehaviour(*kind) &&
        !LiveKinds::isShown(*kind, services_.liveStickersEnabled(), services_.features())) {
        closeWindow(placement.id);
        return Pass::done;
    }
    auto* sticker = stickerWithId(placement.stickerId);
    if (!sticker) return Pass::done;
    if (!isShown(*sticker)) {
        closeWindow(placement.id);
        return Pass::done;
    }
    auto display = Displays::with(displays, placement.display);
    auto* existing = window(placement.id);
    if (!display) {
        if (existing) existing->orderOut();
        return Pass::done;
    }
    const auto center = Displays::global(*display, {placement.x, placement.y}, placement.size * 0.5);
    if (existing) {
        if (existing->art()->scale != display->scale)
            existing->setArt(services_.art.art(*sticker, placement.size, display->scale));
        const auto frame = existing->frame();
        existing->setFrame({roundHalfAway(center.x - frame.width * 0.5), roundHalfAway(center.y - frame.height * 0.5),
                            frame.width, frame.height});
        existing->orderFront();
        return Pass::done;
    }
    if (!mayOpen) return Pass::deferred;
    auto made = makeWindow(*sticker, placement.id, placement.size, placement.tilt / kDegrees, center, *display);
    if (!made) return Pass::opened;   // the attempt cost what an opening costs
    auto* shown = made.get();
    windows_[placement.id] = std::move(made);
    shown->orderFront();
    return Pass::opened;
}

// The windows a pass left unopened open a few at a time, in the pass's order, each batch on a turn of
// the event loop of its own: a desk of hundreds of stickers shows its first at once and never holds
// up the events of those already shown. Each placement is looked at afresh when its turn comes.
void Desktop::openRestLater() {
    if (unopened_.empty() || openQueued_) return;
    openQueued_ = true;
    QMetaObject::invokeMethod(this, [this] { openRest(); }, Qt::QueuedConnection);
}

void Desktop::openRest() {
    openQueued_ = false;
    const auto displays = services_.screens.displays();
    auto ids = std::exchange(unopened_, {});
    std::size_t opened = 0, next = 0;
    for (; next < ids.size() && opened < kWindowsPerTurn; ++next) {
        auto it = std::find_if(placements_.begin(), placements_.end(), [&](const Placement& p) { return p.id == ids[next]; });
        if (it == placements_.end() || window(it->id)) continue;
        const Placement placement = *it;
        if (reconcileOne(placement, displays, true) == Pass::opened) ++opened;
    }
    // A pass that ran meanwhile (from a window just made, say) left its own list of the unopened.
    if (unopened_.empty()) unopened_.assign(ids.begin() + static_cast<std::ptrdiff_t>(next), ids.end());
    if (unopened_.empty() && std::exchange(handBackWhenOpened_, false)) Allocator::handBackFreed();
    openRestLater();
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

void Desktop::takeCopy(const Sticker& sticker) {
    pick(sticker);
    if (!sticker.season) keepWhenGlued(sticker);
}

void Desktop::takeEmoji(const std::string& emoji) {
    const auto* held = stickerWithId(EmojiCatalog::id(emoji));
    const Sticker sticker = held ? *held : EmojiCatalog::sticker(emoji);
    pick(sticker);
    keepWhenGlued(sticker);
}

void Desktop::keepWhenGlued(const Sticker& sticker) {
    if (held_ && held_->sticker().id == sticker.id && !hasCopy(sticker.id)) keepOnGlue_ = held_->placementId();
}

void Desktop::addCopy(const Sticker& sticker) {
    stickers_.push_back(sticker);
    if (!containsId(copies_, sticker.id)) copies_.push_back(sticker.id);
    popular_.keep(sticker.id);
    saveCollections();
    Q_EMIT stickersChanged();
}

Sticker Desktop::addEmoji(const std::string& emoji) {
    if (const auto* held = stickerWithId(EmojiCatalog::id(emoji))) return *held;
    auto sticker = EmojiCatalog::sticker(emoji);
    stickers_.push_back(sticker);
    saveCollections();
    Q_EMIT stickersChanged();
    return sticker;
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
        auto removed = removedStarters();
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

std::optional<std::string> Desktop::localId(const CopyRemoval& removal,
                                            const std::map<std::string, std::string>& claimedVia) const {
    if (removal.kind != "claim") return removal.ref;
    for (const auto& sticker : stickers_)
        if (const auto token = claimedVia.find(sticker.id); token != claimedVia.end() && token->second == removal.ref)
            return sticker.id;
    return std::nullopt;
}

bool Desktop::applyRemoval(const CopyRemoval& removal, const std::optional<std::string>& stickerId,
                           const std::optional<std::string>& takenAt) {
    if (!CopyRemovals::honours(removal, takenAt)) {
        Trace::log("copies: " + removal.kind + " " + removal.ref + " removal not applied (dated \"" +
                   removal.removedAt.substr(0, 40) + "\")");
        return false;
    }
    if (!stickerId) return false;
    const Sticker* found = stickerWithId(*stickerId);
    if (!found) return false;
    const Sticker sticker = *found;
    if (held_ && held_->sticker().id == sticker.id) {
        auto* window = held_;
        held_ = nullptr;
        window->peelOff();
        if (onPlaced) onPlaced();
    }
    remove(sticker);
    Trace::log("copies: " + removal.kind + " " + removal.ref + " removed on another device; removed here");
    return true;
}

void Desktop::stickerGlued(StickerWindow& window, Point at) {
    const auto displays = services_.screens.displays();
    auto display = Displays::containing(displays, at);
    if (!display || !display->uuid) return;
    if (auto snap = snapped(at, window.placementId(), *display)) {
        glide(window, *snap);
        Haptics::perform(HapticPattern::levelChange, "size step");
        at = *snap;
    }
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
        if (keepOnGlue_ == placementId) {
            keepOnGlue_.reset();
            const Sticker taken = window.sticker();
            if (taken.emoji) {
                addEmoji(*taken.emoji);
            } else if (!hasCopy(taken.id)) {
                addCopy(taken);
                if (services_.noteUsage) services_.noteUsage(UsageName::takePopular);
            }
        }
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
    if (keepOnGlue_ == placementId) keepOnGlue_.reset();   // given up before it was stuck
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

// ---- Tidy Up and Snap to Grid -----------------------------------------------------------------

namespace {
// A placement's point as a global point, kept on its display.
Point onDisplay(const DeskDisplay& display, const Placement& placement) {
    const Rect& f = display.frame;
    return {f.minX() + std::clamp(placement.x, 0.0, f.width), f.maxY() - std::clamp(placement.y, 0.0, f.height)};
}
}

void Desktop::tidyUp() {
    const auto before = placements_;
    std::size_t total = 0;
    for (const auto& display : services_.screens.displays()) {
        if (!display.uuid) continue;
        std::vector<TidyLayout::Item> items;
        for (const auto& placement : placements_) {
            if (placement.display != *display.uuid) continue;
            auto* open = window(placement.id);
            if (!open || !open->isVisible()) continue;
            items.push_back({placement.id, onDisplay(display, placement), placement.size});
        }
        const auto places = TidyLayout::layout(items, display.visible());
        total += places.size();
        for (const auto& place : places) movePlacement(place.id, Displays::local(display, place.center), place.size);
    }
    if (total == 0) {
        //: The toast after Tidy Up found no sticker on the desk.
        if (services_.toast) services_.toast(tr("Nothing to tidy"), "square.grid.3x3", 1.8, {}, {});
        return;
    }
    apply(before);
    Haptics::perform(HapticPattern::alignment, "landed");
    Trace::log("tidy up: " + std::to_string(total) + " stickers");
    if (!services_.toast) return;
    auto alive = alive_;
    //: The toast after Tidy Up lined the stickers up; its button puts them back.
    const QString title = tr("Tidied up");
    //: The button of the toast after Tidy Up: puts every sticker back where it was before.
    const QString undo = tr("Undo");
    services_.toast(title, "square.grid.3x3", 5, undo, [this, alive, before] {
        if (!*alive) return;
        setPlacements(before, placements_);
        Trace::log("tidy up undone");
    });
}

std::optional<Point> Desktop::snapped(Point at, const std::string& placementId, const DeskDisplay& display) const {
    if (!display.uuid || !services_.defaults.boolean("SnapToGrid")) return std::nullopt;
    std::vector<Point> others;
    for (const auto& placement : placements_)
        if (placement.display == *display.uuid && placement.id != placementId)
            others.push_back(onDisplay(display, placement));
    return TidyLayout::snap(at, static_cast<int>(others.size()) + 1, others, display.visible());
}

void Desktop::setPlacements(const std::vector<Placement>& earlier, const std::vector<Placement>& current) {
    auto has = [](const std::vector<Placement>& list, const std::string& id) {
        return std::any_of(list.begin(), list.end(), [&](const Placement& p) { return p.id == id; });
    };
    std::vector<Placement> next;
    for (const auto& placement : earlier)
        if (has(current, placement.id)) next.push_back(placement);
    for (const auto& placement : current)
        if (!has(earlier, placement.id)) next.push_back(placement);
    const auto old = current;   // `current` may be the store's own list
    setPlacements(std::move(next));
    apply(old);
}
