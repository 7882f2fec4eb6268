#include "Live/services/LiveStickers.h"

#include <QUrl>

#include "Api/core/ServerHosts.h"
#include "Base/core/UserDefaults.h"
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
