#pragma once
// The application's diagnostic log: one line per event, appended off the caller's thread.
#include <string_view>

namespace Trace {
// Appends "HH:MM:SS.mmm <message>\n" (UTC time of the call) to trace.log in the Logs folder.
// Returns at once; never throws; a line that cannot be written is lost without a word.
void log(std::string_view message);
// Waits until every line logged so far has been written. For command-line modes that exit right
// after logging; the application itself never waits for the log.
void flush();
}
