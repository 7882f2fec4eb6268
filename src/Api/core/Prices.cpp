#include "Api/core/Prices.h"

#include <nlohmann/json.hpp>

#include "Base/core/Decode.h"
#include "Base/core/JsonReader.h"
#include "Api/core/Finishes.h"

namespace {
constexpr std::int64_t kDefaultCents = 200;

Currency currencyNamed(const std::string& code) {
    if (code == "usd") return Currency::usd;
    if (code == "eur") return Currency::eur;
    throw DecodeError("currency", "unknown currency \"" + code + "\"");
}
}  // namespace

std::string_view currencyCode(Currency currency) { return currency == Currency::eur ? "eur" : "usd"; }

Prices Prices::usd() {
    Prices prices;
    for (auto finish : Finishes::paid) prices.finishCents.emplace(finish, kDefaultCents);
    return prices;
}

std::optional<Prices> Prices::read(std::string_view answer) {
    const auto json = JsonReader::tryParse(answer);
    if (!json) return std::nullopt;
    try {
        return Decode::value<Prices>(*json);
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

LockedValue<Prices>& Prices::gate() {
    static LockedValue<Prices> instance(usd());
    return instance;
}

void to_json(nlohmann::json& j, const Prices& prices) {
    j = {{"currency", currencyCode(prices.currency)}, {"eurOpen", prices.eurOpen},
         {"stickerCents", prices.stickerCents}, {"finishCents", prices.finishCents},
         {"bidMin", prices.bidMin}, {"bidMax", prices.bidMax}, {"recipeCookCents", prices.recipeCookCents}};
}

void from_json(const nlohmann::json& j, Prices& prices) {
    const auto fallback = Prices::usd();
    prices.currency = currencyNamed(Decode::required<std::string>(j, "currency"));
    prices.eurOpen = Decode::optional<bool>(j, "eurOpen").value_or(false);
    prices.stickerCents = Decode::required<std::int64_t>(j, "stickerCents");
    prices.finishCents =
        Decode::optional<std::map<std::string, std::int64_t>>(j, "finishCents").value_or(fallback.finishCents);
    prices.bidMin = Decode::optional<std::int64_t>(j, "bidMin").value_or(fallback.bidMin);
    prices.bidMax = Decode::optional<std::int64_t>(j, "bidMax").value_or(fallback.bidMax);
    prices.recipeCookCents = Decode::optional<std::int64_t>(j, "recipeCookCents").value_or(fallback.recipeCookCents);
}
