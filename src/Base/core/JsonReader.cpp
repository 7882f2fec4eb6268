#include "Base/core/JsonReader.h"

#include <string>

namespace JsonReader {
void checkDepth(int depth, nlohmann::json::parse_event_t event) {
    // The callback sees each array and object as it opens, at the depth of its parent, so the refusal
    // comes before anything below the limit is built.
    const bool opens = event == nlohmann::json::parse_event_t::object_start ||
                       event == nlohmann::json::parse_event_t::array_start;
    if (opens && static_cast<std::size_t>(depth) >= kMaxDepth)
        throw DecodeError({}, "not JSON: nested deeper than " + std::to_string(kMaxDepth) + " levels");
}

nlohmann::json parse(std::string_view text) {
    const auto limit = [](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        checkDepth(depth, event);
        return true;
    };
    try {
        return nlohmann::json::parse(text, limit);
    } catch (const nlohmann::json::exception& e) {   // a syntax error, or a number past the double range
        throw DecodeError({}, std::string("not JSON: ") + e.what());
    }
}

nlohmann::json parse(std::span<const std::uint8_t> bytes) {
    return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<nlohmann::json> tryParse(std::string_view text) {
    try {
        return parse(text);
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

std::optional<nlohmann::json> tryParse(std::span<const std::uint8_t> bytes) {
    try {
        return parse(bytes);
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}
}
