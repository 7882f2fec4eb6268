#pragma once
// The process entry: language restart, developer modes, or the tray application.

namespace Entry {
// Runs the program and returns the process's exit status.
int run(int argc, char** argv);
}
