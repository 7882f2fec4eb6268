#pragma once
// The headers that belong to the build's own server and never follow a redirect elsewhere.
#include <QByteArray>
#include <QList>

namespace OwnServerHeaders {
const QList<QByteArray>& names();
}
