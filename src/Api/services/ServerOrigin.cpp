#include "Api/services/ServerOrigin.h"

#include <cstdint>
#include <mutex>

#include "Api/core/ServerHosts.h"
#include "platform/MainBundle.h"

namespace ServerOrigin {
namespace {
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
}

bool isSameOrigin(const QUrl& url, const QUrl& origin) {
    const auto scheme = [](const QUrl& u) {
        const QString s = u.scheme().toLower();
        if (s == QLatin1String("ws")) return QStringLiteral("http");
        if (s == QLatin1String("wss")) return QStringLiteral("https");
        return s;
    };
    const auto port = [](const QUrl& u, const QString& normalised) -> std::optional<int> {
        if (u.port() != -1) return u.port();
        if (normalised == QLatin1String("https")) return 443;
        if (normalised == QLatin1String("http")) return 80;
        return std::nullopt;
    };
    const QString a = scheme(url), b = scheme(origin);
    return a == b && url.host().toLower() == origin.host().toLower() && port(url, a) == port(origin, b);
}

std::optional<QUrl> buildOrigin() {
    static MainBundle::Derived<std::optional<QUrl>> made([](const BundleInfo& bundle) -> std::optional<QUrl> {
        if (auto text = bundle.string(InfoKey::apiBase))
            if (QUrl url(qs(*text), QUrl::StrictMode); url.isValid()) return url;
        return std::nullopt;
    });
    return made.get();
}

QUrl buildServer() {
    if (auto origin = buildOrigin()) return *origin;
    return QUrl(qs(ServerHosts::productBase));
}
}
