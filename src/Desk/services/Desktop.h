#pragma once
// The model of the stickers on this computer: the collection the sticker sheet shows, the placements that
// say where stickers sit on the displays, and one sticker window per shown placement. One per
// process, on the main thread; the sheet follows its two signals, the windows report to it.
#include <QObject>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Desk/services/ArtCache.h"
#include "Api/core/Feature.h"
#include "Api/core/Manifest.h"
#include "Desk/core/CopyRemoval.h"
#include "Desk/core/StickerOrigin.h"
#include "Desk/core/Placements.h"
#include "Market/services/PopularBoard.h"
#include "Market/services/SeasonStore.h"
#include "Market/services/Toast.h"
#include "Desk/services/StickerWindow.h"
#include "Api/core/UsageName.h"

class Clock;
class Screens;
class UserDefaults;

class Desktop final : public QObject, public StickerWindowDelegate {
    Q_OBJECT
public:
    // What the store reaches beyond itself; the app wires the real services, tests doubles.
    struct Services {
        Screens& screens;
        StickerWindowFactory makeWindow;
        ArtCache& art;
        UserDefaults& defaults;
        Clock& clock;
        std::function<FeatureSet()> features = [] { return FeatureSet{}; };
        // Whether the internal living kinds are enabled on this computer.
        std::function<bool()> liveStickersEnabled = [] { return false; };
        std::function<void(const std::string& stickerId, const std::string& kind)> recordCopyEvent = {};
        std::function<void(Rect)> pushIcons = {};
        // Counts a use, when the usage counter runs.
        std::function<void(UsageName)> noteUsage = {};
        std::function<bool()> reduceMotion = [] { return false; };
        // Hooks of the services that follow the desk (pets, habits, news, made stickers); each
        // answers "nothing" until its service is wired in.
        // Whether a sticker is a pet that counts a habit (its ready pet spec behaves as "habit" and
        // a habit uses it).
        std::function<bool(const std::string& stickerId)> isHabitPet = {};
        // The stored manifest of a made sticker, when it reads and decodes.
        std::function<std::optional<Manifest>(const std::string& stickerId)> madeManifest = {};
        // The stickers of the starter pets taken on this computer whose frames are ready.
        std::function<std::vector<Sticker>()> takenStarterPets = {};
        // The ids of the user's habits, and the sticker of one (nothing when it cannot be drawn).
        std::function<std::vector<std::string>()> habitIds = {};
        std::function<std::optional<Sticker>(const std::string& habitId)> habitSticker = {};
        // Whether a sticker shows the news dot, and the news sender (seller id) of a sticker.
        std::function<bool(const Sticker&)> hasNewsDot = {};
        std::function<std::optional<std::string>(const Sticker&)> newsSender = {};
        // The toast that confirms Tidy Up and offers its undo on a button titled `undoTitle`.
        std::function<void(const QString& title, const QString& symbol, double seconds, const QString& undoTitle,
                           std::function<void()> undo)>
            toast = [](const QString& title, const QString& symbol, double seconds, const QString& undoTitle,
                       std::function<void()> undo) {
                Toast::show(title, std::nullopt, symbol, seconds, std::move(undo), undoTitle);
            };
    };

    static constexpr double kNewLongSide = 150;
    static constexpr double kPickLongSide = 150;
    static constexpr double kPeelFadeSeconds = 0.15;
    static constexpr double kResizeThreshold = 0.5;
    static constexpr std::chrono::milliseconds kRebuildDelay{450};
    // New windows a pass opens at once; the rest follow as many per turn of the event loop.
    static constexpr std::size_t kWindowsPerTurn = 4;

    // Rebuilds the collection and the placements from the stores. On screen, the art of every shown
    // placement is rendered in the background and then one window per placement opens.
    Desktop(std::vector<Sticker> starters, PopularBoard popular, bool onScreen, Services services,
            QObject* parent = nullptr);
    ~Desktop() override;

    const std::vector<Sticker>& stickers() const { return stickers_; }
    void setStickers(std::vector<Sticker> stickers);
    const std::vector<Placement>& placements() const { return placements_; }
    const std::vector<std::string>& copies() const { return copies_; }
    const std::vector<Sticker>& starters() const { return starters_; }
    const std::vector<SeasonalCopy>& seasonal() const { return seasonal_; }
    const PopularBoard& popular() const { return popular_; }
    // The open window of a placement, or nothing.
    StickerWindow* window(const std::string& placementId) const;
    std::size_t windowCount() const { return windows_.size(); }
    StickerWindow* held() const { return held_; }
    // Called when the held sticker was glued or given up.
    std::function<void()> onPlaced;

    // Whether the store may show the sticker now, from the server's feature switches.
    bool isShown(const Sticker& sticker) const;
    bool isOnDesktop(const Sticker& sticker) const;
    // Whether some placement shows the emoji's sticker, or the ingredient's (placements only).
    bool isOnDesktopEmoji(std::string_view emoji) const;
    bool isOnDesktopIngredient(std::string_view key) const;
    // The one collection of the sheet the sticker belongs to.
    StickerOrigin origin(const Sticker& sticker) const;

    // Private made stickers: the held ids to delete here (in held order) — those the server no
    // longer lists that this device itself saw listed last; and the seen-by map after a listing.
    static std::vector<std::string> privateGone(const std::vector<std::string>& held,
                                                const std::set<std::string>& listed,
                                                const std::map<std::string, std::string>& seenBy,
                                                const std::string& device);
    static std::map<std::string, std::string> privateSeen(const std::vector<std::string>& held,
                                                          const std::set<std::string>& listed,
                                                          const std::map<std::string, std::string>& seenBy,
                                                          const std::string& device);

    // Following the services beside the desk. Pets: taken starter pets join the collection once,
    // then habitsChanged(). Habits: stickers of deleted habits leave the desk and the collection,
    // renamed ones are replaced, new ones appended; ends with reconcile().
    void petsChanged();
    void habitsChanged();
    // Sets each window's news dot where it changed; windows whose dot stays are not touched.
    void refreshNewsDots();
    // The first visible window whose sticker's news sender is `sellerId`.
    StickerWindow* newsWindow(const std::string& sellerId) const;
    // Popular copies whose art was missing at start-up join the collection once their art is here.
    void refreshPopular();
    // The name of the display the sticker's first placement is on, "a disconnected display", or
    // nothing when it is not placed.
    std::optional<std::string> whereIs(const std::string& stickerId) const;
    // The art rectangles (without pad or tilt) of the visible windows, for pushing icons aside.
    std::vector<Rect> stickerRects() const;

    // Brings the windows in line with the placements, the collection and the connected displays.
    // Opens, moves, rescales, hides and closes windows; never changes or saves placements. Beyond the
    // first kWindowsPerTurn new windows, the rest open on the following turns of the event loop.
    void reconcile();
    // Placements still waiting for their window, in the order they open.
    const std::vector<std::string>& unopened() const { return unopened_; }
    // A sticker dragged out of the sheet: a new window under the pointer, carried until glued.
    void pick(const Sticker& sticker);
    // A popular sticker handed out of the sheet as a copy, and an emoji dragged out: picked up, and
    // when new here, joining the collection (kept on this computer) as it is stuck down, so it is
    // still here at the next start. Not at the press: the sheet redraws with the collection, and a
    // redraw under the pressed cell would end the drag.
    void takeCopy(const Sticker& sticker);
    void takeEmoji(const std::string& emoji);
    // Whether the collection holds a sticker with this id.
    bool hasCopy(const std::string& stickerId) const { return stickerWithId(stickerId) != nullptr; }
    // The emoji's sticker, joining the collection (and kept) when it is not there yet.
    Sticker addEmoji(const std::string& emoji);
    // The sheet's drag ended: a held window still carried is glued where it is.
    void dropHeld();
    // Takes every placement of the sticker off the desk; the sticker stays in the collection.
    void peelOff(const Sticker& sticker);
    // Takes the sticker off this computer: the desk, the collection and every record of it here.
    void remove(const Sticker& sticker);
    // A copy removed on another device: when the removal applies (CopyRemovals::honours, with this
    // computer's take of the copy) and `stickerId` names a sticker of the collection, a held window of
    // it is peeled off and the sticker is removed. Answers whether a sticker went.
    bool applyRemoval(const CopyRemoval& removal, const std::optional<std::string>& stickerId,
                      const std::optional<std::string>& takenAt);
    // The local sticker a removal names: its ref, except for a claim, whose ref is the claim token:
    // then the first sticker of the collection that came through that token (`claimedVia`: sticker
    // id to token), or nothing.
    std::optional<std::string> localId(const CopyRemoval& removal,
                                       const std::map<std::string, std::string>& claimedVia) const;
    // Puts the starters the user removed back on the sheet.
    void restoreStarters();
    // Whether the user removed a starter since the starters were last restored.
    bool hasRemovedStarters() const;

    // Changes one placement's point and size; no save, no window touched.
    void movePlacement(const std::string& placementId, Point local, double size);
    // Moves a window to a new centre, animated unless the user reduces motion.
    void glide(StickerWindow& window, Point center);
    // Applies a changed list of placements (the store already holds it) to the open windows and
    // saves; windows whose size changed are rebuilt after the glide.
    void apply(const std::vector<Placement>& old);

    // Each new set of the server's feature switches reconciles on the next turn of the event loop;
    // the first set and repeats of an equal set change nothing.
    void followFeatures(const FeatureSet& features);

    // Tidy Up: the visible stickers of every display into a grid in reading order, shrunk evenly where
    // they do not fit; the toast offers to put them back.
    void tidyUp();
    // Snap to Grid: where a sticker dropped at `at` (global) on `display` goes, or nothing when the
    // setting is off, the display is unknown or every cell is taken.
    std::optional<Point> snapped(Point at, const std::string& placementId, const DeskDisplay& display) const;
    // Puts back an earlier list (Tidy Up's undo): stickers peeled off since stay off, stickers placed
    // since stay where they are.
    void setPlacements(const std::vector<Placement>& earlier, const std::vector<Placement>& current);

    void stickerGlued(StickerWindow& window, Point at) override;
    void stickerPeeledOff(StickerWindow& window) override;
    void stickerResize(StickerWindow& window, double longSide) override;

Q_SIGNALS:
    void stickersChanged();
    void placementsChanged();

private:
    // The ids of the starters the user removed here ("removedStarters").
    std::vector<std::string> removedStarters() const;
    void loadCollection();
    void loadPlacements();
    QCoro::Task<> warmUpThenReconcile(std::vector<ArtCache::Request> requests);
    enum class Pass { done, opened, deferred };
    Pass reconcileOne(const Placement& placement, const std::vector<DeskDisplay>& displays, bool mayOpen);
    void openRestLater();
    void openRest();
    void addCopy(const Sticker& sticker);
    // Keeps the held window's sticker once it is stuck down (a copy or an emoji new here).
    void keepWhenGlued(const Sticker& sticker);
    void saveCollections();
    void savePlacements();
    void takeBackAside();
    void setPlacements(std::vector<Placement> placements);
    const Sticker* stickerWithId(const std::string& id) const;
    std::unique_ptr<StickerWindow> makeWindow(const Sticker& sticker, const std::string& placementId,
                                              double longSide, double tilt, Point center, const DeskDisplay& display);
    void closeWindow(const std::string& placementId);
    void retire(std::unique_ptr<StickerWindow> window);
    void rebuildLater(std::vector<std::string> placementIds);

    Services services_;
    std::vector<Sticker> stickers_;
    PopularBoard popular_;
    std::vector<std::string> copies_;
    std::vector<Sticker> starters_;
    std::vector<Placement> placements_;
    // Placements of stickers nothing here knows (their pack gone, say): never shown, but written back
    // with every save, so a version that knows the sticker again places it where it was.
    std::vector<Placement> aside_;
    std::map<std::string, std::unique_ptr<StickerWindow>> windows_;
    std::vector<std::string> unopened_;
    bool openQueued_ = false;
    bool handBackWhenOpened_ = false;
    StickerWindow* held_ = nullptr;
    // The placement of the held window whose sticker joins the collection when it is glued.
    std::optional<std::string> keepOnGlue_;
    std::set<std::string> made_;
    std::vector<SeasonalCopy> seasonal_;
    std::set<std::string> pendingSeasonal_;
    std::set<std::string> pendingBoard_;
    std::set<std::string> claimedMade_;
    std::set<std::string> followed_;
    // Windows fading out after a peel-off, kept until their fade ends.
    std::vector<std::unique_ptr<StickerWindow>> leaving_;
    std::optional<FeatureSet> lastFeatures_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
