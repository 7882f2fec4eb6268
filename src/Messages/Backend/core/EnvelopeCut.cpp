#include "Messages/Backend/core/EnvelopeCut.h"

#include "Api/core/ServerHosts.h"
#include "Base/core/Text.h"
#include "Base/core/UrlComponents.h"

namespace EnvelopeCut {

bool isProduction(const std::optional<std::string_view>& server) {
    if (!server) return true;
    const auto url = UrlComponents::parse(*server);
    if (!url || !url->host || url->host->empty()) return true;
    const auto host = Text::asciiLowered(*url->host);
    if (host == ServerHosts::stagingApiHost || host == "localhost" || host == "127.0.0.1" || host == "::1" ||
        host == "[::1]")
        return false;
    return !(host.ends_with(".localhost") || host.ends_with(".test"));
}

std::optional<std::int64_t> v1Ms(const std::optional<std::string_view>& buildServer) {
    if (isProduction(buildServer)) return 0;
    return std::nullopt;
}

}
