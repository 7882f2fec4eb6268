#pragma once
// The developer modes of the command line: one render, self-test or diagnostic per run, tested in a
// fixed order before the application starts.
#include "Shell/core/LanguageRestart.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

struct ModeContext {
    const Args& args;          // the command line as the process received it
    bool debugBuild = false;
};

struct DeveloperMode {
    enum class Match {
        Position1,   // element 1 equals a switch and there are at least `needs` elements
        Anywhere,    // any element equals a switch
    };
    enum class Application {
        None,        // the mode needs no application object
        Gui,         // the application object is made first; the mode may draw and show windows
        Prohibited,  // as Gui, and the process never shows a tray item
    };
    enum class Loop {
        None,        // `run` is called on the main thread and its result is the exit status
        Dispatch,    // `task` runs while the main thread serves Qt's event queue (no GUI needed)
        Run,         // `task` runs while the application's main loop runs (windows may appear)
    };

    std::vector<std::string_view> switches;
    // A guard row stands in front of later rows: it runs, and answers kGoOn to let dispatch go on.
    bool guard = false;
    Match match = Match::Anywhere;
    std::size_t needs = 0;
    Application application = Application::None;
    Loop loop = Loop::None;
    std::function<int(const ModeContext&)> run;                 // Loop::None
    std::function<QCoro::Task<bool>(const ModeContext&)> task;   // the verdict, for the loops
};

namespace DeveloperModes {
// Returned by a row's `run` when dispatch should go on to the next row (the server self-test guard).
inline constexpr int kGoOn = -1;

// The application's modes, in the order they are tested.
const std::vector<DeveloperMode>& table();

bool matches(const DeveloperMode& mode, const Args& args);

// The row that `dispatch` would run for `args` when every guard lets it through; nothing when the
// application would start.
const DeveloperMode* chosen(const Args& args, const std::vector<DeveloperMode>& modes);

// Runs the first mode that matches and returns its exit status; nothing when no mode matched and the
// application should start.
std::optional<int> dispatch(const ModeContext& context, const std::vector<DeveloperMode>& modes);

// Makes the application object a mode or the application path needs, once: a QApplication, or a
// QCoreApplication for `Application::None`. Keeps an existing one. Chooses the offscreen platform
// when there is no display, so renders and self-tests run headless.
void ensureApplication(DeveloperMode::Application kind);

// The status of a verdict.
inline int status(bool passed) { return passed ? 0 : 1; }
}
