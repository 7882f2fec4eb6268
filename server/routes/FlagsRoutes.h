#pragma once
// What the local server tells clients about itself: the areas it opens, the paid finishes it sells,
// the app versions it still serves and its prices. The settings live in the database so a developer's
// server keeps them across restarts; tests change them through the server object.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Api/core/Prices.h"

class ServerDatabase;
class ServerRouter;

struct FlagsSettings {
    bool sellingOpen = true;
    bool businessOpen = true;
    bool biddingOpen = true;
    std::set<std::string> finishes;       // paid finishes on sale; all of them unless changed
    std::set<std::string> features;       // raw switch names that are on; all of them unless changed
    std::optional<std::string> latest;    // the newest app version, "1.2.3" or "1.2.3+45"
    std::optional<std::string> minimum;   // the oldest app version still served
    std::optional<Prices> prices;         // none: GET /v1/prices answers 404, as a server without prices

    // A developer's server: everything open, default prices, no version gate.
    static FlagsSettings everythingOpen();
};

void to_json(nlohmann::json& j, const FlagsSettings& settings);
void from_json(const nlohmann::json& j, FlagsSettings& settings);

class FlagsRoutes {
public:
    // `baseUrl` names the server's own address, for the download page it points old builds to.
    FlagsRoutes(ServerDatabase& database, std::function<std::string()> baseUrl);

    // GET /v1/flags and GET /v1/prices, both unsigned: a client asks them before it has an identity.
    void addTo(ServerRouter& router);

    const FlagsSettings& settings() const { return settings_; }
    // Takes effect with the next request and is kept in the database.
    void setSettings(FlagsSettings settings);

    // The answer of GET /v1/flags under the current settings.
    nlohmann::json flagsAnswer() const;

private:
    ServerDatabase& database_;
    std::function<std::string()> baseUrl_;
    FlagsSettings settings_;
};
