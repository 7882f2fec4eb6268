#include "Shell/app/Entry.h"

#include "Shell/app/App.h"
#include "Shell/app/AppSheet.h"
#include "Shell/app/DeveloperModes.h"
#include "Shell/app/Language.h"
#include "Shell/core/LanguageRestart.h"
#include "Shell/services/LinkHandler.h"
#include "Shell/services/SingleInstance.h"
#include "Base/core/Allocator.h"
#include "Base/core/Trace.h"
#include "Base/core/UserDefaults.h"
#include "Sheet/services/SheetNav.h"
#include "platform/linux/DBusNotifications.h"
#include "platform/linux/InfoJsonBundle.h"
#include "platform/linux/JournalSystemLog.h"
#include "platform/linux/SystemClock.h"
#include "platform/linux/XdgAppFolders.h"

#include <QApplication>
#include <QScreen>
#include <QThreadPool>
#include <QWidget>
#include <QUrl>

#include <cstdio>
#include <memory>

namespace Entry {
namespace {
#ifdef NDEBUG
constexpr bool kDebugBuild = false;
#else
constexpr bool kDebugBuild = true;
#endif

// Links among the arguments: what the desktop's URL handler passes, and what a later start hands over.
// They stay text until the routing has looked at them, so a hostile one is refused with its reason.
QStringList links(const QStringList& arguments) {
    QStringList found;
    for (const QString& argument : arguments) {
        const QString scheme = argument.section(QLatin1Char(':'), 0, 0).toLower();
        if (scheme == QLatin1String("quillory") || scheme == QLatin1String("https") || scheme == QLatin1String("http"))
            found << argument;
    }
    return found;
}

// Sticker windows need X11 stacking; native Wayland cannot place them, so Quillory runs on XWayland.
bool chooseDisplay() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return true;
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        return true;
    }
    std::fprintf(stderr, "quillory: no X display (DISPLAY is not set). Quillory runs in an X11 session, "
                         "or under XWayland on a Wayland desktop.\n");
    return false;
}

// The socket of the running instance, in a folder only this user can enter.
QString instanceSocket() {
    try {
        return QString::fromStdString((XdgAppFolders().privateTemp() / "instance.sock").string());
    } catch (const std::exception& error) {
        Trace::log(std::string("single instance: ") + error.what());
        return {};
    }
}

int runApplication(int argc, char** argv, const Args& args, const BundleInfo& bundle) {
    if (!chooseDisplay()) return 1;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillory"));
    QApplication::setQuitOnLastWindowClosed(false);
    // Sticker art is built on the shared pool; its idle threads leave sooner than Qt's thirty seconds.
    QThreadPool::globalInstance()->setExpiryTimeout(Allocator::kIdleThreadExpiryMs);
    Language::install(args);

    QStringList arguments;
    for (const auto& a : args) arguments << QString::fromStdString(a);
    arguments.removeFirst();

    SingleInstance instance(instanceSocket());
    if (instance.handOff(arguments)) return 0;
    try {
        instance.listen();
    } catch (const SingleInstanceError& error) {
        Trace::log(std::string("single instance: ") + error.what());
    }

    std::unique_ptr<DBusNotifications> notifications;
    if (DBusNotifications::serverAvailable())
        notifications = std::make_unique<DBusNotifications>(SystemClock::shared());
    else
        Trace::log("notifications: no notification server on the session bus");
    // The sheet's place is made at launch, once the desktop store it shows exists; the sheet itself,
    // with its thumbnails of the popular pack that store holds, when the popover first opens.
    const std::vector<std::string> sheetArguments(args.begin() + 1, args.end());
    const QScreen* primary = QGuiApplication::primaryScreen();
    SheetRoom room(sheetArguments, primary ? std::optional<double>(primary->availableGeometry().height()) : std::nullopt);
    AppSheet sheet(sheetArguments, room, UserDefaults::standard(), SystemClock::shared());
    AppDelegate::Hooks hooks;
    hooks.sheetRoom = [&room](std::optional<double> visibleHeight) { room.update(visibleHeight); };
    AppDelegate delegate(bundle, SystemClock::shared(), notifications.get(), sheet.maker(), std::move(hooks));
    sheet.attach(delegate);
    QObject::connect(&instance, &SingleInstance::received, &delegate,
                     [&delegate](const QStringList& handed) { delegate.openLinks(links(handed)); });
    delegate.applicationWillFinishLaunching();
    delegate.openLinks(links(arguments));
    delegate.applicationDidFinishLaunching();
    // The desktop hands quillory:// links to this program: checked once the tray icon is up.
    LinkHandler handler(QCoreApplication::applicationFilePath().toStdString(), LinkHandler::applicationsFolder());
    QMetaObject::invokeMethod(&handler, &LinkHandler::ensure, Qt::QueuedConnection);

    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&delegate] { delegate.applicationWillTerminate(); });
    return QApplication::exec();
}
}

int run(int argc, char** argv) {

    const Args args(argv, argv + argc);
    JournalSystemLog::install();
    InfoJsonBundle bundle;

    if (auto executable = bundle.executablePath()) {
        if (auto plan = LanguageRestart::plan(args, *executable)) {
            LanguageRestart::perform(*plan);
            return 1;
        }
    }

    if (auto status = DeveloperModes::dispatch({args, kDebugBuild}, DeveloperModes::table())) return *status;
    return runApplication(argc, argv, args, bundle);
}
}
