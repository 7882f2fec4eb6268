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

namespace {
// The deepest nesting of the text, counted in one pass over its bytes before anything is built. It
// is exact for every text the parser accepts (brackets inside strings do not count); for any other
// text the parser refuses it anyway. A parser callback would do the same, but nlohmann's callback
// parser looks through every member of the enclosing array each time an object closes, which turns
// a long list of records into quadratic work.
void checkNesting(std::string_view text) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        switch (c) {
        case '"': inString = true; break;
        case '[':
        case '{':
            if (++depth > kMaxDepth) checkDepth(static_cast<int>(depth - 1), nlohmann::json::parse_event_t::array_start);
            break;
        case ']':
        case '}':
            if (depth > 0) --depth;
            break;
        default: break;
        }
    }
}
}

nlohmann::json parse(std::string_view text) {
    checkNesting(text);
    try {
        return nlohmann::json::parse(text);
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
