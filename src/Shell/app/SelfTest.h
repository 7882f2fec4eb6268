#pragma once
// The command-line self-tests' shared rules.
#include <ostream>
#include <set>
#include <string>
#include <string_view>

class QUrl;

namespace SelfTest {
// The switches whose self-tests make devices and purchases on a server.
extern const std::set<std::string, std::less<>> serverSelfTests;

// Whether those self-tests may run against `base`: always in a debug build, otherwise only against a
// loopback host, a name under ".localhost", or the staging API host.
bool answersServerSelfTests(const QUrl& base, bool debug);

// What a self-test prints: "· " for each case that holds and "✗ " for each that fails, then
// "✓ all good" or "✗ something above is wrong".
class Report {
public:
    explicit Report(std::ostream& out) : out_(out) {}

    // "<mark> <label>[: <detail>]"
    void check(bool passed, std::string_view label, std::string_view detail = {});
    // "<mark> <label>: <found>[, WANTED <wanted>]"
    void expect(std::string_view label, const std::string& found, const std::string& wanted);
    void expect(std::string_view label, bool found, bool wanted);
    void line(std::string_view text);
    // Flushed at once: the caller may end the process right after.
    bool finish();

private:
    std::ostream& out_;
    bool allPassed_ = true;
};
}
