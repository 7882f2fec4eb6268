#pragma once
// "--selftest-canonical": checks the canonical JSON against a manifest and signature as the server
// sends them, against the number forms that went wrong before, and against the manifests kept on
// this machine.
#include <filesystem>
#include <iosfwd>

namespace SelfTest {
// Prints one line per check to standard output and "✓ all good" or "✗ something above is wrong";
// reads the made stickers kept in the user's data folder. True when every check passed.
bool canonical();
// The same, writing to `out` and reading the made stickers under `madeRoot` (one folder per sticker,
// each with its "manifest.json"; a missing root holds none).
bool canonical(std::ostream& out, const std::filesystem::path& madeRoot);
}
