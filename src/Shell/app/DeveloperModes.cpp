#include "Shell/app/DeveloperModes.h"

#include "Api/services/Api.h"
#include "Api/app/CanonicalSelfTest.h"
#include "Desk/app/DeskRestBench.h"
#include "Desk/app/DeskVisibilitySelfTest.h"
#include "Messages/Backend/app/MessagesSelfTest.h"
#include "Shell/render/MenuBarGlyph.h"
#include "Shell/app/SelfTest.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace DeveloperModes {
namespace {
bool any(const Args& args, const std::vector<std::string_view>& switches) {
    return std::any_of(args.begin(), args.end(), [&](const std::string& a) {
        return std::find(switches.begin(), switches.end(), a) != switches.end();
    });
}

// The base the server self-tests would talk to.
QUrl apiBase() { return ApiClient::base(); }

// The self-tests that make devices and purchases run only against a local or staging server.
int serverSelfTestGuard(const ModeContext& context) {
    const QUrl base = apiBase();
    if (SelfTest::answersServerSelfTests(base, context.debugBuild)) return kGoOn;
    std::printf("✗ this build talks to %s: the self-tests that make devices and purchases run only in a build "
                "for a local server or staging\n", base.toString().toUtf8().constData());
    return 1;
}

// The output name is the argument's bytes as given: a name that is not UTF-8 would not survive a trip
// through QString, and the file would be written under another name.
bool writePng(const QImage& image, const std::string& output) {
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return false;
    std::ofstream file(std::filesystem::path(output), std::ios::binary | std::ios::trunc);
    file.write(png.constData(), png.size());
    file.close();
    return !file.fail();
}

int renderGlyph(const ModeContext& context) {
    const std::string& output = context.args[2];
    if (!writePng(MenuBarGlyph::whiteRender(), output)) {
        std::fprintf(stderr, "--render-glyph: could not write %s\n", output.c_str());
        return 1;
    }
    return 0;
}

int runTask(const DeveloperMode& mode, const ModeContext& context) {
    int status = 1;
    std::optional<QCoro::Task<void>> running;
    // Started from the loop, so a task that finishes at once still finds a loop to end.
    QTimer::singleShot(0, QCoreApplication::instance(), [&] {
        running.emplace([](const DeveloperMode& m, const ModeContext& c, int& s) -> QCoro::Task<void> {
            s = DeveloperModes::status(co_await m.task(c));
            QCoreApplication::exit(s);
        }(mode, context, status));
    });
    QCoreApplication::exec();
    return status;
}

int runMode(const DeveloperMode& mode, const ModeContext& context) {
    const bool needsGui = mode.application != DeveloperMode::Application::None || mode.loop == DeveloperMode::Loop::Run;
    if (needsGui) ensureApplication(DeveloperMode::Application::Gui);
    else if (mode.loop == DeveloperMode::Loop::Dispatch) ensureApplication(DeveloperMode::Application::None);
    if (mode.loop == DeveloperMode::Loop::None) return mode.run(context);
    return runTask(mode, context);
}
}

bool matches(const DeveloperMode& mode, const Args& args) {
    if (mode.match == DeveloperMode::Match::Anywhere) return any(args, mode.switches);
    if (args.size() < std::max<std::size_t>(mode.needs, 2)) return false;
    return std::find(mode.switches.begin(), mode.switches.end(), args[1]) != mode.switches.end();
}

const DeveloperMode* chosen(const Args& args, const std::vector<DeveloperMode>& modes) {
    for (const auto& mode : modes)
        if (!mode.guard && matches(mode, args)) return &mode;
    return nullptr;
}

std::optional<int> dispatch(const ModeContext& context, const std::vector<DeveloperMode>& modes) {
    for (const auto& mode : modes) {
        if (!matches(mode, context.args)) continue;
        const int result = runMode(mode, context);
        if (result != kGoOn) return result;
    }
    return std::nullopt;
}

void ensureApplication(DeveloperMode::Application kind) {
    if (QCoreApplication::instance()) return;
    if (kind != DeveloperMode::Application::None && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        if (!qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "xcb");
        else qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Qt keeps references to argc and argv for the life of the application object.
    static int argc = 1;
    static char name[] = "quillory";
    static char* argv[] = {name, nullptr};
    // Never destroyed: the process ends right after its mode, and a QApplication torn down among the
    // static destructors crashes in Qt's own clean-up.
    if (kind == DeveloperMode::Application::None) new QCoreApplication(argc, argv);
    else new QApplication(argc, argv);
}

const std::vector<DeveloperMode>& table() {
    using M = DeveloperMode;
    static const std::vector<DeveloperMode> modes = {
        // Renders at position 1.
        {{"--render-glyph"}, false, M::Match::Position1, 3, M::Application::None, M::Loop::None, renderGlyph, {}},
        // One sticker left alone on the real desk, for bench/desk-rest-cpu.
        {{"--bench-desk-rest"}, false, M::Match::Position1, 3, M::Application::Gui, M::Loop::None,
         [](const ModeContext& context) { return DeskRestBench::run(context.args[2].c_str()); }, {}},
        // The server self-test guard stands between the renders and the self-tests.
        {{SelfTest::serverSelfTests.begin(), SelfTest::serverSelfTests.end()}, true, M::Match::Anywhere, 0,
         M::Application::None, M::Loop::None, serverSelfTestGuard, {}},
        // Self-tests and late switches, in the order developers' scripts rely on when they pass several.
        // Messaging: the shared vector files and the trust rules as readable cases.
        {{"--selftest-messages"}, false, M::Match::Anywhere, 0, M::Application::None, M::Loop::None,
         [](const ModeContext&) { return status(SelfTest::messages()); }, {}},
        // The canonical JSON against the server's bytes, the number forms and the kept manifests.
        {{"--selftest-canonical"}, false, M::Match::Anywhere, 0, M::Application::None, M::Loop::None,
         [](const ModeContext&) { return status(SelfTest::canonical()); }, {}},
        // The desk: whether a sticker under the pointer is covered by another window.
        {{"--selftest-desk-hover"}, false, M::Match::Anywhere, 0, M::Application::Gui, M::Loop::None,
         [](const ModeContext&) { return status(SelfTest::deskHover()); }, {}},
    };
    return modes;
}
}
