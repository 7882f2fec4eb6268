#pragma once
// Where the build's own server is, and when two addresses share an origin: what the client, its
// redirect guard and the tester header all need to know before a header may go somewhere.
#include <QUrl>

#include <optional>

namespace ServerOrigin {
// Scheme (ws as http, wss as https), host and port (the scheme's default when none is written).
bool isSameOrigin(const QUrl& url, const QUrl& origin);
// "QuilloryAPIBase" as written, when it is an address; no default. Worked out once per installed
// main bundle.
std::optional<QUrl> buildOrigin();
// The build's own server: buildOrigin(), else the product's host.
QUrl buildServer();
}
