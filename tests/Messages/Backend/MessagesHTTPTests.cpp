// Signed messaging requests: the host-bound signing text against values libsodium makes itself, the
// refusals and their trace lines, the JSON call's reading of answers, the server's check of the
// scheme, and the live socket opened for real over wss.
#include <QWebSocket>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <span>

#include "support/ApiTestClient.h"
#include "support/AwaitTask.h"
#include "store/DeviceRegistry.h"
#include "store/ServerDatabase.h"
#include "http/HostSignedVerifier.h"
#include "support/LocalServerFixture.h"
#include "Messages/Backend/core/MessageSignature.h"
#include "Messages/Backend/services/MessagesHTTP.h"
#include "http/SignedRequestVerifier.h"
#include "routes/LiveRoutes.h"
#include "support/SodiumReference.h"
#include "support/TraceCapture.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/HeldKeychain.h"

#include <QTimer>

#include <thread>

using testing::ElementsAre;
using SodiumReference::kSeed;

namespace {
constexpr std::int64_t kFixedTime = 1'700'000'000;

void useSeed(ApiTestClient& client) {
    client.keychain.write(DeviceIdentity::kKeychainService, DeviceIdentity::kKeychainAccount,
                          Bytes(kSeed.begin(), kSeed.end()));
}

std::string header(const QNetworkRequest& request, const char* name) { return request.rawHeader(name).toStdString(); }

FakeClock& fixedClock() {
    static FakeClock clock{Clock::WallTime(std::chrono::seconds(kFixedTime))};
    return clock;
}

}  // namespace

// ---- The request and its signature

TEST(MessagesHTTP, SigningTextIsTheSixLinesByteForByte) {
    struct Case {
        std::string base, path;
        std::optional<std::string> body;
        bool socket;
        std::string url, hostLine, signedPath;
    };
    const Case cases[] = {
        {"https://API.Example.test:8443", "/v1/groups/a%20b/?x=1%202&y", R"({"k":1})", false,
         "https://api.example.test:8443/v1/groups/a%20b/?x=1%202&y", "api.example.test:8443", "/v1/groups/a b?x=1%202&y"},
        {"https://api.example.test", "/v1/me", std::nullopt, false, "https://api.example.test/v1/me", "api.example.test",
         "/v1/me"},
        {"https://api.example.test", "/v1/live", std::nullopt, true, "wss://api.example.test/v1/live", "api.example.test",
         "/v1/live"},
        {"http://127.0.0.1:8080", "/v1/live", std::nullopt, true, "ws://127.0.0.1:8080/v1/live", "127.0.0.1:8080",
         "/v1/live"},
        {"https://api.example.test", "/", std::nullopt, false, "https://api.example.test/", "api.example.test", "/"},
    };
    for (const auto& c : cases) {
        ApiTestClient client(c.base, {.clock = &fixedClock()});
        useSeed(client);
        client.defaults.set(DeviceIdentity::kDefaultsKey, "dev-1");
        MessagesHTTP messages(client.api(), fixedClock());
        const auto method = c.body ? QStringLiteral("POST") : QStringLiteral("GET");
        const auto body = c.body ? std::optional(QByteArray::fromStdString(*c.body)) : std::nullopt;
        // Extra headers named like signing headers give way to the signing step.
        const auto request = messages.messageRequest(method, QString::fromStdString(c.path), body, "application/json",
                                                     c.socket, {{"X-Signature", "mine"}, {"X-Timestamp", "1"}, {"X-Extra", "kept"}});

        const auto nonce = header(request, "X-Quillory-Nonce");
        EXPECT_TRUE(MessageSignature::isNonceShaped(nonce)) << nonce;
        const auto expectedText = method.toStdString() + "\n" + c.hostLine + "\n" + c.signedPath + "\n" +
                                  std::to_string(kFixedTime) + "\n" + nonce + "\n" + SodiumReference::sha256Hex(c.body.value_or(""));
        EXPECT_EQ(request.url().toString(QUrl::FullyEncoded).toStdString(), c.url);
        EXPECT_EQ(header(request, "X-Signature"), SodiumReference::signatureBySeed(expectedText)) << c.base << c.path;
        EXPECT_EQ(header(request, "X-Timestamp"), std::to_string(kFixedTime));
        EXPECT_EQ(header(request, "X-Device-Id"), "dev-1");
        EXPECT_EQ(header(request, "X-Quillory-Host-Signed"), "1");
        EXPECT_EQ(header(request, "X-Quillory-Features"), "group-admins,todos,todo-status,e2e-v2");
        EXPECT_EQ(header(request, "X-Extra"), "kept");
        EXPECT_EQ(request.hasRawHeader("Content-Type"), c.body.has_value());
    }
}

TEST(MessagesHTTP, EveryRequestDrawsItsOwnNonce) {
    ApiTestClient client("https://api.example.test", {.clock = &fixedClock()});
    useSeed(client);
    client.defaults.set(DeviceIdentity::kDefaultsKey, "dev-1");
    MessagesHTTP messages(client.api(), fixedClock());
    const auto a = messages.messageRequest("GET", "/v1/me", std::nullopt, "application/json", false);
    const auto b = messages.messageRequest("GET", "/v1/me", std::nullopt, "application/json", false);
    EXPECT_EQ(header(a, "X-Timestamp"), header(b, "X-Timestamp"));
    EXPECT_NE(header(a, "X-Quillory-Nonce"), header(b, "X-Quillory-Nonce"));
    EXPECT_NE(header(a, "X-Signature"), header(b, "X-Signature"));
}

TEST(MessagesHTTP, RequestsThatCannotBeBuilt) {
    ApiTestClient client("https://api.example.test", {.clock = &fixedClock()});
    MessagesHTTP messages(client.api(), fixedClock());
    struct Case {
        QString path;
        bool withId;
    };
    // No id; then paths that would carry the signed headers to another server.
    for (const auto& c : {Case{"/v1/me", false}, Case{"@evil.test/v1/me", true}, Case{"//evil.test/v1/me", true},
                          Case{"v1/me", true}}) {
        if (c.withId) client.defaults.set(DeviceIdentity::kDefaultsKey, "dev-1");
        try {
            messages.messageRequest("GET", c.path, std::nullopt, "application/json", false);
            ADD_FAILURE() << c.path.toStdString();
        } catch (const ApiError& error) {
            EXPECT_EQ(error.code, "bad_response") << c.path.toStdString();
        }
    }
}

TEST(MessagesHTTP, EmptySealedState) {
    struct Case {
        std::string_view method, path;
        std::optional<int> status;
        bool quiet;
    };
    for (const auto& c : {Case{"GET", "/v1/me/sealed-state/ring", 404, true},
                          Case{"GET", "/v1/me/sealed-state/recipients", 404, false},
                          Case{"POST", "/v1/me/sealed-state/ring", 404, false},
                          Case{"GET", "/v1/me/sealed-state/ring", 500, false},
                          Case{"GET", "/v1/me/sealed-state/ring", std::nullopt, false},
                          Case{"GET", "/v1/me/other", 404, false}})
        EXPECT_EQ(MessagesHTTP::isEmptySealedState(c.method, c.path, c.status), c.quiet) << c.method << " " << c.path;
}

// The server reads the signed host line back from the Host header, in the form the client signs.
TEST(HostSignedVerifier, HostLineOfTheHostHeader) {
    struct Case {
        std::string header, line;
    };
    for (const auto& c : {Case{"API.Example.test", "api.example.test"}, Case{"127.0.0.1:8443", "127.0.0.1:8443"},
                          Case{"[::1]:8443", "::1:8443"}, Case{"[::1]", "::1"}, Case{"", ""}})
        EXPECT_EQ(HostSignedVerifier::hostLineOf(c.header), c.line) << c.header;
}

// ---- Against the local server

class MessagesHTTPTest : public LocalServerFixture {
protected:
    void SetUp() override {
        LocalServerFixture::SetUp();
        hosts = {"127.0.0.1:" + std::to_string(server.port())};
        // A messaging route checked by the host-bound scheme, for the hosts the test allows.
        server.router().post("/v1/test/messages/:what", [this](const ServerRequest& request) {
            ++received;
            return ServerResponse::json({{"device", verifier.verify(request)}});
        });
    }

    // Whether a web socket opened with this handshake request gets through.
    static bool opens(const QNetworkRequest& request) {
        QWebSocket socket;
        socket.setSslConfiguration(trustingTestCa());
        bool connected = false, ended = false;
        QObject::connect(&socket, &QWebSocket::connected, [&connected] { connected = true; });
        QObject::connect(&socket, &QWebSocket::disconnected, [&ended] { ended = true; });
        socket.open(request);
        EXPECT_TRUE(waitUntil([&] { return connected || ended; })) << socket.errorString().toStdString();
        return connected;
    }

    std::vector<std::string> hosts;   // the names the test route answers to
    HostSignedVerifier verifier{server.devices(), [this] { return hosts; }, [this] { return server.signatures().now(); }};
    int received = 0;
};

TEST_F(MessagesHTTPTest, JsonCallRegistersAndPassesTheServersCheck) {
    ApiTestClient client(server);
    MessagesHTTP messages(client.api());
    // A path escape that is not UTF-8 signs as its byte on both sides.
    for (const QString& path :
         QStringList{"/v1/test/messages/echo", "/v1/test/messages/x%FFy", "/v1/test/messages/q?a=%7e%41&b=%2f"}) {
        const auto answer = awaitTask(messages.messageJSON("POST", path, nlohmann::json{{"a", 1}}));
        EXPECT_EQ(answer.at("device"), *client->identity().deviceId()) << path.toStdString();
    }
    EXPECT_EQ(registrations(), 1);
}

TEST_F(MessagesHTTPTest, JsonCallWaitsForTheKeyringWithoutHoldingTheEventLoop) {
    HeldKeychain held;
    ApiTestClient client(server, {nullptr, &held, {}});
    MessagesHTTP messages(client.api());

    auto call = messages.messageJSON("POST", "/v1/test/messages/x", nlohmann::json::object());
    ASSERT_TRUE(held.waitUntilHeld(1)) << "the key was not asked for off the main thread";
    bool fired = false;
    QTimer::singleShot(0, [&fired] { fired = true; });
    EXPECT_TRUE(waitUntil([&fired] { return fired; }));
    EXPECT_EQ(received, 0);

    held.release();
    const auto answer = awaitTask(std::move(call));
    EXPECT_EQ(answer.at("device"), client->identity().deviceId().value_or("none"));
    EXPECT_EQ(received, 1);
    EXPECT_FALSE(held.calledOn(std::this_thread::get_id()));
}

TEST_F(MessagesHTTPTest, ServerRefusesReplaysWrongHostsAndBadSignatures) {
    ApiTestClient client(server);
    useSeed(client);
    MessagesHTTP messages(client.api());
    awaitTask(client->registerDevice());
    const auto post = [&](QNetworkRequest request) {
        return awaitTask(client->transport(std::move(request), QByteArray("{}")));
    };
    const auto codeOf = [](const ApiClient::Answer& answer) { return nlohmann::json::parse(answer.body.toStdString()).at("code"); };

    auto request = messages.messageRequest("POST", "/v1/test/messages/x", QByteArray("{}"), "application/json", false);
    EXPECT_EQ(post(request).status, 200);
    const auto replay = post(request);
    EXPECT_EQ(replay.status, 401);
    EXPECT_EQ(codeOf(replay), "replayed_request");

    // Signed for this server's other name, delivered here under this one.
    ApiTestClient elsewhere("https://localhost:" + std::to_string(server.port()));
    useSeed(elsewhere);
    elsewhere.defaults.set(DeviceIdentity::kDefaultsKey, *client->identity().deviceId());
    auto moved = MessagesHTTP(elsewhere.api()).messageRequest("POST", "/v1/test/messages/x", QByteArray("{}"),
                                                              "application/json", false);
    moved.setUrl(QUrl(QString::fromStdString(baseUrl() + "/v1/test/messages/x")));
    const auto wrongSignature = post(moved);
    EXPECT_EQ(wrongSignature.status, 401);
    EXPECT_EQ(codeOf(wrongSignature), "bad_signature");

    // Addressed to a host that is not this server's.
    hosts = {"api.example.test"};
    const auto wrongHost = post(messages.messageRequest("POST", "/v1/test/messages/x", QByteArray("{}"), "application/json", false));
    EXPECT_EQ(wrongHost.status, 421);
    EXPECT_EQ(codeOf(wrongHost), "wrong_host");
}

TEST_F(MessagesHTTPTest, ServerRefusesIncompleteStaleAndUnknownSignatures) {
    ApiTestClient client(server);
    MessagesHTTP messages(client.api());
    awaitTask(client->registerDevice());
    struct Case {
        const char* name;
        std::function<void(QNetworkRequest&)> change;
        int status;
        std::string code;
    };
    const auto dropping = [](const char* name) { return [name](QNetworkRequest& r) { r.setRawHeader(name, QByteArray()); }; };
    const Case cases[] = {
        {"no nonce", dropping("X-Quillory-Nonce"), 401, "unsigned_request"},
        {"not host-signed", [](QNetworkRequest& r) { r.setRawHeader("X-Quillory-Host-Signed", "0"); }, 401, "unsigned_request"},
        {"other nonce", [](QNetworkRequest& r) { r.setRawHeader("X-Quillory-Nonce", QByteArray(32, 'a')); }, 401, "bad_signature"},
        {"unknown device", [](QNetworkRequest& r) { r.setRawHeader("X-Device-Id", "nobody"); }, 401, "unknown_device"},
        {"stale", [](QNetworkRequest& r) { r.setRawHeader("X-Timestamp", "1000"); }, 401, "stale_request"},
    };
    for (const auto& c : cases) {
        auto request = messages.messageRequest("POST", "/v1/test/messages/x", QByteArray("{}"), "application/json", false);
        c.change(request);
        const auto answer = awaitTask(client->transport(request, QByteArray("{}")));
        EXPECT_EQ(answer.status, c.status) << c.name;
        EXPECT_EQ(nlohmann::json::parse(answer.body.toStdString()).value("code", ""), c.code) << c.name;
    }
}

TEST_F(MessagesHTTPTest, JsonAnswersAreObjectsOrBadResponses) {
    struct Case {
        const char* path;
        ServerResponse response;
        std::optional<nlohmann::json> object;   // none: a bad response
    };
    const Case cases[] = {
        {"/v1/test/a", ServerResponse::noContent(), nlohmann::json::object()},
        {"/v1/test/b", ServerResponse::text("", "application/json", 200), nlohmann::json::object()},
        {"/v1/test/c", ServerResponse::json({{"x", 1}}), nlohmann::json{{"x", 1}}},
        {"/v1/test/d", ServerResponse::json({1, 2}), std::nullopt},
        {"/v1/test/e", ServerResponse::text("not json", "text/plain", 200), std::nullopt},
        {"/v1/test/f", ServerResponse::json("text"), std::nullopt},
    };
    ApiTestClient client(server);
    MessagesHTTP messages(client.api());
    for (const auto& c : cases) {
        answerOn("GET", c.path, c.response);
        if (c.object)
            EXPECT_EQ(awaitTask(messages.messageJSON("GET", c.path)), *c.object) << c.path;
        else
            EXPECT_EQ(failureOf(messages.messageJSON("GET", c.path)).code, "bad_response") << c.path;
    }
}

TEST_F(MessagesHTTPTest, UnwritableBodyFailsWithoutSending) {
    ApiTestClient client(server);
    MessagesHTTP messages(client.api());
    for (const auto& body : {nlohmann::json{{"name", "\xff\xfe"}}, nlohmann::json::array({1})})
        EXPECT_EQ(failureOf(messages.messageJSON("POST", "/v1/test/messages/x", body)).code, "bad_response");
    EXPECT_EQ(received, 0);
}

TEST_F(MessagesHTTPTest, UnknownDeviceRegistersOnceMoreAndRetriesOnce) {
    ApiTestClient client(server);
    MessagesHTTP messages(client.api());
    awaitTask(client->registerDevice());
    server.devices().forgetAll();
    EXPECT_NO_THROW(awaitTask(messages.messageJSON("POST", "/v1/test/messages/x", nlohmann::json::object())));
    EXPECT_EQ(registrations(), 2);

    answerOn("GET", "/v1/test/gone", ServerResponse::error(401, "unknown_device", "Unknown."));
    EXPECT_EQ(failureOf(messages.messageJSON("GET", "/v1/test/gone")).code, "unknown_device");
    EXPECT_EQ(registrations(), 3);
}

TEST_F(MessagesHTTPTest, RefusalsGoToTheTraceLog) {
    const auto limited = [](std::optional<std::string> retryAfter) {
        auto response = ServerResponse::error(429, "slow_down", "Slow down.");
        if (retryAfter) response.headers.emplace_back("Retry-After", *retryAfter);
        return response;
    };
    struct Case {
        std::string method, path;
        ServerResponse response;
        std::string code;
        std::optional<std::string> until;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        // The HTTP layer hands the value over without its surrounding spaces.
        {"GET", "/v1/test/limited/a", limited(" 30 "), "rate_limited", "2023-11-14T22:13:50.000Z",
         {"messages: GET /v1/test/limited/a rate limited, retry after 30 s",
          "messages: GET /v1/test/limited/a failed: 429 rate_limited"}},
        {"GET", "/v1/test/limited/b", limited("1.5e0"), "rate_limited", "2023-11-14T22:13:21.500Z",
         {"messages: GET /v1/test/limited/b rate limited, retry after 1.5e0 s",
          "messages: GET /v1/test/limited/b failed: 429 rate_limited"}},
        {"GET", "/v1/test/limited/c", limited("Wed, 21 Oct 2026 07:28:00 GMT"), "rate_limited", std::nullopt,
         {"messages: GET /v1/test/limited/c rate limited, retry after Wed, 21 Oct 2026 07:28:00 GMT s",
          "messages: GET /v1/test/limited/c failed: 429 rate_limited"}},
        {"GET", "/v1/test/limited/d", limited(std::nullopt), "slow_down", std::nullopt,
         {"messages: GET /v1/test/limited/d failed: 429 slow_down"}},
        {"GET", "/v1/me/sealed-state/ring", ServerResponse::error(404, "not_found", "None."), "not_found", std::nullopt, {}},
        {"POST", "/v1/me/sealed-state/ring", ServerResponse::error(404, "not_found", "None."), "not_found", std::nullopt,
         {"messages: POST /v1/me/sealed-state/ring failed: 404 not_found"}},
    };
    ApiTestClient client(server, {.clock = &fixedClock()});
    MessagesHTTP messages(client.api(), fixedClock());
    awaitTask(client->registerDevice());
    for (const auto& c : cases) {
        answerOn(c.method, c.path, c.response);
        TraceCapture trace;
        const auto error = failureOf(messages.messageSend(QString::fromStdString(c.method), QString::fromStdString(c.path),
                                                           std::nullopt, "application/json"));
        EXPECT_EQ(error.code, c.code) << c.path;
        EXPECT_EQ(error.until, c.until) << c.path;
        EXPECT_EQ(trace.linesStartingWith("messages: "), c.lines) << c.path;
    }
}

TEST_F(MessagesHTTPTest, DeviceRemovedAndEveryRefusalReachTheirListeners) {
    ApiTestClient client(server);
    MessagesHTTP messages(client.api());
    awaitTask(client->registerDevice());
    std::vector<int> removed;
    std::vector<std::string> noticed;
    messages.setDeviceRemovedHandler([&removed](int status, const QByteArray&) { removed.push_back(status); });
    MessagesHTTP::setRefusalHandler([&noticed](const ApiError& error) { noticed.push_back(error.code); });
    answerOn("GET", "/v1/test/removed", ServerResponse::error(403, "device_removed", "Removed."));
    answerOn("GET", "/v1/test/age", ServerResponse::error(403, "age_required", "Age."));
    failureOf(messages.messageJSON("GET", "/v1/test/removed"));
    failureOf(messages.messageJSON("GET", "/v1/test/age"));
    MessagesHTTP::setRefusalHandler(nullptr);
    EXPECT_THAT(removed, ElementsAre(403));
    EXPECT_THAT(noticed, ElementsAre("device_removed", "age_required"));
}

// ---- The live socket

TEST_F(MessagesHTTPTest, LiveSocketOpensOnlyWithAValidSignedHandshake) {
    ApiTestClient client(server);
    MessagesHTTP messages(client.api());
    awaitTask(client->registerDevice());
    const auto handshake = messages.messageRequest("GET", "/v1/live", std::nullopt, "application/json", true);
    ASSERT_EQ(handshake.url().scheme(), "wss");

    EXPECT_TRUE(opens(handshake));
    EXPECT_FALSE(opens(handshake)) << "a replayed handshake";
    EXPECT_FALSE(opens(QNetworkRequest(handshake.url()))) << "an unsigned handshake";
}

TEST_F(MessagesHTTPTest, LiveHandshakeIsSpentOnceWhateverIdCarriesIt) {
    ApiTestClient client(server);
    MessagesHTTP messages(client.api());
    awaitTask(client->registerDevice());
    const auto derived = *client->identity().deviceId();
    const auto key = server.devices().publicKey(derived);
    ASSERT_TRUE(key);
    // The same key under the kind of id an older server handed out.
    const std::string oldId = "dev_0123456789abcdef01234567";
    server.database().execute("INSERT INTO devices (id, public_key) VALUES (?, ?)", oldId,
                              std::as_bytes(std::span(key->data(), key->size())));

    const auto handshake = messages.messageRequest("GET", "/v1/live", std::nullopt, "application/json", true);
    auto underOldId = handshake;
    underOldId.setRawHeader("X-Device-Id", QByteArray::fromStdString(oldId));
    EXPECT_TRUE(opens(underOldId)) << "the signed text names no device, so any id of the key carries it once";
    EXPECT_FALSE(opens(handshake)) << "the same handshake again under the derived id";
    EXPECT_FALSE(opens(underOldId)) << "the same handshake again under the old id";

    // A new handshake under the old id still opens: devices an older server registered keep working.
    client.defaults.set(DeviceIdentity::kDefaultsKey, oldId);
    const auto fresh = messages.messageRequest("GET", "/v1/live", std::nullopt, "application/json", true);
    ASSERT_EQ(header(fresh, "X-Device-Id"), oldId);
    EXPECT_TRUE(opens(fresh));
}

// A relay keeps one route to each device: a device that opens another live socket loses the older one,
// closed normally, however many it opens.
TEST_F(MessagesHTTPTest, ADeviceHoldsOneLiveSocketAndTheNewestReplacesTheOlder) {
    ApiTestClient client(server);
    MessagesHTTP messages(client.api());
    awaitTask(client->registerDevice());
    const auto device = *client->identity().deviceId();

    std::vector<std::unique_ptr<QWebSocket>> sockets;
    for (int i = 0; i < 3; ++i) {
        auto& socket = sockets.emplace_back(std::make_unique<QWebSocket>());
        socket->setSslConfiguration(trustingTestCa());
        socket->open(messages.messageRequest("GET", "/v1/live", std::nullopt, "application/json", true));
        ASSERT_TRUE(waitUntil([&] { return socket->state() == QAbstractSocket::ConnectedState; }))
            << socket->errorString().toStdString();
    }
    EXPECT_TRUE(waitUntil([&] {
        return sockets[0]->state() == QAbstractSocket::UnconnectedState &&
               sockets[1]->state() == QAbstractSocket::UnconnectedState;
    })) << "the older sockets are closed by the server";
    EXPECT_EQ(sockets[0]->closeCode(), QWebSocketProtocol::CloseCodeNormal);
    EXPECT_EQ(sockets[2]->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(server.live().openDevices(), std::vector<std::string>{device});
}
