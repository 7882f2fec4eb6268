#pragma once
// Follows redirects by hand for both sessions of the client, so that neither the tester token nor any
// of the device's own headers reach a server other than the build's own, however many hops away.
#include <QNetworkRequest>
#include <QUrl>

class StagingRedirectGuard {
public:
    // The request to send to `target` after `previous` was redirected there: the same request and
    // headers, less the tester header unless `target` is the configured API origin, and less every own
    // header unless `target` is the build's own server. Never refuses; the caller decides whether the
    // target may be fetched at all.
    static QNetworkRequest follow(const QNetworkRequest& previous, const QUrl& target);
};
