#include "Base/core/SystemLog.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

namespace SystemLog {
namespace {
struct State {
    std::mutex mutex;
    Sink sink;   // empty: standard error
};

// Never destroyed, so a thread still writing while the process exits finds its lock and sink intact.
State& state() {
    static State* const instance = new State;
    return *instance;
}

void toStandardError(std::string_view line) {
    std::string text(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}
}

// The sink runs under the lock: sinks need not be thread-safe themselves, and once setSink returns
// the old sink is never called again (a test's recorder may then safely go away).
void write(std::string_view line) {
    try {
        State& s = state();
        std::lock_guard lock(s.mutex);
        if (s.sink)
            s.sink(line);
        else
            toStandardError(line);
    } catch (...) {
        // A failing sink loses this line; logging never takes the caller down.
    }
}

void setSink(Sink sink) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.sink = std::move(sink);
}
}
