#include "routes/FlagsRoutes.h"

#include <nlohmann/json.hpp>

#include "Base/core/Decode.h"
#include "Base/core/JsonReader.h"
#include "Api/core/Feature.h"
#include "Api/core/Finishes.h"
#include "store/ServerDatabase.h"
#include "http/ServerRouter.h"

namespace {
constexpr std::string_view kSettingsKey = "flags";

std::optional<FlagsSettings> storedSettings(ServerDatabase& database) {
    auto query = database.prepare("SELECT value FROM server_settings WHERE key = ?");
    query.bind(1, kSettingsKey);
    if (!query.step()) return std::nullopt;
    const auto json = JsonReader::tryParse(query.text(0));
    if (!json) return std::nullopt;   // written by an older server: start over from the defaults
    try {
        return Decode::value<FlagsSettings>(*json);
    } catch (const DecodeError&) {
        return std::nullopt;   // written by an older server: start over from the defaults
    }
}
}  // namespace

FlagsSettings FlagsSettings::everythingOpen() {
    FlagsSettings settings;
    for (auto finish : Finishes::paid) settings.finishes.emplace(finish);
    for (auto feature : allFeatures) settings.features.emplace(rawValue(feature));
    settings.prices = Prices::usd();
    return settings;
}

void to_json(nlohmann::json& j, const FlagsSettings& settings) {
    j = {{"sellingOpen", settings.sellingOpen}, {"businessOpen", settings.businessOpen},
         {"biddingOpen", settings.biddingOpen}, {"finishes", settings.finishes}, {"features", settings.features}};
    if (settings.latest) j["latest"] = *settings.latest;
    if (settings.minimum) j["minimum"] = *settings.minimum;
    if (settings.prices) j["prices"] = *settings.prices;
}

void from_json(const nlohmann::json& j, FlagsSettings& settings) {
    settings.sellingOpen = Decode::required<bool>(j, "sellingOpen");
    settings.businessOpen = Decode::required<bool>(j, "businessOpen");
    settings.biddingOpen = Decode::required<bool>(j, "biddingOpen");
    const auto finishes = Decode::required<std::vector<std::string>>(j, "finishes");
    settings.finishes = {finishes.begin(), finishes.end()};
    const auto features = Decode::required<std::vector<std::string>>(j, "features");
    settings.features = {features.begin(), features.end()};
    settings.latest = Decode::optional<std::string>(j, "latest");
    settings.minimum = Decode::optional<std::string>(j, "minimum");
    settings.prices = Decode::optional<Prices>(j, "prices");
}

FlagsRoutes::FlagsRoutes(ServerDatabase& database, std::function<std::string()> baseUrl)
    : database_(database), baseUrl_(std::move(baseUrl)),
      settings_(storedSettings(database).value_or(FlagsSettings::everythingOpen())) {}

void FlagsRoutes::setSettings(FlagsSettings settings) {
    database_.execute("INSERT INTO server_settings (key, value) VALUES (?, ?) "
                      "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
                      kSettingsKey, nlohmann::json(settings).dump());
    settings_ = std::move(settings);
}

nlohmann::json FlagsRoutes::flagsAnswer() const {
    auto features = nlohmann::json::object();
    for (const auto& name : settings_.features) features[name] = true;
    nlohmann::json answer = {{"sellingOpen", settings_.sellingOpen},
                             {"businessOpen", settings_.businessOpen},
                             {"biddingOpen", settings_.biddingOpen},
                             {"finishes", settings_.finishes},
                             {"features", std::move(features)}};
    if (settings_.latest || settings_.minimum) {
        auto mac = nlohmann::json{{"storeUrl", baseUrl_() + "/download"}};
        if (settings_.latest) mac["latest"] = *settings_.latest;
        if (settings_.minimum) mac["minimum"] = *settings_.minimum;
        answer["app"] = {{"mac", std::move(mac)}};
    }
    return answer;
}

void FlagsRoutes::addTo(ServerRouter& router) {
    router.get("/v1/flags", [this](const ServerRequest&) { return ServerResponse::json(flagsAnswer()); });
    router.get("/v1/prices", [this](const ServerRequest&) {
        if (!settings_.prices) throw HttpError(404, "no_prices", "This server has no prices.");
        return ServerResponse::json(*settings_.prices);
    });
}
