#include "Shell/app/App.h"
#include "Shell/app/AppSheet.h"
#include "Api/services/DamagedKey.h"
#include "Shell/ui/SheetHost.h"
#include "Sheet/services/SheetNav.h"
#include "Sheet/ui/SheetView.h"
#include "Base/core/UserDefaults.h"
#include "Shell/ui/SheetPopover.h"
#include "Market/services/Toast.h"
#include "Market/ui/ToastWindow.h"
#include "Desk/core/Placements.h"
#include "Desk/render/EmojiCatalog.h"
#include "Desk/services/Desktop.h"
#include "Market/render/PopularEntry.h"
#include "Shell/services/SheetHand.h"
#include "platform/MainBundle.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/MemoryBundle.h"
#include "platform/testing/MemoryNotifications.h"
#include "support/ScopedEnv.h"
#include "support/SystemLogRecorder.h"
#include "support/TempDir.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QAbstractButton>
#include <QShortcut>
#include <QMetaMethod>
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
using namespace std::chrono_literals;

// The launch in a private home, against a server address that refuses at once, on a fake clock.
class Launch : public ::testing::Test {
protected:
    Launch() {
        auto main = std::make_shared<MemoryBundle>(MemoryBundle::Values{{std::string(InfoKey::apiBase), "http://127.0.0.1:9"}});
        main->setExecutablePath(QUILLORY_APP_EXE);   // its resources hold the starter pack
        previous_ = MainBundle::install(main);
        bundle.set(InfoKey::bundleIdentifier, "app.quillory.tests");
    }
    ~Launch() override {
        Toast::setPresenter({});
        MainBundle::install(previous_);
    }

    // A delegate whose steps are recorded with what existed as each began.
    std::unique_ptr<AppDelegate> delegate(QStringList arguments = {}, AppDelegate::SheetMaker sheetMaker = {}) {
        AppDelegate::Hooks hooks;
        hooks.onLaunchStep = [this](std::string_view name) {
            steps.emplace_back(name);
            if (!app) return;
            if (app->desktop() && firstWithDesktop.empty()) firstWithDesktop = name;
            if (app->statusItem() && firstWithStatusItem.empty()) firstWithStatusItem = name;
            if (app->popover() && app->popover()->content() && firstWithSheet.empty()) firstWithSheet = name;
        };
        hooks.offerMove = [this] { return moving; };
        hooks.arguments = [arguments] { return arguments; };
        auto made = std::make_unique<AppDelegate>(bundle, clock, &notifications, std::move(sheetMaker), std::move(hooks));
        app = made.get();
        return made;
    }

    // The launch as the application runs it: up to the status item at once, the rest from the
    // event loop's next turn.
    static void launch(AppDelegate& delegate) {
        delegate.applicationDidFinishLaunching();
        QCoreApplication::sendPostedEvents(&delegate, QEvent::MetaCall);
    }

    std::vector<std::string> openedLinks() const {
        std::vector<std::string> out;
        for (const auto& line : log.containing("Quillory: opened by ")) out.push_back(line.substr(line.find("by ") + 3));
        return out;
    }

    TempDir home;
    ScopedEnv homeEnv{"HOME", home.path().string()};
    ScopedEnv data{"XDG_DATA_HOME", (home / "data").string()};
    ScopedEnv config{"XDG_CONFIG_HOME", (home / "config").string()};
    ScopedEnv cache{"XDG_CACHE_HOME", (home / "cache").string()};
    MemoryBundle bundle;
    FakeClock clock{Clock::WallTime{} + std::chrono::hours(24 * 365 * 56)};
    MemoryNotifications notifications;
    SystemLogRecorder log;
    AppDelegate* app = nullptr;
    bool moving = false;
    std::vector<std::string> steps;
    std::string firstWithDesktop, firstWithStatusItem, firstWithSheet;

private:
    std::shared_ptr<const BundleInfo> previous_;
};

TEST_F(Launch, RunsItsStepsInOrderAndMakesTheShellWhereItsStepSays) {
    auto delegate = this->delegate();
    delegate->applicationWillFinishLaunching();
    delegate->applicationDidFinishLaunching();
    // Only what the icon needs runs before the event loop does.
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), "status item");
    EXPECT_NE(delegate->statusItem(), nullptr);
    EXPECT_EQ(delegate->popover(), nullptr);
    EXPECT_FALSE(delegate->launchFinished());
    QCoreApplication::sendPostedEvents(delegate.get(), QEvent::MetaCall);
    EXPECT_TRUE(delegate->launchFinished());

    const std::vector<std::string> expected = {
        "replace other copies", "detect deferred claim", "offer move", "open at login once", "feedback",
        "starter pack", "desktop", "popular refresh", "make model", "kept watch", "seasons",
        "edition alerts permission", "season refresh", "main menu", "status item", "messages menu hooks",
        "popover", "placed hook", "sheet", "feedback host", "developer switches", "takedowns", "window hooks",
        "advent desktop", "advent and link window hooks", "create actions", "sheet closer", "settings actions",
        "data deleted", "link and sticker hooks", "sponsored refresh", "board alerts", "server flags",
        "version gate", "usage counter", "company news", "pet store", "window and kitchen hooks", "updates",
        "friend art warm-up", "selfie decorations", "sticker send hooks", "messages", "pending links",
        "deferred claim", "sheet when ready"};
    EXPECT_EQ(steps, expected);
    // Each object is made by its own step, so the step after it is the first to see it.
    EXPECT_EQ(firstWithDesktop, "popular refresh");
    EXPECT_EQ(firstWithStatusItem, "messages menu hooks");
    EXPECT_EQ(firstWithSheet, "feedback host");
    EXPECT_TRUE(delegate->launched());
    ASSERT_NE(delegate->desktop(), nullptr);
    EXPECT_FALSE(delegate->desktop()->stickers().empty()) << "the starter pack is on the sheet";
    EXPECT_EQ(clock.pendingTimers(), 0u) << "nothing waits when no link, click or switch asked for it";
    // The offscreen platform has no tray: said once, and the launch goes on for links and clicks.
    EXPECT_EQ(log.containing("shows no system tray").size(), 1u);
}

TEST_F(Launch, AcceptedMoveStopsTheLaunchBeforeAnythingStarts) {
    moving = true;
    auto delegate = this->delegate();
    delegate->applicationWillFinishLaunching();
    launch(*delegate);

    EXPECT_EQ(steps, (std::vector<std::string>{"replace other copies", "detect deferred claim", "offer move"}));
    EXPECT_EQ(delegate->statusItem(), nullptr);
    EXPECT_EQ(delegate->desktop(), nullptr);
    EXPECT_FALSE(delegate->launched());
    delegate->openLinks({"quillory://nowhere/late"});
    EXPECT_EQ(delegate->pendingURLs(), QStringList{"quillory://nowhere/late"}) << "links keep waiting";
}

TEST_F(Launch, EarlyLinksWaitAndAreHandledInTheirOrderHalfASecondAfterTheLaunch) {
    auto delegate = this->delegate();
    delegate->applicationWillFinishLaunching();
    delegate->openLinks({"quillory://first", "quillory://second"});
    delegate->openURLs({QUrl("quillory://third")});
    EXPECT_EQ(delegate->pendingURLs().size(), 3);

    launch(*delegate);
    EXPECT_TRUE(delegate->pendingURLs().isEmpty()) << "the launch takes them";
    clock.advance(499ms);
    EXPECT_TRUE(openedLinks().empty()) << "not before the services have settled";
    clock.advance(1ms);
    EXPECT_EQ(openedLinks(), (std::vector<std::string>{"quillory://first", "quillory://second",
                                                        "quillory://third"}));

    delegate->openLinks({"quillory://after"});
    EXPECT_EQ(openedLinks().size(), 4u) << "once launched, a link is handled at once";
    EXPECT_EQ(openedLinks().back(), "quillory://after");
}

// A link the launched application can do nothing with is said on screen, in its toast.
TEST_F(Launch, ALinkThatOpensNothingIsToldInTheToast) {
    auto delegate = this->delegate();
    delegate->applicationWillFinishLaunching();
    launch(*delegate);
    ToastWindow* toast = ToastWindow::installed();
    ASSERT_NE(toast, nullptr);
    struct Case { QString link; bool told; };
    for (const auto& c : {Case{QStringLiteral("quillory://nowhere"), true}, Case{QStringLiteral("quillory://claim/%zz"), true},
                          Case{QStringLiteral("quillory://cancelled?purchase=p1"), false}}) {
        toast->hide();
        delegate->openLinks({c.link});
        EXPECT_EQ(toast->isVisible(), c.told) << c.link.toStdString();
        if (c.told) {
            EXPECT_EQ(toast->title(), QStringLiteral("Quillory can't open this link")) << c.link.toStdString();
        }
    }
}

TEST_F(Launch, QueuedLinksAreDroppedWhenTheDelegateIsGoneBeforeTheirTime) {
    auto delegate = this->delegate();
    delegate->applicationWillFinishLaunching();
    delegate->openLinks({"quillory://first"});
    launch(*delegate);
    delegate.reset();
    clock.advance(1s);
    EXPECT_TRUE(openedLinks().empty());
}

TEST_F(Launch, EarlyNotificationClickOpensTheSheetOnceHalfASecondAfterTheLaunch) {
    auto delegate = this->delegate();
    delegate->applicationWillFinishLaunching();
    Notifications::Response click;
    click.identifier = "boost-1";
    click.action = Notifications::kDefaultAction;
    notifications.respond(click);
    EXPECT_TRUE(delegate->openSheetWhenReady());

    launch(*delegate);
    EXPECT_FALSE(delegate->openSheetWhenReady());
    clock.advance(499ms);
    EXPECT_FALSE(delegate->sheetShown());
    clock.advance(1ms);
    EXPECT_TRUE(delegate->sheetShown());
    clock.advance(5s);
    EXPECT_TRUE(delegate->sheetShown()) << "opened once, not toggled shut again";
}

// The icon shows before the sheet is made: a click in between waits for the launch's last step.
TEST_F(Launch, NotificationClickBetweenTheIconAndTheSheetOpensItOnceTheLaunchEnds) {
    auto delegate = this->delegate();
    delegate->applicationWillFinishLaunching();
    delegate->applicationDidFinishLaunching();
    ASSERT_NE(delegate->statusItem(), nullptr);
    Notifications::Response click;
    click.identifier = "boost-1";
    click.action = Notifications::kDefaultAction;
    notifications.respond(click);
    EXPECT_TRUE(delegate->openSheetWhenReady());

    QCoreApplication::sendPostedEvents(delegate.get(), QEvent::MetaCall);
    EXPECT_FALSE(delegate->openSheetWhenReady());
    clock.advance(500ms);
    EXPECT_TRUE(delegate->sheetShown());
}

TEST_F(Launch, SwitchesRunOnceAtTheirDelays) {
    std::vector<QString> toasts;
    auto delegate = this->delegate({"quillory", "--open-sheet", "--data-deleted"});
    delegate->applicationWillFinishLaunching();
    launch(*delegate);
    Toast::setPresenter([&toasts](const Toast::Message& m) { toasts.push_back(m.title + " " + m.symbol); });

    clock.advance(499ms);
    EXPECT_FALSE(delegate->sheetShown());
    clock.advance(1ms);
    EXPECT_TRUE(delegate->sheetShown()) << "--open-sheet";
    EXPECT_TRUE(toasts.empty());
    clock.advance(500ms);
    EXPECT_EQ(toasts, std::vector<QString>{"Your Quillory data was deleted trash"});
    clock.advance(10s);
    EXPECT_EQ(toasts.size(), 1u);
    EXPECT_TRUE(delegate->sheetShown());
}

// The drag-out road end to end on the launched shell: a sticker lifted off the open sheet is held
// under the pointer, and letting go after a drag glues it there and keeps it in placements.json.
TEST_F(Launch, AStickerDraggedOutOfTheSheetIsGluedAndKept) {
    auto delegate = this->delegate();
    delegate->applicationWillFinishLaunching();
    launch(*delegate);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCursor::setPos(screen.center());
    delegate->toggleSheet();
    ASSERT_TRUE(delegate->sheetShown());
    ASSERT_FALSE(delegate->desktop()->stickers().empty());
    const Sticker sticker = delegate->desktop()->stickers().front();

    delegate->dragOut(sticker, false);
    ASSERT_TRUE(delegate->desktop()->held()) << "the sticker is in the hand";
    delegate->release(true);

    EXPECT_FALSE(delegate->sheetShown()) << "letting go puts the sheet away";
    EXPECT_TRUE(delegate->desktop()->isOnDesktop(sticker));
    const auto kept = PlacementStore::load();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.front().stickerId, sticker.id);
    // where it was let go: the pointer, at the middle of the screen
    EXPECT_NEAR(kept.front().x, screen.width() / 2.0, 2.0);
    EXPECT_NEAR(kept.front().y, screen.height() / 2.0, 2.0);
}

// Whether anything hears an action's signal. `isSignalConnected` is protected; naming it through a
// subclass gives a pointer to QObject's own member, which may be called on any object.
struct SignalPeek : QObject {
    static bool connected(const QObject& object, const char* signature) {
        const int index = object.metaObject()->indexOfSignal(QMetaObject::normalizedSignature(signature).constData());
        if (index < 0) return false;
        const auto isConnected = &SignalPeek::isSignalConnected;
        return (object.*isConnected)(object.metaObject()->method(index));
    }
};

// What a user can pick in a menu, in order ("—" for a divider, "Title ›" for a submenu), with every
// item that nothing would hear named in `dead`.
QStringList items(const QMenu& menu, QStringList& dead) {
    QStringList titles;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            titles << QStringLiteral("—");
        } else if (QMenu* sub = action->menu()) {
            titles << action->text() + QStringLiteral(" ›");
            const QStringList inside = items(*sub, dead);
            if (inside.isEmpty()) dead << action->text() + QStringLiteral(" (empty)");
            titles << inside;
        } else {
            titles << action->text();
            const bool heard = SignalPeek::connected(*action, "triggered(bool)") ||
                               (action->isCheckable() && SignalPeek::connected(*action, "toggled(bool)"));
            if (!heard) dead << action->text();
        }
    }
    return titles;
}

// The controls the application shows, as it builds them: the sheet made by the application's own
// sheet maker with the actions the launch gives it, its ⋯ menu, the window's shortcuts and the tray's
// menu. Nothing is shown whose feature this build does not have.
TEST_F(Launch, EveryControlTheApplicationShowsDoesSomething) {
    UserDefaults defaults(home / "sheet-config", "test");
    SheetRoom room({}, 900);
    AppSheet made({}, room, defaults, clock);
    auto delegate = this->delegate({}, made.maker());
    made.attach(*delegate);
    delegate->applicationWillFinishLaunching();
    launch(*delegate);
    auto* host = qobject_cast<SheetHost*>(delegate->popover()->content());
    ASSERT_NE(host, nullptr) << "the launch made the application's sheet, not the placeholder";
    auto* sheet = qobject_cast<SheetView*>(host->sheet());
    ASSERT_NE(sheet, nullptr);

    QStringList dead;
    const auto menu = sheet->headerMenu();
    EXPECT_EQ(items(*menu, dead), (QStringList{"Tidy Up", "Snap to Grid", "—", "—", "—", "—", "Quit Quillory"}));
    EXPECT_TRUE(dead.isEmpty()) << dead.join(QStringLiteral(", ")).toStdString();

    // A text the application shows sends nobody to a control it does not show.
    const QStringList shown = items(*menu, dead);
    for (const QString& control : {QStringLiteral("Link a Device"), QStringLiteral("Check for Updates"),
                                   QStringLiteral("Settings…"), QStringLiteral("Create Sticker")}) {
        const bool offered = std::any_of(shown.begin(), shown.end(), [&](const QString& t) { return t.startsWith(control); });
        if (!offered) {
            EXPECT_FALSE(DamagedKey::informativeText().contains(control)) << control.toStdString();
        }
    }

    // The sheet's buttons: each one is heard.
    for (auto* button : sheet->findChildren<QAbstractButton*>()) {
        EXPECT_NE(button->objectName(), QStringLiteral("sheet.make")) << "Create Sticker opens no window yet";
        if (!button->text().isEmpty()) {
            EXPECT_TRUE(SignalPeek::connected(*button, "clicked(bool)")) << button->text().toStdString();
        }
    }
    // The keys of the sheet and its popover.
    for (auto* shortcut : sheet->findChildren<QShortcut*>())
        EXPECT_NE(shortcut->key(), QKeySequence(Qt::CTRL | Qt::Key_N)) << "Ctrl+N would open no window";
    for (QAction* action : delegate->popover()->actions()) {
        EXPECT_NE(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma)) << "Settings would open no window";
        EXPECT_TRUE(SignalPeek::connected(*action, "triggered(bool)")) << action->text().toStdString();
    }
    // The tray: its menu, when it has one, holds only items that are heard.
    if (QMenu* trayMenu = delegate->statusItem()->contextMenu()) {
        items(*trayMenu, dead);
        EXPECT_TRUE(dead.isEmpty()) << dead.join(QStringLiteral(", ")).toStdString();
    }
}
}

namespace {
// A Popular sticker and an emoji taken off the sheet through the launched shell's own hand are
// still on the desk, with their windows, after the application is made again from its files.
TEST_F(Launch, APopularCopyAndAnEmojiTakenOffTheSheetComeBackAfterARestart) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    std::string duck;
    const std::string emoji = "🦆";
    {
        auto delegate = this->delegate();
        delegate->applicationWillFinishLaunching();
        launch(*delegate);
        ASSERT_FALSE(delegate->desktop()->popular().entries().empty());
        const PopularEntry entry = delegate->desktop()->popular().entries().front();
        duck = entry.id;
        QCursor::setPos(screen.center());
        delegate->toggleSheet();
        delegate->hand()->dragOutPopular(entry);
        ASSERT_TRUE(delegate->desktop()->held()) << "the popular sticker is in the hand";
        delegate->release(true);
        QCursor::setPos(screen.center() + QPoint(-300, -200));
        delegate->toggleSheet();
        delegate->hand()->dragOutEmoji(emoji);
        ASSERT_TRUE(delegate->desktop()->held()) << "the emoji is in the hand";
        delegate->release(true);
        ASSERT_EQ(PlacementStore::load().size(), 2u);
    }
    auto again = this->delegate();
    again->applicationWillFinishLaunching();
    launch(*again);
    Desktop& desktop = *again->desktop();
    ASSERT_EQ(desktop.placements().size(), 2u) << "both placements find their stickers";
    EXPECT_TRUE(desktop.hasCopy(duck));
    EXPECT_TRUE(desktop.hasCopy(EmojiCatalog::id(emoji)));
    for (const auto& placement : desktop.placements())
        EXPECT_TRUE(QTest::qWaitFor([&] { return desktop.window(placement.id) != nullptr; }, 10000))
            << placement.stickerId << " has its window again";
}
}
