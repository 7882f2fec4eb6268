#include "Api/services/AppBuildHeader.h"

#include "Api/core/AppVersion.h"
#include "Base/core/Text.h"
#include "platform/MainBundle.h"

#include <QUrl>

#include <mutex>

namespace AppBuildHeader {
std::optional<std::string> value(const BundleInfo& bundle) {
    const auto version = bundle.string(InfoKey::version);
    if (!version) return std::nullopt;
    const auto text = Text::trimmed(*version);
    if (text.empty() || !AppVersion::numbers(text)) return std::nullopt;
    return "mac/" + std::string(text);
}

std::optional<std::string> running() {
    static MainBundle::Derived<std::optional<std::string>> made(&value);
    return made.get();
}

bool isOwnServer(const QUrl& url, const QUrl& base) {
    const QString host = url.host(), baseHost = base.host();
    if (host.isEmpty() || baseHost.isEmpty()) return false;
    return host.compare(baseHost, Qt::CaseInsensitive) == 0;
}
}
