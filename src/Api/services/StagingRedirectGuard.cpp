#include "Api/services/StagingRedirectGuard.h"

#include "Api/services/OwnServerHeaders.h"
#include "Api/services/ServerOrigin.h"
#include "Api/services/TesterHeader.h"

namespace {
void removeHeader(QNetworkRequest& request, const QByteArray& name) {
    for (const auto& present : request.rawHeaderList())
        if (present.compare(name, Qt::CaseInsensitive) == 0) request.setRawHeader(present, QByteArray());
}
}

QNetworkRequest StagingRedirectGuard::follow(const QNetworkRequest& previous, const QUrl& target) {
    QNetworkRequest next(previous);
    next.setUrl(target);
    const auto origin = ServerOrigin::buildOrigin();
    if (!TesterHeader::header(target, origin, TesterHeader::token()))
        removeHeader(next, QByteArray(TesterHeader::kName.data(), static_cast<qsizetype>(TesterHeader::kName.size())));
    const bool ownServer = ServerOrigin::isSameOrigin(target, ServerOrigin::buildServer()) ||
                           (origin && ServerOrigin::isSameOrigin(target, *origin));
    if (!ownServer)
        for (const auto& name : OwnServerHeaders::names()) removeHeader(next, name);
    return next;
}
