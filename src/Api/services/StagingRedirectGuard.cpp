#include "Api/services/StagingRedirectGuard.h"

#include "Api/services/Api.h"
#include "Api/core/ServerHosts.h"
#include "platform/MainBundle.h"

namespace {
// The build's own server: the configured base as written, else the product's host.
QUrl buildServer() {
    if (auto text = MainBundle::info().string(InfoKey::apiBase)) {
        const QUrl url(QString::fromStdString(*text), QUrl::StrictMode);
        if (url.isValid()) return url;
    }
    return QUrl(QString::fromUtf8(ServerHosts::productBase.data(), static_cast<qsizetype>(ServerHosts::productBase.size())));
}

void removeHeader(QNetworkRequest& request, const QByteArray& name) {
    for (const auto& present : request.rawHeaderList())
        if (present.compare(name, Qt::CaseInsensitive) == 0) request.setRawHeader(present, QByteArray());
}
}

QNetworkRequest StagingRedirectGuard::follow(const QNetworkRequest& previous, const QUrl& target) {
    QNetworkRequest next(previous);
    next.setUrl(target);
    const auto origin = ApiClient::buildOrigin();
    if (!ApiClient::stagingHeader(target, origin, ApiClient::testerToken()))
        removeHeader(next, QByteArray(ApiClient::kTesterHeader.data(), static_cast<qsizetype>(ApiClient::kTesterHeader.size())));
    const bool ownServer = ApiClient::isSameOrigin(target, buildServer()) || (origin && ApiClient::isSameOrigin(target, *origin));
    if (!ownServer)
        for (const auto& name : ApiClient::ownServerHeaders()) removeHeader(next, name);
    return next;
}
