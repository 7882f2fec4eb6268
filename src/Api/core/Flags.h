#pragma once
// What the server currently allows, as GET /v1/flags answers it.
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Api/core/Feature.h"

struct Flags {
    bool sellingOpen = false;
    bool businessOpen = false;
    bool biddingOpen = false;
    std::set<std::string> finishes;   // lower-cased names of paid finishes only
    FeatureSet features;

    // Everything shut: where the app starts before the server has said anything.
    static Flags closed() { return {}; }
    // Every area open and every paid finish, for the offline render tools.
    static Flags everything();

    // The answer's bytes. Nothing unless they are a JSON object (an HTML page from a captive portal,
    // an array, broken JSON). Inside the object the reading is forgiving: only a JSON true opens
    // anything, and names the app does not know are skipped.
    static std::optional<Flags> read(std::string_view answer);

    bool operator==(const Flags&) const = default;
};
