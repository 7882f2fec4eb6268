#pragma once
// The command-line self-tests' shared rules.
#include <set>
#include <string>

class QUrl;

namespace SelfTest {
// The switches whose self-tests make devices and purchases on a server.
extern const std::set<std::string, std::less<>> serverSelfTests;

// Whether those self-tests may run against `base`: always in a debug build, otherwise only against a
// loopback host, a name under ".localhost", or the staging API host.
bool answersServerSelfTests(const QUrl& base, bool debug);
}
