#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/LocalServerFixture.h"

using testing::HasSubstr;
using testing::Not;

namespace {

// Test-only routes that provoke each kind of refusal.
class ServerErrorTest : public LocalServerFixture {
protected:
    void SetUp() override {
        LocalServerFixture::SetUp();
        server.setRequestLog([this](const std::string& line) { log.push_back(line); });
        auto echo = [](const ServerRequest& request) { return ServerResponse::json(request.object()); };
        server.router().post("/v1/test/object", echo);
        server.router().post("/v1/test/small", echo, RouteOptions{16});
        server.router().get("/v1/test/crash", [](const ServerRequest&) -> ServerResponse {
            throw std::runtime_error("INTERNAL detail: /srv/secret.db is locked");
        });
        server.router().get("/v1/test/refuse", [](const ServerRequest&) -> ServerResponse {
            ApiError::ServerError refusal{"Slow down.", "rate_limited", {}, {}, {}, {}, {}, {}, {}};
            refusal.max = 5;
            refusal.until = "2030-01-01T00:00:00Z";
            throw HttpError(429, refusal);
        });
    }

    std::vector<std::string> log;
};

HttpCall call(std::string method, std::string path, std::optional<std::string> body = std::nullopt) {
    return {std::move(method), std::move(path), std::move(body), {{"Content-Type", "application/json"}}, true};
}

}  // namespace

TEST_F(ServerErrorTest, EveryRefusalIsTheErrorObject) {
    struct Case {
        std::string name;
        HttpCall call;
        int status;
        std::string code;
    };
    const Case cases[] = {
        {"unknown route", call("GET", "/v1/nothing/here"), 404, "not_found"},
        {"wrong method", call("DELETE", "/v1/health"), 405, "method_not_allowed"},
        {"unreadable JSON", call("POST", "/v1/test/object", "{\"a\": "), 400, "bad_request"},
        {"JSON that is not an object", call("POST", "/v1/test/object", "[1, 2]"), 400, "bad_request"},
        {"body over the route's cap", call("POST", "/v1/test/small", R"({"text": "seventeen"})"), 413, "too_large"},
        {"body over the default cap",
         call("POST", "/v1/test/object", std::string(RouteOptions::kDefaultMaxBodyBytes + 1, ' ')), 413, "too_large"},
        {"handler exception", call("GET", "/v1/test/crash"), 500, "server_error"},
    };
    for (const auto& c : cases) {
        const auto reply = send(c.call);
        ASSERT_EQ(reply.status, c.status) << c.name << ": " << reply.transportError << reply.body;
        EXPECT_EQ(reply.header("Content-Type"), "application/json; charset=utf-8") << c.name;
        const auto body = reply.json();
        EXPECT_EQ(body.size(), 2u) << c.name << ": " << body;
        EXPECT_EQ(body.value("code", ""), c.code) << c.name;
        EXPECT_FALSE(body.value("error", "").empty()) << c.name;
    }
}

TEST_F(ServerErrorTest, WrongMethodNamesTheAllowedOnes) {
    server.router().put("/v1/test/object", [](const ServerRequest&) { return ServerResponse::noContent(); });
    EXPECT_EQ(send(call("PATCH", "/v1/test/object")).header("Allow"), "POST, PUT");
    EXPECT_EQ(send(call("POST", "/v1/health")).header("Allow"), "GET");
}

TEST_F(ServerErrorTest, HandlerExceptionIsLoggedButNotShown) {
    const auto reply = get("/v1/test/crash");
    EXPECT_THAT(reply.body, Not(HasSubstr("INTERNAL")));
    EXPECT_THAT(log, testing::Contains(HasSubstr("INTERNAL detail")));
}

TEST_F(ServerErrorTest, RefusalCarriesItsDetails) {
    const auto reply = get("/v1/test/refuse");
    EXPECT_EQ(reply.status, 429);
    EXPECT_EQ(reply.json(), (nlohmann::json{{"error", "Slow down."},
                                            {"code", "rate_limited"},
                                            {"max", 5},
                                            {"until", "2030-01-01T00:00:00Z"}}));
}

TEST_F(ServerErrorTest, WellFormedRequestStillPasses) {
    const auto reply = post("/v1/test/small", {{"a", 1}});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.json(), (nlohmann::json{{"a", 1}}));
}
