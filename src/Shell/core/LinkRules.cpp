#include "Shell/core/LinkRules.h"

#include <algorithm>

namespace LinkRules {
namespace {
bool isAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    return (c | 0x20) - 'a' + 10;
}
bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }
}

bool isTokenShaped(std::string_view s) {
    return !s.empty() && s.size() <= kMaxTokenLength &&
           std::all_of(s.begin(), s.end(), [](char c) { return isAsciiAlnum(c) || c == '-' || c == '_'; });
}

bool isMadeId(std::string_view s) {
    constexpr std::string_view prefix = "st_";
    if (s.size() != prefix.size() + 32 || !s.starts_with(prefix)) return false;
    return std::all_of(s.begin() + prefix.size(), s.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::optional<std::string> refusal(std::string_view link) {
    if (link.size() > kMaxLinkLength) return "longer than " + std::to_string(kMaxLinkLength) + " characters";
    for (std::size_t i = 0; i < link.size(); ++i) {
        const auto c = static_cast<unsigned char>(link[i]);
        if (isControl(c)) return "control characters";
        if (c != '%') continue;
        if (i + 2 >= link.size() || !isHex(link[i + 1]) || !isHex(link[i + 2])) return "bad percent-encoding";
        // An encoded control character would come back out of the decoding the routing does.
        if (isControl(static_cast<unsigned char>(hexValue(link[i + 1]) * 16 + hexValue(link[i + 2]))))
            return "control characters";
        i += 2;
    }
    return std::nullopt;
}
}
