#include "SelfTest.h"

#include "ServerHosts.h"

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
