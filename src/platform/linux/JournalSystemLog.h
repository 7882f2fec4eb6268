#pragma once
// The system's log on Linux: the journal (through syslog) and standard error, so a line reaches
// both the journal and the terminal.
namespace JournalSystemLog {
// Routes SystemLog's lines here for the rest of the process. The journal is used only when its
// socket (/dev/log) exists, so containers and CI keep just standard error.
void install();
}
