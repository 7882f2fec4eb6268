// The server client end to end: real HTTPS to a local server on loopback.
#include <QLocale>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <set>

#include "support/ApiTestClient.h"
#include "Api/services/CancellationError.h"
#include "Api/core/DeviceResponse.h"
#include "Api/core/DeviceSignature.h"
#include "store/DeviceRegistry.h"
#include "support/LocalServerFixture.h"
#include "http/SignedRequestVerifier.h"
#include "support/SodiumReference.h"
#include "http/StagingGate.h"
#include "support/SystemLogRecorder.h"
#include "Api/services/UpdateRequired.h"
#include "Api/core/UploadProgress.h"
#include "Api/services/StagingAccess.h"
#include "Api/services/TesterHeader.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/HeldKeychain.h"

#include <QTimer>

#include <thread>

using testing::HasSubstr;
using SodiumReference::kSeed;

namespace {
constexpr std::int64_t kFixedTime = 1'700'000'000;

QByteArray json(const nlohmann::json& value) { return QByteArray::fromStdString(value.dump()); }
nlohmann::json parsed(const QByteArray& bytes) { return nlohmann::json::parse(bytes.toStdString()); }

void useKnownIdentity(ApiTestClient& client, const std::string& deviceId) {
    client.keychain.write(DeviceIdentity::kKeychainService, DeviceIdentity::kKeychainAccount,
                          Bytes(kSeed.begin(), kSeed.end()));
    client.defaults.set(DeviceIdentity::kDefaultsKey, deviceId);
}

// A keychain that reads nothing and keeps nothing, as a locked keyring that still answers "no item".
class RefusingKeychain final : public Keychain {
public:
    std::optional<Bytes> read(std::string_view, std::string_view) override { return std::nullopt; }
    void write(std::string_view, std::string_view, const Bytes&) override { throw KeychainError("the keyring said no"); }
    void remove(std::string_view, std::string_view) override {}
    void removeAll(std::string_view) override {}
};

class ApiClientTest : public LocalServerFixture {
protected:
    // Every request as the server received it, by route.
    void record(std::string_view method, std::string_view pattern) {
        server.router().add(method, pattern, [this](const ServerRequest& request) {
            received.push_back(request);
            return ServerResponse::json({{"ok", true}});
        });
    }
    // A signed route that answers the id of the device that signed it.
    void addWhoAmI() {
        server.router().get("/v1/test/whoami", [this](const ServerRequest& request) {
            return ServerResponse::json({{"device", server.signatures().verify(request)}});
        });
    }
    std::string whoAmI(ApiTestClient& client) {
        return parsed(awaitTask(client->signedRequest("GET", "/v1/test/whoami")))["device"];
    }

    std::vector<ServerRequest> received;
};
}  // namespace

// ---- The device signature

TEST_F(ApiClientTest, SignsMethodDecodedPathQueryTimeAndBodyDigest) {
    record("POST", "/v1/test/echo/:value");
    record("GET", "/v1/test/echo/:value");
    FakeClock clock{Clock::WallTime{std::chrono::seconds{kFixedTime}}};
    ApiTestClient client(server, {&clock, nullptr, {}});
    useKnownIdentity(client, "dev_fixed");

    struct Case {
        QString method, path;
        std::optional<std::string> body;
        std::string signedText;
    };
    const std::string body = R"({"b":[1,2],"a":"é"})";
    for (const auto& c : {
             Case{"POST", "/v1/test/echo/a%20b?x=1%262&y=%C3%A9", body,
                  "POST\n/v1/test/echo/a b?x=1%262&y=%C3%A9\n1700000000\n" + SodiumReference::sha256Hex(body)},
             Case{"GET", "/v1/test/echo/plain", std::nullopt,
                  "GET\n/v1/test/echo/plain\n1700000000\n"
                  "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
         }) {
        received.clear();
        awaitTask(client->send(c.method, c.path, c.body ? std::optional(QByteArray::fromStdString(*c.body)) : std::nullopt, true));
        ASSERT_EQ(received.size(), 1u) << c.signedText;
        const auto& seen = received.front();
        EXPECT_EQ(seen.header("X-Signature"), SodiumReference::signatureBySeed(c.signedText)) << c.signedText;
        EXPECT_EQ(seen.header("X-Device-Id"), "dev_fixed");
        EXPECT_EQ(seen.header("X-Timestamp"), "1700000000");
        EXPECT_EQ(seen.header("X-Quillory-Features"), "group-admins,todos,todo-status,e2e-v2");
        EXPECT_EQ(seen.header("Content-Type"), c.body ? std::optional<std::string>("application/json") : std::nullopt);
        EXPECT_EQ(seen.body(), c.body.value_or(""));
    }
}

TEST_F(ApiClientTest, ServerAcceptsWhatTheClientSigns) {
    server.router().post("/v1/test/signed/:value", [this](const ServerRequest& request) {
        return ServerResponse::json({{"device", server.signatures().verify(request)}, {"value", request.param("value")}});
    });
    ApiTestClient client(server);
    for (const QString& path : QStringList{"/v1/test/signed/plain", "/v1/test/signed/" + ApiClient::escape("a b/c?é"),
                                           "/v1/test/signed/q?at=2024-05-01&name=x%20y&flag",
                                           "/v1/test/signed/x%FFy%c3%a9", "/v1/test/signed/q?a=%7e%41&b=%2f"}) {
        const auto answer = parsed(awaitTask(client->signedRequest("POST", path, json({{"n", 1}}))));
        EXPECT_EQ(answer["device"], client.defaults.string("deviceId")) << path.toStdString();
    }
    EXPECT_EQ(registrations(), 1);
}

// ---- Registration

TEST_F(ApiClientTest, FirstSignedCallRegistersThenSendsAndForgottenDeviceRegistersOnceMore) {
    addWhoAmI();
    ApiTestClient client(server);
    SystemLogRecorder log;

    const auto first = whoAmI(client);
    EXPECT_EQ(registrations(), 1);
    EXPECT_EQ(client.defaults.string("deviceId"), first);
    EXPECT_EQ(client.keychain.itemCount(), 1u);
    EXPECT_TRUE(log.mentions("Quillory: device registered as " + first));
    EXPECT_EQ(whoAmI(client), first);
    EXPECT_EQ(registrations(), 1);

    forgetDevices();
    const auto again = whoAmI(client);
    // Registered once more with the same key, so under the same id: the id follows from the key.
    EXPECT_EQ(again, first);
    EXPECT_TRUE(server.devices().publicKey(again));
    EXPECT_EQ(registrations(), 2);
    EXPECT_TRUE(log.mentions("Quillory: the server does not know this device; registering again"));
}

TEST_F(ApiClientTest, SecondUnknownDeviceReachesTheCallerWithoutAThirdAttempt) {
    int calls = 0;
    server.router().get("/v1/test/gone", [&calls](const ServerRequest&) -> ServerResponse {
        ++calls;
        throw HttpError(401, "unknown_device", "This device is not registered.");
    });
    ApiTestClient client(server);
    const auto error = failureOf(client->signedRequest("GET", "/v1/test/gone"));
    EXPECT_EQ(error.code, "unknown_device");
    EXPECT_EQ(error.status, 401);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(registrations(), 2);
}

TEST_F(ApiClientTest, ConcurrentCallsShareOneRegistration) {
    addWhoAmI();
    ApiTestClient client(server);
    for (int round = 0; round < 2; ++round) {
        std::vector<QCoro::Task<QByteArray>> calls;
        for (int i = 0; i < 3; ++i) calls.push_back(client->signedRequest("GET", "/v1/test/whoami"));
        std::set<std::string> devices;
        for (auto& call : calls) devices.insert(parsed(awaitTask(std::move(call)))["device"].get<std::string>());
        EXPECT_EQ(devices.size(), 1u) << "round " << round;
        EXPECT_EQ(registrations(), round + 1) << "round " << round;
        forgetDevices();   // the second round meets "unknown_device" three times at once
    }
}

TEST_F(ApiClientTest, KeychainThatKeepsNoKeyFailsTheCallInsteadOfRegisteringThrowawayDevices) {
    addWhoAmI();
    RefusingKeychain refusing;
    ApiTestClient client(server, {nullptr, &refusing, {}});
    SystemLogRecorder log;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto error = failureOf(client->signedRequest("GET", "/v1/test/whoami"));
        EXPECT_EQ(error.code, "keychain");
        EXPECT_EQ(error.status, std::nullopt);
    }
    EXPECT_EQ(registrations(), 0);
    EXPECT_EQ(log.containing("Quillory: could not save the device key to the keyring").size(), 2u);
}

// ---- A keyring that keeps us waiting

TEST_F(ApiClientTest, KeyringWaitingOnItsUnlockPromptLeavesTheEventLoopRunning) {
    addWhoAmI();
    server.router().get("/v1/test/open", [](const ServerRequest&) { return ServerResponse::json({{"open", true}}); });
    HeldKeychain held;
    ApiTestClient client(server, {nullptr, &held, {}});

    auto pending = client->signedRequest("GET", "/v1/test/whoami");
    ASSERT_TRUE(held.waitUntilHeld(1)) << "the key was not asked for off the main thread";
    bool fired = false;
    QTimer::singleShot(0, [&fired] { fired = true; });
    EXPECT_TRUE(waitUntil([&fired] { return fired; }));
    EXPECT_EQ(parsed(awaitTask(client->send("GET", "/v1/test/open")))["open"], true);
    EXPECT_EQ(held.heldCalls(), 1u);   // the signed call still waits for its key
    EXPECT_EQ(registrations(), 0);

    held.release();
    const std::string device = parsed(awaitTask(std::move(pending)))["device"];
    EXPECT_EQ(client.defaults.string("deviceId"), device);
    EXPECT_FALSE(held.calledOn(std::this_thread::get_id()));
}

TEST_F(ApiClientTest, TwoFirstSignedCallsShareOneKeyAndLaterCallsDoNotAskTheKeychain) {
    addWhoAmI();
    HeldKeychain held;
    ApiTestClient client(server, {nullptr, &held, {}});

    auto first = client->signedRequest("GET", "/v1/test/whoami");
    auto second = client->signedRequest("GET", "/v1/test/whoami");
    ASSERT_TRUE(held.waitUntilHeld(1));
    EXPECT_EQ(held.heldCalls(), 1u);   // the second call waits for the first one's load
    held.release();
    const std::string a = parsed(awaitTask(std::move(first)))["device"];
    const std::string b = parsed(awaitTask(std::move(second)))["device"];
    EXPECT_EQ(a, b);
    EXPECT_EQ(held.writes(), 1u);
    EXPECT_EQ(held.items().itemCount(), 1u);
    EXPECT_EQ(registrations(), 1);
    // The key that signed is the one the keychain keeps.
    const auto stored = held.items().read(DeviceIdentity::kKeychainService, DeviceIdentity::kKeychainAccount);
    ASSERT_TRUE(stored);
    EXPECT_EQ(server.devices().publicKey(a), Ed25519::PrivateKey::fromRaw(*stored)->publicKey());

    const auto asked = held.calls();
    EXPECT_EQ(whoAmI(client), a);
    EXPECT_EQ(held.calls(), asked);
}

TEST_F(ApiClientTest, KeyringThatFailsWhileWaitingGivesTheKeychainErrorAndRegistersNothing) {
    addWhoAmI();
    HeldKeychain held;
    ApiTestClient client(server, {nullptr, &held, {}});
    SystemLogRecorder log;

    auto first = client->signedRequest("GET", "/v1/test/whoami");
    auto second = client->signedRequest("GET", "/v1/test/whoami");
    ASSERT_TRUE(held.waitUntilHeld(1));
    held.releaseFailing();
    for (auto* call : {&first, &second}) {
        const auto error = failureOf(std::move(*call));
        EXPECT_EQ(error.code, "keychain");
        EXPECT_EQ(error.message, ApiError::keychain().message);
        EXPECT_EQ(error.status, std::nullopt);
    }
    // One load for both calls, with its three attempts.
    EXPECT_EQ(log.containing("Quillory: could not read the device key from the keyring (").size(), 3u);
    EXPECT_EQ(held.writes(), 0u);
    EXPECT_EQ(registrations(), 0);
}

TEST_F(ApiClientTest, DeletingADeviceRemovesItAndAnUnknownOneCountsAsDeleted) {
    addWhoAmI();
    ApiTestClient client(server);
    const auto device = whoAmI(client);
    SystemLogRecorder log;

    awaitTask(client->deleteDevice());
    EXPECT_FALSE(server.devices().publicKey(device));
    EXPECT_EQ(client.defaults.string("deviceId"), device);   // the callers decide what to forget

    awaitTask(client->deleteDevice());
    EXPECT_TRUE(log.mentions("Quillory: the server did not know this device; nothing of it is left there"));
    EXPECT_EQ(registrations(), 1);

    client->setLeaving([](ApiClient::DeleteStep) -> QCoro::Task<bool> { co_return false; });
    EXPECT_EQ(failureOf(client->deleteDevice()).code, "bad_response");
}

// ---- Refusals and failures

TEST_F(ApiClientTest, EveryRefusalShapeBecomesItsApiError) {
    struct Case {
        std::string name;
        int status;
        std::string body;
        std::string code;
        std::optional<std::int64_t> max;
        std::optional<std::string> manageUrl;
    };
    const Case cases[] = {
        {"object", 429, R"({"error":"Slow down.","code":"rate_limited","max":3})", "rate_limited", 3, std::nullopt},
        {"details", 403, R"({"error":"Still running.","code":"paid_running","manageUrl":"https://x.test/m"})",
         "paid_running", std::nullopt, "https://x.test/m"},
        {"no-error", 400, R"({"code":"nope"})", "http_400", std::nullopt, std::nullopt},
        {"max-as-text", 400, R"({"error":"e","code":"c","max":"3"})", "http_400", std::nullopt, std::nullopt},
        {"empty", 502, "", "http_502", std::nullopt, std::nullopt},
        {"html", 500, "<html>oops</html>", "http_500", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) answerOn("GET", "/v1/test/refuse/" + c.name, ServerResponse::text(c.body, "application/json", c.status));
    ApiTestClient client(server);
    SystemLogRecorder log;
    for (const auto& c : cases) {
        const auto error = failureOf(client->send("GET", QString::fromStdString("/v1/test/refuse/" + c.name)));
        EXPECT_EQ(error.status, c.status) << c.name;
        EXPECT_EQ(error.code, c.code) << c.name;
        EXPECT_EQ(error.max, c.max) << c.name;
        EXPECT_EQ(error.manageUrl, c.manageUrl) << c.name;
        EXPECT_STREQ(error.what(), error.message.c_str()) << c.name;
        EXPECT_TRUE(log.mentions("Quillory: GET /v1/test/refuse/" + c.name + " failed: " + std::to_string(c.status) +
                                 " " + c.code + ": " + error.message))
            << c.name;
    }
    EXPECT_THAT(failureOf(client->send("GET", "/v1/test/refuse/empty")).message, HasSubstr("502"));
}

TEST_F(ApiClientTest, NoAnswerIsANetworkErrorAndCancellationIsNot) {
    SystemLogRecorder log;
    {
        ApiTestClient untrusting(server, {nullptr, nullptr, {{std::string(InfoKey::serverCA), ""}}});
        const auto error = failureOf(untrusting->send("GET", "/v1/health"));
        EXPECT_EQ(error.code, "network");
        EXPECT_EQ(error.status, std::nullopt);
    }
    ApiTestClient client(server);
    server.stop();
    EXPECT_EQ(failureOf(client->send("GET", "/v1/shares/tok12/claim")).code, "network");
    EXPECT_TRUE(log.mentions("Quillory: GET /v1/shares/<token>/claim did not reach the server: "));
    EXPECT_FALSE(log.mentions("tok12"));

    server.start();
    auto call = client->send("GET", "/v1/health");
    client->cancelAll();
    EXPECT_THROW(awaitTask(std::move(call)), CancellationError);
    EXPECT_EQ(log.containing("did not reach the server").size(), 2u);   // the two above, none for the cancel
}

TEST_F(ApiClientTest, TooOldRefusalsOfTheOwnServerPostTheUpdateNotice) {
    ApiTestClient client(server);
    const auto page = QUrl(QString::fromStdString(baseUrl() + "/download"));
    struct Case {
        std::string name;
        int status;
        nlohmann::json body;
        std::optional<QUrl> notice;
    };
    const Case cases[] = {
        {"update", 426, {{"error", "Update."}, {"code", "update_required"}, {"storeUrl", "https://evil.test/"}}, page},
        {"envelope", 409, {{"error", "Update."}, {"code", "envelope_outdated"}}, page},
        {"conflict", 409, {{"error", "Taken."}, {"code", "name_taken"}}, std::nullopt},
        {"wrong-status", 400, {{"error", "Update."}, {"code", "update_required"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        answerOn("GET", "/v1/test/gate/" + c.name, ServerResponse::json(c.body, c.status));
        QSignalSpy notices(&UpdateRequired::center(), &UpdateRequired::required);
        const auto error = failureOf(client->send("GET", QString::fromStdString("/v1/test/gate/" + c.name)));
        EXPECT_EQ(error.code, c.body["code"]) << c.name;
        ASSERT_EQ(notices.size(), c.notice ? 1 : 0) << c.name;
        if (c.notice) {
            EXPECT_EQ(notices.front().front().toUrl(), *c.notice) << c.name;
        }
    }
}

TEST_F(ApiClientTest, TransportHandsBackAnyStatusWithItsHeaders) {
    ServerResponse busy = ServerResponse::error(429, "rate_limited", "Slow down.");
    busy.headers.emplace_back("Retry-After", "30");
    answerOn("POST", "/v1/test/busy", busy);
    ApiTestClient client(server);
    QNetworkRequest request(QUrl(QString::fromStdString(baseUrl() + "/v1/test/busy")));
    request.setAttribute(QNetworkRequest::CustomVerbAttribute, QByteArray("POST"));
    std::vector<double> fractions;
    const auto answer =
        awaitTask(client->transport(request, QByteArray(300'000, 'x'), [&fractions](double f) { fractions.push_back(f); }));
    EXPECT_EQ(answer.status, 429);
    EXPECT_EQ(answer.header("retry-after"), "30");
    EXPECT_EQ(ApiError::from(answer.body.toStdString(), answer.status).code, "rate_limited");
    ASSERT_FALSE(fractions.empty());
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_EQ(fractions.back(), 1.0);
}

// ---- Headers and where they go

TEST_F(ApiClientTest, CommonHeadersFollowTheLanguageAndTheBuild) {
    record("GET", "/v1/test/headers");
    const QLocale before;
    struct Case {
        QString locale, version;
        std::string language;
        std::optional<std::string> app;
    };
    for (const auto& c : {Case{"en_GB", "1.2.3", "en", "mac/1.2.3"}, Case{"de_DE", " 2.0 ", "de, en;q=0.5", "mac/2.0"},
                          Case{"pt_PT", "1.0.0-beta", "pt-PT, en;q=0.5", std::nullopt}}) {
        QLocale::setDefault(QLocale(c.locale));
        ApiTestClient client(server, {nullptr, nullptr, {{std::string(InfoKey::version), c.version.toStdString()}}});
        received.clear();
        awaitTask(client->send("GET", "/v1/test/headers"));
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].header("Accept"), "application/json");
        EXPECT_EQ(received[0].header("Accept-Language"), c.language) << c.locale.toStdString();
        EXPECT_EQ(received[0].header("X-Quillory-App"), c.app) << c.version.toStdString();
        EXPECT_EQ(received[0].header("X-Signature"), std::nullopt);
    }
    QLocale::setDefault(before);
}

// The own headers reach the configured origin only, however the request gets elsewhere.
TEST_F(ApiClientTest, RedirectsCarryOwnHeadersOnlyWithinTheOrigin) {
    TempDir otherDir;
    ServerOptions otherOptions;
    otherOptions.dataDir = otherDir / "server";
    otherOptions.certFile = certificatesDir() / "server.pem";
    otherOptions.keyFile = certificatesDir() / "server.key";
    otherOptions.port = 0;
    QuilloryServer other(otherOptions);
    other.start();

    std::vector<ServerRequest> landed;
    const auto land = [&landed](const ServerRequest& request) {
        landed.push_back(request);
        return ServerResponse::json({{"ok", true}});
    };
    server.router().get("/v1/test/land", land);
    other.router().get("/v1/test/land", land);
    const auto port = std::to_string(server.port());
    const std::string testerToken = "tester-token-0123456789";

    struct Case {
        std::string name, target;
        bool keepsOwnHeaders;
    };
    const Case cases[] = {
        {"same-origin", "https://127.0.0.1:" + port + "/v1/test/land", true},
        {"other-host", "https://localhost:" + port + "/v1/test/land", false},
        {"other-port", other.baseUrl() + "/v1/test/land", false},
    };
    for (const auto& c : cases) {
        ServerResponse hop = ServerResponse::noContent();
        hop.status = 302;
        hop.headers.emplace_back("Location", c.target);
        answerOn("GET", "/v1/test/hop/" + c.name, hop);
        // A second hop back home does not bring the headers back either.
        ServerResponse twice = hop;
        twice.headers = {{"Location", other.baseUrl() + "/v1/test/back/" + c.name}};
        answerOn("GET", "/v1/test/twice/" + c.name, twice);
        ServerResponse back = hop;
        back.headers = {{"Location", c.target}};
        other.router().add("GET", "/v1/test/back/" + c.name, [back](const ServerRequest&) { return back; });
    }

    ApiTestClient client(server, {nullptr, nullptr, {{std::string(InfoKey::testerToken), testerToken}}});
    for (const auto& c : cases) {
        for (const std::string via : {"hop", "twice"}) {
            landed.clear();
            const QString path = QString::fromStdString("/v1/test/" + via + "/" + c.name);
            awaitTask(client->signedRequest("GET", path));
            awaitTask(client->download(QUrl(QString::fromStdString(baseUrl()) + path), ApiClient::kUsualDownloadCap));
            ASSERT_EQ(landed.size(), 2u) << c.name << " " << via;
            const bool keeps = c.keepsOwnHeaders && via == "hop";
            for (const auto& request : landed) {
                EXPECT_EQ(request.header("Accept-Language").has_value(), true) << c.name;
                EXPECT_EQ(request.header("x-quillory-tester") == testerToken, keeps) << c.name << " " << via;
                EXPECT_EQ(request.header("X-Quillory-App") == "mac/1.2.3", keeps) << c.name << " " << via;
            }
            for (const char* own : {"X-Device-Id", "X-Timestamp", "X-Signature", "X-Quillory-Features"})
                EXPECT_EQ(landed[0].header(own).has_value(), keeps) << c.name << " " << via << " " << own;
        }
    }
}

// ---- Downloads

TEST_F(ApiClientTest, DownloadsUpToTheCapAndRefusesOneByteMore) {
    server.router().get("/v1/test/bytes/:count", [](const ServerRequest& request) {
        return ServerResponse::text(std::string(std::stoul(request.param("count")), 'b'), "application/octet-stream");
    });
    answerOn("GET", "/v1/test/missing", ServerResponse::error(404, "not_found", "Gone."));
    answerOn("GET", "/v1/test/huge-refusal", ServerResponse::text(std::string(2000, 'x'), "text/plain", 500));
    ApiTestClient client(server);
    SystemLogRecorder log;
    const auto url = [this](const std::string& path) { return QUrl(QString::fromStdString(baseUrl() + path)); };

    EXPECT_EQ(awaitTask(client->download(url("/v1/test/bytes/1000"), 1000)).size(), 1000);
    EXPECT_EQ(awaitTask(client->download(url("/v1/test/bytes/0"), 0)).size(), 0);
    const auto tooLarge = failureOf(client->download(url("/v1/test/bytes/1001"), 1000));
    EXPECT_EQ(tooLarge.code, "too_large");
    EXPECT_EQ(tooLarge.message, "too large");
    EXPECT_EQ(tooLarge.status, std::nullopt);
    EXPECT_TRUE(log.mentions("Quillory: a download was larger than 1000 bytes and was refused"));
    EXPECT_EQ(failureOf(client->download(url("/v1/test/huge-refusal"), 1000)).code, "too_large");

    const auto missing = failureOf(client->download(url("/v1/test/missing"), 1000));
    EXPECT_EQ(missing.code, "not_found");
    EXPECT_EQ(missing.status, 404);
    EXPECT_FALSE(log.mentions("failed: 404"));
    EXPECT_TRUE(std::filesystem::is_empty(client.privateFolder()));
}

TEST_F(ApiClientTest, DownloadsOnlyOverHttp) {
    int calls = 0;
    server.router().get("/v1/test/count", [&calls](const ServerRequest&) {
        ++calls;
        return ServerResponse::json({});
    });
    ApiTestClient client(server);
    for (const char* address : {"file:///etc/passwd", "ftp://127.0.0.1/v1/test/count", "data:text/plain,hi",
                                "qrc:/Info.json", "/v1/test/count", "https:///v1/test/count"})
        EXPECT_EQ(failureOf(client->download(QUrl(address), 1000)).code, "bad_response") << address;
    EXPECT_EQ(calls, 0);
}

// ---- Tester access to the staging server

TEST_F(ApiClientTest, StagingServerTurnsAwayTokensWithTheirCodesAndTheNoticeShowsOnce) {
    auto& staging = server.staging();
    staging.setEnabled(true);
    const std::string good = "good-token-0123456789", revoked = "revoked-token-0123456", expired = "expired-token-012345",
                      spent = "spent-token-0123456789";
    staging.addToken(good);
    staging.addToken(revoked);
    staging.revoke(revoked);
    staging.addToken(expired, SignedRequestVerifier::systemNow() - 1);
    staging.addToken(spent, std::nullopt, 1);

    FakeClock clock(std::chrono::system_clock::now());
    std::vector<std::string> toasts;
    StagingAccess::setToast([&toasts](const QString& title, const QString& detail, const QString&, int) {
        toasts.push_back(title.toStdString() + " / " + detail.toStdString());
    });

    struct Case {
        std::optional<std::string> token;
        bool legacyEnded;
        std::optional<std::string> code;
        int status;
    };
    for (const auto& c : {Case{good, false, std::nullopt, 200}, Case{std::nullopt, false, std::nullopt, 200},
                          Case{std::nullopt, true, "staging_legacy_ended", 401},
                          Case{revoked, false, "tester_token_revoked", 401},
                          Case{"unknown-token-0123456", false, "tester_token_revoked", 401},
                          Case{expired, false, "tester_token_expired", 401}, Case{spent, false, std::nullopt, 200},
                          Case{spent, false, "tester_spent", 429}}) {
        staging.setLegacyEnded(c.legacyEnded);
        ApiTestClient client(server, {&clock, nullptr, {{std::string(InfoKey::testerToken), c.token.value_or("")}}});
        try {
            awaitTask(client->send("GET", "/v1/health"));
            EXPECT_FALSE(c.code) << c.token.value_or("-");
        } catch (const ApiError& error) {
            EXPECT_EQ(error.code, c.code) << c.token.value_or("-");
            EXPECT_EQ(error.status, c.status) << c.token.value_or("-");
        }
    }
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_THAT(toasts[0], HasSubstr("This test build can't reach Quillory / "));
    StagingAccess::setToast({});
}

// ---- The rules on their own

TEST(ApiClientRules, LogPathHidesTokensAndQueryValuesButKeepsRouteWords) {
    const QString twenty = "abcdefghij0123456789";
    struct Case {
        QString in, out;
    };
    for (const auto& c : {
             Case{"/v1/stickers/" + twenty, "/v1/stickers/<token>"},
             Case{"/v1/stickers/abcdefghij01234", "/v1/stickers/abcdefghij01234"},     // 15 stay
             Case{"/v1/stickers/abc-defghij_0123456", "/v1/stickers/<token>"},          // long with - and _
             Case{"/v1/shares/x1/claim", "/v1/shares/<token>/claim"},                  // short share token
             Case{"/v1/travel/gifts/g-7/claim", "/v1/travel/gifts/<token>/claim"},
             Case{"/v1/friend-links/ab/accept", "/v1/friend-links/<token>/accept"},
             Case{"/v1/advents/links/t/add", "/v1/advents/links/<token>/add"},
             Case{"/v1/group-invites/gi_1/join", "/v1/group-invites/<token>/join"},
             Case{"/v1/device-links/self", "/v1/device-links/self"},
             Case{"/v1/recipes/combos/mine", "/v1/recipes/combos/mine"},
             Case{"/v1/shares/", "/v1/shares/"},
             Case{"//v1//x/", "//v1//x/"},
             Case{"/v1/x?at=2024-12-01&name=bob&&flag&=v", "/v1/x?at=2024-12-01&name=…&flag=…&=…"},
             Case{"/v1/x?" + twenty, "/v1/x?<token>=…"},
             Case{"/v1/x?", "/v1/x?"},
         })
        EXPECT_EQ(ApiClient::logPath(c.in), c.out) << c.in.toStdString();
}

TEST(ApiClientRules, EscapeKeepsOneSegmentOneSegment) {
    struct Case {
        QString in, out;
    };
    for (const auto& c : {Case{"abc-_.~09", "abc-_.~09"}, Case{"a/b", "a%2Fb"}, Case{"a?b#c", "a%3Fb%23c"},
                          Case{"50%", "50%25"}, Case{"a b", "a%20b"}, Case{"é", "%C3%A9"}, Case{"x;y", "x%3By"},
                          Case{"!$&'()*+,=:@", "!$&'()*+,=:@"}, Case{".", "%2E"}, Case{"..", "%2E%2E"}, Case{"...", "..."}})
        EXPECT_EQ(ApiClient::escape(c.in), c.out) << c.in.toStdString();
}

TEST(ApiClientRules, BaseDropsOneSlashAndFallsBackToTheProductWithALogLine) {
    struct Case {
        std::optional<std::string> configured;
        QString base;
        bool logged;
    };
    for (const auto& c : {Case{"https://api.test/", "https://api.test", false},
                          Case{"https://api.test//", "https://api.test/", false},
                          Case{"https://api.test/v2", "https://api.test/v2", false},
                          Case{std::nullopt, "https://quillory.app", false},
                          Case{"not a url", "https://quillory.app", true}, Case{"https://", "https://quillory.app", true}}) {
        ApiTestClient client("unused");
        if (c.configured)
            client.bundle->set(InfoKey::apiBase, *c.configured);
        else
            client.bundle->erase(InfoKey::apiBase);
        SystemLogRecorder log;
        EXPECT_EQ(ApiClient::base(), QUrl(c.base)) << c.configured.value_or("-");
        EXPECT_EQ(log.mentions("Quillory: the API base " + c.configured.value_or("") +
                               " is not a URL; using https://quillory.app"),
                  c.logged)
            << c.configured.value_or("-");
    }
}

TEST(ApiClientRules, PathsThatWouldLeaveTheBaseAreRefused) {
    ApiTestClient client("https://api.test");
    for (const char* path : {"v1/x", "//evil.test/v1", "@evil.test/v1", ":99/v1", "/v1/a b", ""}) {
        SystemLogRecorder log;
        EXPECT_EQ(failureOf(client->send("GET", path)).code, "bad_response") << path;
        EXPECT_TRUE(log.mentions("Quillory: bad response: bad path")) << path;
    }
}

TEST(ApiClientRules, TesterHeaderGoesOnlyToTheConfiguredOrigin) {
    const QString token = "token-0123456789ab";
    const QUrl origin("https://staging-api.quillory.app");
    struct Case {
        QString url;
        std::optional<QUrl> origin;
        std::optional<QString> token;
        bool sent;
    };
    for (const auto& c : {Case{"https://staging-api.quillory.app/v1/x", origin, token, true},
                          Case{"https://STAGING-api.quillory.app:443/v1/x", origin, token, true},
                          Case{"wss://staging-api.quillory.app/v1/live", origin, token, true},
                          Case{"http://staging-api.quillory.app/v1/x", origin, token, false},
                          Case{"https://staging-api.quillory.app:8443/v1/x", origin, token, false},
                          Case{"https://cdn.quillory.app/v1/x", origin, token, false},
                          Case{"https://staging-api.quillory.app/v1/x", std::nullopt, token, false},
                          Case{"https://staging-api.quillory.app/v1/x", origin, std::nullopt, false}}) {
        const auto header = TesterHeader::header(QUrl(c.url), c.origin, c.token);
        EXPECT_EQ(header.has_value(), c.sent) << c.url.toStdString();
        if (header) {
            EXPECT_EQ(*header, (ApiClient::Header{"x-quillory-tester", token.toUtf8()}));
        }
    }
}

TEST(ApiClientRules, TesterTokenComesFromTheDefaultsOnlyForTheStagingHost) {
    TempDir dir;
    UserDefaults defaults(dir / "config", "tester");
    const std::string sixteen = "0123456789abcdef", fifteen = "0123456789abcde";
    struct Case {
        std::string base;
        std::optional<std::string> fromDefaults, fromInfo;
        std::optional<QString> token;
    };
    for (const auto& c : {Case{"https://staging-api.quillory.app", sixteen, "info-token-0123456", QString::fromStdString(sixteen)},
                          Case{"https://STAGING-API.quillory.app/", std::nullopt, "info-token-0123456", "info-token-0123456"},
                          Case{"https://staging-api.quillory.app", fifteen, "info-token-0123456", std::nullopt},
                          Case{"https://quillory.app", sixteen, "info-token-0123456", "info-token-0123456"},
                          Case{"https://quillory.app", std::nullopt, "  " + sixteen + "\n", QString::fromStdString(sixteen)},
                          Case{"https://quillory.app", std::nullopt, fifteen, std::nullopt}}) {
        MemoryBundle bundle(MemoryBundle::Values{{std::string(InfoKey::apiBase), c.base}});
        if (c.fromInfo) bundle.set(InfoKey::testerToken, *c.fromInfo);
        if (c.fromDefaults)
            defaults.set("QuilloryTesterToken", *c.fromDefaults);
        else
            defaults.remove("QuilloryTesterToken");
        bool asked = false;
        const auto token = TesterHeader::token(bundle, [&]() -> const UserDefaults& {
            asked = true;
            return defaults;
        });
        EXPECT_EQ(token, c.token) << c.base << " " << c.fromDefaults.value_or("-");
        EXPECT_EQ(asked, QUrl(QString::fromStdString(c.base)).host() == "staging-api.quillory.app") << c.base;
    }
}

TEST(ApiClientRules, DecodeTurnsUnreadableAnswersIntoBadResponses) {
    SystemLogRecorder log;
    EXPECT_EQ(ApiClient::decode<DeviceResponse>(R"({"deviceId":"dev_1","extra":2})").deviceId, "dev_1");
    for (const char* answer : {"{}", R"({"deviceId":7})", "not json", ""}) {
        try {
            ApiClient::decode<DeviceResponse>(answer);
            ADD_FAILURE() << answer;
        } catch (const ApiError& error) {
            EXPECT_EQ(error.code, "bad_response") << answer;
        }
    }
    EXPECT_EQ(log.containing("Quillory: unexpected answer from the server (DeviceResponse): ").size(), 4u);
    EXPECT_EQ(log.containing("Quillory: bad response: unexpected answer for DeviceResponse").size(), 4u);
}

TEST(ApiClientRules, SignedPathIsDecodedWithoutATrailingSlashAndKeepsTheQueryAsWritten) {
    struct Case {
        std::string_view path;
        std::optional<std::string_view> query;
        std::string out;
    };
    for (const auto& c : {Case{"/v1/a b/", std::nullopt, "/v1/a b"}, Case{"/", std::nullopt, "/"},
                          Case{"/v1/x//", std::nullopt, "/v1/x/"}, Case{"/v1/x", "", "/v1/x?"},
                          Case{"/v1/x/", "a=%20&b", "/v1/x?a=%20&b"}})
        EXPECT_EQ(DeviceSignature::signedPath(c.path, c.query), c.out) << c.path;
}

TEST(ApiClientRules, SignedPathDecodesEscapesToBytesWhetherOrNotTheyAreUtf8) {
    struct Case {
        std::string_view encoded;
        std::string decoded;
    };
    for (const auto& c : {Case{"/v1/a%20b", "/v1/a b"}, Case{"/v1/%FF%fe", "/v1/\xFF\xFE"},
                          Case{"/v1/%C3%A9%c3%a9", "/v1/\xC3\xA9\xC3\xA9"}, Case{"/v1/a%2fb%2F", "/v1/a/b/"},
                          Case{"/v1/%41%00", std::string("/v1/A\0", 6)}, Case{"/v1/%", "/v1/%"},
                          Case{"/v1/%4", "/v1/%4"}, Case{"/v1/%zz%4g", "/v1/%zz%4g"}, Case{"/v1/%2541", "/v1/%41"}})
        EXPECT_EQ(DeviceSignature::decodedPath(c.encoded), c.decoded) << c.encoded;
}

TEST(ApiClientRules, UploadProgressReportsEachWholePercentageOnceAndNeverAboveOne) {
    struct Case {
        std::vector<std::pair<std::int64_t, std::int64_t>> calls;
        std::vector<double> reported;
    };
    for (const auto& c : {Case{{{0, 200}, {1, 200}, {2, 200}, {3, 200}, {200, 200}}, {0.0, 0.01, 1.0}},
                          Case{{{5, 0}, {5, -1}}, {}}, Case{{{300, 200}, {400, 200}}, {1.0}},
                          Case{{{0, 1000}, {0, 1000}, {9, 1000}, {10, 1000}}, {0.0, 0.01}}}) {
        std::vector<double> reported;
        UploadProgress progress([&reported](double fraction) { reported.push_back(fraction); });
        for (auto [sent, expected] : c.calls) progress.sent(sent, expected);
        EXPECT_EQ(reported, c.reported);
    }
}

#include "TarnwhiskFeedback/core/TarnwhiskFeedback.h"

namespace {
TEST(TarnwhiskFeedbackReporter, AllAbsentClearsIt) {
    TarnwhiskFeedback::setReporter(std::nullopt, std::nullopt, std::string("dev_1"));
    ASSERT_TRUE(TarnwhiskFeedback::reporter());
    EXPECT_EQ(TarnwhiskFeedback::reporter()->accountRef, "dev_1");
    TarnwhiskFeedback::setReporter(std::nullopt, std::nullopt, std::nullopt);
    EXPECT_FALSE(TarnwhiskFeedback::reporter());
}
}
