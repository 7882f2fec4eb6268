#pragma once
// An address split into its parts as written, without resolving it against a base and without
// decoding: the rules that decide whether the app may open a link, and which server an address names,
// compare these parts. Qt-free, so those rules live in core.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct UrlComponents {
    std::optional<std::string> scheme;     // as written; compare lower-cased
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::optional<std::string> host;       // percent-encoded form; "[...]" kept for an IP literal
    std::optional<std::uint16_t> port;     // only when written
    std::string path;                      // may be empty
    std::optional<std::string> query;      // without the "?"
    std::optional<std::string> fragment;   // without the "#"

    // Nothing when the text is not an address: characters an address may not hold (spaces, quotes,
    // angle brackets, anything outside ASCII), a broken percent escape, or a port that is not a number
    // up to 65535. An empty port ("host:") counts as no port.
    static std::optional<UrlComponents> parse(std::string_view text);

    // The port the scheme implies when none is written: 443 for https, else 80.
    std::uint16_t effectivePort() const;
    // Whether the host, lower-cased, is `lowerHost`.
    bool hostIs(std::string_view lowerHost) const;

    // The path with its percent escapes decoded, as rules about path segments must see it.
    std::string decodedPath() const;
    // The address written back from its parts.
    std::string text() const;

    bool operator==(const UrlComponents&) const = default;
};

// The host of an address as written (percent-encoded); nothing when it has none or is no address.
std::optional<std::string> hostOf(std::string_view address);
