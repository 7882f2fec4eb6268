#pragma once
// The application delegate: launch, the tray item, links handed to the application.
#include <QList>
#include <QObject>
#include <QUrl>

#include <cstdint>
#include <memory>

class BundleInfo;
class Clock;
class Desktop;
class QMenu;
class QSystemTrayIcon;

class AppDelegate : public QObject {
    Q_OBJECT
public:
    // `clock` runs the application's delays and must outlive the delegate.
    AppDelegate(const BundleInfo& bundle, Clock& clock, QObject* parent = nullptr);
    ~AppDelegate() override;

    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();

    // Links handed to the application (its own command line, a later start, the desktop's URL handler).
    // Before the launch has finished they wait in `pendingURLs` and are handled 0.5 s after it.
    void openURLs(const QList<QUrl>& urls);
    void handle(const QUrl& url);

    // The loggable form of a link: tokens never reach a log.
    static QString logLine(const QUrl& url);

    bool launched() const { return launched_; }
    const QList<QUrl>& pendingURLs() const { return pendingURLs_; }
    QSystemTrayIcon* statusItem() const { return statusItem_; }
    // The desktop store, made at launch and kept for the life of the process.
    Desktop* desktop() const { return desktop_.get(); }

private:
    void installStatusItem();
    void installDesktop();

    const BundleInfo& bundle_;
    Clock& clock_;
    std::uint64_t pendingLinksTimer_ = 0;   // a Clock::TimerId; 0 when none waits
    bool launched_ = false;
    QList<QUrl> pendingURLs_;
    QSystemTrayIcon* statusItem_ = nullptr;
    std::unique_ptr<QMenu> statusMenu_;
    std::unique_ptr<Desktop> desktop_;
};
