#include "Api/core/StripeURLs.h"

#include <gtest/gtest.h>

#include "Api/core/ApiError.h"

namespace {
std::optional<UrlComponents> origin(std::string_view base) { return UrlComponents::parse(base); }
}

TEST(StripeURLs, CheckoutIsTheProvidersHttpsPageOnly) {
    struct Case {
        std::optional<std::string> url;
        bool accepted;
    };
    const Case cases[] = {
        {"https://checkout.stripe.com/c/pay/cs_test_a1#fid=x", true},
        {"HTTPS://Checkout.Stripe.com/c/pay/cs_1", true},
        {"http://checkout.stripe.com/c/pay/cs_1", false},
        {"https://checkout.stripe.com:443/c/pay/cs_1", false},
        {"https://user@checkout.stripe.com/c/pay/cs_1", false},
        {"https://user:pw@checkout.stripe.com/c/pay/cs_1", false},
        {"https://billing.stripe.com/p/session/x", false},
        {"https://checkout.stripe.com.evil.example/c/pay", false},
        {"https://checkout.stripe.com\\@evil.example/", false},
        {"/c/pay/cs_1", false},
        {"not a url", false},
        {std::nullopt, false},
    };
    for (const auto& [url, accepted] : cases) {
        if (accepted) {
            EXPECT_EQ(StripeURLs::checkout(url, "the holo finish"), *url);
            continue;
        }
        try {
            StripeURLs::checkout(url, "the holo finish");
            ADD_FAILURE() << "accepted " << url.value_or("(none)");
        } catch (const ApiError& error) {
            EXPECT_EQ(error.code, "bad_response");
        }
    }
}

TEST(StripeURLs, ManagePagesOnTheBillingPortalOrThisBuildsOwnServer) {
    const auto local = origin("http://localhost:8080");
    const auto secure = origin("https://quillory.app");
    struct Case {
        std::string_view url;
        std::optional<UrlComponents> own;
        bool accepted;
    };
    const Case cases[] = {
        {"https://billing.stripe.com/p/session/abc", std::nullopt, true},
        {"https://checkout.stripe.com/c/pay/cs_1", local, false},
        {"http://localhost:8080/v1/broadcasts/plus/manage/tok_123", local, true},
        {"http://LOCALHOST:8080/v1/broadcasts/plus/manage/tok_123", local, true},
        {"https://localhost:8080/v1/broadcasts/plus/manage/tok_123", local, false},
        {"http://localhost:8081/v1/broadcasts/plus/manage/tok_123", local, false},
        {"http://localhost:8080/v1/broadcasts/plus/manage/", local, false},
        {"http://localhost:8080/v1/broadcasts/plus/manage/../../admin", local, false},
        {"http://localhost:8080/v1/broadcasts/plus/manage/%2e%2e/admin", local, false},
        {"http://me@localhost:8080/v1/broadcasts/plus/manage/tok_123", local, false},
        {"http://localhost:8080/v1/broadcasts/other/tok_123", local, false},
        {"https://quillory.app:443/v1/broadcasts/plus/manage/tok_123", secure, true},
        {"https://quillory.app/v1/broadcasts/plus/manage/tok_123", secure, true},
        {"http://quillory.app/v1/broadcasts/plus/manage/tok_123", secure, false},
        {"https://quillory.app/v1/broadcasts/plus/manage/tok_123", std::nullopt, false},
    };
    for (const auto& [url, own, accepted] : cases) EXPECT_EQ(StripeURLs::isManage(url, own), accepted) << url;
}

TEST(UrlComponents, SplitsWithoutResolving) {
    const auto parts = UrlComponents::parse("https://a:b@Example.org:8443/p/q%20r?x=1#f").value();
    EXPECT_EQ(parts.scheme, "https");
    EXPECT_EQ(parts.user, "a");
    EXPECT_EQ(parts.password, "b");
    EXPECT_EQ(parts.host, "Example.org");
    EXPECT_EQ(parts.port, 8443);
    EXPECT_EQ(parts.path, "/p/q%20r");
    EXPECT_EQ(parts.decodedPath(), "/p/q r");
    EXPECT_EQ(parts.query, "x=1");
    EXPECT_EQ(parts.fragment, "f");
    EXPECT_EQ(parts.text(), "https://a:b@Example.org:8443/p/q%20r?x=1#f");
    for (auto text : {"https://a b/", "https://host:99999/", "https://host:x/", "https://host/%zz", "https://\xc3\xa9.fr/"})
        EXPECT_FALSE(UrlComponents::parse(text)) << text;
}
