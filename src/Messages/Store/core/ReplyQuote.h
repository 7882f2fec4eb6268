#pragma once
// The quote of the answered message that a reply carries. Every member is optional and the object
// has no version member, so older and newer writers read each other.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Base/core/Bytes.h"

struct ReplyQuote {
    std::optional<std::string> text;    // an answered text, at most 140 characters
    std::optional<std::string> label;   // what an answered non-text message was
    std::optional<Bytes> thumb;         // a small JPEG of an answered photo or video

    // What a quote shows: its text, else its label.
    std::optional<std::string> shown() const { return text ? text : label; }

    bool operator==(const ReplyQuote&) const = default;
};

void from_json(const nlohmann::json& j, ReplyQuote& quote);   // throws DecodeError naming the key
void to_json(nlohmann::json& j, const ReplyQuote& quote);     // absent members are left out
