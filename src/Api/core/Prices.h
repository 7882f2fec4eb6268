#pragma once
// The price table of the sticker economy, as the server states it (GET /v1/prices).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "Base/core/LockedValue.h"

enum class Currency { usd, eur };

// "usd" or "eur", as trace lines and the wire write it.
std::string_view currencyCode(Currency currency);

struct Prices {
    Currency currency = Currency::usd;
    bool eurOpen = false;                                // euro prices may be charged
    std::int64_t stickerCents = 200;
    std::map<std::string, std::int64_t> finishCents;     // by finish name
    std::int64_t bidMin = 2;
    std::int64_t bidMax = 5000;
    std::int64_t recipeCookCents = 200;

    // The table before the server has spoken, and when it has none: dollars, 200 cents a sticker and
    // each paid finish, bids from 2 to 5000, a cook 200 cents.
    static Prices usd();
    // The answer's bytes; nothing unless they are the server's JSON object.
    static std::optional<Prices> read(std::string_view answer);
    // The current table for code off the main thread; the flags model writes it on every change.
    static LockedValue<Prices>& gate();

    bool operator==(const Prices&) const = default;
};

// Wire form: {"currency": "usd"|"eur", "eurOpen", "stickerCents", "finishCents": {name: cents},
// "bidMin", "bidMax", "recipeCookCents"}. "currency" and "stickerCents" are required; a missing member
// takes the default table's value.
void to_json(nlohmann::json& j, const Prices& prices);
void from_json(const nlohmann::json& j, Prices& prices);
