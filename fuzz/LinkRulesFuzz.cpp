// The guard every quillory:// link passes before anything parses it, on arbitrary text. A link it lets
// through is within the length cap, carries no control character, raw or percent-encoded, and every
// "%" in it starts an escape of two hexadecimal digits; a refusal names one of the three reasons. The
// answer is the same for the same text, and the token and made-identifier rules hold to their shapes.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "Shell/core/LinkRules.h"

namespace {
bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }
bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

void checkLink(std::string_view link) {
    const auto answer = Fuzz::noThrow("refusal()", [&] { return LinkRules::refusal(link); });
    Fuzz::require(answer == LinkRules::refusal(std::string(link)), "two answers for the same link");
    if (answer) {
        const bool known = *answer == "control characters" || *answer == "bad percent-encoding" ||
                           *answer == "longer than " + std::to_string(LinkRules::kMaxLinkLength) + " characters";
        Fuzz::require(known, "a refusal with an unknown reason");
        return;
    }
    Fuzz::require(link.size() <= LinkRules::kMaxLinkLength, "a link past the length cap let through");
    for (std::size_t i = 0; i < link.size(); ++i) {
        Fuzz::require(!isControl(static_cast<unsigned char>(link[i])), "a control character let through");
        if (link[i] != '%') continue;
        Fuzz::require(i + 2 < link.size() && isHexDigit(link[i + 1]) && isHexDigit(link[i + 2]),
                      "a malformed percent-escape let through");
        const auto byte = std::stoi(std::string(link.substr(i + 1, 2)), nullptr, 16);
        Fuzz::require(!isControl(static_cast<unsigned char>(byte)), "an encoded control character let through");
        i += 2;
    }
}

void checkShapes(std::string_view s) {
    const bool tokenChars = std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
    Fuzz::require(LinkRules::isTokenShaped(s) == (!s.empty() && s.size() <= LinkRules::kMaxTokenLength && tokenChars),
                  "a token judged against its shape");
    const bool madeShape = s.size() == 35 && s.starts_with("st_") &&
                           std::all_of(s.begin() + 3, s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
    Fuzz::require(LinkRules::isMadeId(s) == madeShape, "a made identifier judged against its shape");
}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = Fuzz::text(data, size);
    checkLink(text);
    checkShapes(text);
    // A link padded past the cap is refused whatever it carries.
    if (size > 0) {
        std::string longer(text);
        while (longer.size() <= LinkRules::kMaxLinkLength) longer += text;
        Fuzz::require(LinkRules::refusal(longer).has_value(), "a link past the length cap let through");
    }
    // The made identifier carried in a link: a text that is one is always a token as well.
    if (LinkRules::isMadeId(text)) Fuzz::require(LinkRules::isTokenShaped(text), "a made identifier that is no token");
    return 0;
}
