#pragma once
// Envelopes of format 1 stop being read once a build talks to the production server; builds for the
// staging server and local or test servers keep reading them, so older data there stays open.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace EnvelopeCut {
// Whether an address (as text) is the production server: no address, an address without a host and
// every host but staging, loopback and the RFC 6761 ".localhost" and ".test" names are.
bool isProduction(const std::optional<std::string_view>& server);
// The format 1 cut-over for a build's API base: 0 (refused outright) for production, none otherwise.
std::optional<std::int64_t> v1Ms(const std::optional<std::string_view>& buildServer);
}
