#include "Base/core/CanonicalJSON.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include "Base/core/Decode.h"
#include "Base/core/JsonReader.h"

namespace CanonicalJSON {
namespace {
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";   // U+FFFD
constexpr std::uint64_t kLargestSigned = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// The length of the well-formed UTF-8 sequence at `at`, or 0 when the bytes there are not one
// (overlong forms, surrogates and values past U+10FFFF included).
std::size_t sequenceLength(std::string_view s, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(at);
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;   // the allowed range of the second byte
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > s.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    return length;
}

bool isValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = sequenceLength(s, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string validUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t length = sequenceLength(s, i);
        if (length == 0) {
            out += kReplacement;
            ++i;
        } else {
            out.append(s.substr(i, length));
            i += length;
        }
    }
    return out;
}

void appendQuoted(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const std::size_t length = sequenceLength(text, i);
            if (length == 0) {
                out += kReplacement;
                ++i;
            } else {
                out.append(text.substr(i, length));
                i += length;
            }
            continue;
        }
        switch (c) {
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
    out += '"';
}

// UTF-16 code-unit order over valid UTF-8. Byte order already is code-point order, and code-point
// order is UTF-16 order except that characters beyond U+FFFF (surrogate pairs, 0xD800…) sort before
// U+E000…U+FFFF. Where the two first differ, both strings are at a lead byte (their common prefix
// ends on a character boundary, or both are inside one character of the same length), so only a
// lead byte EE–EF against F0–F4 needs turning round.
bool utf16Less(std::string_view a, std::string_view b) {
    const auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (ib == b.end()) return false;
    if (ia == a.end()) return true;
    const auto x = static_cast<unsigned char>(*ia), y = static_cast<unsigned char>(*ib);
    const bool xPair = x >= 0xF0, yPair = y >= 0xF0;
    const bool xHighBmp = x == 0xEE || x == 0xEF, yHighBmp = y == 0xEE || y == 0xEF;
    if (xPair && yHighBmp) return true;
    if (xHighBmp && yPair) return false;
    return x < y;
}

// One array or object being written: where its members are and how many are out. An object's
// members are put in canonical order when it opens.
struct OpenContainer {
    const nlohmann::json* array = nullptr;   // set for an array
    std::vector<std::string> mended;         // an object's keys that were not UTF-8, as they are written
    std::vector<std::pair<std::string_view, const nlohmann::json*>> members;   // an object's, in order
    std::size_t written = 0;

    std::size_t size() const { return array ? array->size() : members.size(); }
};

// The stack below grows by moving its entries, which keeps the strings in `mended` where the key views
// point; a copy would not.
static_assert(std::is_nothrow_move_constructible_v<OpenContainer>);

OpenContainer openArray(const nlohmann::json& array) { return OpenContainer{&array, {}, {}, 0}; }

OpenContainer openObject(const nlohmann::json& object) {
    // Keys that are not UTF-8 (only possible for values built in memory) are sorted as they will be
    // written, with U+FFFD in place of the bad bytes.
    OpenContainer open;
    open.mended.reserve(object.size());   // no reallocation: the views below point into it
    open.members.reserve(object.size());
    for (auto it = object.begin(); it != object.end(); ++it) {
        std::string_view key = it.key();
        if (!isValidUtf8(key)) key = open.mended.emplace_back(validUtf8(key));
        open.members.emplace_back(key, &it.value());
    }
    const auto less = [](const auto& l, const auto& r) { return utf16Less(l.first, r.first); };
    if (!std::is_sorted(open.members.begin(), open.members.end(), less))
        std::stable_sort(open.members.begin(), open.members.end(), less);
    return open;
}

// Written with a stack of its own rather than by recursion: a document built in memory may be nested
// far deeper than the call stack could follow.
void append(std::string& out, const nlohmann::json& root) {
    using T = nlohmann::json::value_t;
    std::vector<OpenContainer> open;
    const nlohmann::json* next = &root;
    for (;;) {
        if (next) {
            switch (next->type()) {
            case T::string: appendQuoted(out, next->get_ref<const std::string&>()); break;
            case T::boolean:
            case T::number_integer:
            case T::number_unsigned:
            case T::number_float: out += number(*next); break;
            case T::array:
                out += '[';
                open.push_back(openArray(*next));
                break;
            case T::object:
                out += '{';
                open.push_back(openObject(*next));
                break;
            case T::null:
            case T::binary:
            case T::discarded: out += "null"; break;
            }
            next = nullptr;
        }
        if (open.empty()) return;
        OpenContainer& innermost = open.back();
        if (innermost.written == innermost.size()) {
            out += innermost.array ? ']' : '}';
            open.pop_back();
            continue;
        }
        if (innermost.written > 0) out += ',';
        if (innermost.array) {
            next = &(*innermost.array)[innermost.written];
        } else {
            const auto& [key, value] = innermost.members[innermost.written];
            appendQuoted(out, key);
            out += ':';
            next = value;
        }
        ++innermost.written;
    }
}

// The shortest digits that read back as `magnitude`, ties broken toward the closer value (what
// std::to_chars promises), and the exponent n with magnitude = 0.d1d2…dk × 10^n.
std::pair<std::string, int> shortestDigits(double magnitude) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const auto e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e))
        if (c != '.') digits += c;
    int exponent = 0;
    auto exponentText = text.substr(e + 1);
    if (!exponentText.empty() && exponentText.front() == '+') exponentText.remove_prefix(1);
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    return {digits, exponent + 1};
}

std::string decimalForm(const std::string& digits, int n) {
    const int k = static_cast<int>(digits.size());
    if (k <= n && n <= 21) return digits + std::string(static_cast<std::size_t>(n - k), '0');
    if (0 < n && n <= 21) return digits.substr(0, static_cast<std::size_t>(n)) + "." + digits.substr(static_cast<std::size_t>(n));
    if (-6 < n && n <= 0) return "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
    const int e = n - 1;
    std::string out(1, digits.front());
    if (k > 1) out += "." + digits.substr(1);
    out += e > 0 ? "e+" : "e-";
    out += std::to_string(e > 0 ? e : -e);
    return out;
}

// Unsigned literals past the signed range are no integer of ours; they read as the double they round
// to. Done over the finished tree rather than in a parser callback: nlohmann's callback parser looks
// through the whole enclosing array each time an object in it closes, which made a long list of
// objects quadratic. The reader has already bounded the depth; the walk keeps its own stack anyway.
void narrowUnsigned(nlohmann::json& root) {
    std::vector<nlohmann::json*> pending{&root};
    while (!pending.empty()) {
        nlohmann::json& value = *pending.back();
        pending.pop_back();
        if (value.is_structured()) {
            for (auto& member : value) pending.push_back(&member);
        } else if (value.is_number_unsigned() && value.get<std::uint64_t>() > kLargestSigned) {
            value = static_cast<double>(value.get<std::uint64_t>());
        }
    }
}
}

std::string string(const nlohmann::json& value) {
    std::string out;
    append(out, value);
    return out;
}

std::string string(const std::optional<nlohmann::json>& value) { return value ? string(*value) : "null"; }

Bytes data(const nlohmann::json& value) {
    const std::string text = string(value);
    return Bytes(text.begin(), text.end());
}

std::string quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    appendQuoted(out, text);
    return out;
}

std::string doubleText(double value) {
    if (!std::isfinite(value)) return "null";
    if (value == 0) return "0";   // -0 too
    auto [digits, n] = shortestDigits(std::fabs(value));
    return (value < 0 ? "-" : "") + decimalForm(digits, n);
}

std::string number(const nlohmann::json& value) {
    if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
    if (value.is_number_float()) return doubleText(value.get<double>());
    if (value.is_number_integer() && !value.is_number_unsigned()) return std::to_string(value.get<std::int64_t>());
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        return n <= kLargestSigned ? std::to_string(n) : doubleText(static_cast<double>(n));
    }
    return "null";
}

nlohmann::json parse(std::string_view text) {
    auto value = JsonReader::parse(text);
    narrowUnsigned(value);
    return value;
}
}
