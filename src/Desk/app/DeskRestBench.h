#pragma once
// "--bench-desk-rest SECONDS": one glossy sticker on the real desk, with the real clock, pointer,
// window system and hover watch, left alone for SECONDS and then closed. It prints
// "sticker at X Y" (the window's centre in X coordinates) once the window shows, so a script can
// park the pointer on it and read what the process costs while nothing moves (bench/desk-rest-cpu).

namespace DeskRestBench {
// The exit status: 0 after the time ran out, 2 for a bad duration or no screen.
int run(const char* seconds);
}
