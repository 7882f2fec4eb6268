#include "Base/core/UrlComponents.h"

#include <charconv>

#include "Base/core/Text.h"

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return Text::hexDigitValue(c) >= 0; }

// RFC 3986's unreserved, sub-delims, ":", "@", "/", "?" and the brackets of an IP literal. Anything
// else (space, quotes, "<", ">", "\", "^", "`", "{", "|", "}", controls, bytes above 127) makes the
// text something other than an address, as the other platforms' address parsers decide too.
bool isAddressCharacter(char c) {
    if (isAlpha(c) || isDigit(c)) return true;
    switch (c) {
    case '-': case '.': case '_': case '~':
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case ';': case '=':
    case ':': case '@': case '/': case '?': case '#': case '[': case ']': case '%':
        return true;
    default:
        return false;
    }
}

bool hasOnlyAddressCharacters(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!isAddressCharacter(c)) return false;
        if (c == '%' && (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]))) return false;
    }
    return true;
}

std::optional<std::string> schemeOf(std::string_view text, std::size_t& consumed) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !isAlpha(text[0])) return std::nullopt;
    for (std::size_t i = 1; i < colon; ++i) {
        const char c = text[i];
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    consumed = colon + 1;
    return std::string(text.substr(0, colon));
}

bool readAuthority(std::string_view authority, UrlComponents& out) {
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        const auto userInfo = authority.substr(0, at);
        const auto colon = userInfo.find(':');
        out.user = std::string(userInfo.substr(0, colon));
        if (colon != std::string_view::npos) out.password = std::string(userInfo.substr(colon + 1));
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return false;
        host = authority.substr(0, close + 1);
        const auto rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return false;
            port = rest.substr(1);
        }
    } else if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.find_first_of("[]") != std::string_view::npos && host.front() != '[') return false;
    out.host = std::string(host);
    if (port.empty()) return true;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (error != std::errc() || end != port.data() + port.size() || value > 65535) return false;
    out.port = static_cast<std::uint16_t>(value);
    return true;
}

}  // namespace

std::optional<std::string> hostOf(std::string_view address) {
    auto parts = UrlComponents::parse(address);
    return parts ? parts->host : std::nullopt;
}

std::optional<UrlComponents> UrlComponents::parse(std::string_view text) {
    if (!hasOnlyAddressCharacters(text)) return std::nullopt;
    UrlComponents out;

    if (const auto hash = text.find('#'); hash != std::string_view::npos) {
        out.fragment = std::string(text.substr(hash + 1));
        text = text.substr(0, hash);
    }
    if (const auto question = text.find('?'); question != std::string_view::npos) {
        out.query = std::string(text.substr(question + 1));
        text = text.substr(0, question);
    }
    std::size_t consumed = 0;
    out.scheme = schemeOf(text, consumed);
    text.remove_prefix(consumed);

    if (text.starts_with("//")) {
        text.remove_prefix(2);
        const auto slash = text.find('/');
        if (!readAuthority(text.substr(0, slash), out)) return std::nullopt;
        text = slash == std::string_view::npos ? std::string_view() : text.substr(slash);
    }
    // Without a scheme, a colon in the first segment would read as one; the platform refuses that too.
    if (!out.scheme && !out.host) {
        const auto firstSegment = text.substr(0, text.find('/'));
        if (firstSegment.find(':') != std::string_view::npos) return std::nullopt;
    }
    if (text.find_first_of("[]") != std::string_view::npos) return std::nullopt;
    out.path = std::string(text);
    return out;
}

std::uint16_t UrlComponents::effectivePort() const {
    if (port) return *port;
    return scheme && Text::asciiLowered(*scheme) == "https" ? 443 : 80;
}

std::string UrlComponents::decodedPath() const {
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '%' && i + 2 < path.size()) {
            out += static_cast<char>(std::stoi(path.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += path[i];
        }
    }
    return out;
}

bool UrlComponents::hostIs(std::string_view lowerHost) const { return host && Text::asciiLowered(*host) == lowerHost; }

std::string UrlComponents::text() const {
    std::string out;
    if (scheme) out += *scheme + ":";
    if (host) {
        out += "//";
        if (user) {
            out += *user;
            if (password) out += ":" + *password;
            out += "@";
        }
        out += *host;
        if (port) out += ":" + std::to_string(*port);
    }
    out += path;
    if (query) out += "?" + *query;
    if (fragment) out += "#" + *fragment;
    return out;
}
