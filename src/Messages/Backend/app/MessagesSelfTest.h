#pragma once
// "--selftest-messages": the messaging self-test. Prints one line per check ("✓ name", or
// "✗ name (detail)") and a last line with the count and "all hold" or "some failed".
#include <iosfwd>

namespace SelfTest {
bool messages();
bool messages(std::ostream& out);
}
