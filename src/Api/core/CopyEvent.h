#pragma once
// One popular sticker or board copy put on the desktop or peeled off it, as queued on disk and sent
// to the server; the file and the wire share this form.
#include <string>

#include <nlohmann/json.hpp>

struct CopyEvent {
    static constexpr const char* kPlaced = "placed";
    static constexpr const char* kPeeled = "peeled";
    static constexpr const char* kDesktop = "desktop";

    std::string stickerId;
    std::string kind;    // kPlaced or kPeeled
    std::string at;      // "2026-10-12T10:00:00.000Z": UTC with milliseconds
    std::string place = kDesktop;   // travels as "where"

    bool operator==(const CopyEvent&) const = default;
};

// "stickerId", "kind" and "at" are required; a record without "where" happened on the desktop.
void from_json(const nlohmann::json& j, CopyEvent& event);
void to_json(nlohmann::json& j, const CopyEvent& event);
