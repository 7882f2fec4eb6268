#include "Base/core/JsonReader.h"

#include <string>

namespace JsonReader {
namespace {
// Where the reader stopped, as the offset of the byte it could not take (the text's length when the
// text ended too soon). nlohmann counts the bytes it has read, the one it stopped at included.
std::size_t offsetOf(std::size_t bytesRead) { return bytesRead > 0 ? bytesRead - 1 : 0; }

// What is wrong and where, in the reader's own fixed words. nlohmann's message also quotes the text it
// last read, and the text may be a private file (a settings suite, a decrypted record) while the
// refusal goes on to the trace log: that quotation is cut out, and so is the control character a
// string error names.
std::string damage(std::size_t bytesRead, const std::string& lastRead, const nlohmann::json::exception& error) {
    static constexpr int kNumberOverflow = 406;
    const std::string at = " at byte " + std::to_string(offsetOf(bytesRead));
    if (dynamic_cast<const nlohmann::json::out_of_range*>(&error) && error.id == kNumberOverflow)
        return "number out of range" + at;
    const std::string message = error.what();
    const auto dash = message.find(" - ");
    std::string kind = dash == std::string::npos ? std::string() : message.substr(dash + 3);
    const std::string quoted = "; last read: '" + lastRead + "'";
    if (const auto quote = kind.find(quoted); quote != std::string::npos) kind.erase(quote, quoted.size());
    if (kind.find("control character") != std::string::npos) kind = "invalid string: unescaped control character";
    // A message of a form this does not know might still quote the text: it is dropped whole.
    if (!dynamic_cast<const nlohmann::json::parse_error*>(&error) || kind.empty() ||
        kind.find("last read") != std::string::npos)
        kind = "unreadable";
    return "syntax error" + at + ": " + kind;
}

// Builds the tree exactly as nlohmann's own parse does (its builder is the one nlohmann::json::parse
// uses); only a refusal differs, carrying the offset and the kind of damage and no byte of the text.
class Builder : public nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
public:
    explicit Builder(nlohmann::json& document) : json_sax_dom_parser(document, true) {}

    bool parse_error(std::size_t bytesRead, const std::string& lastRead, const nlohmann::json::exception& error) {
        throw DecodeError({}, "not JSON: " + damage(bytesRead, lastRead, error));
    }
};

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
            if (++depth > kMaxDepth)
                throw DecodeError({}, "not JSON: nested deeper than " + std::to_string(kMaxDepth) + " levels at byte " +
                                          std::to_string(i));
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
    nlohmann::json document;
    Builder builder(document);
    nlohmann::json::sax_parse(text, &builder);
    return document;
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
