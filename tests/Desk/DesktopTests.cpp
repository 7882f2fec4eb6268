// The desktop store on fake windows: start-up, the reconcile pass, pick, glue, peel-off, resize and
// layout changes, removal.
#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>

#include <cmath>
#include <fstream>
#include <numbers>

#include "Desk/services/Desktop.h"
#include "FakeStickerWindow.h"
#include "Desk/core/CopyStore.h"
#include "Desk/core/EmojiStore.h"
#include "Desk/render/ArtPlaceholder.h"
#include "Desk/core/Placements.h"
#include "Desk/render/EmojiCatalog.h"
#include "Base/core/Localized.h"
#include "support/ScopedEnv.h"
#include "support/SystemLogRecorder.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "support/TraceCapture.h"
#include "Base/core/UserDefaults.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/FixedScreens.h"

namespace {
const std::string kMainId = "11111111-1111-4111-8111-111111111111";
const std::string kSideId = "22222222-2222-4222-8222-222222222222";

DeskDisplay mainDisplay() { return {kMainId, {0, 0, 1440, 900}, 1, "Built-in Display"}; }
DeskDisplay sideDisplay() { return {kSideId, {1440, -200, 1920, 1080}, 2, "Side Display"}; }

QImage disc(int side = 96) {
    QImage art(side, side, QImage::Format_ARGB32_Premultiplied);
    art.fill(Qt::transparent);
    QPainter p(&art);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(240, 120, 40));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(side * 0.3, side * 0.3, side * 0.4, side * 0.4));
    return art;
}

Sticker sticker(const std::string& id, QImage art = disc()) { return Sticker(id, id, id, "gloss", std::nullopt, art); }

Placement placed(const std::string& id, const std::string& stickerId, const std::string& display = kMainId,
                 double x = 300, double y = 200, double size = 150, double tilt = 0) {
    return {id, stickerId, display, x, y, size, tilt};
}

std::string pid(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "AAAAAAAA-0000-4000-8000-%012d", n);
    return text;
}

class DesktopTest : public ::testing::Test {
protected:
    DesktopTest()
        : dataHome_("XDG_DATA_HOME", (temp_.path() / "data").string()),
          defaults_(temp_.path() / "config", "test"),
          clock_(std::chrono::system_clock::now()),
          screens_({mainDisplay(), sideDisplay()}, {500, 400}) {}

    Desktop::Services services() {
        Desktop::Services s{screens_, FakeStickerWindow::factory(log_), art_, defaults_, clock_};
        s.features = [this] { return features_; };
        s.recordCopyEvent = [this](const std::string& id, const std::string& kind) { events_.push_back(kind + " " + id); };
        s.noteUsage = [this](UsageName name) { usage_.push_back(name); };
        s.pushIcons = [this](Rect r) { pushed_.push_back(r); };
        return s;
    }

    std::unique_ptr<Desktop> start(bool onScreen = true, std::size_t windows = 0) {
        auto desktop = std::make_unique<Desktop>(starters_, PopularBoard(popular_), onScreen, services());
        if (onScreen) {
            // The windows open once the art is warm.
            EXPECT_TRUE(QTest::qWaitFor([&] { return log_->entries.size() >= windows; }, 5000));
            QCoreApplication::processEvents();
        }
        return desktop;
    }

    void writePlacements(const std::vector<Placement>& list) { PlacementStore::save(list); }
    FakeStickerWindow& fake(Desktop& desktop, const std::string& placementId) {
        return static_cast<FakeStickerWindow&>(*desktop.window(placementId));
    }

    TempDir temp_;
    ScopedEnv dataHome_;
    UserDefaults defaults_;
    FakeClock clock_;
    FixedScreens screens_;
    ArtCache art_;
    std::shared_ptr<WindowLog> log_ = std::make_shared<WindowLog>();
    FeatureSet features_;
    std::vector<std::string> events_;
    std::vector<UsageName> usage_;
    std::vector<Rect> pushed_;
    std::vector<Sticker> starters_ = {sticker("st_starter_cat"), sticker("st_starter_dog")};
    std::vector<Sticker> popular_ = {sticker("st_popular_duck")};
};

TEST_F(DesktopTest, FirstLaunchHasTheStartersAndNothingOnTheDesk) {
    SystemLogRecorder log;
    auto desktop = start();
    ASSERT_EQ(desktop->stickers().size(), 2u);
    EXPECT_EQ(desktop->stickers()[0].id, "st_starter_cat");
    EXPECT_TRUE(desktop->placements().empty());
    EXPECT_TRUE(log_->entries.empty());
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(DesktopTest, StartUpKeepsThePlacementsOfKnownStickersOnly) {
    defaults_.set("removedStarters", DefaultsValue::Array{DefaultsValue("st_starter_dog")});
    CopyStore::save({"st_popular_duck", "st_popular_gone"});
    const std::vector<Placement> file = {
        placed(pid(1), "st_starter_cat"),   placed(pid(2), "st_starter_dog"),  placed(pid(3), "live_firefly"),
        placed(pid(4), "live_nonsense"),    placed(pid(5), "st_popular_gone"), placed(pid(6), "st_unknown"),
        placed(pid(7), "st_popular_duck"),
    };
    writePlacements(file);
    const auto before = readFile(PlacementStore::url());

    auto desktop = start(true, 2);
    std::vector<std::string> kept;
    for (const auto& p : desktop->placements()) kept.push_back(p.stickerId);
    EXPECT_EQ(kept, (std::vector<std::string>{"st_starter_cat", "live_firefly", "st_popular_gone", "st_popular_duck"}));
    // Collection: the starter kept, then the popular copy whose art is here.
    ASSERT_EQ(desktop->stickers().size(), 2u);
    EXPECT_EQ(desktop->stickers()[1].id, "st_popular_duck");
    // A window for each placement whose sticker is here; the file is not rewritten by the start-up.
    EXPECT_EQ(log_->open().size(), 2u);
    EXPECT_EQ(readFile(PlacementStore::url()), before);
}

TEST_F(DesktopTest, PopularArtIsReadOnlyForTheCopiesHeldHere) {
    CopyStore::save({"st_popular_fox"});
    std::vector<std::string> read;
    const std::optional<std::string> none;
    PopularBoard board({{"st_popular_fox", "fox", "Fox", none, none, none, none},
                        {"st_popular_owl", "owl", "Owl", none, none, none, none}},
                       [&](const PopularEntry& entry) -> std::optional<QImage> {
                           read.push_back(entry.id);
                           return disc();
                       });
    Desktop desktop(starters_, std::move(board), false, services());
    EXPECT_EQ(read, std::vector<std::string>{"st_popular_fox"});
    EXPECT_EQ(desktop.stickers().back().id, "st_popular_fox");
    EXPECT_TRUE(desktop.popular().knows("st_popular_owl"));
}

TEST_F(DesktopTest, UnreadablePlacementsStartCleanAndAreKeptAside) {
    std::filesystem::create_directories(PlacementStore::url().parent_path());
    writeFile(PlacementStore::url(), "{}");
    SystemLogRecorder log;
    auto desktop = start();
    EXPECT_TRUE(desktop->placements().empty());
    EXPECT_EQ(log.containing("Quillory: placements.json unreadable, starting clean: ").size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(PlacementStore::url().string() + ".bad"));
}

TEST_F(DesktopTest, OffScreenOpensNoWindow) {
    writePlacements({placed(pid(1), "st_starter_cat")});
    auto desktop = start(false);
    // Whatever the store could have deferred: its queued calls and its delays on the clock.
    QCoreApplication::processEvents();
    clock_.advance(std::chrono::seconds(10));
    EXPECT_EQ(desktop->placements().size(), 1u);
    EXPECT_TRUE(log_->entries.empty());
    EXPECT_EQ(clock_.pendingTimers(), 0u);
}

// Many placements: the pass opens a few windows and the rest follow a few per turn of the event loop,
// in the placements' order, so a crowded desk shows its first stickers at once.
TEST_F(DesktopTest, ManyWindowsOpenAFewPerTurnInPlacementOrder) {
    const int count = 3 * static_cast<int>(Desktop::kWindowsPerTurn) + 2;
    std::vector<Placement> list;
    for (int i = 0; i < count; ++i)
        list.push_back(placed(pid(i), i % 2 ? "st_starter_cat" : "st_starter_dog", kMainId, 100 + 20 * i, 300));
    writePlacements(list);
    auto desktop = start(false);
    desktop->reconcile();
    ASSERT_EQ(log_->entries.size(), Desktop::kWindowsPerTurn);
    EXPECT_EQ(desktop->unopened().size(), static_cast<std::size_t>(count) - Desktop::kWindowsPerTurn);
    for (int turn = 0; turn < 2 * count && !desktop->unopened().empty(); ++turn) {
        const auto before = log_->entries.size();
        QCoreApplication::processEvents();
        EXPECT_LE(log_->entries.size() - before, Desktop::kWindowsPerTurn) << "turn " << turn;
    }
    ASSERT_EQ(log_->entries.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(log_->entries[static_cast<std::size_t>(i)].placementId, pid(i));
        EXPECT_EQ(log_->entries[static_cast<std::size_t>(i)].fronts, 1) << i;
    }
    EXPECT_EQ(desktop->windowCount(), static_cast<std::size_t>(count));
}

// A placement waiting for its window is looked at again when its turn comes: one whose display went
// meanwhile gets none. A new pass takes over the waiting list rather than adding to it.
TEST_F(DesktopTest, WaitingPlacementsAreLookedAtAfreshOnTheirTurn) {
    const int count = 2 * static_cast<int>(Desktop::kWindowsPerTurn) + 2;
    std::vector<Placement> list;
    for (int i = 0; i < count; ++i) list.push_back(placed(pid(i), "st_starter_cat"));
    writePlacements(list);
    auto desktop = start(false);
    desktop->reconcile();
    desktop->reconcile();
    EXPECT_EQ(desktop->unopened(), (std::vector<std::string>{pid(count - 2), pid(count - 1)}));
    EXPECT_EQ(log_->entries.size(), 2 * Desktop::kWindowsPerTurn);
    screens_.setDisplays({sideDisplay()});   // the main display is unplugged
    for (int turn = 0; turn < count && !desktop->unopened().empty(); ++turn) QCoreApplication::processEvents();
    EXPECT_TRUE(desktop->unopened().empty());
    EXPECT_EQ(log_->entries.size(), 2 * Desktop::kWindowsPerTurn);
    EXPECT_EQ(desktop->window(pid(count - 1)), nullptr);
}

TEST_F(DesktopTest, WindowsSitAtTheirPlacementsClampedInsideTheDisplay) {
    writePlacements({placed(pid(1), "st_starter_cat", kMainId, 0, 450, 200),
                     placed(pid(2), "st_starter_dog", kMainId, 5000, 450, 200),
                     placed(pid(3), "st_starter_cat", kSideId, 100, 100, 150)});
    auto desktop = start(true, 3);
    EXPECT_DOUBLE_EQ(desktop->window(pid(1))->frame().midX(), 100);
    EXPECT_DOUBLE_EQ(desktop->window(pid(1))->frame().midY(), 450);
    EXPECT_DOUBLE_EQ(desktop->window(pid(2))->frame().midX(), 1340);
    EXPECT_DOUBLE_EQ(desktop->window(pid(3))->frame().midX(), 1540);
    EXPECT_DOUBLE_EQ(desktop->window(pid(3))->frame().midY(), 780);
    EXPECT_EQ(desktop->window(pid(3))->art()->scale, 2);
}

TEST_F(DesktopTest, UnpluggingHidesAndPluggingBackShowsAtTheSamePlace) {
    writePlacements({placed(pid(1), "st_starter_cat", kSideId, 100, 100)});
    auto desktop = start(true, 1);
    const auto frame = desktop->window(pid(1))->frame();

    screens_.setDisplays({mainDisplay()});
    desktop->reconcile();
    EXPECT_FALSE(desktop->window(pid(1))->isVisible());
    EXPECT_EQ(desktop->placements().size(), 1u);
    EXPECT_EQ(desktop->whereIs("st_starter_cat"), "a disconnected display");
    EXPECT_TRUE(desktop->stickerRects().empty());

    screens_.setDisplays({mainDisplay(), sideDisplay()});
    desktop->reconcile();
    EXPECT_TRUE(desktop->window(pid(1))->isVisible());
    EXPECT_EQ(desktop->window(pid(1))->frame().center(), frame.center());
    EXPECT_EQ(desktop->whereIs("st_starter_cat"), "Side Display");
    EXPECT_EQ(log_->entries.size(), 1u);
}

TEST_F(DesktopTest, AScaleChangeGivesNewArtAtTheSameWindowSize) {
    writePlacements({placed(pid(1), "st_starter_cat")});
    auto desktop = start(true, 1);
    const auto side = desktop->window(pid(1))->frame().width;
    auto retina = mainDisplay();
    retina.scale = 2;
    screens_.setDisplays({retina, sideDisplay()});
    desktop->reconcile();
    EXPECT_EQ(desktop->window(pid(1))->art()->scale, 2);
    EXPECT_EQ(desktop->window(pid(1))->frame().width, side);
}

TEST_F(DesktopTest, PickedStickerIsGluedIntoANewPlacementOnTheDisplayUnderIt) {
    auto desktop = start();
    int placedCalls = 0;
    desktop->onPlaced = [&] { ++placedCalls; };
    desktop->pick(starters_[0]);   // the pointer is on the main display
    ASSERT_NE(desktop->held(), nullptr);
    EXPECT_EQ(desktop->held()->mode(), StickerMode::held);
    EXPECT_EQ(desktop->held()->frame().center(), (Point{500, 400}));
    EXPECT_EQ(desktop->held()->art()->scale, 1);
    // Carried over to the side display.
    auto frame = desktop->held()->frame();
    desktop->held()->setFrame(Rect::centered({2000, 300}, frame.size()));

    desktop->dropHeld();
    ASSERT_EQ(desktop->placements().size(), 1u);
    const auto& p = desktop->placements()[0];
    EXPECT_EQ(p.display, kSideId);
    EXPECT_DOUBLE_EQ(p.x, 2000 - 1440);
    EXPECT_DOUBLE_EQ(p.y, 880 - 300);
    EXPECT_EQ(p.size, 150);
    EXPECT_NEAR(p.tilt, 0.05 * 180 / std::numbers::pi, 1e-9);
    EXPECT_EQ(PlacementStore::load(), desktop->placements());
    EXPECT_EQ(placedCalls, 1);
    EXPECT_EQ(desktop->held(), nullptr);
    EXPECT_EQ(events_, std::vector<std::string>{"placed st_starter_cat"});
    EXPECT_EQ(usage_, std::vector<UsageName>{UsageName::stuck});
    ASSERT_EQ(pushed_.size(), 1u);
    // Art made for the main display's scale is drawn again for the side display's.
    EXPECT_EQ(desktop->window(p.id)->art()->scale, 2);

    desktop->dropHeld();   // glued already: nothing more
    EXPECT_EQ(placedCalls, 1);
}

TEST_F(DesktopTest, PickingAStickerAlreadyPlacedIsRefused) {
    writePlacements({placed(pid(1), "st_starter_cat", kSideId)});
    auto desktop = start(true, 1);
    SystemLogRecorder log;
    desktop->pick(starters_[0]);
    EXPECT_EQ(desktop->held(), nullptr);
    EXPECT_EQ(log.containing("Quillory: st_starter_cat is already on the desktop").size(), 1u);
}

TEST_F(DesktopTest, MovingAPlacedStickerKeepsItsSizeAndCountsNothing) {
    writePlacements({placed(pid(1), "st_starter_cat", kMainId, 300, 200, 210)});
    auto desktop = start(true, 1);
    fake(*desktop, pid(1)).dragTo({700, 500});
    const auto& p = desktop->placements()[0];
    EXPECT_EQ(p.size, 210);
    EXPECT_DOUBLE_EQ(p.x, 700);
    EXPECT_DOUBLE_EQ(p.y, 400);
    EXPECT_TRUE(events_.empty());
    EXPECT_TRUE(usage_.empty());
}

TEST_F(DesktopTest, PeelingOffTheLastPlacementOfAStickerRecordsThePeel) {
    writePlacements({placed(pid(1), "st_starter_cat"), placed(pid(2), "st_starter_cat", kMainId, 800, 300)});
    auto desktop = start(true, 2);
    desktop->peelOff(starters_[0]);
    EXPECT_EQ(desktop->window(pid(1))->mode(), StickerMode::peelingOff);
    EXPECT_EQ(desktop->window(pid(2))->mode(), StickerMode::peelingOff);

    desktop->stickerPeeledOff(*desktop->window(pid(1)));
    EXPECT_TRUE(events_.empty());
    desktop->stickerPeeledOff(*desktop->window(pid(2)));
    EXPECT_EQ(events_, std::vector<std::string>{"peeled st_starter_cat"});
    EXPECT_EQ(usage_, (std::vector<UsageName>{UsageName::peel, UsageName::peel}));
    EXPECT_TRUE(desktop->placements().empty());
    EXPECT_TRUE(PlacementStore::load().empty());
    EXPECT_EQ(desktop->windowCount(), 0u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !log_->entries[0].alive && !log_->entries[1].alive; }));
}

TEST_F(DesktopTest, ResizingRebuildsTheWindowAtTheNewSize) {
    writePlacements({placed(pid(1), "st_starter_cat")});
    auto desktop = start(true, 1);
    const auto oldSide = desktop->window(pid(1))->frame().width;
    desktop->stickerResize(*desktop->window(pid(1)), 300);
    EXPECT_EQ(desktop->placements()[0].size, 300);
    EXPECT_EQ(PlacementStore::load()[0].size, 300);
    EXPECT_EQ(log_->entries[0].closes, 1);
    ASSERT_EQ(log_->entries.size(), 2u);
    EXPECT_GT(desktop->window(pid(1))->frame().width, oldSide);
}

TEST_F(DesktopTest, AppliedLayoutGlidesAndRebuildsOnlyRealSizeChanges) {
    writePlacements({placed(pid(1), "st_starter_cat"), placed(pid(2), "st_starter_dog", kMainId, 700, 200)});
    auto desktop = start(true, 2);
    const auto old = desktop->placements();
    desktop->movePlacement(pid(1), {400, 300}, 150.4);
    desktop->movePlacement(pid(2), {900, 300}, 151);
    desktop->apply(old);
    EXPECT_EQ(log_->entries[0].glides, 1);
    EXPECT_EQ(log_->entries[1].glides, 1);
    EXPECT_EQ(PlacementStore::load(), desktop->placements());

    clock_.advance(std::chrono::milliseconds(449));
    EXPECT_EQ(log_->entries.size(), 2u);
    clock_.advance(std::chrono::milliseconds(1));
    ASSERT_EQ(log_->entries.size(), 3u);
    EXPECT_EQ(log_->entries[1].closes, 1);
    EXPECT_EQ(log_->entries[2].placementId, pid(2));
    EXPECT_EQ(log_->entries[0].closes, 0);
}

TEST_F(DesktopTest, RemovingAStarterRemembersItEveryTime) {
    auto desktop = start();
    desktop->remove(starters_[0]);
    desktop->remove(starters_[0]);
    desktop->remove(starters_[0]);
    auto removed = defaults_.array("removedStarters");
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->size(), 3u);
    EXPECT_EQ(desktop->stickers().size(), 1u);
}

TEST_F(DesktopTest, RestoringStartersPutsTheMissingOnesFirst) {
    auto desktop = start();
    desktop->remove(starters_[1]);
    desktop->restoreStarters();
    ASSERT_EQ(desktop->stickers().size(), 2u);
    EXPECT_EQ(desktop->stickers()[0].id, "st_starter_dog");
    EXPECT_EQ(defaults_.array("removedStarters")->size(), 0u);

    desktop->restoreStarters();   // all there: nothing changes, the list is still written empty
    EXPECT_EQ(desktop->stickers().size(), 2u);
}

TEST_F(DesktopTest, ClosedFeaturesHideTheirStickers) {
    auto habit = sticker("st_habit");
    habit.habitId = "h1";
    auto kitchen = sticker("kitchen_tea");
    kitchen.kitchen = KitchenMark{KitchenMark::Kind::ingredient, "tea", std::nullopt};
    auto firefly = sticker("live_firefly");
    firefly.live = "firefly";
    auto desktop = start(false);
    struct Case { const Sticker& s; FeatureSet open; bool shown; };
    for (const auto& c : {Case{habit, {}, false}, Case{habit, {Feature::habits}, true}, Case{kitchen, {}, false},
                          Case{kitchen, {Feature::recipes}, true}, Case{firefly, {}, false},
                          Case{firefly, {Feature::behaviours}, true}, Case{starters_[0], {}, true}}) {
        features_ = c.open;
        EXPECT_EQ(desktop->isShown(c.s), c.shown) << c.s.id;
    }
}

// Art that cannot be drawn still puts the sticker on the desk, as the placeholder card, so the user
// can find it and take it off: a file that stopped decoding, one swapped for a picture too large to
// read, and a picture that was never there.
TEST_F(DesktopTest, StickerWhoseArtCannotBeDrawnShowsThePlaceholder) {
    const auto broken = temp_.path() / "broken.png", huge = temp_.path() / "huge.ppm";
    QImage picture = disc();
    ASSERT_TRUE(picture.save(QString::fromStdString(broken.string())));
    writeFile(broken, readFile(broken).substr(0, 60));   // the header survives, the pixels do not
    ASSERT_TRUE(picture.save(QString::fromStdString(huge.string()), "PPM"));
    writeFile(huge, "P6\n30000 30000\n255\n");            // read as 96 x 96 once, 30000 on a side now
    auto fromFile = [](const std::string& id, const std::filesystem::path& path) {
        return Sticker(id, id, id, "gloss", std::nullopt, ArtImage::file(path, QSize(96, 96)));
    };
    starters_.push_back(fromFile("st_starter_broken", broken));
    starters_.push_back(fromFile("st_starter_huge", huge));
    starters_.push_back(sticker("st_starter_blank", QImage()));
    writePlacements({placed(pid(1), "st_starter_broken"), placed(pid(2), "st_starter_huge"),
                     placed(pid(3), "st_starter_blank"), placed(pid(4), "st_starter_cat")});
    TraceCapture trace;
    auto desktop = start(true, 4);
    const StickerArt card(ArtPlaceholder::image(), 150, 1, "gloss", "card");
    for (int n : {1, 2, 3}) {
        auto* window = desktop->window(pid(n));
        ASSERT_NE(window, nullptr) << n;
        EXPECT_EQ(window->art()->face, card.face) << n;
    }
    EXPECT_NE(desktop->window(pid(4))->art()->face, card.face);
    for (const char* id : {"st_starter_broken", "st_starter_huge", "st_starter_blank"})
        EXPECT_EQ(trace.linesStartingWith(std::string("art: ") + id + " cannot be drawn").size(), 1u) << id;
}

// A popular sticker taken off the sheet and an emoji dragged out join the collection as they are stuck
// down, and are kept, so their placements find their stickers at every later start. Nothing changes
// under the pressed sheet while the sticker is carried, and a take given up keeps nothing.
TEST_F(DesktopTest, TakenPopularCopiesAndEmojiStayOnTheDeskAcrossRestarts) {
    const std::string emojiId = EmojiCatalog::id("🧪");
    {
        auto desktop = start();
        int changes = 0;
        QObject::connect(desktop.get(), &Desktop::stickersChanged, [&] { ++changes; });
        desktop->takeEmoji("🐸");   // carried, then given up
        ASSERT_TRUE(desktop->held());
        desktop->stickerPeeledOff(*desktop->held());
        desktop->takeCopy(popular_[0]);
        ASSERT_TRUE(desktop->held());
        EXPECT_FALSE(desktop->hasCopy("st_popular_duck")) << "the sheet stays as it is while the sticker is carried";
        EXPECT_EQ(changes, 0);
        desktop->dropHeld();
        EXPECT_TRUE(desktop->hasCopy("st_popular_duck"));
        EXPECT_EQ(desktop->origin(desktop->stickers().back()), StickerOrigin::popular);
        EXPECT_EQ(desktop->copies(), std::vector<std::string>{"st_popular_duck"});
        EXPECT_EQ(CopyStore::load(), std::vector<std::string>{"st_popular_duck"});
        EXPECT_EQ(std::count(usage_.begin(), usage_.end(), UsageName::takePopular), 1);

        desktop->takeEmoji("🧪");
        ASSERT_TRUE(desktop->held());
        EXPECT_EQ(desktop->held()->sticker().id, emojiId);
        desktop->held()->setFrame(Rect::centered({900, 300}, desktop->held()->frame().size()));
        desktop->dropHeld();
        EXPECT_TRUE(desktop->hasCopy(emojiId));
        EXPECT_EQ(EmojiStore::load(), std::vector<std::string>{"🧪"});
        EXPECT_EQ(desktop->addEmoji("🧪").id, emojiId);   // held already: once only
        EXPECT_EQ(changes, 2);
        EXPECT_EQ(desktop->stickers().size(), 4u);

        // Taking what the sheet holds already adds nothing and counts nothing.
        desktop->stickerPeeledOff(*desktop->window(desktop->placements().front().id));
        desktop->takeCopy(popular_[0]);
        ASSERT_TRUE(desktop->held());
        desktop->dropHeld();
        EXPECT_EQ(desktop->placements().size(), 2u);
        EXPECT_EQ(desktop->stickers().size(), 4u);
        EXPECT_EQ(std::count(usage_.begin(), usage_.end(), UsageName::takePopular), 1);
    }
    for (int restart = 1; restart <= 3; ++restart) {
        log_ = std::make_shared<WindowLog>();
        auto desktop = start(true, 2);
        std::vector<std::string> ids;
        for (const auto& p : desktop->placements()) ids.push_back(p.stickerId);
        EXPECT_EQ(ids, (std::vector<std::string>{emojiId, "st_popular_duck"})) << restart;
        EXPECT_EQ(log_->open().size(), 2u) << restart;
        EXPECT_TRUE(desktop->hasCopy("st_popular_duck") && desktop->hasCopy(emojiId)) << restart;
        desktop->peelOff(starters_[0]);   // any save on the way keeps both
    }
}

// A placement whose sticker nothing here knows (its pack gone) is not shown, yet every save writes it
// back, so a version that knows the sticker places it where it was; a removed starter's goes.
TEST_F(DesktopTest, PlacementsOfUnknownStickersAreKeptAsideThroughSaves) {
    defaults_.set("removedStarters", DefaultsValue::Array{DefaultsValue("st_starter_dog")});
    writePlacements({placed(pid(1), "st_starter_cat"), placed(pid(2), "st_pack_gone", kSideId, 640, 480, 200, 4),
                     placed(pid(3), "st_starter_dog")});
    {
        auto desktop = start(true, 1);
        ASSERT_EQ(desktop->placements().size(), 1u);
        desktop->takeCopy(popular_[0]);
        desktop->dropHeld();   // saves the placements
        std::vector<std::string> saved;
        for (const auto& p : PlacementStore::load()) saved.push_back(p.stickerId);
        EXPECT_EQ(saved, (std::vector<std::string>{"st_starter_cat", "st_popular_duck", "st_pack_gone"}));
        desktop->peelOff(starters_[0]);
        EXPECT_EQ(PlacementStore::load().back(), placed(pid(2), "st_pack_gone", kSideId, 640, 480, 200, 4));
    }
    starters_.push_back(sticker("st_pack_gone"));   // the sticker is known again
    log_ = std::make_shared<WindowLog>();
    auto desktop = start(true, 2);
    auto back = std::find_if(desktop->placements().begin(), desktop->placements().end(),
                             [](const Placement& p) { return p.stickerId == "st_pack_gone"; });
    ASSERT_NE(back, desktop->placements().end());
    EXPECT_EQ(*back, placed(pid(2), "st_pack_gone", kSideId, 640, 480, 200, 4));
    EXPECT_NE(desktop->window(pid(2)), nullptr);
}

// A habit's sticker joins the collection only once the habits are read, after the start: its
// placement, kept aside until then, comes back with its window.
TEST_F(DesktopTest, AStickerThatJoinsLaterTakesBackItsPlacement) {
    writePlacements({placed(pid(1), "habit_run", kMainId, 500, 300)});
    auto s = services();
    s.habitIds = [] { return std::vector<std::string>{"habit_run"}; };
    s.habitSticker = [](const std::string& id) -> std::optional<Sticker> {
        Sticker made(id, id, "Run", "gloss", std::nullopt, disc());
        made.habitId = id;
        return made;
    };
    features_ = {Feature::habits};
    Desktop desktop(starters_, PopularBoard(popular_), true, s);
    EXPECT_TRUE(desktop.placements().empty());
    desktop.habitsChanged();
    ASSERT_EQ(desktop.placements().size(), 1u);
    EXPECT_EQ(desktop.placements()[0], placed(pid(1), "habit_run", kMainId, 500, 300));
    EXPECT_NE(desktop.window(pid(1)), nullptr);
    EXPECT_EQ(PlacementStore::load(), desktop.placements()) << "written once, not twice";
}

TEST_F(DesktopTest, RemovedStartersAreToldUntilTheyAreRestored) {
    auto desktop = start();
    EXPECT_FALSE(desktop->hasRemovedStarters());
    desktop->remove(starters_[0]);
    EXPECT_TRUE(desktop->hasRemovedStarters());
    desktop->restoreStarters();
    EXPECT_FALSE(desktop->hasRemovedStarters());
    EXPECT_EQ(desktop->stickers().front().id, "st_starter_cat");
    defaults_.set("removedStarters", DefaultsValue::Array{});
    EXPECT_FALSE(desktop->hasRemovedStarters());
}

// ---- Tidy Up and Snap to Grid ------------------------------------------------------------------

struct Toasted {
    QString title, symbol, undoTitle;
    std::function<void()> undo;
};

TEST_F(DesktopTest, TidyUpLinesUpEachDisplayOnItsOwnAndUndoPutsBackWhatIsStillThere) {
    writePlacements({placed(pid(1), "st_starter_cat", kMainId, 900, 700), placed(pid(2), "st_starter_dog", kMainId, 200, 100),
                     placed(pid(3), "st_starter_cat", kSideId, 1500, 900, 210)});
    auto services = this->services();
    std::vector<Toasted> toasts;
    services.toast = [&](const QString& title, const QString& symbol, double, const QString& undoTitle,
                         std::function<void()> undo) { toasts.push_back({title, symbol, undoTitle, std::move(undo)}); };
    Desktop desktop(starters_, PopularBoard(popular_), true, services);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log_->entries.size() >= 3; }, 5000));
    const auto before = desktop.placements();

    desktop.tidyUp();
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].title, "Tidied up");
    EXPECT_EQ(toasts[0].symbol, "square.grid.3x3");
    EXPECT_EQ(toasts[0].undoTitle, "Undo");
    ASSERT_TRUE(toasts[0].undo);
    EXPECT_EQ(PlacementStore::load(), desktop.placements());
    const auto& after = desktop.placements();
    // Main display 1440 × 900: two in reading order (dog is higher on screen, y down) in 2 × 1 cells.
    EXPECT_EQ(after[1].display, kMainId);
    EXPECT_DOUBLE_EQ(after[1].x, 20 + 1400.0 / 4);
    EXPECT_DOUBLE_EQ(after[1].y, 450);
    EXPECT_DOUBLE_EQ(after[0].x, 20 + 3 * 1400.0 / 4);
    // The side display's one sticker goes to its own middle and keeps its size.
    EXPECT_EQ(after[2].display, kSideId);
    EXPECT_DOUBLE_EQ(after[2].x, 960);
    EXPECT_DOUBLE_EQ(after[2].y, 540);
    EXPECT_EQ(after[2].size, 210);

    // Peel one off and drop a new one, then undo.
    desktop.stickerPeeledOff(*desktop.window(pid(2)));
    desktop.pick(starters_[1]);
    ASSERT_TRUE(desktop.held());
    desktop.stickerGlued(*desktop.held(), {2000, 500});
    const Placement placedLater = desktop.placements().back();
    ASSERT_EQ(placedLater.display, kSideId);
    toasts[0].undo();
    const std::vector<Placement> expected{before[0], before[2], placedLater};
    EXPECT_EQ(desktop.placements(), expected);
    EXPECT_EQ(PlacementStore::load(), expected);
}

// Undo straight after Tidy Up: every sticker glides back to where it was and is saved there.
TEST_F(DesktopTest, UndoOfTidyUpPutsEveryStickerBackWhereItWas) {
    writePlacements({placed(pid(1), "st_starter_cat", kMainId, 900, 700), placed(pid(2), "st_starter_dog", kMainId, 200, 100),
                     placed(pid(3), "st_starter_cat", kSideId, 1500, 900, 210)});
    auto services = this->services();
    std::function<void()> undo;
    services.toast = [&](const QString&, const QString&, double, const QString&, std::function<void()> action) {
        undo = std::move(action);
    };
    Desktop desktop(starters_, PopularBoard(popular_), true, services);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log_->entries.size() >= 3; }, 5000));
    const auto before = desktop.placements();
    std::map<std::string, Point> centres;
    for (const auto& p : before) centres[p.id] = desktop.window(p.id)->frame().center();

    desktop.tidyUp();
    ASSERT_TRUE(undo);
    ASSERT_NE(desktop.placements(), before);
    undo();
    EXPECT_EQ(desktop.placements(), before);
    EXPECT_EQ(PlacementStore::load(), before);
    for (const auto& [id, centre] : centres) EXPECT_EQ(desktop.window(id)->frame().center(), centre) << id;
}

TEST_F(DesktopTest, TidyUpWithNoVisibleStickerSaysSoAndMovesNothing) {
    writePlacements({placed(pid(1), "st_starter_cat")});
    auto services = this->services();
    std::vector<QString> toasts;
    services.toast = [&](const QString& title, const QString&, double, const QString& undoTitle, std::function<void()> undo) {
        toasts.push_back(title);
        EXPECT_TRUE(undoTitle.isEmpty());
        EXPECT_FALSE(undo);
    };
    Desktop desktop(starters_, PopularBoard(popular_), false, services);   // no windows open
    desktop.tidyUp();
    EXPECT_EQ(toasts, std::vector<QString>{"Nothing to tidy"});
    EXPECT_EQ(desktop.placements()[0].x, 300);
}

TEST_F(DesktopTest, TidyUpOfMoreStickersThanFitKeepsEveryOneOnItsDisplay) {
    std::vector<Placement> many;
    for (int i = 0; i < 60; ++i)
        many.push_back(placed(pid(i + 1), i % 2 ? "st_starter_cat" : "st_starter_dog", i < 40 ? kMainId : kSideId,
                              (i * 53) % 1440, (i * 29) % 900, 210));
    writePlacements(many);
    auto desktop = start(true, 60);
    desktop->tidyUp();
    ASSERT_EQ(desktop->placements().size(), 60u);
    for (const auto& p : desktop->placements()) {
        const auto display = p.display == kMainId ? mainDisplay() : sideDisplay();
        EXPECT_EQ(p.display, many[std::stoul(p.id.substr(24)) - 1].display);
        EXPECT_GT(p.x - p.size / 2, 0) << p.id;
        EXPECT_LT(p.x + p.size / 2, display.frame.width) << p.id;
        EXPECT_GT(p.y - p.size / 2, 0) << p.id;
        EXPECT_LT(p.y + p.size / 2, display.frame.height) << p.id;
        if (p.display == kMainId) EXPECT_LT(p.size, 210) << "forty shrink to fit the smaller display";
        else EXPECT_EQ(p.size, 210) << "twenty fit the larger display as they are";
    }
}

TEST_F(DesktopTest, SnapToGridGluesIntoTheFreeCellOnlyWhenSwitchedOn) {
    writePlacements({placed(pid(1), "st_starter_cat", kMainId, 20 + 1400.0 / 4, 450),
                     placed(pid(2), "st_starter_dog", kMainId, 1000, 300)});
    auto desktop = start(true, 2);
    const Point dropOnTaken{20 + 1400.0 / 4 + 10, 440};
    EXPECT_FALSE(desktop->snapped(dropOnTaken, pid(2), mainDisplay())) << "off by default";

    defaults_.set("SnapToGrid", DefaultsValue(true));
    auto snapped = desktop->snapped(dropOnTaken, pid(2), mainDisplay());
    ASSERT_TRUE(snapped);
    EXPECT_EQ(*snapped, (Point{20 + 3 * 1400.0 / 4, 450}));

    desktop->stickerGlued(*desktop->window(pid(2)), dropOnTaken);
    EXPECT_DOUBLE_EQ(desktop->placements()[1].x, 20 + 3 * 1400.0 / 4);
    EXPECT_DOUBLE_EQ(desktop->placements()[1].y, 450);
    EXPECT_EQ(log_->entries[1].glides, 1);
}
}

// ---- collections and what is shown --------------------------------------------------------------

TEST(StickerOrigin, RawValuesTitlesAndEmptyMessages) {
    EXPECT_EQ(StickerOrigins::fromRawValue("Made by Me"), StickerOrigin::made);
    EXPECT_FALSE(StickerOrigins::fromRawValue("made by me"));
    EXPECT_FALSE(StickerOrigins::fromRawValue(""));
    for (StickerOrigin origin : StickerOrigins::allCases) {
        EXPECT_EQ(StickerOrigins::fromRawValue(StickerOrigins::rawValue(origin)), origin);
        EXPECT_EQ(StickerOrigins::emptyMessage(origin), "No " + std::string(StickerOrigins::rawValue(origin)) + " stickers");
    }
    EXPECT_EQ(StickerOrigins::title(StickerOrigin::seasonal), "Seasons");
    EXPECT_EQ(StickerOrigins::title(StickerOrigin::shared), "Shared");
    // In German: the made chip follows the translation, the living chip stays English.
    Localized::setTranslator([](const char*, const char* source) { return "DE " + std::string(source); });
    EXPECT_EQ(StickerOrigins::title(StickerOrigin::made), "DE Made");
    EXPECT_EQ(StickerOrigins::title(StickerOrigin::kitchen), "DE Kitchen");
    EXPECT_EQ(StickerOrigins::title(StickerOrigin::living), "Living");
    EXPECT_EQ(StickerOrigins::emptyMessage(StickerOrigin::living), "No Living stickers");
    Localized::setTranslator({});
}

TEST_F(DesktopTest, EveryStickerFallsIntoOneCollection) {
    bool liveEnabled = true;
    auto s = services();
    s.liveStickersEnabled = [&] { return liveEnabled; };
    Desktop desktop(starters_, PopularBoard(popular_), false, s);
    auto with = [](std::string id, auto change) {
        Sticker made = sticker(id);
        change(made);
        return made;
    };
    const SeasonMark winter{"winter", "Winter", std::nullopt};
    const Sticker habit = with("h1", [](Sticker& x) { x.habitId = "h1", x.live = "tomato"; });
    const Sticker tomato = with("live_tomato", [](Sticker& x) { x.live = "tomato"; });
    const Sticker family = with("live_family", [](Sticker& x) { x.live = "family"; });
    const Sticker icecream = with("live_firefly", [](Sticker& x) { x.live = "firefly"; });
    const Sticker seasonalIce = with("ice2", [&](Sticker& x) { x.live = "firefly", x.season = winter; });
    const Sticker framePet = with("pet1", [](Sticker& x) { x.live = "frame-pet", x.emoji = "🐶"; });
    const Sticker unknownLive = with("odd", [](Sticker& x) { x.live = "nonsense", x.emoji = "🧪"; });
    const Sticker kitchen = with("ingredient_tomato", [](Sticker& x) { x.kitchen = KitchenMark{}, x.emoji = "🍅"; });
    const Sticker emoji = EmojiCatalog::sticker("🧪");
    const Sticker seasonal = with("snow", [&](Sticker& x) { x.season = winter; });
    struct Case {
        const Sticker& sticker;
        StickerOrigin origin;
    };
    for (auto [one, origin] : {Case{habit, StickerOrigin::habits}, Case{tomato, StickerOrigin::living},
                               Case{family, StickerOrigin::living}, Case{icecream, StickerOrigin::alive},
                               Case{seasonalIce, StickerOrigin::seasonal}, Case{framePet, StickerOrigin::alive},
                               Case{unknownLive, StickerOrigin::emoji}, Case{kitchen, StickerOrigin::kitchen},
                               Case{emoji, StickerOrigin::emoji}, Case{seasonal, StickerOrigin::seasonal},
                               Case{starters_[0], StickerOrigin::starter}, Case{popular_[0], StickerOrigin::popular}})
        EXPECT_EQ(desktop.origin(one), origin) << one.id;
    liveEnabled = false;
    EXPECT_EQ(desktop.origin(tomato), StickerOrigin::alive) << "the everyday tomato is alive while living is off";
    EXPECT_EQ(desktop.origin(family), StickerOrigin::living);
}

TEST_F(DesktopTest, WhatIsShownFollowsTheServersSwitches) {
    std::set<std::string> habitPets = {"st_pet_habit"};
    std::map<std::string, Manifest> manifests;
    auto s = services();
    s.isHabitPet = [&](const std::string& id) { return habitPets.contains(id); };
    s.madeManifest = [&](const std::string& id) -> std::optional<Manifest> {
        if (auto found = manifests.find(id); found != manifests.end()) return found->second;
        return std::nullopt;
    };
    Desktop desktop(starters_, PopularBoard(popular_), false, s);
    const std::string madeHabit = "st_" + std::string(32, 'a'), madeLiving = "st_" + std::string(32, 'b'),
                      madeUnread = "st_" + std::string(32, 'c');
    manifests[madeHabit].living = ManifestLiving{};
    manifests[madeHabit].kind = "habit";
    manifests[madeLiving].living = ManifestLiving{};
    Sticker habit = sticker("h1"), framePet = sticker("pet"), kitchen = sticker("ingredient_egg");
    habit.habitId = "h1";
    framePet.live = "frame-pet";
    kitchen.kitchen = KitchenMark{};
    struct Case {
        FeatureSet features;
        std::string id;
        bool shown;
    };
    const std::map<std::string, Sticker> byId = {
        {"h1", habit}, {"pet", framePet}, {"ingredient_egg", kitchen}, {"st_pet_habit", sticker("st_pet_habit")},
        {madeHabit, sticker(madeHabit)}, {madeLiving, sticker(madeLiving)}, {madeUnread, sticker(madeUnread)}};
    for (const auto& [features, id, shown] : {
             Case{{}, "h1", false}, Case{{Feature::habits}, "h1", true},
             Case{{}, "st_pet_habit", true}, Case{{Feature::habits}, "st_pet_habit", false},
             Case{{}, "pet", false}, Case{{Feature::living}, "pet", true},
             Case{{Feature::living}, madeHabit, false}, Case{{Feature::habits}, madeHabit, true},
             Case{{Feature::habits}, madeLiving, false}, Case{{Feature::living}, madeLiving, true},
             Case{{}, madeUnread, true},   // no manifest to read: shown
             Case{{}, "ingredient_egg", false}, Case{{Feature::recipes}, "ingredient_egg", true}}) {
        features_ = features;
        EXPECT_EQ(desktop.isShown(byId.at(id)), shown) << id << " with " << features.size() << " features";
    }
}

TEST(DesktopRules, PrivateMadeStickersGoOnlyWhenThisDeviceSawThemListed) {
    const std::vector<std::string> held = {"A", "B"};
    EXPECT_EQ(Desktop::privateGone(held, {"B"}, {{"A", "me"}}, "me"), (std::vector<std::string>{"A"}));
    EXPECT_TRUE(Desktop::privateGone(held, {"B"}, {{"A", "other"}}, "me").empty());
    EXPECT_TRUE(Desktop::privateGone(held, {"B"}, {}, "me").empty()) << "made here and never listed";
    const std::map<std::string, std::string> seen = {{"A", "device 1"}, {"X", "device 2"}};
    EXPECT_EQ(Desktop::privateSeen(held, {"B"}, seen, "device 3"),
              (std::map<std::string, std::string>{{"A", "device 1"}, {"B", "device 3"}}));
}

TEST_F(DesktopTest, OnTheDeskAsksThePlacementsOnly) {
    auto desktop = start();
    Sticker tomato = sticker("ingredient_tomato");
    tomato.kitchen = KitchenMark{KitchenMark::Kind::ingredient, "tomato", std::nullopt};
    features_ = {Feature::recipes};
    for (const Sticker& one : {tomato, EmojiCatalog::sticker("❤️")}) {
        desktop->pick(one);
        desktop->dropHeld();
    }
    ASSERT_EQ(desktop->placements().size(), 2u);
    desktop->setStickers(starters_);   // neither is in the collection any more
    EXPECT_TRUE(desktop->isOnDesktopIngredient("tomato")) << "even without the sticker in the collection";
    EXPECT_FALSE(desktop->isOnDesktopIngredient("tomat"));
    EXPECT_TRUE(desktop->isOnDesktopEmoji("❤"));
    EXPECT_FALSE(desktop->isOnDesktopEmoji("🧡"));
}

TEST_F(DesktopTest, DeletedHabitsLeaveRenamedOnesAreReplaced) {
    std::vector<std::string> habits = {"habit_run", "habit_read"};
    std::map<std::string, std::string> titles = {{"habit_run", "Run"}, {"habit_read", "Read"}};
    auto s = services();
    s.habitIds = [&] { return habits; };
    s.habitSticker = [&](const std::string& id) -> std::optional<Sticker> {
        Sticker made(id, id, titles.at(id), "gloss", std::nullopt, disc());
        made.habitId = id;
        return made;
    };
    features_ = {Feature::habits};
    auto desktop = std::make_unique<Desktop>(starters_, PopularBoard(popular_), true, s);
    desktop->habitsChanged();
    ASSERT_EQ(desktop->stickers().size(), 4u);
    desktop->pick(desktop->stickers()[2]);
    desktop->dropHeld();
    ASSERT_EQ(desktop->placements().size(), 1u);
    ASSERT_EQ(desktop->placements()[0].stickerId, "habit_run");
    const std::string placementId = desktop->placements()[0].id;

    titles["habit_run"] = "Run far";
    desktop->habitsChanged();
    EXPECT_EQ(desktop->window(placementId)->sticker().title, "Run far");

    TraceCapture trace;
    habits = {"habit_read"};
    desktop->habitsChanged();
    EXPECT_EQ(desktop->window(placementId), nullptr);
    EXPECT_TRUE(desktop->placements().empty());
    EXPECT_TRUE(PlacementStore::load().empty()) << "saved";
    EXPECT_EQ(desktop->stickers().size(), 3u);
    EXPECT_EQ(trace.linesStartingWith("habits: "), (std::vector<std::string>{"habits: habit_run is gone"}));
}

TEST_F(DesktopTest, NewsDotsChangeOnlyWhereTheyDifferAndNewsWindowSkipsHiddenOnes) {
    std::set<std::string> unread;
    auto s = services();
    s.hasNewsDot = [&](const Sticker& one) { return unread.contains(one.id); };
    s.newsSender = [](const Sticker& one) -> std::optional<std::string> { return "seller_" + one.id; };
    writePlacements({placed(pid(1), "st_starter_cat"), placed(pid(2), "st_starter_dog", kSideId)});
    auto desktop = std::make_unique<Desktop>(starters_, PopularBoard(popular_), true, s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->windowCount() == 2; }, 5000));
    desktop->refreshNewsDots();
    EXPECT_EQ(fake(*desktop, pid(1)).newsDotSets_, 0) << "no unread news changes nothing";
    unread = {"st_starter_cat"};
    desktop->refreshNewsDots();
    desktop->refreshNewsDots();
    EXPECT_TRUE(desktop->window(pid(1))->hasNewsDot());
    EXPECT_EQ(fake(*desktop, pid(1)).newsDotSets_, 1);
    EXPECT_EQ(fake(*desktop, pid(2)).newsDotSets_, 0);

    EXPECT_EQ(desktop->newsWindow("seller_st_starter_dog"), desktop->window(pid(2)));
    screens_.setDisplays({mainDisplay()});   // the side display is unplugged
    desktop->reconcile();
    EXPECT_EQ(desktop->newsWindow("seller_st_starter_dog"), nullptr);
    EXPECT_EQ(desktop->newsWindow("seller_nobody"), nullptr);
}

// ---- copies removed on another device ------------------------------------------------------------

TEST(CopyRemovals, OnlyADatedRemovalAfterThisTakeApplies) {
    struct Case {
        std::string_view removedAt;
        std::optional<std::string> takenAt;
        bool honoured;
    };
    const std::string big(50'000, '9');
    for (const auto& [removedAt, takenAt, honoured] :
         {Case{"2026-11-10T10:00:00Z", std::nullopt, true},
          Case{"2026-11-10T10:00:00Z", "2026-11-09T10:00:00.000Z", true},
          Case{"2026-11-10T10:00:00Z", "2026-11-10T10:00:00.000Z", false},
          Case{"2026-11-10T10:00:00Z", "2026-11-11T10:00:00.000Z", false},
          Case{"2026-11-10T10:00:00Z", "yesterday", true},
          Case{"", std::nullopt, false}, Case{"not a date", std::nullopt, false},
          Case{"2026-13-45T99:00:00Z", "2026-11-09T10:00:00.000Z", false}, Case{big, std::nullopt, false}})
        EXPECT_EQ(CopyRemovals::honours({"popular", "st_x", std::string(removedAt)}, takenAt), honoured)
            << removedAt.substr(0, 30);
}

TEST_F(DesktopTest, AnUnreadableRemovalDateNeverRemovesASticker) {
    CopyStore::save({"st_popular_duck"});
    writePlacements({placed(pid(1), "st_popular_duck")});
    auto desktop = start(true, 1);
    ASSERT_NE(desktop->window(pid(1)), nullptr);
    for (const char* date : {"", "tomorrow", "2026-02-30T25:61:00Z"})
        EXPECT_FALSE(desktop->applyRemoval({"popular", "st_popular_duck", date}, "st_popular_duck", std::nullopt)) << date;
    EXPECT_EQ(desktop->stickers().size(), 3u);
    EXPECT_EQ(desktop->placements().size(), 1u);
    EXPECT_EQ(CopyStore::load(), std::vector<std::string>{"st_popular_duck"});

    TraceCapture trace;
    EXPECT_TRUE(desktop->applyRemoval({"popular", "st_popular_duck", "2026-11-10T10:00:00Z"}, "st_popular_duck",
                                      "2026-11-09T10:00:00.000Z"));
    auto* window = desktop->window(pid(1));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->mode(), StickerMode::peelingOff);
    desktop->stickerPeeledOff(*window);   // the curl ran to its end
    EXPECT_TRUE(desktop->placements().empty());
    EXPECT_EQ(desktop->stickers().size(), 2u);
    EXPECT_EQ(trace.linesStartingWith("copies: "),
              (std::vector<std::string>{"copies: popular st_popular_duck removed on another device; removed here"}));
}

// ---- the area free of panels --------------------------------------------------------------------

// A panel of 60 points on the left and one of 40 at the bottom: stickers are lined up beside them.
TEST_F(DesktopTest, TidyUpAndSnapKeepClearOfTheDesktopsPanels) {
    DeskDisplay paneled = mainDisplay();
    paneled.visibleFrame = Rect{60, 40, 1380, 860};
    screens_.setDisplays({paneled, sideDisplay()});
    std::vector<Placement> many;
    for (int i = 0; i < 30; ++i)
        many.push_back(placed(pid(i + 1), i % 2 ? "st_starter_cat" : "st_starter_dog", kMainId, (i * 53) % 1440,
                              (i * 29) % 900, 210));
    writePlacements(many);
    auto desktop = start(true, 30);
    desktop->tidyUp();
    ASSERT_EQ(desktop->placements().size(), 30u);
    for (const auto& p : desktop->placements()) {
        EXPECT_GT(p.x - p.size / 2, 60) << p.id << ": clear of the left panel";
        EXPECT_LT(p.x + p.size / 2, 1440) << p.id;
        EXPECT_GT(p.y - p.size / 2, 0) << p.id;
        EXPECT_LT(p.y + p.size / 2, 900 - 40) << p.id << ": clear of the bottom panel";
    }

    // One sticker alone goes to the middle of the free area, not of the display.
    for (int i = 2; i <= 30; ++i) desktop->stickerPeeledOff(*desktop->window(pid(i)));
    desktop->tidyUp();
    ASSERT_EQ(desktop->placements().size(), 1u);
    EXPECT_DOUBLE_EQ(desktop->placements()[0].x, 60 + 1380.0 / 2);
    EXPECT_DOUBLE_EQ(desktop->placements()[0].y, 900 - (40 + 860.0 / 2));

    // Snap: the grid is laid in the free area, so a drop near the panels lands beside them.
    defaults_.set("SnapToGrid", DefaultsValue(true));
    const auto snapped = desktop->snapped({100, 100}, "new", paneled);
    ASSERT_TRUE(snapped);
    EXPECT_GT(snapped->x, 60 + 20);
    EXPECT_GT(snapped->y, 40 + 20);
    const auto unpaneled = desktop->snapped({100, 100}, "new", mainDisplay());
    ASSERT_TRUE(unpaneled);
    EXPECT_NE(*snapped, *unpaneled);
}

TEST(CopyRemovals, CopyKeysFollowTheMarkThenTheFactsInOrder) {
    using K = std::optional<CopyKey>;
    const K mark = CopyKey{"board", "st_b"};
    const std::optional<std::string> token = "tok";
    struct Case {
        K mark;
        bool pet, season, starter, popular, board;
        std::optional<std::string> token;
        K key;
    };
    for (const auto& [m, pet, season, starter, popular, board, claim, key] :
         {Case{mark, true, true, true, true, true, token, mark},
          Case{{}, true, true, false, false, false, {}, CopyKey{"starter_pet", "id"}},
          Case{{}, false, true, true, false, false, {}, CopyKey{"season", "id"}},
          Case{{}, false, false, true, true, false, {}, CopyKey{"starter", "id"}},
          Case{{}, false, false, false, true, true, {}, CopyKey{"board", "id"}},
          Case{{}, false, false, false, true, false, token, CopyKey{"popular", "id"}},
          Case{{}, false, false, false, false, false, token, CopyKey{"claim", "tok"}},
          Case{{}, false, false, false, false, false, {}, K{}}})
        EXPECT_EQ(CopyRemovals::copyKey("id", m, pet, season, starter, popular, board, claim), key)
            << (key ? key->kind : "none");
}

TEST(CopyRemovals, UninstalledBefore) {
    const std::set<std::string> made = {"st_m", "pet"}, starters = {"st_s", "pet"};
    EXPECT_FALSE(CopyRemovals::uninstalledBefore("starter_pet", "pet", "pet", made, starters));
    EXPECT_TRUE(CopyRemovals::uninstalledBefore("starter", "st_s", "x", made, starters));
    EXPECT_FALSE(CopyRemovals::uninstalledBefore("starter", "st_m", "st_m", made, starters));
    EXPECT_TRUE(CopyRemovals::uninstalledBefore("claim", "token", "st_m", made, starters));
    EXPECT_FALSE(CopyRemovals::uninstalledBefore("popular", "st_s", "st_s", made, starters));
}

TEST_F(DesktopTest, ARemovalNamesItsStickerByRefOrByClaimToken) {
    auto desktop = start(false);
    const std::map<std::string, std::string> claimedVia = {{"st_gone", "tok"}, {"st_starter_dog", "tok"}};
    EXPECT_EQ(desktop->localId({"popular", "st_x", ""}, claimedVia), "st_x");
    EXPECT_EQ(desktop->localId({"claim", "tok", ""}, claimedVia), "st_starter_dog") << "only stickers held here";
    EXPECT_EQ(desktop->localId({"claim", "other", ""}, claimedVia), std::nullopt);
}

// A popular copy whose art was missing at start-up joins once its art is here, once; a copy the
// board does not know stays without a sticker and nothing is written about it.
TEST_F(DesktopTest, RefreshPopularAddsCopiesWhoseArtArrived) {
    CopyStore::save({"st_popular_fox", "st_popular_unknown"});
    bool artHere = false;
    const std::optional<std::string> none;
    PopularBoard board({{"st_popular_fox", "fox", "Fox", none, none, none, none}},
                       [&](const PopularEntry&) -> std::optional<QImage> {
                           if (!artHere) return std::nullopt;
                           return disc();
                       });
    Desktop desktop(starters_, std::move(board), false, services());
    ASSERT_EQ(desktop.stickers().size(), 2u) << "the fox's art was not here at start";
    SystemLogRecorder log;
    desktop.refreshPopular();
    EXPECT_EQ(desktop.stickers().size(), 2u);
    EXPECT_TRUE(log.lines().empty());
    artHere = true;
    desktop.refreshPopular();
    desktop.refreshPopular();
    ASSERT_EQ(desktop.stickers().size(), 3u);
    EXPECT_EQ(desktop.stickers().back().id, "st_popular_fox");
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Quillory: fetched the art of Popular copy st_popular_fox again"});
}

TEST_F(DesktopTest, APetTakenElsewhereJoinsTheCollectionOnce) {
    std::vector<Sticker> pets;
    auto s = services();
    s.takenStarterPets = [&] { return pets; };
    Desktop desktop(starters_, PopularBoard(popular_), false, s);
    desktop.petsChanged();
    EXPECT_EQ(desktop.stickers().size(), 2u);
    Sticker pet = sticker("st_pet_vararr");
    pet.live = "frame-pet";
    pets = {pet};
    desktop.petsChanged();
    desktop.petsChanged();
    ASSERT_EQ(desktop.stickers().size(), 3u);
    EXPECT_EQ(desktop.stickers().back().id, "st_pet_vararr");
}
