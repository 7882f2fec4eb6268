#pragma once
// Payment links come from the network and go to the browser, so only addresses that are exactly the
// payment provider's pages, or the subscription page of this build's own server, are ever opened.
#include <optional>
#include <string>
#include <string_view>

#include "Base/core/UrlComponents.h"

namespace StripeURLs {
inline constexpr std::string_view checkoutHost = "checkout.stripe.com";
inline constexpr std::string_view billingPortalHost = "billing.stripe.com";
inline constexpr std::string_view managePrefix = "/v1/broadcasts/plus/manage/";

// The server's checkout address when it is an https page on the checkout host; otherwise throws
// ApiError::badResponse naming `what` ("the holo finish: the checkout URL is not a Stripe Checkout").
std::string checkout(const std::optional<std::string>& url, std::string_view what);
// An https page on exactly `host` (lower case), with no port written and no user or password.
bool isStripe(std::string_view url, std::string_view host);
// A subscription-management page: the billing portal, or a page under the management prefix on this
// build's own server (`buildOrigin`: the configured API base as written, none without one).
bool isManage(std::string_view url, const std::optional<UrlComponents>& buildOrigin);
// Same scheme (http or https), host and effective port as the build's own server, and no user.
bool isBuildsOwn(const UrlComponents& url, const std::optional<UrlComponents>& buildOrigin);
}
