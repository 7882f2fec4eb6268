#pragma once
// Who sells a sold sticker, as its signed manifest names them.
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

struct SellerMark {
    std::string name, domain;
    std::optional<std::string> contact;

    bool operator==(const SellerMark&) const = default;
};

// "name" and "domain" are trimmed and must not be empty (DecodeError "seller without a name or
// domain"); "contact" is optional text.
void from_json(const nlohmann::json& j, SellerMark& mark);
