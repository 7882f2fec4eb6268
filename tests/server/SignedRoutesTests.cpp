// The server's side of device registration and signed requests, driven by a hand-made client.
#include <gtest/gtest.h>
#include <sodium.h>

#include <chrono>
#include <iostream>
#include <span>

#include "store/DeviceRegistry.h"
#include "http/HostSignedVerifier.h"
#include "support/LocalServerFixture.h"
#include "http/SignedRequestVerifier.h"
#include "support/SodiumReference.h"
#include "http/StagingGate.h"

using SodiumReference::base64;
using SodiumReference::sha256Hex;

namespace {
constexpr std::int64_t kNow = 1'700'000'000;

class SignedRoutesTest : public LocalServerFixture {
protected:
    void SetUp() override {
        LocalServerFixture::SetUp();
        crypto_sign_keypair(publicKey_, secretKey_);
        server.signatures().setNow([] { return kNow; });
        for (const char* method : {"GET", "POST"})
            server.router().add(method, "/v1/test/signed/:value", [this](const ServerRequest& request) {
                return ServerResponse::json({{"device", server.signatures().verify(request)}});
            });
    }

    std::string registerDevice() {
        const auto reply = post("/v1/devices", {{"publicKey", base64(publicKey_, sizeof publicKey_)}});
        EXPECT_EQ(reply.status, 200) << reply.body;
        return reply.json().at("deviceId");
    }

    // What a well-behaved client sends; `signedText` overrides what is signed.
    HttpCall signedCall(const std::string& method, const std::string& path, const std::string& signedPath,
                        std::optional<std::string> body, const std::string& device, std::int64_t timestamp) {
        const auto text = method + "\n" + signedPath + "\n" + std::to_string(timestamp) + "\n" + sha256Hex(body.value_or(""));
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                             secretKey_);
        return {method, path, std::move(body),
                {{"X-Device-Id", device},
                 {"X-Timestamp", std::to_string(timestamp)},
                 {"X-Signature", base64(signature, sizeof signature)},
                 {"Content-Type", "application/json"}},
                true};
    }

    std::string keyBytes() const { return {reinterpret_cast<const char*>(publicKey_), sizeof publicKey_}; }

    // A row as an older server wrote it: the same key under a random "dev_…" id.
    void registerUnderOldId(const std::string& id) {
        server.database().execute("INSERT INTO devices (id, public_key) VALUES (?, ?)", id,
                                  std::as_bytes(std::span(publicKey_)));
    }

    unsigned char publicKey_[crypto_sign_PUBLICKEYBYTES]{};
    unsigned char secretKey_[crypto_sign_SECRETKEYBYTES]{};
};
}  // namespace

TEST_F(SignedRoutesTest, RegistrationKeepsTheKeyAndRefusesAnythingElse) {
    const auto device = registerDevice();
    // The id peers name the device by: the first 32 lower-case hex digits of the key's SHA-256.
    EXPECT_EQ(device, sha256Hex(keyBytes()).substr(0, 32));
    const auto stored = server.devices().publicKey(device);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(std::equal(stored->begin(), stored->end(), publicKey_));
    EXPECT_EQ(registerDevice(), device);
    EXPECT_EQ(registrations(), 2);
    auto rows = server.database().prepare("SELECT count(*) FROM devices");
    ASSERT_TRUE(rows.step());
    EXPECT_EQ(rows.integer(0), 1);

    // Another key is another device.
    unsigned char otherSecret[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(publicKey_, otherSecret);
    const auto other = registerDevice();
    EXPECT_NE(other, device);
    EXPECT_EQ(other, sha256Hex(keyBytes()).substr(0, 32));
    EXPECT_EQ(registrations(), 3);

    for (const auto& body : {nlohmann::json::object(), nlohmann::json{{"publicKey", 7}},
                             nlohmann::json{{"publicKey", "c2hvcnQ="}}, nlohmann::json{{"publicKey", "not base64!"}}}) {
        const auto reply = post("/v1/devices", body);
        EXPECT_EQ(reply.status, 400) << body.dump();
        EXPECT_EQ(reply.json().at("code"), "bad_request") << body.dump();
    }
    EXPECT_EQ(registrations(), 3);
}

TEST_F(SignedRoutesTest, SignatureWindowAndReplayDecideEachRequest) {
    const auto device = registerDevice();
    const std::string body = R"({"n":1})";
    struct Case {
        std::string name;
        HttpCall call;
        int status;
        std::string code;
    };
    const auto ok = [&](std::string path, std::string signedPath, std::int64_t at) {
        return signedCall("POST", path, signedPath, body, device, at);
    };
    auto tampered = ok("/v1/test/signed/t", "/v1/test/signed/t", kNow);
    tampered.body = R"({"n":2})";
    auto unsignedCall = ok("/v1/test/signed/u", "/v1/test/signed/u", kNow);
    unsignedCall.headers.erase(unsignedCall.headers.begin() + 2);
    auto garbled = ok("/v1/test/signed/g", "/v1/test/signed/g", kNow);
    garbled.headers[2].second = "***";
    auto badStamp = ok("/v1/test/signed/s", "/v1/test/signed/s", kNow);
    badStamp.headers[1].second = "1700000000.0";
    const auto replayed = ok("/v1/test/signed/r", "/v1/test/signed/r", kNow);

    const Case cases[] = {
        {"good", ok("/v1/test/signed/a%20b?x=%26&y", "/v1/test/signed/a b?x=%26&y", kNow), 200, ""},
        {"first", replayed, 200, ""},
        {"replay", replayed, 401, "replayed_request"},
        {"edge-late", ok("/v1/test/signed/l", "/v1/test/signed/l", kNow - 300), 200, ""},
        {"edge-early", ok("/v1/test/signed/e", "/v1/test/signed/e", kNow + 300), 200, ""},
        {"stale", ok("/v1/test/signed/o", "/v1/test/signed/o", kNow - 301), 401, "stale_request"},
        {"future", ok("/v1/test/signed/f", "/v1/test/signed/f", kNow + 301), 401, "stale_request"},
        {"stamp", badStamp, 401, "stale_request"},
        {"path-encoded", ok("/v1/test/signed/a%20b", "/v1/test/signed/a%20b", kNow), 401, "bad_signature"},
        {"tampered", tampered, 401, "bad_signature"},
        {"garbled", garbled, 401, "bad_signature"},
        {"unsigned", unsignedCall, 401, "unsigned_request"},
        {"unknown", signedCall("POST", "/v1/test/signed/k", "/v1/test/signed/k", body, "dev_nobody", kNow), 401,
         "unknown_device"},
    };
    for (const auto& c : cases) {
        const auto reply = send(c.call);
        EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body;
        if (!c.code.empty()) {
            EXPECT_EQ(reply.json().at("code"), c.code) << c.name;
        }
    }

    // Reads change nothing and sign to the same bytes within a second: they may repeat.
    const auto read = signedCall("GET", "/v1/test/signed/read", "/v1/test/signed/read", std::nullopt, device, kNow);
    EXPECT_EQ(send(read).status, 200);
    EXPECT_EQ(send(read).status, 200);
}

TEST_F(SignedRoutesTest, IdsFromAnOlderServerStillSignButCannotReplay) {
    const auto device = registerDevice();
    const std::string oldId = "dev_0123456789abcdef01234567";
    registerUnderOldId(oldId);
    const std::string body = R"({"n":1})";

    const auto underOldId = signedCall("POST", "/v1/test/signed/old", "/v1/test/signed/old", body, oldId, kNow);
    const auto first = send(underOldId);
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(first.json().at("device"), oldId);

    // The same signed bytes under each other id the key is registered under: already spent.
    const auto captured = signedCall("POST", "/v1/test/signed/x", "/v1/test/signed/x", body, device, kNow);
    ASSERT_EQ(send(captured).status, 200);
    struct Case {
        std::string name;
        HttpCall call;
    };
    auto underSecondId = captured;
    underSecondId.headers[0].second = oldId;
    auto backUnderFirst = underOldId;
    backUnderFirst.headers[0].second = device;
    for (const auto& c : {Case{"same id", captured}, Case{"old id", underSecondId}, Case{"derived id", backUnderFirst}}) {
        const auto reply = send(c.call);
        EXPECT_EQ(reply.status, 401) << c.name << ": " << reply.body;
        EXPECT_EQ(reply.json().value("code", ""), "replayed_request") << c.name;
    }
}

// Each signed write is answered only once its row is in the database. The time per request is
// recorded for comparison between builds; speed itself is not asserted here.
TEST_F(SignedRoutesTest, SequentialSignedWritesAreEachStored) {
    std::chrono::duration<double, std::milli> handling{};   // inside the route: the check and the write
    server.router().post("/v1/test/write/:n", [this, &handling](const ServerRequest& request) {
        const auto started = std::chrono::steady_clock::now();
        server.signatures().verify(request);
        server.database().execute("INSERT INTO server_settings (key, value) VALUES (?, ?)",
                                  "write-" + request.param("n"), request.body());
        handling += std::chrono::steady_clock::now() - started;
        return ServerResponse::json({{"stored", true}});
    });
    const auto device = registerDevice();
    constexpr int kWrites = 200;
    const auto started = std::chrono::steady_clock::now();
    for (int n = 0; n < kWrites; ++n) {
        const auto path = "/v1/test/write/" + std::to_string(n);
        const auto reply = send(signedCall("POST", path, path, R"({"n":)" + std::to_string(n) + "}", device, kNow));
        ASSERT_EQ(reply.status, 200) << n << ": " << reply.body;
    }
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - started;
    RecordProperty("signed_post_ms", std::to_string(spent.count() / kWrites));
    RecordProperty("signed_post_handler_ms", std::to_string(handling.count() / kWrites));
    std::cout << "sequential signed POST: " << spent.count() / kWrites << " ms each, "
              << handling.count() / kWrites << " ms of it in the route\n";

    auto rows = server.database().prepare(
        "SELECT count(*), (SELECT value FROM server_settings WHERE key = 'write-199') FROM server_settings "
        "WHERE key LIKE 'write-%'");
    ASSERT_TRUE(rows.step());
    EXPECT_EQ(rows.integer(0), kWrites);
    EXPECT_EQ(rows.text(1), R"({"n":199})");
}

// Both signature schemes cover the request target as it was written on the wire, escapes and all,
// not as Qt re-encodes it: each spelling below is signed over exactly the bytes sent, and the same
// request with one byte of its target changed after signing is refused.
TEST_F(SignedRoutesTest, SignaturesCoverTheRequestTargetAsSent) {
    const auto device = registerDevice();
    HostSignedVerifier hostSigned{server.devices(), [this] { return HostSignedVerifier::loopbackHosts(server.port()); },
                                  [] { return kNow; }};
    server.router().post("/v1/test/host/:value", [&hostSigned](const ServerRequest& request) {
        return ServerResponse::json({{"device", hostSigned.verify(request)}});
    });
    const auto host = "127.0.0.1:" + std::to_string(server.port());
    const std::string body = "{}";
    int nonces = 0;

    // `scheme` is "signed" (the device signature) or "host" (the host-bound one); `signedTail` is what
    // the client signs after the route's prefix: the path decoded to bytes, then the query as sent.
    const auto request = [&](const std::string& scheme, const std::string& tail, const std::string& signedTail) {
        const auto prefix = "/v1/test/" + scheme + "/";
        const auto stamp = std::to_string(kNow);
        const auto nonce = std::string(24, '0') + std::to_string(10'000'000 + ++nonces);
        const auto hostLine = scheme == "host" ? host + "\n" : "";
        const auto nonceLine = scheme == "host" ? nonce + "\n" : "";
        const auto text = "POST\n" + hostLine + prefix + signedTail + "\n" + stamp + "\n" + nonceLine + sha256Hex(body);
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                             secretKey_);
        std::string out = "POST " + prefix + tail + " HTTP/1.1\r\nHost: " + host + "\r\nX-Device-Id: " + device +
                          "\r\nX-Timestamp: " + stamp + "\r\nX-Signature: " + base64(signature, sizeof signature) +
                          "\r\n";
        if (scheme == "host") out += "X-Quillory-Host-Signed: 1\r\nX-Quillory-Nonce: " + nonce + "\r\n";
        return out + "Content-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n" + body;
    };

    struct Case {
        std::string name, target, signedTarget;
        std::size_t changedAt;   // the byte of the target changed after signing
        char changedTo;
    };
    const Case cases[] = {
        {"escaped unreserved", "a?q=%41%7e", "a?q=%41%7e", 6, '2'},
        {"lower-case escapes", "a?q=%2f%3a&r=%c3%a9", "a?q=%2f%3a&r=%c3%a9", 6, 'F'},
        {"upper-case escapes", "a?q=%2F%3A", "a?q=%2F%3A", 6, 'f'},
        {"lower-case slash in the path", "a%2fb?x=1", "a/b?x=1", 4, 'c'},
        {"non-UTF-8 path escape", "x%FFy", "x\xFFy", 3, 'E'},
        {"UTF-8 path escape", "%C3%A9t%C3%A9", "\xC3\xA9t\xC3\xA9", 6, 'u'},
        {"raw pipe", "a?q=x|y", "a?q=x|y", 6, 'z'},
        {"raw braces", "a?q={}", "a?q={}", 5, ')'},
        {"raw caret", "a?q=^1", "a?q=^1", 5, '2'},
        {"raw backtick", "a?q=`x`", "a?q=`x`", 5, 'y'},
        {"raw quote", "a?q=\"x\"", "a?q=\"x\"", 6, '\''},
        {"raw angle brackets and backslash", "a?q=<\\>", "a?q=<\\>", 5, '/'},
        {"empty query", "a?", "a?", 1, 'b'},
    };
    for (const std::string scheme : {"signed", "host"}) {
        for (const auto& c : cases) {
            const auto name = scheme + ", " + c.name;
            const auto accepted = sendRaw(request(scheme, c.target, c.signedTarget));
            EXPECT_EQ(accepted.status, 200) << name << ": " << accepted.body << accepted.transportError;

            auto changed = c.target;
            ASSERT_NE(changed.at(c.changedAt), c.changedTo) << name;
            changed[c.changedAt] = c.changedTo;
            const auto refused = sendRaw(request(scheme, changed, c.signedTarget));
            EXPECT_EQ(refused.status, 401) << name << ": " << refused.body << refused.transportError;
            if (refused.status == 401) {
                EXPECT_EQ(refused.json().at("code"), "bad_signature") << name;
            }
        }
    }
}

TEST_F(SignedRoutesTest, DeletingTheDeviceLeavesItUnknown) {
    const auto device = registerDevice();
    const auto deletion = signedCall("DELETE", "/v1/device", "/v1/device", std::nullopt, device, kNow);
    const auto reply = send(deletion);
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.json(), (nlohmann::json{{"deleted", true}}));
    EXPECT_FALSE(server.devices().publicKey(device));
    const auto again = send(signedCall("DELETE", "/v1/device", "/v1/device", std::nullopt, device, kNow + 1));
    EXPECT_EQ(again.status, 401);
    EXPECT_EQ(again.json().at("code"), "unknown_device");
}

TEST_F(SignedRoutesTest, StagingModeLetsOnlyTestersIn) {
    auto& staging = server.staging();
    staging.addToken("tester-token-0123456789");
    const auto health = [this](std::optional<std::string> token) {
        HttpCall call{"GET", "/v1/health", std::nullopt, {}, true};
        if (token) call.headers.emplace_back("x-quillory-tester", *token);
        return send(call);
    };
    EXPECT_EQ(health(std::nullopt).status, 200);   // staging mode is off by default
    staging.setEnabled(true);
    EXPECT_EQ(health("tester-token-0123456789").status, 200);
    EXPECT_EQ(health(std::nullopt).status, 200);   // legacy builds still get in
    staging.setLegacyEnded(true);
    EXPECT_EQ(health(std::nullopt).json().at("code"), "staging_legacy_ended");

    // Tokens are kept as digests only.
    auto rows = server.database().prepare("SELECT digest FROM tester_tokens");
    ASSERT_TRUE(rows.step());
    EXPECT_EQ(rows.text(0), sha256Hex("tester-token-0123456789"));
}
