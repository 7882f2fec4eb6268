#include "Api/services/TesterHeader.h"

#include <cstdint>
#include <mutex>
#include <string>

#include "Api/core/ServerHosts.h"
#include "Api/services/ServerOrigin.h"
#include "Base/core/Text.h"
#include "Base/core/UserDefaults.h"
#include "platform/MainBundle.h"

namespace TesterHeader {
namespace {
constexpr std::string_view kDefaultsKey = "QuilloryTesterToken";

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}

std::optional<Header> header(const QUrl& url, const std::optional<QUrl>& origin, const std::optional<QString>& token) {
    if (!token || !origin || !url.isValid() || !ServerOrigin::isSameOrigin(url, *origin)) return std::nullopt;
    return Header{QByteArray(kName.data(), static_cast<qsizetype>(kName.size())), token->toUtf8()};
}

std::optional<QString> token() {
    static MainBundle::Derived<std::optional<QString>> made([](const BundleInfo& bundle) {
        return token(bundle, []() -> const UserDefaults& { return UserDefaults::standard(); });
    });
    return made.get();
}

std::optional<QString> token(const BundleInfo& bundle, const std::function<const UserDefaults&()>& defaults) {
    bool staging = false;
    if (const auto base = bundle.string(InfoKey::apiBase)) {
        const QUrl url(qs(*base), QUrl::StrictMode);
        staging = url.isValid() && url.host().toLower() == qs(ServerHosts::stagingApiHost);
    }
    std::optional<std::string> text;
    if (staging) text = defaults().string(kDefaultsKey);
    if (!text) text = bundle.string(InfoKey::testerToken);
    if (!text) return std::nullopt;
    const auto token = Text::trimmed(*text);
    if (token.size() < kMinTokenLength) return std::nullopt;
    return qs(token);
}
}
