#pragma once
// "--selftest-desk-hover": the rule that decides whether a sticker under the pointer is covered by
// another window, checked on made-up window stacks, then on a real sticker window far outside every
// display with a made-up window system around it.
#include <iosfwd>

namespace SelfTest {
// Prints one line per case to standard output and "✓ all good" or "✗ something above is wrong".
// True when every case held.
bool deskHover();
// The same, writing to `out`.
bool deskHover(std::ostream& out);
}
