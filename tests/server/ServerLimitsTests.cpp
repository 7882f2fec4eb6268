// What the server holds against clients that stall or send too much: time-outs for the handshake, the
// header block and the body, a cap of connections per address, limits checked before a request is
// buffered, and refused web-socket handshakes answered.
#include <gtest/gtest.h>

#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

#include <memory>

#include "http/RequestFraming.h"
#include "support/LocalServerFixture.h"

namespace {

using Stage = RequestFraming::Stage;

std::string repeated(std::string_view text, std::size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
}

std::string manyHeaders(std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += "X-H" + std::to_string(i) + ": v\r\n";
    return out;
}

class ServerLimitsTest : public LocalServerFixture {
protected:
    void SetUp() override {
        LocalServerFixture::SetUp();
        server.router().post("/v1/test/object", [this](const ServerRequest& request) {
            ++handled;
            return ServerResponse::json(request.object());
        });
        server.router().upgrade("/v1/test/live", [](const ServerRequest&) -> ServerRouter::SocketHandler {
            return [](std::unique_ptr<QWebSocket>) {};
        });
    }

    // A connection that never says a word: no TLS, no request. From `from`, another loopback address,
    // to tell peers apart.
    std::unique_ptr<QTcpSocket> silentConnection(const QString& from = QStringLiteral("127.0.0.1")) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->bind(QHostAddress(from));
        socket->connectToHost(QStringLiteral("127.0.0.1"), server.port());
        return socket;
    }

    // A TLS connection that has sent `start` of a request and nothing after.
    std::unique_ptr<QSslSocket> startedRequest(std::string_view start) {
        auto socket = std::make_unique<QSslSocket>();
        socket->setSslConfiguration(trustingTestCa());
        socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.port());
        socket->write(start.data(), static_cast<qint64>(start.size()));
        return socket;
    }

    // Whether a TLS connection from `from` gets through its handshake.
    bool handshakeFrom(const QString& from) {
        QSslSocket socket;
        socket.setSslConfiguration(trustingTestCa());
        socket.bind(QHostAddress(from));
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.port());
        waitUntil([&] { return socket.isEncrypted() || socket.state() == QAbstractSocket::UnconnectedState; });
        return socket.isEncrypted();
    }

    static bool isOpen(const QAbstractSocket& socket) { return socket.state() == QAbstractSocket::ConnectedState; }

    template <typename Sockets>
    static bool allClosed(const Sockets& sockets) {
        return std::none_of(sockets.begin(), sockets.end(), [](const auto& s) {
            return s->state() != QAbstractSocket::UnconnectedState;
        });
    }

    // Time-outs short enough for a test to watch them run out.
    void shortenTimeouts() {
        auto limits = server.limits();
        limits.handshakeTimeout = limits.headerTimeout = limits.bodyTimeout = std::chrono::milliseconds(300);
        server.setLimits(limits);
    }

    int handled = 0;
};

}  // namespace

// ---- Following the framing of requests

TEST(RequestFraming, RequestsEndWhereTheirFramingSays) {
    struct Case {
        std::string name, bytes;
        Stage stage;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a GET", "GET /v1/health HTTP/1.1\r\nHost: h\r\n\r\n", Stage::Idle, {"GET /v1/health HTTP/1.1"}},
        {"bare line feeds and blank lines before", "\r\n\nGET /a?b=%41 HTTP/1.0\nHost: h\n\n", Stage::Idle,
         {"GET /a?b=%41 HTTP/1.0"}},
        {"a body still arriving", "POST /p HTTP/1.1\r\nContent-Length: 5\r\n\r\nabc", Stage::Body, {"POST /p HTTP/1.1"}},
        {"a whole body, then the next request begun", "POST /p HTTP/1.1\r\nContent-Length: 3\r\n\r\nabcGET /q", Stage::Headers,
         {"POST /p HTTP/1.1"}},
        {"two requests in one read", "GET /a HTTP/1.1\r\n\r\nGET /b HTTP/1.1\r\n\r\n", Stage::Idle,
         {"GET /a HTTP/1.1", "GET /b HTTP/1.1"}},
        {"a chunked body with an extension and a trailer",
         "POST /p HTTP/1.1\r\nTransfer-Encoding: Chunked\r\n\r\n3;x=y\r\nabc\r\nA\r\n0123456789\r\n0\r\nT: 1\r\n\r\n",
         Stage::Idle, {"POST /p HTTP/1.1"}},
        {"a chunked body still arriving", "POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nab", Stage::Body,
         {"POST /p HTTP/1.1"}},
    };
    for (const auto& c : cases) {
        // Whole, and one byte at a time: where the reads fall changes nothing.
        for (const bool byteWise : {false, true}) {
            RequestFraming framing;
            if (byteWise)
                for (const char b : c.bytes) EXPECT_FALSE(framing.take({&b, 1}).refusal) << c.name;
            else
                EXPECT_FALSE(framing.take(c.bytes).refusal) << c.name;
            EXPECT_EQ(framing.stage(), c.stage) << c.name << (byteWise ? " (byte-wise)" : "");
            std::vector<std::string> lines;
            while (auto line = framing.nextRequestLine()) lines.push_back(*line);
            EXPECT_EQ(lines, c.lines) << c.name;
        }
    }
}

TEST(RequestFraming, RefusesAtTheLimitBeforeTheRestIsRead) {
    RequestLimits limits;
    limits.maxHeaderBytes = 256;
    limits.maxHeaderCount = 4;
    limits.maxBodyBytes = 100;
    const std::string chunkedHead = "POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    struct Case {
        std::string name, bytes;
        int status;
        std::string code;
        std::size_t used;   // where the refusal falls: nothing after it was needed
    };
    const std::string declared = "POST /p HTTP/1.1\r\nContent-Length: 101\r\n\r\n";
    const std::string bigHeader = "GET / HTTP/1.1\r\nX-Big: " + std::string(400, 'a');
    const std::string chunksPast = chunkedHead + "32\r\n" + std::string(50, 'a') + "\r\n33\r\n";
    const Case cases[] = {
        {"a declared body over the limit", declared + std::string(101, 'a'), 413, "too_large", declared.size()},
        {"a body at the limit passes", "", 0, "", 0},
        {"a chunk size past the limit", chunkedHead + "65\r\n" + std::string(101, 'a'), 413, "too_large",
         chunkedHead.size() + 4},
        {"chunks adding up past the limit", chunksPast + std::string(51, 'a'), 413, "too_large", chunksPast.size()},
        {"a header block past its cap", bigHeader, 431, "headers_too_large", 257},
        {"too many headers", "GET / HTTP/1.1\r\n" + manyHeaders(5) + "\r\n", 431, "headers_too_large",
         std::string("GET / HTTP/1.1\r\n" + manyHeaders(5)).size()},
        {"not a request line", "HELLO\r\n\r\n", 400, "bad_request", 7},
        {"a line break inside the target", "GET /a b HTTP/1.1\r\n\r\n", 400, "bad_request", 19},
        {"a length and chunks both", "POST /p HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n", 400,
         "bad_request", 67},
        {"two lengths that differ", "POST /p HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n", 400, "bad_request",
         56},
        {"a length that is no number", "POST /p HTTP/1.1\r\nContent-Length: -1\r\n", 400, "bad_request", 38},
        {"a folded header", "GET / HTTP/1.1\r\n folded\r\n", 400, "bad_request", 25},
        {"a chunk that overruns its size", chunkedHead + "1\r\nab\r\n", 400, "bad_request", chunkedHead.size() + 5},
    };
    for (const auto& c : cases) {
        RequestFraming framing(limits);
        if (c.status == 0) {
            const auto progress = framing.take("POST /p HTTP/1.1\r\nContent-Length: 100\r\n\r\n" + std::string(100, 'a'));
            EXPECT_FALSE(progress.refusal) << c.name;
            EXPECT_TRUE(progress.requestEnded) << c.name;
            continue;
        }
        const auto progress = framing.take(c.bytes);
        ASSERT_TRUE(progress.refusal) << c.name;
        EXPECT_EQ(progress.refusal->status, c.status) << c.name;
        EXPECT_EQ(progress.refusal->code, c.code) << c.name;
        EXPECT_EQ(progress.used, c.used) << c.name;
        EXPECT_EQ(framing.stage(), Stage::Refused) << c.name;
        EXPECT_FALSE(framing.take("GET / HTTP/1.1\r\n\r\n").requestEnded) << c.name << ": read on after refusing";
    }
}

// ---- Limits over TLS

TEST_F(ServerLimitsTest, OversizeRequestsAreRefusedWithTheErrorObjectBeforeTheyAreRead) {
    const auto mib = RequestLimits::kMaxBodyBytes;
    const std::string chunkHex = "80000";   // half the limit
    struct Case {
        std::string name, request;
        int status;
        std::string code;
    };
    const Case cases[] = {
        // Only the header block is sent: the answer cannot wait for the 100 MB.
        {"a declared 100 MB body", "POST /v1/test/object HTTP/1.1\r\nHost: h\r\nContent-Length: 104857600\r\n\r\n", 413,
         "too_large"},
        {"a chunk announced past the limit",
         "POST /v1/test/object HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n100001\r\n", 413, "too_large"},
        {"chunks adding up past the limit",
         "POST /v1/test/object HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n" +
             repeated(chunkHex + "\r\n" + std::string(mib / 2, ' ') + "\r\n", 2) + "1\r\n",
         413, "too_large"},
        {"a 4 MB header", "GET /v1/health HTTP/1.1\r\nHost: h\r\nX-Big: " + std::string(4 << 20, 'a') + "\r\n\r\n", 431,
         "headers_too_large"},
        {"10,000 headers", "GET /v1/health HTTP/1.1\r\nHost: h\r\n" + manyHeaders(10'000) + "\r\n", 431,
         "headers_too_large"},
    };
    for (const auto& c : cases) {
        const auto reply = sendRaw(c.request);
        ASSERT_EQ(reply.status, c.status) << c.name << ": " << reply.transportError;
        EXPECT_EQ(reply.header("Content-Type"), "application/json; charset=utf-8") << c.name;
        EXPECT_EQ(reply.json().value("code", ""), c.code) << c.name;
        EXPECT_FALSE(reply.json().value("error", "").empty()) << c.name;
    }
    EXPECT_EQ(handled, 0);
    // At the limit, and in chunks under it, the request still goes through.
    const std::string atLimit = "\"" + std::string(mib - 2, 'a') + "\"";
    EXPECT_EQ(sendRaw("POST /v1/test/object HTTP/1.1\r\nHost: h\r\nContent-Length: " + std::to_string(atLimit.size()) +
                      "\r\n\r\n" + atLimit)
                  .json()
                  .value("code", ""),
              "bad_request");   // reached the route, which wants an object
    EXPECT_EQ(sendRaw("POST /v1/test/object HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n"
                      "4\r\n{\"a\"\r\n3\r\n:1}\r\n0\r\n\r\n")
                  .body,
              R"({"a":1})");
}

TEST_F(ServerLimitsTest, ARouteThatTakesLargerBodiesIsNotCutOffAtTheDoor) {
    const auto mib = RequestLimits::kMaxBodyBytes;
    server.router().post("/v1/test/large", [this](const ServerRequest& request) {
        ++handled;
        return ServerResponse::json({{"bytes", request.body().size()}});
    }, RouteOptions{3 * mib});
    const auto post = [&](const std::string& path, std::size_t size) {
        return sendRaw("POST " + path + " HTTP/1.1\r\nHost: h\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n" +
                       std::string(size, 'a'));
    };
    struct Case {
        std::string path;
        std::size_t size;
        int status;
    };
    for (const auto& c : {Case{"/v1/test/large", 2 * mib, 200}, Case{"/v1/test/large?x=1", 3 * mib, 200},
                          Case{"/v1/test/large", 3 * mib + 1, 413}, Case{"/v1/test/object", mib + 1, 413}}) {
        const auto reply = post(c.path, c.size);
        EXPECT_EQ(reply.status, c.status) << c.path << " " << c.size << ": " << reply.transportError;
        if (c.status == 200) {
            EXPECT_EQ(reply.json().value("bytes", std::size_t{0}), c.size) << c.path;
        }
    }
    EXPECT_EQ(handled, 2);
}

// ---- Stalls

TEST_F(ServerLimitsTest, SilentConnectionsDoNotHoldUpOtherClients) {
    auto limits = server.limits();
    limits.handshakeTimeout = std::chrono::minutes(5);   // they stay for the whole test
    server.setLimits(limits);
    std::vector<std::unique_ptr<QTcpSocket>> silent;
    for (int i = 0; i < 60; ++i) silent.push_back(silentConnection());
    ASSERT_TRUE(waitUntil([&] { return std::all_of(silent.begin(), silent.end(), [](auto& s) { return isOpen(*s); }); }));

    const auto reply = get("/v1/health");
    EXPECT_EQ(reply.status, 200) << reply.transportError;
    EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](auto& s) { return isOpen(*s); }));
}

TEST_F(ServerLimitsTest, StalledHandshakesHeadersAndBodiesAreClosed) {
    shortenTimeouts();
    std::vector<std::unique_ptr<QAbstractSocket>> stalled;
    for (int i = 0; i < 10; ++i) stalled.push_back(silentConnection());
    // Slow headers: a byte every 50 ms never ends the header block, and the clock runs on regardless.
    std::vector<QSslSocket*> dripping;
    for (int i = 0; i < 10; ++i) {
        auto socket = startedRequest("GET /v1/health HTTP/1.1\r\nHost: h\r\nX-Slow: ");
        dripping.push_back(socket.get());
        stalled.push_back(std::move(socket));
    }
    QTimer drip;
    QObject::connect(&drip, &QTimer::timeout, [&dripping] {
        for (auto* socket : dripping)
            if (socket->isEncrypted()) socket->write("a");
    });
    drip.start(50);
    // A body shorter than declared.
    stalled.push_back(startedRequest("POST /v1/test/object HTTP/1.1\r\nHost: h\r\nContent-Length: 100\r\n\r\n{\"a\":"));
    // An idle connection after a whole request.
    stalled.push_back(startedRequest("GET /v1/health HTTP/1.1\r\nHost: h\r\n\r\n"));

    EXPECT_TRUE(waitUntil([&] { return allClosed(stalled); }));
    drip.stop();
    EXPECT_EQ(get("/v1/health").status, 200);
    EXPECT_EQ(handled, 0);
}

TEST_F(ServerLimitsTest, OneAddressHoldsAtMostItsShareOfConnections) {
    auto limits = server.limits();
    limits.connectionsPerPeer = 3;
    limits.handshakeTimeout = std::chrono::minutes(5);
    server.setLimits(limits);
    const auto other = QStringLiteral("127.0.0.2");
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < 3; ++i) held.push_back(silentConnection(other));
    ASSERT_TRUE(waitUntil([&] { return std::all_of(held.begin(), held.end(), [](auto& s) { return isOpen(*s); }); }));

    EXPECT_FALSE(handshakeFrom(other));
    EXPECT_TRUE(std::all_of(held.begin(), held.end(), [](auto& s) { return isOpen(*s); }));
    // Another address is not held to that share.
    EXPECT_EQ(get("/v1/health").status, 200);

    // A connection that ends gives its place back (once the server has seen it end).
    held.front()->abort();
    bool through = false;
    EXPECT_TRUE(waitUntil([&] { return through || (through = handshakeFrom(other)); }));
}

// ---- Web-socket handshakes

TEST_F(ServerLimitsTest, BadWebSocketHandshakesAreAnswered) {
    const std::string key = "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
    const std::string start = "GET /v1/test/live HTTP/1.1\r\nHost: h\r\nUpgrade: websocket\r\n";
    struct Case {
        std::string name, headers;
        int status;
        std::string versionHeader;
    };
    const Case cases[] = {
        {"version 99", "Connection: Upgrade\r\nSec-WebSocket-Version: 99\r\n" + key, 426, "13"},
        {"no version", "Connection: Upgrade\r\n" + key, 400, ""},
        {"no key", "Connection: Upgrade\r\nSec-WebSocket-Version: 13\r\n", 400, ""},
        {"a key of 15 bytes", "Connection: Upgrade\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25j\r\n",
         400, ""},
        {"no Connection: Upgrade", "Connection: keep-alive\r\nSec-WebSocket-Version: 13\r\n" + key, 400, ""},
    };
    for (const auto& c : cases) {
        const auto reply = sendRaw(start + c.headers + "\r\n");
        ASSERT_EQ(reply.status, c.status) << c.name << ": " << reply.transportError;
        EXPECT_EQ(reply.header("Sec-WebSocket-Version"), c.versionHeader) << c.name;
        EXPECT_FALSE(reply.json().value("code", "").empty()) << c.name;
    }
    // The well-formed handshake still goes ahead.
    EXPECT_EQ(sendRaw(start + "Connection: keep-alive, Upgrade\r\nSec-WebSocket-Version: 13\r\n" + key + "\r\n").status,
              101);
}
