#include "Shell/app/App.h"

#include "Desk/services/ArtCache.h"
#include "Desk/render/Catalog.h"
#include "Desk/services/CopyEvents.h"
#include "Api/services/DamagedKey.h"
#include "Desk/ui/DeskVisibility.h"
#include "Desk/services/Desktop.h"
#include "Desk/core/Haptics.h"
#include "Desk/services/IconPusher.h"
#include "Live/services/LiveStickers.h"
#include "Desk/ui/StickerPanel.h"
#include "Base/core/UserDefaults.h"
#include "platform/linux/NoHaptics.h"
#include "platform/linux/QtScreens.h"
#include "platform/linux/QtSoundPlayer.h"
#include "platform/linux/X11DeskPanels.h"
#include "platform/linux/X11DesktopSurroundings.h"
#include "Shell/render/MenuBarGlyph.h"
#include "Api/services/ServerFlags.h"
#include "Base/core/SystemLog.h"
#include "Base/core/Trace.h"
#include "Api/services/UsageCounter.h"
#include "platform/BundleInfo.h"
#include "platform/Clock.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QPalette>
#include <QRegularExpression>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QUrlQuery>

#include <chrono>

namespace {
constexpr Clock::Duration kPendingLinksDelay{500};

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

AppDelegate::AppDelegate(const BundleInfo& bundle, Clock& clock, QObject* parent)
    : QObject(parent), bundle_(bundle), clock_(clock) {}

AppDelegate::~AppDelegate() {
    if (pendingLinksTimer_) clock_.cancel(pendingLinksTimer_);
}

void AppDelegate::applicationWillFinishLaunching() {
    if (!bundle_.bundleIdentifier()) SystemLog::write("Quillory: no bundle identifier, so no notifications in this run");
}

void AppDelegate::applicationDidFinishLaunching() {
    installDesktop();
    installStatusItem();
    DamagedKey::setAsk(askToMakeNewKey);
    ServerFlags::shared().refresh(false);
    UsageCounter::shared().start();
    launched_ = true;

    const QList<QUrl> queued = std::exchange(pendingURLs_, {});
    if (!queued.isEmpty()) {
        pendingLinksTimer_ = clock_.after(kPendingLinksDelay, [this, queued] {
            pendingLinksTimer_ = 0;
            for (const QUrl& url : queued) handle(url);
        });
    }
}

// The desk: the starter pack, the popular pack, one panel per placed sticker, and the services that
// follow what happens on it.
void AppDelegate::installDesktop() {
    static QtScreens screens;
    static X11DeskPanels panels;
    static X11DesktopSurroundings surroundings;
    static DeskVisibility visibility(surroundings, clock_);
    static QtSoundPlayer sounds;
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
    // Linux trays show a context menu on right click; without one the user could not quit.
    statusMenu_ = std::make_unique<QMenu>();
    statusMenu_->addAction(tr("Quit Quillory"), qApp, &QCoreApplication::quit);
    statusItem_->setContextMenu(statusMenu_.get());
    if (!QSystemTrayIcon::isSystemTrayAvailable()) Trace::log("status item: this desktop shows no system tray");
    statusItem_->show();
}

void AppDelegate::openURLs(const QList<QUrl>& urls) {
    if (!launched_) {
        pendingURLs_.append(urls);
        return;
    }
    for (const QUrl& url : urls) handle(url);
}

void AppDelegate::handle(const QUrl& url) {
    SystemLog::write("Quillory: opened by " + logLine(url).toStdString());
}

QString AppDelegate::logLine(const QUrl& url) {
    if (!url.isValid() || url.isEmpty()) return QStringLiteral("a link that is not a URL");
    QString line = url.scheme().toLower() + QStringLiteral("://") + url.host().toLower();
    const QString path = url.path();
    if (!path.isEmpty() && path != QLatin1String("/")) line += QStringLiteral("/…");

    static const QRegularExpression nameShape(QStringLiteral("^[a-z_]{1,12}$"));
    QStringList names;
    for (const auto& item : QUrlQuery(url).queryItems()) {
        if (nameShape.match(item.first).hasMatch()) names << item.first;
    }
    if (!names.isEmpty()) line += QLatin1Char('?') + names.join(QLatin1Char('&'));
    return line;
}
