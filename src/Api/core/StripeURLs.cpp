#include "Api/core/StripeURLs.h"

#include "Api/core/ApiError.h"
#include "Base/core/Text.h"

namespace StripeURLs {

bool isStripe(std::string_view url, std::string_view host) {
    const auto parts = UrlComponents::parse(url);
    return parts && parts->scheme && Text::asciiLowered(*parts->scheme) == "https" && parts->hostIs(host) &&
           !parts->port && !parts->user && !parts->password;
}

std::string checkout(const std::optional<std::string>& url, std::string_view what) {
    if (url && isStripe(*url, checkoutHost)) return *url;
    throw ApiError::badResponse(std::string(what) + ": the checkout URL is not a Stripe Checkout");
}

bool isBuildsOwn(const UrlComponents& url, const std::optional<UrlComponents>& buildOrigin) {
    if (!buildOrigin || url.user || url.password) return false;
    if (!url.scheme || !buildOrigin->scheme) return false;
    const auto scheme = Text::asciiLowered(*url.scheme);
    if ((scheme != "https" && scheme != "http") || scheme != Text::asciiLowered(*buildOrigin->scheme)) return false;
    const auto lowerHost = [](const UrlComponents& parts) {
        return parts.host ? std::optional(Text::asciiLowered(*parts.host)) : std::nullopt;
    };
    return lowerHost(url) == lowerHost(*buildOrigin) && url.effectivePort() == buildOrigin->effectivePort();
}

bool isManage(std::string_view url, const std::optional<UrlComponents>& buildOrigin) {
    if (isStripe(url, billingPortalHost)) return true;
    const auto parts = UrlComponents::parse(url);
    if (!parts || !isBuildsOwn(*parts, buildOrigin)) return false;
    // Decoded, so an escaped "%2e%2e" cannot climb out of the prefix either.
    const auto path = parts->decodedPath();
    return path.starts_with(managePrefix) && path.size() > managePrefix.size() &&
           path.find("..") == std::string::npos;
}

}  // namespace StripeURLs
