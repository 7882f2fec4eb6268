#include "Shell/app/App.h"

#include "Sheet/ui/SheetActions.h"
#include "Shell/services/LinkRouter.h"
#include "Shell/services/NotificationRouter.h"
#include "Shell/services/SheetHand.h"
#include "Shell/ui/SheetPopover.h"
#include "Sheet/ui/SheetFocus.h"
#include "Market/ui/ToastWindow.h"
#include "Market/services/Toast.h"
#include "Desk/render/Sticker.h"

#include "Desk/services/ArtCache.h"
#include "Desk/render/Catalog.h"
#include "Desk/services/CopyEvents.h"
#include "Api/services/DamagedKey.h"
#include "Api/services/KeyringTrouble.h"
#include "Desk/ui/DeskVisibility.h"
#include "Desk/services/Desktop.h"
#include "Desk/core/Haptics.h"
#include "Desk/services/IconPusher.h"
#include "Live/services/LiveStickers.h"
#include "Desk/ui/StickerPanel.h"
#include "Base/core/UserDefaults.h"
#include "platform/linux/NoHaptics.h"
#include "platform/linux/QtScreens.h"
#include "platform/linux/LazySoundPlayer.h"
#include "platform/linux/X11DeskPanels.h"
#include "platform/linux/X11FocusWatch.h"
#include "platform/linux/X11FrontApplication.h"
#include "platform/linux/X11DesktopSurroundings.h"
#include "Shell/render/MenuBarGlyph.h"
#include "Api/services/ServerFlags.h"
#include "Base/core/SystemLog.h"
#include "Base/core/Trace.h"
#include "Api/services/UsageCounter.h"
#include "platform/BundleInfo.h"
#include "platform/Clock.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QVBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QPalette>
#include <QScreen>
#include <QSystemTrayIcon>

#include <chrono>

namespace {
constexpr Clock::Duration kPendingLinksDelay{500};
constexpr Clock::Duration kDataDeletedToastDelay{1000};
constexpr Clock::Duration kPushIconsDelay{2000};
constexpr double kKeyringToastSeconds = 6;
constexpr double kLinkToastSeconds = 3;

// The keyboard leaving the sheet for another application: the click elsewhere, as X11 tells it.
FocusWatch& focusWatch() {
    static X11FocusWatch watch;
    return watch;
}

// The tray has no template tinting: draw the glyph light on dark panels and dark on light ones.
QIcon statusIcon() {
    const bool darkPanel = QApplication::palette().color(QPalette::Window).lightness() < 128;
    const QColor ink = darkPanel ? QColor(Qt::white) : QColor(Qt::black);
    QIcon icon;
    for (int pixels : {16, 22, 24, 32, 48, 64}) icon.addPixmap(QPixmap::fromImage(MenuBarGlyph::image(pixels, ink)));
    return icon;
}

// The damaged-key offer. The key is unusable already, so the first button, a new key, is the default.
bool askToMakeNewKey() {
    QMessageBox alert(QMessageBox::Warning, DamagedKey::message(), DamagedKey::message());
    alert.setInformativeText(DamagedKey::informativeText());
    QPushButton* makeNew = alert.addButton(DamagedKey::makeNewKeyButton(), QMessageBox::AcceptRole);
    QPushButton* notNow = alert.addButton(DamagedKey::notNowButton(), QMessageBox::RejectRole);
    alert.setDefaultButton(makeNew);
    alert.setEscapeButton(notNow);
    alert.raise();
    alert.activateWindow();
    alert.exec();
    return alert.clickedButton() == makeNew;
}
}

AppDelegate::AppDelegate(const BundleInfo& bundle, Clock& clock, Notifications* notifications, SheetMaker sheetMaker,
                         Hooks hooks, QObject* parent)
    : QObject(parent), bundle_(bundle), clock_(clock), notifications_(notifications),
      sheetMaker_(std::move(sheetMaker)), hooks_(std::move(hooks)) {}

AppDelegate::~AppDelegate() {
    *alive_ = false;
    // The toast window runs on this delegate's clock, which need not outlive it.
    if (toastsInstalled_) ToastWindow::uninstall();
    if (notifications_) notifications_->setResponder({});
}

void AppDelegate::step(std::string_view name) {
    if (hooks_.onLaunchStep) hooks_.onLaunchStep(name);
}

void AppDelegate::applicationWillFinishLaunching() {
    installRouters();
    if (!bundle_.bundleIdentifier()) {
        SystemLog::write("Quillory: no bundle identifier, so no notifications in this run");
        return;
    }
    if (notifications_)
        notifications_->setResponder([this, alive = std::weak_ptr<bool>(alive_)](const Notifications::Response& r) {
            if (!alive.expired()) notificationResponse(r);
        });
}

void AppDelegate::applicationDidFinishLaunching() {
    // Each feature starts at its own place in this order; those this build does not have yet keep
    // their place as a named step, so the order stays the one the features rely on when they arrive.
    step("replace other copies");
    step("detect deferred claim");
    step("offer move");
    if (hooks_.offerMove && hooks_.offerMove()) {
        // The copy in the new place takes over; this process is about to quit and starts nothing.
        Trace::log("launch: moving to the applications folder, nothing more starts here");
        return;
    }
    step("open at login once");
    step("feedback");
    step("starter pack");
    step("desktop");
    installDesktop();
    step("popular refresh");
    step("make model");
    launched_ = true;   // links from here on have the models they need
    step("kept watch");
    step("seasons");
    step("edition alerts permission");
    step("season refresh");
    step("main menu");
    step("status item");
    installStatusItem();

    // The icon is all the launch owes the user before the event loop runs: the tray embeds it while
    // the steps after it (the sheet, the services) run from the loop's next turn, in their order.
    QMetaObject::invokeMethod(this, &AppDelegate::finishLaunching, Qt::QueuedConnection);
}

void AppDelegate::finishLaunching() {
    step("messages menu hooks");
    step("popover");
    installPopover();
    step("placed hook");
    if (desktop_) desktop_->onPlaced = [] {};
    step("sheet");
    installSheet();
    ToastWindow::install(clock_);
    toastsInstalled_ = true;
    step("feedback host");
    step("developer switches");
    readSwitches();
    step("takedowns");
    step("window hooks");
    DamagedKey::setAsk(askToMakeNewKey);
    KeyringTrouble::setTell([](const QString& sentence) {
        Toast::show(sentence, std::nullopt, QStringLiteral("exclamationmark.triangle"), kKeyringToastSeconds);
    });
    step("advent desktop");
    step("advent and link window hooks");
    step("create actions");
    step("sheet closer");
    step("settings actions");
    step("data deleted");
    if (dataDeleted_) {
        clock_.after(kDataDeletedToastDelay, [] {
            //: Toast shown when the application starts again after Delete My Data
            Toast::show(tr("Your Quillory data was deleted"), std::nullopt, QStringLiteral("trash"), 3);
        });
    }
    step("link and sticker hooks");
    step("sponsored refresh");
    step("board alerts");
    step("server flags");
    ServerFlags::shared().refresh(false);
    step("version gate");
    step("usage counter");
    UsageCounter::shared().start();
    step("company news");
    step("pet store");
    step("window and kitchen hooks");
    step("updates");
    step("friend art warm-up");
    step("selfie decorations");
    step("sticker send hooks");
    step("messages");

    step("pending links");
    const QStringList queued = std::exchange(pendingURLs_, {});
    if (!queued.isEmpty()) {
        clock_.after(kPendingLinksDelay, [this, alive = std::weak_ptr<bool>(alive_), queued] {
            for (const QString& link : queued) {
                if (alive.expired()) return;
                handle(link);
            }
        });
    }
    step("deferred claim");
    step("sheet when ready");
    finished_ = true;
    if (std::exchange(openSheetWhenReady_, false)) {
        clock_.after(kPendingLinksDelay, [this, alive = std::weak_ptr<bool>(alive_)] {
            if (!alive.expired() && !sheetShown()) toggleSheet();
        });
    }
}

void AppDelegate::applicationWillTerminate() {
    if (hooks_.stopLiving) hooks_.stopLiving();
}

// The switches a developer (or the restart after Delete My Data) starts the application with; each
// runs once, after the launch has settled.
void AppDelegate::readSwitches() {
    const QStringList arguments = hooks_.arguments ? hooks_.arguments() : QCoreApplication::arguments();
    if (arguments.contains(QLatin1String("--open-sheet"))) {
        clock_.after(kPendingLinksDelay, [this, alive = std::weak_ptr<bool>(alive_)] {
            if (!alive.expired()) toggleSheet();
        });
    }
    if (arguments.contains(QLatin1String("--push-icons"))) {
        clock_.after(kPushIconsDelay, [this, alive = std::weak_ptr<bool>(alive_)] {
            if (alive.expired() || !desktop_) return;
            UserDefaults::standard().set("pushIcons", true);
            IconPusher::shared().enable(desktop_->stickerRects());
        });
    }
    dataDeleted_ = arguments.contains(QLatin1String("--data-deleted"));
}

// The desk: the starter pack, the popular pack, one panel per placed sticker, and the services that
// follow what happens on it.
void AppDelegate::installDesktop() {
    static QtScreens screens;
    static X11DeskPanels panels;
    static X11DesktopSurroundings surroundings;
    static DeskVisibility visibility(surroundings, clock_);
    static LazySoundPlayer sounds;
    static LinkOpener opener;
    static const StickerServices stickerServices{clock_, screens, opener, sounds, UserDefaults::standard(), visibility};
    Haptics::install(std::make_shared<NoHaptics>());

    auto& flags = ServerFlags::shared();
    Desktop::Services services{screens, StickerPanel::factory(panels, stickerServices), ArtCache::shared(), UserDefaults::standard(),
                               clock_};
    services.features = [&flags] { return flags.flags().features; };
    services.liveStickersEnabled = [] { return LiveStickers::enabled(UserDefaults::standard()); };
    services.recordCopyEvent = [](const std::string& id, const std::string& kind) { CopyEvents::shared().record(id, kind); };
    services.pushIcons = [](Rect rect) { IconPusher::shared().push(rect); };
    services.noteUsage = [](UsageName name) {
        if (UsageCounter::shared().started()) UsageCounter::shared().note(name);
    };
    desktop_ = std::make_unique<Desktop>(Catalog::load("starter", false).stickers, PopularBoard::builtIn(), true,
                                         std::move(services));
    desktop_->followFeatures(flags.flags().features);
    connect(&flags, &ServerFlags::flagsChanged, desktop_.get(),
            [desktop = desktop_.get(), &flags] { desktop->followFeatures(flags.flags().features); });
    auto reconcile = [desktop = desktop_.get()] { desktop->reconcile(); };
    auto followScreen = [this, reconcile](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, desktop_.get(), reconcile);
        connect(screen, &QScreen::logicalDotsPerInchChanged, desktop_.get(), reconcile);
    };
    for (QScreen* screen : QGuiApplication::screens()) followScreen(screen);
    connect(qApp, &QGuiApplication::screenAdded, desktop_.get(), [followScreen, reconcile](QScreen* screen) {
        followScreen(screen);
        reconcile();
    });
    connect(qApp, &QGuiApplication::screenRemoved, desktop_.get(), reconcile);
    connect(qApp, &QGuiApplication::primaryScreenChanged, desktop_.get(), reconcile);
}

void AppDelegate::installStatusItem() {
    statusItem_ = new QSystemTrayIcon(statusIcon(), this);
    statusItem_->setToolTip(QStringLiteral("Quillory"));
    connect(statusItem_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        using StatusClick::Event;
        // The second press of a quick double click is a press all the same, and toggles again.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            statusClicked(QGuiApplication::keyboardModifiers() & Qt::ControlModifier ? Event::controlLeftDown : Event::leftDown);
        else if (reason == QSystemTrayIcon::Context)
            statusClicked(Event::rightUp);
    });
    // An embedded (XEmbed) icon turns the second of two quick right clicks into a double click
    // and reports nothing for it; each right click toggles all the same, so it is caught here.
    qApp->installEventFilter(this);
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // Links and notifications still reach the application; the sheet opens from them.
        SystemLog::write("Quillory: this desktop shows no system tray, so there is no tray icon in this run");
    }
    statusItem_->show();
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick && watched->inherits("QSystemTrayIconSys") &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        statusClicked(StatusClick::Event::rightUp);
        return true;
    }
    return false;
}

bool AppDelegate::messagingAvailable() const {
    if (hooks_.messagingAvailable) return hooks_.messagingAvailable();
    return ServerFlags::shared().flags().features.contains(Feature::messages);
}

void AppDelegate::statusClicked(std::optional<StatusClick::Event> event) {
    QWidget* gate = hooks_.versionGateWindow ? hooks_.versionGateWindow() : nullptr;
    switch (StatusClick::dispatch(gate != nullptr, event, event && messagingAvailable())) {
    case StatusClick::Answer::bringGateForward:
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window != gate && window->isVisible() && window != popover_.get()) window->hide();
        closeSheet();
        gate->show();
        gate->raise();
        gate->activateWindow();
        return;
    case StatusClick::Answer::openMessagesMenu:
        if (QMenu* menu = hooks_.messagesMenu ? hooks_.messagesMenu() : nullptr) {
            closeSheet();
            const QRect icon = statusItem_ ? statusItem_->geometry() : QRect();
            menu->exec(icon.isValid() && !icon.isEmpty() ? icon.bottomLeft() : QCursor::pos());
            return;
        }
        toggleSheet();
        return;
    case StatusClick::Answer::toggleSheet:
        toggleSheet();
        return;
    }
}

// The popover closes only when told: the delegate hears its close requests and decides.
void AppDelegate::installPopover() {
    popover_ = std::make_unique<SheetPopover>();
    connect(popover_.get(), &SheetPopover::closeRequested, this, [this](const QString& why) {
        Trace::log("sheet: " + why.toStdString() + ", closing");
        closeSheet();
    });
    connect(popover_.get(), &SheetPopover::closed, this, [this] {
        const bool holding = desktop_ && desktop_->held();
        Trace::log(std::string("sheet closed; holding ") + (holding ? "true" : "false"));
        popover_->stopWatchingClicks();
        focusWatch().watch(0, {});
    });
    installShortcuts(popover_.get());
}

void AppDelegate::installSheet() {
    SheetActions actions;
    auto weak = [this](auto body) {
        return [alive = std::weak_ptr<bool>(alive_), body](auto&&... args) {
            if (!alive.expired()) body(std::forward<decltype(args)>(args)...);
        };
    };
    actions.dragOut = weak([this](const Sticker& s) { hand_->dragOut(s, false); });
    actions.dragOutCopy = weak([this](const Sticker& s) { hand_->dragOut(s, true); });
    actions.dragOutPopular = weak([this](const PopularEntry& e) { hand_->dragOutPopular(e); });
    actions.dragOutEmoji = weak([this](const std::string& emoji) { hand_->dragOutEmoji(emoji); });
    actions.release = weak([this](bool moved) { hand_->release(moved); });
    actions.quit = [] { QCoreApplication::quit(); };
    // Make, updates, redeem, advent, linking, deletion and uninstall join with their windows.

    SheetHand::Surface surface;
    surface.pick = [this](const Sticker& s) {
        if (desktop_) desktop_->pick(s);
    };
    // A copy or an emoji joins the collection as it is stuck down, so it is still here at the next start.
    surface.takeCopy = [this](const Sticker& s) {
        if (desktop_) desktop_->takeCopy(s);
    };
    surface.takeEmoji = [this](const std::string& emoji) {
        if (desktop_) desktop_->takeEmoji(emoji);
    };
    surface.dropHeld = [this] {
        if (desktop_) desktop_->dropHeld();
    };
    surface.holding = [this] { return desktop_ && desktop_->held(); };
    surface.localPopular = [this](const std::string& id) {
        return desktop_ ? desktop_->popular().localSticker(id) : std::nullopt;
    };
    surface.sheetShown = [this] { return sheetShown(); };
    surface.openSheet = [this] { toggleSheet(); };
    surface.closeSheet = [this] { closeSheet(); };
    surface.fadeSheet = [this] { popover_->fade(); };
    surface.unfadeSheet = [this] { popover_->unfade(); };
    hand_ = std::make_unique<SheetHand>(std::move(surface), clock_);

    popover_->setContent(sheetMaker_ ? sheetMaker_(actions) : placeholderSheet(actions));
}

// A tray program has no main menu: its commands are the standard shortcuts of our windows.
void AppDelegate::installShortcuts(QWidget* window) {
    struct Command { QKeySequence keys; const char* slot; };
    const Command edits[] = {{QKeySequence::Undo, "undo"}, {QKeySequence::Redo, "redo"}, {QKeySequence::Cut, "cut"},
                             {QKeySequence::Copy, "copy"}, {QKeySequence::Paste, "paste"},
                             {QKeySequence::SelectAll, "selectAll"}};
    for (const auto& [keys, slot] : edits) {
        auto* action = new QAction(window);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, window, [slot = slot] {
            if (QWidget* focused = QApplication::focusWidget()) QMetaObject::invokeMethod(focused, slot);
        });
        window->addAction(action);
    }
    // Settings come with their window; until then the shortcut would open nothing.
    if (hooks_.openSettings) {
        //: Menu item: opens the settings window
        auto* settings = new QAction(tr("Settings…"), window);
        settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
        connect(settings, &QAction::triggered, this, [open = hooks_.openSettings] { open(); });
        window->addAction(settings);
    }
    //: Edit menu item
    auto* close = new QAction(tr("Close Window"), window);
    close->setShortcut(QKeySequence::Close);
    connect(close, &QAction::triggered, this, [this, window] {
        if (window == popover_.get())
            closeSheet();
        else
            window->close();
    });
    window->addAction(close);
}

std::unique_ptr<QWidget> AppDelegate::placeholderSheet(const SheetActions& actions) {
    auto sheet = std::make_unique<QWidget>();
    sheet->setObjectName(QStringLiteral("QuilloryPlaceholderSheet"));
    sheet->setFixedWidth(kPlaceholderSheetWidth);
    auto* layout = new QVBoxLayout(sheet.get());
    layout->addWidget(new QLabel(QStringLiteral("Quillory")));
    //: Button of the sheet that quits the application
    auto* quit = new QPushButton(tr("Quit Quillory"));
    connect(quit, &QPushButton::clicked, sheet.get(), [quit = actions.quit] {
        if (quit) quit();
    });
    layout->addWidget(quit);
    return sheet;
}

bool AppDelegate::sheetShown() const { return popover_ && popover_->shown(); }

void AppDelegate::toggleSheet() {
    if (!popover_) return;
    if (sheetShown()) {
        closeSheet();
        return;
    }
    static const X11FrontApplication front;
    Trace::log(std::string("sheet opening; active ") +
               (QGuiApplication::applicationState() == Qt::ApplicationActive ? "true" : "false") + ", front " +
               front.name().value_or("?"));
    const QRect anchor = statusItem_ ? statusItem_->geometry() : QRect();
    if (hooks_.sheetRoom) {
        const QScreen* screen = QGuiApplication::screenAt(anchor.isValid() ? anchor.center() : QCursor::pos());
        hooks_.sheetRoom(screen ? std::optional<double>(screen->availableGeometry().height()) : std::nullopt);
    }
    popover_->open(anchor, QCursor::pos());
    ServerFlags::shared().refresh(false);
    SheetFocus::claimAfterOpening(clock_, popover_.get(), [this, alive = std::weak_ptr<bool>(alive_)] {
        return !alive.expired() && sheetShown();
    });
    popover_->watchOutsideClicks();
    focusWatch().watch(popover_->winId(), [this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired() || !sheetShown() || QApplication::activeModalWidget()) return;
        Trace::log("global click: closing the sheet");
        closeSheet();
    });
    Trace::log(std::string("sheet open; active ") + (QGuiApplication::applicationState() == Qt::ApplicationActive ? "true" : "false") +
               ", key " + (popover_->isActiveWindow() ? "true" : "false"));
}

void AppDelegate::closeSheet() {
    if (!popover_ || !popover_->shown()) return;
    // While feedback presents its report over the sheet, the sheet stays.
    if (hooks_.feedbackPresenting && hooks_.feedbackPresenting()) return;
    popover_->close();
}

void AppDelegate::dragOut(const Sticker& sticker, bool copy) {
    if (hand_) hand_->dragOut(sticker, copy);
}

void AppDelegate::release(bool moved) {
    if (hand_) hand_->release(moved);
}

void AppDelegate::peelIntoHand(const Sticker& sticker) {
    if (hand_) hand_->peelIntoHand(sticker);
}

void AppDelegate::installRouters() {
    LinkRouter::Hooks links;
    links.livingOpen = [] { return ServerFlags::shared().flags().features.contains(Feature::living); };
    // Claims, redeem codes, adds and the checkout hand-backs join with their features.
    links.opensNothing = [] {
        //: Toast shown when a link handed to Quillory is malformed or leads to nothing this version has
        Toast::show(tr("Quillory can't open this link"), std::nullopt, QStringLiteral("exclamationmark.triangle"),
                    kLinkToastSeconds);
    };
    links_ = std::make_unique<LinkRouter>(std::move(links));

    NotificationRouter::Hooks clicks;
    clicks.shellReady = [this] { return desktop_ && statusItem_; };
    // The sheet opens from the status item once the launch has made it; a click before then waits
    // for the launch's last step, as one before the icon does.
    clicks.statusItemExists = [this] { return statusItem_ != nullptr && finished_; };
    clicks.sheetShown = [this] { return sheetShown(); };
    clicks.toggleSheet = [this] { toggleSheet(); };
    clicks.openSheetWhenReady = [this] { openSheetWhenReady_ = true; };
    clicks.habitsOpen = [] { return ServerFlags::shared().flags().features.contains(Feature::habits); };
    clicks_ = std::make_unique<NotificationRouter>(std::move(clicks), clock_);
}

void AppDelegate::notificationResponse(const Notifications::Response& response) {
    if (clicks_) clicks_->route(response);
}

void AppDelegate::openLinks(const QStringList& links) {
    if (!launched_) {
        pendingURLs_.append(links);
        return;
    }
    for (const QString& link : links) handle(link);
}

void AppDelegate::openURLs(const QList<QUrl>& urls) {
    QStringList links;
    for (const QUrl& url : urls) links << url.toString(QUrl::FullyEncoded);
    openLinks(links);
}

void AppDelegate::handle(const QString& link) {
    if (links_) links_->route(link);
}

void AppDelegate::handle(const QUrl& url) {
    handle(url.toString(QUrl::FullyEncoded));
}

QString AppDelegate::logLine(const QUrl& url) { return LinkRouter::logLine(url); }
