#pragma once
// The operating system's log, for the few user-level lines of the application ("Quillory: …").
// The trace log is the application's own diagnostic log; this one is the system's.
#include <functional>
#include <string_view>

namespace SystemLog {
using Sink = std::function<void(std::string_view line)>;

// Writes one line. Thread-safe; never throws.
void write(std::string_view line);
// Replaces where lines go (the platform installs the journal at start-up, tests a recorder).
// An empty sink restores the default, standard error.
void setSink(Sink sink);
}
