// The sheet's rules without a display: pages and resets, sizing, the spring, the drag threshold,
// which stickers Your Stickers lists under its chips, the Popular groups and the remove sentences.
#include <gtest/gtest.h>

#include "Sheet/core/DragTravel.h"
#include "Sheet/core/PopularGroups.h"
#include "Sheet/core/RemoveWarning.h"
#include "Sheet/core/SheetPage.h"
#include "Sheet/core/SheetSizing.h"
#include "Sheet/core/ShimmerBand.h"
#include "Sheet/core/Spring.h"
#include "Sheet/core/YourStickers.h"

namespace {
using Kind = SheetPage::Kind;
const SheetPage kMine{Kind::mine, std::nullopt};
const SheetPage kPopular{Kind::popular, std::nullopt};

SheetState busy() {
    SheetState s;
    s.query = "cat";
    s.showTop10 = true;
    s.showAllEmoji = true;
    s.popularSearch = "duck";
    s.popularTab = "Animals";
    s.emojiSearch = "smile";
    s.emojiTab = "Faces";
    s.search = "mine";
    s.limitedSearch = "boo";
    s.filter = StickerOrigin::emoji;
    s.page = kMine;
    return s;
}
}

TEST(SheetPages, OpeningPopularLeavesSearchAndExpandsOnlyPopular) {
    SheetState s = busy();
    SheetPages::open(s, kPopular);
    EXPECT_EQ(s.query, "");
    EXPECT_TRUE(s.showAllPopular);
    EXPECT_FALSE(s.showAllEmoji);
    EXPECT_EQ(s.page, kPopular);
    EXPECT_EQ(s.filter, StickerOrigin::emoji) << "only a Your Stickers page sets the chip";
}

TEST(SheetPages, OpeningACollectionSetsItsChipAndMineClearsIt) {
    SheetState s;
    SheetPages::open(s, SheetPage{Kind::mine, StickerOrigin::popular});
    EXPECT_EQ(s.filter, StickerOrigin::popular);
    SheetPages::open(s, kMine);
    EXPECT_EQ(s.filter, std::nullopt);
}

TEST(SheetPages, ClosingAPageKeepsTabsAndQuery) {
    SheetState s = busy();
    SheetPages::closePage(s);
    EXPECT_EQ(s.page, std::nullopt);
    EXPECT_FALSE(s.showAllPopular || s.showAllEmoji);
    EXPECT_EQ(s.popularSearch + s.emojiSearch + s.search + s.limitedSearch, "");
    EXPECT_EQ(s.filter, std::nullopt);
    EXPECT_EQ(s.popularTab, "Animals");
    EXPECT_EQ(s.emojiTab, "Faces");
    EXPECT_EQ(s.query, "cat");
}

TEST(SheetPages, OpeningAgainFoldsExpansionsButKeepsThePage) {
    SheetState s = busy();
    SheetPages::toFirstPage(s);
    EXPECT_FALSE(s.showTop10 || s.showAllPopular || s.showAllEmoji);
    EXPECT_EQ(s.popularTab, std::nullopt);
    EXPECT_EQ(s.emojiTab, std::nullopt);
    EXPECT_EQ(s.page, kMine);
    EXPECT_EQ(s.query, "cat");
    EXPECT_EQ(s.search, "mine");
    EXPECT_TRUE(s.scrolling);
}

TEST(SheetPages, APopoverCloseLeavesAFreshSheet) {
    SheetState s = busy();
    SheetPages::popoverClosed(s);
    SheetState fresh;
    fresh.scrolling = true;
    EXPECT_EQ(s, fresh);
}

TEST(SheetPages, ARequestIsSpentBeforeItsPageOpens) {
    SheetState s;
    std::optional<SheetPage> request = kPopular;
    SheetPages::follow(s, request);
    EXPECT_EQ(request, std::nullopt);
    EXPECT_EQ(s.page, kPopular);
    SheetPages::follow(s, request);   // nothing asked: nothing changes
    EXPECT_EQ(s.page, kPopular);
}

TEST(SheetPages, EachPageEditsItsOwnSearchText) {
    struct Case { std::optional<SheetPage> page; std::string SheetState::*field; };
    for (auto [page, field] : {Case{std::nullopt, &SheetState::query}, Case{kMine, &SheetState::search},
                               Case{SheetPage{Kind::limited, {}}, &SheetState::limitedSearch},
                               Case{kPopular, &SheetState::popularSearch}, Case{SheetPage{Kind::emoji, {}}, &SheetState::emojiSearch},
                               Case{SheetPage{Kind::passport, {}}, &SheetState::query}}) {
        SheetState s;
        s.page = page;
        EXPECT_EQ(&SheetPages::searchText(s), &(s.*field));
    }
}

TEST(SheetPages, OnlyTextBeyondSpacesAndTabsSearches) {
    for (auto [query, searching] : {std::pair{"", false}, {"   \t ", false}, {" cat ", true}, {"\n", true}}) {
        SheetState s;
        s.query = query;
        EXPECT_EQ(SheetPages::searching(s), searching) << query;
    }
}

TEST(SheetPages, LaunchSwitchesPresetThePopularPage) {
    struct Case { std::vector<std::string> args; bool expanded; std::optional<std::string> tab; std::string text; };
    for (const auto& c : {Case{{}, false, std::nullopt, ""},
                          Case{{"--sheet-popular"}, false, std::nullopt, ""},
                          Case{{"--sheet-popular", "Animals"}, true, "Animals", ""},
                          Case{{"--sheet-popular", "All"}, true, std::nullopt, ""},
                          Case{{"--sheet-popular-search", "duck"}, true, std::nullopt, "duck"}}) {
        SheetState s;
        s.showAllEmoji = true;
        SheetPages::openPopularForLaunch(s, c.args);
        EXPECT_EQ(s.showAllPopular, c.expanded);
        EXPECT_EQ(s.popularTab, c.tab);
        EXPECT_EQ(s.popularSearch, c.text);
    }
}

TEST(SheetPages, TheDebugClickTakesTheValueAfterTheFirstSwitch) {
    struct Case { std::vector<std::string> args; std::optional<std::string> value; };
    for (const auto& c : {Case{{}, std::nullopt}, Case{{"--sheet-click"}, std::nullopt},
                          Case{{"--sheet-click", "emoji-all"}, "emoji-all"},
                          Case{{"--sheet-click", "emoji-all", "--sheet-click", "popular-all"}, "emoji-all"},
                          Case{{"--sheet-popular", "--sheet-click", "x"}, "x"}})
        EXPECT_EQ(SheetPages::debugClick(c.args), c.value) << c.args.size();
}

TEST(SheetPages, TheDebugClickExpandsOneSectionOrFoldsEmoji) {
    struct Case { std::string value; bool popular, emoji, scrolling; };
    for (const auto& c : {Case{"popular-all", true, false, false}, Case{"emoji-all", false, true, false},
                          Case{"first", true, false, true}, Case{"", true, false, true}}) {
        SheetState s;
        s.showAllPopular = s.showAllEmoji = true;
        SheetPages::applyDebugClick(s, c.value);
        EXPECT_EQ(s.showAllPopular, c.popular) << c.value;
        EXPECT_EQ(s.showAllEmoji, c.emoji) << c.value;
        EXPECT_EQ(s.scrolling, c.scrolling) << c.value;
    }
}

TEST(SheetSizing, RoomFromTheCommandLineOrTheScreen) {
    struct Case { std::vector<std::string> args; std::optional<double> override; };
    for (const auto& c : {Case{{"--sheet-room", "600"}, 600.0}, Case{{"--sheet-room"}, std::nullopt},
                          Case{{"--sheet-room", "tall"}, std::nullopt},
                          Case{{"--sheet-room", "tall", "--sheet-room", "600"}, std::nullopt},
                          Case{{"--sheet-room", "600px"}, std::nullopt}})
        EXPECT_EQ(SheetSizing::roomOverride(c.args), c.override) << c.args.size();
    EXPECT_EQ(SheetSizing::roomFor(std::nullopt, 1000), 972);
    EXPECT_EQ(SheetSizing::roomFor(std::nullopt, std::nullopt), 872);
    EXPECT_EQ(SheetSizing::roomFor(600.0, 1000), 600);
}

TEST(SheetSizing, TheRoomMovesOnlyForMoreThanOnePointAndCountsEveryOpening) {
    SheetRoomRule room({}, 1000);
    EXPECT_EQ(room.height(), 972);
    EXPECT_FALSE(room.update(1000.6));
    EXPECT_EQ(room.height(), 972);
    EXPECT_TRUE(room.update(900));
    EXPECT_EQ(room.height(), 872);
    EXPECT_EQ(room.opened(), 2);
    SheetRoomRule fixed({"--sheet-room", "600"}, 1000);
    EXPECT_FALSE(fixed.update(500));
    EXPECT_EQ(fixed.height(), 600);
}

TEST(SheetSizing, TheBodyFitsItsContentWithinTheRoom) {
    struct Case { double room, content, body; bool scrolls; };
    for (auto c : {Case{972, 300, 300, false}, Case{972, 800, 746, true}, Case{972, 746.4, 746, false},
                   Case{972, 0, 470, false}, Case{300, 800, 200, true}, Case{972, 10, 60, false}}) {
        const auto body = SheetSizing::body(c.room, 40, 36, c.content);
        EXPECT_EQ(body.height, c.body) << c.content;
        EXPECT_EQ(body.scrolls, c.scrolls) << c.content;
    }
}

TEST(SheetSizing, TheYourStickersGrid) {
    EXPECT_EQ(SheetSizing::gridHeight(1, false), 110);
    EXPECT_EQ(SheetSizing::gridHeight(2, false), 210);
    EXPECT_EQ(SheetSizing::gridHeight(5, false), 260);
    EXPECT_EQ(SheetSizing::gridHeight(5, true), 110);
    EXPECT_EQ(SheetSizing::shownGridHeight(7, true, false), 310);
    EXPECT_EQ(SheetSizing::shownGridHeight(7, false, false), 260);
    EXPECT_EQ(SheetSizing::shownGridHeight(0, true, false), 110);
}

TEST(Spring, StartsAtRestOvershootsWhenUnderDampedAndSettles) {
    const auto m = Spring::kStickerCell;
    EXPECT_EQ(Spring::progress(m, 0), 0);
    double peak = 0;
    for (double t = 0; t < 1; t += 0.005) peak = std::max(peak, Spring::progress(m, t));
    // A damping fraction of 0.6 overshoots by exp(-πζ/√(1-ζ²)), about 9.5 %.
    EXPECT_NEAR(peak, 1.095, 0.01);
    EXPECT_FALSE(Spring::settled(m, 0.1));
    EXPECT_TRUE(Spring::settled(m, 1.0));
    EXPECT_NEAR(Spring::progress(m, 1.0), 1, 1e-3);
    // Critical damping never passes the target.
    for (double t = 0; t < 1; t += 0.01) EXPECT_LE(Spring::progress({0.25, 1.0}, t), 1.0 + 1e-12);
}

TEST(DragTravel, OnlyMoreThanFourPointsIsADrag) {
    struct Case { std::vector<std::pair<double, double>> path; bool moved; };
    for (const auto& c : {Case{{}, false}, Case{{{4, 0}}, false}, Case{{{0, -4}}, false}, Case{{{-4, 0}}, false},
                          Case{{{4.1, 0}}, true}, Case{{{4.1, 0}, {0, 0}}, true}, Case{{{3, 3}}, true}}) {
        DragTravel travel(100, 100);
        for (auto [dx, dy] : c.path) travel.dragged(100 + dx, 100 + dy);
        EXPECT_EQ(travel.moved(), c.moved) << c.path.size();
    }
}

namespace {
std::vector<YourStickers::Item> items(std::size_t n, StickerOrigin origin, bool onDesktop = false) {
    return std::vector<YourStickers::Item>(n, YourStickers::Item{origin, onDesktop});
}
}

TEST(YourStickers, ChipsFromThirteenStickersOrTwoCollections) {
    struct Case { std::vector<YourStickers::Item> items; bool showingAll; bool filtering; };
    auto two = items(1, StickerOrigin::emoji);
    two.push_back({StickerOrigin::made, false});
    for (const auto& c : {Case{items(12, StickerOrigin::popular), false, false}, Case{items(13, StickerOrigin::popular), false, true},
                          Case{two, false, true}, Case{two, true, false}, Case{{}, false, false}})
        EXPECT_EQ(YourStickers::shown(c.items, std::nullopt, c.showingAll).filtering, c.filtering) << c.items.size();
}

TEST(YourStickers, StickersOnlyOnTheSheetComeFirstAndCollectionsInChipOrder) {
    const std::vector<YourStickers::Item> list{{StickerOrigin::starter, true}, {StickerOrigin::emoji, false},
                                               {StickerOrigin::made, true}, {StickerOrigin::emoji, false}};
    const auto shown = YourStickers::shown(list, std::nullopt, false);
    EXPECT_EQ(shown.everything, (std::vector<std::size_t>{1, 3, 0, 2}));
    EXPECT_EQ(shown.origins, (std::vector<StickerOrigin>{StickerOrigin::made, StickerOrigin::emoji, StickerOrigin::starter}));
}

TEST(YourStickers, EachChipListsItsCollectionAndAnAbsentOneListsEverything) {
    const std::vector<YourStickers::Item> list{{StickerOrigin::starter, false}, {StickerOrigin::emoji, true},
                                               {StickerOrigin::popular, false}, {StickerOrigin::emoji, false}};
    struct Case { std::optional<StickerOrigin> filter; std::vector<std::size_t> listed; };
    for (const auto& c : {Case{std::nullopt, {0, 2, 3, 1}}, Case{StickerOrigin::emoji, {3, 1}},
                          Case{StickerOrigin::popular, {2}}, Case{StickerOrigin::starter, {0}},
                          Case{StickerOrigin::kitchen, {0, 2, 3, 1}}}) {
        const auto shown = YourStickers::shown(list, c.filter, false);
        EXPECT_EQ(YourStickers::underChip(shown, list), c.listed);
    }
    // With the Popular pack shown whole no chip is offered, so a chosen one is not in force.
    const auto whole = YourStickers::shown(list, StickerOrigin::emoji, true);
    EXPECT_EQ(whole.chip, std::nullopt);
    EXPECT_EQ(YourStickers::underChip(whole, list).size(), 4u);
}

TEST(PopularGroups, GroupsInOrderOfFirstAppearance) {
    const auto groups = PopularGroups::groups({"Food", std::nullopt, "Animals", "Food", "", "Animals", "Food"});
    EXPECT_EQ(groups, (std::vector<std::pair<std::string, int>>{{"Food", 3}, {"Animals", 2}, {"", 1}}));
    EXPECT_TRUE(PopularGroups::groups({std::nullopt, std::nullopt}).empty());
    EXPECT_EQ(PopularGroups::tabInForce("Animals", groups), "Animals");
    EXPECT_EQ(PopularGroups::tabInForce("Gone", groups), std::nullopt);
    EXPECT_EQ(PopularGroups::tabInForce("animals", groups), std::nullopt);
    EXPECT_EQ(PopularGroups::caption("duck", "Animals"), PopularGroups::Caption::found);
    EXPECT_EQ(PopularGroups::caption("", std::nullopt), PopularGroups::Caption::all);
    EXPECT_EQ(PopularGroups::caption("", "Animals"), PopularGroups::Caption::tab);
}

TEST(RemoveWarning, TheClosingSentenceFollowsTheCollectionAndItsState) {
    using RemoveWarning::Closing;
    using RemoveWarning::Facts;
    auto facts = [](StickerOrigin origin) { Facts f; f.origin = origin; return f; };
    auto seasonal = [&](bool mark, bool open, bool lastDay, std::optional<long long> n) {
        Facts f = facts(StickerOrigin::seasonal);
        f.hasSeasonMark = mark;
        f.seasonOpen = open;
        f.seasonHasLastDay = lastDay;
        f.copyNumber = n;
        return f;
    };
    Facts bought = facts(StickerOrigin::shared);
    bought.paidEdition = bought.boardCopy = true;
    Facts board = facts(StickerOrigin::shared);
    board.boardCopy = true;
    Facts combo = facts(StickerOrigin::kitchen);
    combo.comboKitchen = true;
    struct Case { Facts facts; Closing closing; };
    for (const auto& c : {Case{facts(StickerOrigin::made), Closing::made}, Case{bought, Closing::bought},
                          Case{board, Closing::boardCopy}, Case{facts(StickerOrigin::shared), Closing::sharedLink},
                          Case{seasonal(false, true, true, 3), Closing::none}, Case{seasonal(true, false, true, 3), Closing::seasonOver},
                          Case{seasonal(true, true, false, std::nullopt), Closing::seasonOpen},
                          Case{seasonal(true, true, false, 1204), Closing::seasonOpenNumbered},
                          Case{seasonal(true, true, true, std::nullopt), Closing::seasonUntil},
                          Case{seasonal(true, true, true, 7), Closing::seasonUntilNumbered},
                          Case{facts(StickerOrigin::popular), Closing::popular}, Case{facts(StickerOrigin::habits), Closing::none},
                          Case{combo, Closing::combo}, Case{facts(StickerOrigin::kitchen), Closing::ingredient},
                          Case{facts(StickerOrigin::living), Closing::living}})
        EXPECT_EQ(RemoveWarning::sentences(c.facts).closing, c.closing);
}

TEST(ShimmerBand, OnePassEvery1_3SecondsFromBeforeTheBoxToPastIt) {
    struct Case { double seconds, phase; };
    for (auto [t, p] : {Case{0, -1}, Case{-2, -1}, Case{0.65, 0}, Case{0.975, 0.5}, Case{1.3, -1}, Case{1.95, 0}})
        EXPECT_NEAR(ShimmerBand::phase(t), p, 1e-9) << t;
    EXPECT_DOUBLE_EQ(ShimmerBand::leading(200, -1), -320);
    EXPECT_DOUBLE_EQ(ShimmerBand::leading(200, 1), 320);
}

TEST(ShimmerBand, TouchesTheBoxFor0_65SecondsOfEachPass) {
    struct Case { double phase; bool over; };
    for (auto [p, over] : {Case{-1, false}, Case{-0.375, false}, Case{-0.37, true}, Case{0.125, true}, Case{0.62, true},
                           Case{0.625, false}, Case{0.99, false}})
        EXPECT_EQ(ShimmerBand::overBox(p), over) << p;
    // Between sweeps the next frame is due only when the band comes back: 0.41 s into each pass.
    EXPECT_NEAR(ShimmerBand::untilOverBox(0), 0.40625, 2e-3);
    EXPECT_EQ(ShimmerBand::untilOverBox(0.7), 0);
    EXPECT_NEAR(ShimmerBand::untilOverBox(1.2), 0.1 + 0.40625, 2e-3);
    EXPECT_TRUE(ShimmerBand::overBox(ShimmerBand::phase(1.2 + ShimmerBand::untilOverBox(1.2))));
}

TEST(ShimmerBand, StillUnderReducedMotionOrInSnapshots) {
    struct Case { bool reduceMotion; const char* snapshot; bool still; };
    for (auto [reduce, snapshot, still] : {Case{false, nullptr, false}, Case{true, nullptr, true}, Case{false, "", true},
                                           Case{false, "1", true}, Case{false, "0", true}})
        EXPECT_EQ(ShimmerBand::still(reduce, snapshot), still) << reduce << (snapshot ? snapshot : "(unset)");
}
