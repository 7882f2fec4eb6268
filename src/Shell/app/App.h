#pragma once
// The application delegate: launch, the tray item and its clicks, the sheet popover, lifting stickers
// off the sheet, links handed to the application and clicks on its notifications.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "Shell/core/StatusClick.h"
#include "platform/Notifications.h"

class BundleInfo;
class Clock;
class Desktop;
class LinkRouter;
class NotificationRouter;
class QMenu;
class QSystemTrayIcon;
class QWidget;
class SheetHand;
class SheetPopover;
struct SheetActions;
struct Sticker;

class AppDelegate : public QObject {
    Q_OBJECT
public:
    // Makes the sheet's view with the actions it calls; the popover owns what it returns.
    using SheetMaker = std::function<std::unique_ptr<QWidget>(const SheetActions&)>;

    // The services of features this build does not have yet keep their place here: the launch calls
    // each where its feature starts, and an empty one does nothing.
    struct Hooks {
        std::function<void(std::string_view step)> onLaunchStep;   // names each launch step as it runs
        std::function<bool()> messagingAvailable;                   // default: the server's `messages` feature
        std::function<QMenu*()> messagesMenu;
        std::function<QWidget*()> versionGateWindow;                // the blocking update window, when up
        std::function<bool()> feedbackPresenting;
        std::function<void()> openSettings;
        // The offer to move the application into place; true when the move is under way and this
        // process is about to quit, so the launch stops.
        std::function<bool()> offerMove;
        // The command line the launch reads its switches from; default: the process's own.
        std::function<QStringList()> arguments;
        // At quitting: the living stickers stop and write their state at once.
        std::function<void()> stopLiving;
        // The sheet is about to open on a screen whose free area is that tall (nothing: no screen known),
        // so it can size itself to what that screen allows.
        std::function<void(std::optional<double> visibleHeight)> sheetRoom;
    };

    // `clock` runs the application's delays and must outlive the delegate; `notifications` is the
    // desktop's notification centre, or none when this run has none.
    AppDelegate(const BundleInfo& bundle, Clock& clock, Notifications* notifications, SheetMaker sheetMaker,
                Hooks hooks = {}, QObject* parent = nullptr);
    ~AppDelegate() override;

    void applicationWillFinishLaunching();
    // The launch up to the status item; the steps after it run from the event loop's next turn.
    void applicationDidFinishLaunching();
    // The application is quitting: only the living stickers are stopped; nothing else is done.
    void applicationWillTerminate();

    // Links handed to the application (its own command line, a later start, the desktop's URL handler).
    // Before the launch has finished they wait in `pendingURLs` and are handled 0.5 s after it.
    void openLinks(const QStringList& links);
    void openURLs(const QList<QUrl>& urls);
    void handle(const QString& link);
    void handle(const QUrl& url);

    // The loggable form of a link: tokens never reach a log.
    static QString logLine(const QUrl& url);

    // The status item's click, after the tray told which button.
    void statusClicked(std::optional<StatusClick::Event> event);
    void toggleSheet();
    void closeSheet();
    bool sheetShown() const;
    SheetPopover* popover() const { return popover_.get(); }

    // Lifting stickers off the sheet (the sheet's actions land here).
    void dragOut(const Sticker& sticker, bool copy);
    void release(bool moved);
    void peelIntoHand(const Sticker& sticker);
    SheetHand* hand() const { return hand_.get(); }

    // A response to one of the application's notifications.
    void notificationResponse(const Notifications::Response& response);

    bool launched() const { return launched_; }
    // Every step of the launch has run, the last ones from the event loop.
    bool launchFinished() const { return finished_; }
    bool openSheetWhenReady() const { return openSheetWhenReady_; }
    const QStringList& pendingURLs() const { return pendingURLs_; }
    QSystemTrayIcon* statusItem() const { return statusItem_; }
    // The desktop store, made at launch and kept for the life of the process.
    Desktop* desktop() const { return desktop_.get(); }

    static constexpr int kPlaceholderSheetWidth = 340;
    // A sheet for builds without the sticker sheet: a title and the quit button.
    static std::unique_ptr<QWidget> placeholderSheet(const SheetActions& actions);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void step(std::string_view name);
    void finishLaunching();
    void installStatusItem();
    void installDesktop();
    void installPopover();
    void installSheet();
    void readSwitches();
    void installRouters();
    void installShortcuts(QWidget* window);
    bool messagingAvailable() const;

    const BundleInfo& bundle_;
    Clock& clock_;
    Notifications* notifications_;
    SheetMaker sheetMaker_;
    Hooks hooks_;
    bool launched_ = false;
    bool finished_ = false;
    bool openSheetWhenReady_ = false;
    bool dataDeleted_ = false;
    bool toastsInstalled_ = false;
    QStringList pendingURLs_;
    QSystemTrayIcon* statusItem_ = nullptr;
    std::unique_ptr<Desktop> desktop_;
    std::unique_ptr<SheetPopover> popover_;
    std::unique_ptr<SheetHand> hand_;
    std::unique_ptr<LinkRouter> links_;
    std::unique_ptr<NotificationRouter> clicks_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
