#include "Shell/app/SelfTest.h"

#include "Api/core/ServerHosts.h"

#include <QUrl>

namespace SelfTest {
const std::set<std::string, std::less<>> serverSelfTests = {
    "--selftest-api", "--selftest-kitchen", "--selftest-delete", "--selftest-cutout-api"};

bool answersServerSelfTests(const QUrl& base, bool debug) {
    if (debug) return true;
    const QString host = base.host().toLower();
    return host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") || host == QLatin1String("::1")
        || host.endsWith(QLatin1String(".localhost"))
        || host == QLatin1String(ServerHosts::stagingApiHost.data(), qsizetype(ServerHosts::stagingApiHost.size()));
}
}

namespace SelfTest {
void Report::check(bool passed, std::string_view label, std::string_view detail) {
    out_ << (passed ? "·" : "✗") << ' ' << label;
    if (!detail.empty()) out_ << ": " << detail;
    out_ << '\n';
    allPassed_ = allPassed_ && passed;
}

void Report::expect(std::string_view label, const std::string& found, const std::string& wanted) {
    const bool held = found == wanted;
    out_ << (held ? "· " : "✗ ") << label << ": " << found;
    if (!held) out_ << ", WANTED " << wanted;
    out_ << '\n';
    allPassed_ = allPassed_ && held;
}

void Report::expect(std::string_view label, bool found, bool wanted) {
    expect(label, std::string(found ? "true" : "false"), std::string(wanted ? "true" : "false"));
}

void Report::line(std::string_view text) { out_ << text << '\n'; }

bool Report::finish() {
    out_ << (allPassed_ ? "✓ all good" : "✗ something above is wrong") << std::endl;
    return allPassed_;
}
}
