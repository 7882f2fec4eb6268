#include "Shell/core/LinkRules.h"
#include "Shell/core/StatusClick.h"
#include "Shell/services/LinkRouter.h"
#include "Shell/services/NotificationRouter.h"
#include "platform/testing/FakeClock.h"
#include "support/SystemLogRecorder.h"
#include "support/TraceCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
TEST(StatusClick, DispatchTable) {
    using StatusClick::Answer;
    using StatusClick::Event;
    struct Case { const char* name; bool gate; std::optional<Event> event; bool messaging; Answer answer; };
    const Case cases[] = {
        {"left", false, Event::leftDown, false, Answer::toggleSheet},
        {"left with messaging", false, Event::leftDown, true, Answer::toggleSheet},
        {"right without messaging", false, Event::rightUp, false, Answer::toggleSheet},
        {"right with messaging", false, Event::rightUp, true, Answer::openMessagesMenu},
        {"control-left without messaging", false, Event::controlLeftDown, false, Answer::toggleSheet},
        {"control-left with messaging", false, Event::controlLeftDown, true, Answer::openMessagesMenu},
        {"from code", false, std::nullopt, true, Answer::toggleSheet},
        {"left, gate up", true, Event::leftDown, false, Answer::bringGateForward},
        {"right, gate up", true, Event::rightUp, true, Answer::bringGateForward},
    };
    for (const auto& c : cases) EXPECT_EQ(StatusClick::dispatch(c.gate, c.event, c.messaging), c.answer) << c.name;
}

TEST(LinkRules, TokenAndMadeShapes) {
    struct Case { std::string in; bool token, made; };
    const Case cases[] = {
        {"abc_-1", true, false},
        {"", false, false},
        {"a b", false, false},
        {std::string(200, 'a'), true, false},
        {std::string(201, 'a'), false, false},
        {"st_0123456789abcdef0123456789abcdef", true, true},
        {"st_0123456789ABCDEF0123456789abcdef", true, false},
        {"st_0123456789abcdef0123456789abcde", true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LinkRules::isTokenShaped(c.in), c.token) << c.in;
        EXPECT_EQ(LinkRules::isMadeId(c.in), c.made) << c.in;
    }
}

// Every hook records what it was asked, so one table says where each link went.
struct RouterRig {
    std::vector<std::string> calls;
    bool gate = false, living = true, postcardAccepted = true, makeWaiting = false;
    LinkRouter router{hooks()};

    LinkRouter::Hooks hooks() {
        LinkRouter::Hooks h;
        auto opt = [](const std::optional<std::string>& s) { return s ? *s : std::string("-"); };
        h.versionGateUp = [this] { return gate; };
        h.bringGateForward = [this] { calls.push_back("gate"); };
        h.friendToken = [](const QUrl& u) -> std::optional<std::string> {
            if (u.host() == QLatin1String("quillory.app") && u.path().startsWith(QLatin1String("/f/"))) return u.path().mid(3).toStdString();
            return std::nullopt;
        };
        h.openFriend = [this](const std::string& t) { calls.push_back("friend " + t); };
        h.redeem = [this, opt](const std::string& code, const std::optional<std::string>& token) {
            calls.push_back("redeem " + code + " " + opt(token));
        };
        h.confirmClaim = [this, opt](const std::string& token, const std::optional<std::string>& venue) {
            calls.push_back("claim " + token + " " + opt(venue));
        };
        h.add = [this, opt](const std::optional<std::string>& id) { calls.push_back("add " + opt(id)); };
        h.bidReturned = [this](const std::string& id) { calls.push_back("bid " + id); };
        h.makeFinishReturned = [this](const std::string&, bool) { return makeWaiting; };
        h.openMake = [this] { calls.push_back("make"); };
        h.holoReturned = [this](const std::string& id, bool cancelled, const std::string& f) {
            calls.push_back("holo " + id + (cancelled ? " cancelled " : " ") + f);
        };
        h.askToAddPostcard = [this] { return postcardAccepted; };
        h.collectPostcard = [this](const std::string& t) { calls.push_back("postcard " + t); };
        h.livingOpen = [this] { return living; };
        h.livingReturned = [this](const std::string& id, bool cancelled) {
            calls.push_back("living " + id + (cancelled ? " cancelled" : ""));
        };
        h.isKitchenPurchase = [](const std::string& id) { return id == "cook1"; };
        h.kitchenReturned = [this](const std::string& id, bool cancelled) {
            calls.push_back("kitchen " + id + (cancelled ? " cancelled" : ""));
        };
        h.openKitchenPantry = [this] { calls.push_back("pantry"); };
        h.makeCheckNow = [this, opt](const std::optional<std::string>& id) { calls.push_back("check " + opt(id)); };
        h.opensNothing = [this] { calls.push_back("opens nothing"); };
        return h;
    }
};

const std::string kMade = "st_0123456789abcdef0123456789abcdef";

TEST(LinkRouter, RoutesEachLinkToItsFeature) {
    struct Case { std::string link; std::vector<std::string> calls; };
    const Case cases[] = {
        {"quillory://claim/tok_1", {"claim tok_1 -"}},
        {"quillory://claim?token=tok2&v=cafe", {"claim tok2 cafe"}},
        {"quillory://claim/tok_1?code=", {"claim tok_1 -"}},
        {"quillory://claim/tok_1?code=R-1", {"redeem R-1 tok_1"}},
        {"quillory://claim?receipt=R2", {"redeem R2 -"}},
        {"quillory://claim?code=&receipt=R2", {"opens nothing"}},
        {"quillory://claim/bad%20token", {"opens nothing"}},
        {"quillory://add?id=st_x", {"add st_x"}},
        {"quillory://bid/" + std::string(100, 'b'), {"bid " + std::string(100, 'b')}},
        {"quillory://bid/" + std::string(101, 'b'), {"opens nothing"}},
        {"quillory://bid?id=a%20b", {"opens nothing"}},
        {"quillory://finish/" + kMade + "?cancelled=0", {"holo " + kMade + " holo"}},
        {"quillory://finish?sticker=" + kMade + "&f=gold&cancelled", {"holo " + kMade + " cancelled gold"}},
        {"quillory://finish?sticker=nope", {"opens nothing"}},
        {"quillory://gift/tok9", {"postcard tok9"}},
        {"quillory://living/lv_abc?cancelled", {"living lv_abc cancelled"}},
        {"quillory://living/abc", {"opens nothing"}},
        {"quillory://paid?purchase=cook1", {"kitchen cook1", "pantry"}},
        {"quillory://cancelled?purchase=cook1", {"kitchen cook1 cancelled"}},
        {"quillory://paid?purchase=p9", {"make", "check p9"}},
        {"quillory://cancelled?purchase=p9", {}},
        {"quillory://help", {"opens nothing"}},
        {"Quillory://claim/tok_1", {"opens nothing"}},
        {"https://quillory.app/f/abc", {"friend abc"}},
        {"https://example.com/claim/tok_1", {"opens nothing"}},
    };
    for (const auto& c : cases) {
        RouterRig rig;
        rig.router.route(QString::fromStdString(c.link));
        EXPECT_EQ(rig.calls, c.calls) << c.link;
    }
}

TEST(LinkRouter, LogsLinksWithoutTheirTokens) {
    SystemLogRecorder system;
    TraceCapture trace;
    RouterRig rig;
    rig.router.route(QStringLiteral("quillory://finish?sticker=secretvalue"));
    rig.router.route(QStringLiteral("quillory://claim?token=bad%21"));
    EXPECT_EQ(system.lines(), (std::vector<std::string>{"Quillory: opened by quillory://finish?sticker",
                                                         "Quillory: opened by quillory://claim?token"}));
    EXPECT_EQ(trace.lines(), (std::vector<std::string>{"finish link refused: quillory://finish?sticker",
                                                        "claim link refused: no token in the shape of one"}));
}

TEST(LinkRouter, RefusesHostileLinksBeforeRouting) {
    struct Case { std::string link; std::string line; };
    const Case cases[] = {
        {"quillory://claim/" + std::string(100 * 1024, 'a'), "link refused: longer than 4096 characters"},
        {"quillory://claim/%zz", "link refused: bad percent-encoding"},
        {"quillory://claim/tok%2", "link refused: bad percent-encoding"},
        {"quillory://claim/tok\n1", "link refused: control characters"},
        {"quillory://claim/tok%0a1", "link refused: control characters"},
        {"quillory://claim/tok%7F", "link refused: control characters"},
    };
    for (const auto& c : cases) {
        SystemLogRecorder system;
        TraceCapture trace;
        RouterRig rig;
        rig.router.route(QString::fromStdString(c.link));
        EXPECT_EQ(rig.calls, std::vector<std::string>{"opens nothing"}) << c.line;
        EXPECT_TRUE(system.lines().empty()) << c.line;
        EXPECT_EQ(trace.lines(), std::vector<std::string>{c.line});
    }
}

TEST(LinkRouter, UnknownHostAndTheGate) {
    TraceCapture trace;
    RouterRig rig;
    rig.router.route(QStringLiteral("quillory://nowhere/x"));
    rig.gate = true;
    rig.router.route(QStringLiteral("quillory://claim/tok_1"));
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"opens nothing", "gate"}));
    EXPECT_EQ(trace.lines(), (std::vector<std::string>{"link ignored: no route for its host",
                                                        "link ignored while this build must update: quillory://claim/…"}));
}

// A build without the feature a link is for tells the person the link opens nothing, once, rather
// than dropping it silently; a cancelled checkout hand-back is no failure and stays quiet.
TEST(LinkRouter, ALinkForAFeatureThisBuildLacksOpensNothingAndSaysSo) {
    struct Case { std::string link; std::vector<std::string> calls; };
    const Case cases[] = {
        {"quillory://claim/tok_1", {"opens nothing"}},
        {"quillory://claim/tok_1?code=R-1", {"opens nothing"}},
        {"quillory://add?id=st_x", {"opens nothing"}},
        {"quillory://bid/b1", {"opens nothing"}},
        {"quillory://finish/" + kMade, {"opens nothing"}},
        {"quillory://gift/tok9", {"opens nothing"}},
        {"quillory://paid?purchase=p9", {"opens nothing"}},
        {"quillory://cancelled?purchase=p9", {}},
        {"quillory://living/lv_abc", {}},   // living is closed: its own trace line
    };
    for (const auto& c : cases) {
        std::vector<std::string> calls;
        LinkRouter::Hooks hooks;
        hooks.opensNothing = [&calls] { calls.push_back("opens nothing"); };
        LinkRouter(std::move(hooks)).route(QString::fromStdString(c.link));
        EXPECT_EQ(calls, c.calls) << c.link;
    }
}

TEST(LinkRouter, LivingClosedOnlyLogs) {
    TraceCapture trace;
    RouterRig rig;
    rig.living = false;
    rig.router.route(QStringLiteral("quillory://living/lv_abc"));
    EXPECT_TRUE(rig.calls.empty());
    EXPECT_EQ(trace.lines(), std::vector<std::string>{"living link ignored: living is closed"});
}

// Notification clicks.
struct ClickRig {
    FakeClock clock{std::chrono::system_clock::now()};
    std::vector<std::string> calls;
    bool ready = true, status = true, shown = false, habits = true;
    NotificationRouter router{hooks(), clock};

    NotificationRouter::Hooks hooks() {
        NotificationRouter::Hooks h;
        auto opt = [](const std::optional<std::string>& s) { return s ? *s : std::string("-"); };
        h.shellReady = [this] { return ready; };
        h.statusItemExists = [this] { return status; };
        h.sheetShown = [this] { return shown; };
        h.toggleSheet = [this] { calls.push_back("toggle"); };
        h.openSheetWhenReady = [this] { calls.push_back("when ready"); };
        h.habitsOpen = [this] { return habits; };
        h.sendReply = [this, opt](const std::string& t, const std::string& c, const std::optional<std::string>& m) {
            calls.push_back("reply " + t + " " + c + " " + opt(m));
        };
        h.react = [this](const std::string& e, const std::string& m) { calls.push_back("react " + e + " " + m); };
        h.showConversation = [this](const std::string& c) { calls.push_back("conversation " + c); };
        h.openTodo = [this, opt](const std::string& c, const std::optional<std::string>& t) {
            calls.push_back("todo " + c + " " + opt(t));
        };
        h.stopNews = [this](const std::string& s) { calls.push_back("stop " + s); };
        h.showNewsCard = [this, opt](const std::string& s, const std::optional<std::string>& n) {
            calls.push_back("card " + s + " " + opt(n));
        };
        h.habitAction = [this](const std::string& a, const std::vector<std::string>& ids, const std::string&, const std::string&) {
            calls.push_back(a + " " + std::to_string(ids.size()));
        };
        h.openBid = [this](const std::string& id) { calls.push_back("bid " + id); };
        return h;
    }
};

Notifications::Response response(std::string id, std::string action, std::map<std::string, std::string> info = {},
                                 std::optional<std::string> text = std::nullopt) {
    Notifications::Response r;
    r.identifier = std::move(id);
    r.action = std::move(action);
    r.userInfo = std::move(info);
    r.typedText = std::move(text);
    return r;
}

TEST(NotificationRouter, RoutesByPrefixAndAction) {
    const std::string plain = Notifications::kDefaultAction;
    struct Case { Notifications::Response r; std::vector<std::string> calls; };
    const Case cases[] = {
        {response("msg-1", plain, {{"conversation", "c1"}}), {"conversation c1"}},
        {response("msg-1", "MSG_REPLY", {{"conversation", "c1"}, {"message", "m1"}}, "hi"), {"reply hi c1 m1"}},
        {response("msg-1", "MSG_REPLY", {{"conversation", "c1"}}), {}},
        {response("msg-1", "MSG_HEART", {{"conversation", "c1"}, {"message", "m1"}}), {"react \u2764\uFE0F m1"}},
        {response("msg-1", "MSG_HEART", {{"conversation", "c1"}}), {}},
        {response("msg-touch-1", plain), {}},
        {response("todo-due-1", plain, {{"conversation", "c1"}, {"todo", "t1"}}), {"todo c1 t1"}},
        {response("todo-1", plain), {}},
        {response("news-1", "NEWS_STOP", {{"seller", "s1"}}), {"stop s1"}},
        {response("news-1", "NEWS_REPORT", {{"seller", "s1"}, {"news", "n1"}}), {"card s1 n1"}},
        {response("news-1", plain, {{"news", "n1"}}), {}},
        {response("habit-reminder-1", "HABIT_DONE"), {"HABIT_DONE 0"}},
        {response("habit-snooze-1", plain), {"toggle"}},
        {response("board-" + kMade, plain), {"bid " + kMade}},
        {response("board-nope", plain), {}},
        {response("pet-need-1", plain), {"toggle"}},
    };
    for (const auto& c : cases) {
        ClickRig rig;
        rig.router.route(c.r);
        EXPECT_EQ(rig.calls, c.calls) << c.r.identifier << " " << c.r.action;
    }
}

TEST(NotificationRouter, HabitsClosedTakesTheGenericRoute) {
    TraceCapture trace;
    ClickRig rig;
    rig.habits = false;
    rig.router.route(response("habit-reminder-1", "HABIT_DONE"));
    EXPECT_EQ(rig.calls, std::vector<std::string>{"toggle"});
    EXPECT_EQ(trace.lines(), std::vector<std::string>{"notification clicked: habit-reminder-1"});
}

TEST(NotificationRouter, PlainClickBeforeTheStatusItemWaitsForTheLaunch) {
    ClickRig rig;
    rig.status = false;
    rig.router.route(response("boost-1", Notifications::kDefaultAction));
    EXPECT_EQ(rig.calls, std::vector<std::string>{"when ready"});
    EXPECT_EQ(rig.clock.pendingTimers(), 0u);
}

TEST(NotificationRouter, NewsClickRetriesUntilTheShellIsReady) {
    TraceCapture trace;
    ClickRig rig;
    rig.ready = false;
    rig.router.route(response("news-1", Notifications::kDefaultAction, {{"seller", "s1"}, {"news", "n1"}}));
    rig.clock.advance(std::chrono::milliseconds(1500));
    EXPECT_TRUE(rig.calls.empty());
    rig.ready = true;
    rig.clock.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(rig.calls, std::vector<std::string>{"card s1 n1"});
    EXPECT_EQ(trace.lines().size(), 5u);   // at once, then four tries half a second apart
}

TEST(NotificationRouter, ClickDroppedAfterTwentyRetries) {
    TraceCapture trace;
    ClickRig rig;
    rig.ready = false;
    rig.router.route(response("news-1", Notifications::kDefaultAction, {{"seller", "s1"}}));
    rig.clock.advance(std::chrono::seconds(30));
    EXPECT_EQ(trace.lines().size(), 21u);
    EXPECT_EQ(rig.clock.pendingTimers(), 0u);
    rig.ready = true;
    rig.clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(rig.calls.empty());
}
}

#include "Desk/render/Sticker.h"
#include "Market/render/PopularEntry.h"
#include "Shell/services/SheetHand.h"
#include "Desk/render/EmojiCatalog.h"

namespace {
Sticker sticker(const std::string& id) { return Sticker(id, id, id, "gloss", std::nullopt, QImage()); }

struct HandRig {
    FakeClock clock{std::chrono::system_clock::now()};
    std::vector<std::string> calls;
    bool holding = false, shown = true;
    std::function<void(std::optional<Sticker>, std::string)> answer;
    SheetHand hand{surface(), clock};

    SheetHand::Surface surface() {
        SheetHand::Surface s;
        s.pick = [this](const Sticker& st) { calls.push_back("pick " + st.id); holding = true; };
        s.dropHeld = [this] { calls.push_back("drop"); holding = false; };
        s.holding = [this] { return holding; };
        s.localPopular = [](const std::string&) { return std::optional<Sticker>(); };
        s.fetchPopular = [this](const PopularEntry&, std::function<void(std::optional<Sticker>, std::string)> done) {
            answer = std::move(done);
        };
        s.sheetShown = [this] { return shown; };
        s.openSheet = [this] { calls.push_back("open"); shown = true; };
        s.closeSheet = [this] { calls.push_back("close"); shown = false; };
        s.fadeSheet = [this] { calls.push_back("fade"); };
        s.unfadeSheet = [this] { calls.push_back("unfade"); };
        return s;
    }
};

TEST(SheetHand, AClickLeavesTheStickerInTheHandAndADragGluesIt) {
    for (bool moved : {false, true}) {
        SystemLogRecorder system;
        HandRig rig;
        rig.hand.dragOut(sticker("st_a"), false);
        rig.hand.release(moved);
        rig.clock.advance(std::chrono::milliseconds(300));
        const std::vector<std::string> expected = moved ? std::vector<std::string>{"fade", "pick st_a", "drop", "close", "unfade"}
                                                        : std::vector<std::string>{"fade", "pick st_a", "close", "unfade"};
        EXPECT_EQ(rig.calls, expected) << moved;
        EXPECT_EQ(system.lines().back(), moved ? "Quillory: let go after a drag, sticking it"
                                               : "Quillory: let go without moving, it stays in the hand");
    }
}

TEST(SheetHand, AnEmojiIsNamedInTheLogAndPickedUpAsItsSticker) {
    SystemLogRecorder system;
    HandRig rig;
    rig.hand.dragOutEmoji("\u2764\uFE0F");
    EXPECT_EQ(system.lines().front(), "Quillory: took emoji " + EmojiCatalog::name("\u2764\uFE0F") + " off the sheet");
    EXPECT_NE(system.lines().front(), "Quillory: took emoji " + EmojiCatalog::id("\u2764\uFE0F") + " off the sheet")
        << "the log names the emoji, not its sticker id";
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"fade", "pick " + EmojiCatalog::id("\u2764\uFE0F")}));
}

TEST(SheetHand, PopularArtArrivingAfterTheReleaseStaysInTheHand) {
    HandRig rig;
    PopularEntry entry{"pop1", "duck", "Duck", {}, {}, {}, {}};
    rig.hand.dragOutPopular(entry);
    rig.hand.release(true);
    EXPECT_TRUE(rig.calls.empty());   // nothing held, the sheet stays open
    ASSERT_TRUE(rig.hand.pendingTake() && rig.hand.pendingTake()->released);
    rig.answer(sticker("st_duck"), "");
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"fade", "pick st_duck", "close"}));
    EXPECT_FALSE(rig.hand.pendingTake());
}

TEST(SheetHand, OnlyTheNewestPopularPressIsPickedUp) {
    HandRig rig;
    rig.hand.dragOutPopular(PopularEntry{"pop1", "duck", "Duck", {}, {}, {}, {}});
    auto first = rig.answer;
    rig.hand.dragOutPopular(PopularEntry{"pop2", "owl", "Owl", {}, {}, {}, {}});
    auto second = rig.answer;
    first(sticker("st_duck"), "");
    EXPECT_TRUE(rig.calls.empty());
    second(sticker("st_owl"), "");
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"fade", "pick st_owl"}));
}

TEST(SheetHand, FailedFetchBeforeTheReleaseIsForgottenAtTheRelease) {
    SystemLogRecorder system;
    HandRig rig;
    rig.hand.dragOutPopular(PopularEntry{"pop1", "duck", "Duck", {}, {}, {}, {}});
    rig.answer(std::nullopt, "offline");
    EXPECT_EQ(system.lines(), std::vector<std::string>{"Quillory: could not fetch the art of pop1: offline"});
    rig.hand.release(false);
    EXPECT_FALSE(rig.hand.pendingTake());
    EXPECT_TRUE(rig.calls.empty());
    EXPECT_EQ(system.lines().size(), 1u);
}

TEST(SheetHand, PeelOpensTheSheetAndHoldsTheStickerLater) {
    HandRig rig;
    rig.shown = false;
    rig.hand.peelIntoHand(sticker("st_a"));
    EXPECT_EQ(rig.calls, std::vector<std::string>{"open"});
    rig.clock.advance(std::chrono::milliseconds(800));
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"open", "fade", "pick st_a", "close"}));

    HandRig busy;
    busy.holding = true;
    busy.hand.peelIntoHand(sticker("st_a"));
    busy.clock.advance(std::chrono::milliseconds(800));
    EXPECT_TRUE(busy.calls.empty());
}
}
