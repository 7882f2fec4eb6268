#include "LiveStickers.h"

#include <QUrl>

#include "ServerHosts.h"
#include "UserDefaults.h"
#include "platform/BundleInfo.h"
#include "platform/MainBundle.h"

namespace LiveStickers {
bool enabled(const UserDefaults& defaults) {
    if (defaults.boolean("QuilloryLiveStickers")) return true;
    auto base = MainBundle::info().string(InfoKey::apiBase);
    if (!base) return false;
    const auto host = QUrl(QString::fromStdString(*base)).host().toLower().toStdString();
    return host != ServerHosts::productWebHost;
}
}
