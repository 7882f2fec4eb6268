#include "Base/core/Trace.h"

#include "Base/core/AppPaths.h"
#include "Base/core/TraceLog.h"

namespace Trace {
namespace {
// Made on first use and never destroyed: nothing waits for queued lines at exit, and a destructor
// run during exit would have to join a worker that other exit-time code may still be feeding.
TraceLog& shared() {
    static TraceLog* const instance = new TraceLog(AppPaths::logs());
    return *instance;
}
}

void log(std::string_view message) {
    try {
        shared().log(message);
    } catch (...) {
        // Only the first call can get here (no memory for the instance); the next call tries again.
    }
}

void flush() {
    try {
        shared().flush();
    } catch (...) {
    }
}
}
