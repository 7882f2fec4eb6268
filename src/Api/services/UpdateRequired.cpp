#include "Api/services/UpdateRequired.h"
#include "Base/core/JsonReader.h"

#include "Api/core/AppVersionGate.h"

#include <nlohmann/json.hpp>

namespace {
constexpr int kUpgradeRequired = 426;
constexpr int kConflict = 409;

const nlohmann::json* memberOf(const nlohmann::json& object, std::string_view key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

bool codeIs(const nlohmann::json& object, std::string_view code) {
    const auto* member = memberOf(object, "code");
    return member && member->is_string() && member->get_ref<const std::string&>() == code;
}
}

UpdateRequired& UpdateRequired::center() {
    // Never destroyed: a notice may be posted while the process winds down.
    static auto* instance = new UpdateRequired;
    return *instance;
}

std::optional<QUrl> UpdateRequired::storeUrl(std::optional<int> status, const QByteArray& body, const QUrl& base) {
    if (!status) return std::nullopt;
    const auto parsed = JsonReader::tryParse(std::string_view(body.begin(), body.end()));
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const auto& json = *parsed;
    const auto apiBase = base.toString().toStdString();
    if (*status == kUpgradeRequired && codeIs(json, "update_required"))
        return QUrl(QString::fromStdString(AppVersionGate::chosenStoreUrl(memberOf(json, "storeUrl"), apiBase)));
    if (*status == kConflict && codeIs(json, "envelope_outdated"))
        return QUrl(QString::fromStdString(AppVersionGate::downloadPage(apiBase)));
    return std::nullopt;
}

void UpdateRequired::notice(const std::optional<QUrl>& storeUrl) {
    if (storeUrl) Q_EMIT center().required(*storeUrl);
}
