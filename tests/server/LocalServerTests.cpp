#include <sys/stat.h>

#include <QTcpServer>
#include <QWebSocket>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/LocalServerFixture.h"

using testing::HasSubstr;
using testing::MatchesRegex;
using testing::Not;

namespace {

using Params = std::map<std::string, std::string, std::less<>>;

QString qs(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

ServerRouter::Handler answer(std::string which) {
    return [which](const ServerRequest&) { return ServerResponse::json({{"which", which}}); };
}

int rowCount(ServerDatabase& db, std::string_view table) {
    auto query = db.prepare("SELECT count(*) FROM " + std::string(table));
    query.step();
    return static_cast<int>(query.integer(0));
}

}  // namespace

// ---- Routing

TEST(ServerRouter, PatternMatchesSegmentForSegmentAndDecodesParameters) {
    const RoutePattern pattern("/v1/shares/:token/claim");
    struct Case {
        std::string_view path;
        std::optional<std::string> token;
    };
    for (const auto& [path, token] : {
             Case{"/v1/shares/abc/claim", "abc"},
             Case{"/v1/shares/a%20b%2Fc/claim", "a b/c"},   // an encoded slash stays inside the token
             Case{"/v1/shares/abc", std::nullopt},
             Case{"/v1/shares/abc/claim/more", std::nullopt},
             Case{"/v1/shares/abc/claim/", std::nullopt},
             Case{"/v1/shares//claim", std::nullopt},
             Case{"/v1/shares/%zz/claim", std::nullopt},
             Case{"/v1/Shares/abc/claim", std::nullopt},
         }) {
        const auto params = pattern.match(path);
        EXPECT_EQ(params ? std::optional(params->at("token")) : std::nullopt, token) << path;
    }
}

TEST(ServerRouter, RefusesMalformedPatterns) {
    for (std::string_view bad : {"", "v1/health", "/v1//health", "/v1/:", "/v1/a%20b"})
        EXPECT_THROW(RoutePattern{bad}, std::invalid_argument) << bad;
}

TEST(ServerRouter, PicksTheMostLiteralRouteForTheMethod) {
    ServerRouter router;
    router.get("/v1/shares/:token", answer("token"));
    router.get("/v1/shares/mine", answer("mine"));
    router.put("/v1/shares/:token", answer("put"));
    EXPECT_THROW(router.get("/v1/shares/mine", answer("again")), std::logic_error);

    struct Case {
        std::string method, path, pattern;
        int status;
    };
    for (const auto& c : {Case{"GET", "/v1/shares/mine", "/v1/shares/mine", 200},
                          Case{"GET", "/v1/shares/abc", "/v1/shares/:token", 200},
                          Case{"PUT", "/v1/shares/mine", "/v1/shares/:token", 200},
                          Case{"DELETE", "/v1/shares/abc", "/v1/shares/:token", 405},
                          Case{"GET", "/v1/elsewhere", "-", 404}}) {
        ServerRequest request(c.method, c.path);
        const auto outcome = router.dispatch(request, false);
        EXPECT_EQ(outcome.pattern, c.pattern) << c.method << " " << c.path;
        EXPECT_EQ(outcome.response.status, c.status) << c.method << " " << c.path;
    }
}

// ---- Over HTTPS

TEST_F(LocalServerTest, HealthAnswersOverHttpsTrustingOnlyTheTestCa) {
    const auto reply = get("/v1/health");
    ASSERT_EQ(reply.status, 200) << reply.transportError;
    EXPECT_EQ(reply.header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(reply.json(), (nlohmann::json{{"ok", true}, {"version", QuilloryServer::version()}}));
    EXPECT_THAT(baseUrl(), MatchesRegex("https://127\\.0\\.0\\.1:[0-9]+"));
}

TEST_F(LocalServerTest, ClientNotTrustingTheTestCaIsRefused) {
    HttpCall call;
    call.path = "/v1/health";
    call.trustTestCa = false;
    const auto reply = send(call);
    EXPECT_EQ(reply.status, 0);
    EXPECT_FALSE(reply.transportError.empty());
}

TEST_F(LocalServerTest, PathParametersReachTheHandlerDecoded) {
    server.router().get("/v1/test/echo/:value", [](const ServerRequest& request) {
        return ServerResponse::json({{"value", request.param("value")}, {"q", request.query("q").value_or("")}});
    });
    const auto reply = get("/v1/test/echo/a%20b%2Fc%3F?q=x%26y");
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.json(), (nlohmann::json{{"value", "a b/c?"}, {"q", "x&y"}}));
    EXPECT_EQ(get("/v1/test/echo/a/b").status, 404);
}

TEST_F(LocalServerTest, RequestLogShowsThePatternAndNoSecrets) {
    std::vector<std::string> lines;
    server.setRequestLog([&lines](const std::string& line) { lines.push_back(line); });
    server.router().post("/v1/test/shares/:token/claim",
                         [](const ServerRequest& request) { return ServerResponse::json(request.object()); });

    send({"POST", "/v1/test/shares/tok-SECRET-1/claim?venue=SECRET-2", R"({"code":"SECRET-3"})",
          {{"Content-Type", "application/json"}, {"X-Device", "SECRET-4"}}, true});
    get("/v1/unknown/SECRET-5");

    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0], MatchesRegex("quillory-server: POST /v1/test/shares/:token/claim 200 [0-9]+ms"));
    EXPECT_THAT(lines[1], MatchesRegex("quillory-server: GET - 404 [0-9]+ms"));
    for (const auto& line : lines) EXPECT_THAT(line, Not(HasSubstr("SECRET")));
}

// The web-socket route shape that /v1/live will use, end to end over wss.
TEST_F(LocalServerTest, UpgradeRouteTakesTheWebSocket) {
    std::vector<std::unique_ptr<QWebSocket>> taken;
    auto echo = [&taken](std::unique_ptr<QWebSocket> socket) {
        auto* raw = socket.get();
        QObject::connect(raw, &QWebSocket::textMessageReceived, raw,
                         [raw](const QString& text) { raw->sendTextMessage("echo: " + text); });
        taken.push_back(std::move(socket));
    };
    server.router().upgrade("/v1/test/live/:room", [echo](const ServerRequest& request) -> ServerRouter::SocketHandler {
        if (request.param("room") != "open") throw HttpError(403, "forbidden", "This room is closed.");
        return echo;
    });
    const auto wss = QString::fromStdString(baseUrl()).replace("https://", "wss://");

    QWebSocket client;
    client.setSslConfiguration(trustingTestCa());
    QString received;
    QObject::connect(&client, &QWebSocket::connected, [&client] { client.sendTextMessage("hello"); });
    QObject::connect(&client, &QWebSocket::textMessageReceived, [&received](const QString& text) { received = text; });
    client.open(QUrl(wss + "/v1/test/live/open"));
    ASSERT_TRUE(waitUntil([&received] { return !received.isEmpty(); })) << client.errorString().toStdString();
    EXPECT_EQ(received, "echo: hello");

    QWebSocket refused;
    refused.setSslConfiguration(trustingTestCa());
    bool failed = false;
    QObject::connect(&refused, &QWebSocket::disconnected, [&failed] { failed = true; });
    refused.open(QUrl(wss + "/v1/test/live/closed"));
    ASSERT_TRUE(waitUntil([&failed] { return failed; }));
    EXPECT_EQ(taken.size(), 1u);
}

// ---- Database

TEST(ServerDatabase, MigrationsRunOnceAndSurviveReopening) {
    TempDir dir;
    const auto file = dir / "server.sqlite3";
    constexpr Migration first[] = {{1, "CREATE TABLE notes (text TEXT NOT NULL)"},
                                   {2, "INSERT INTO notes VALUES ('from step 2')"}};
    constexpr Migration more[] = {first[0], first[1], {5, "INSERT INTO notes VALUES ('from step 5')"}};

    for (int open = 0; open < 2; ++open) {
        ServerDatabase db(file, first);
        EXPECT_EQ(db.schemaVersion(), 2);
        EXPECT_EQ(rowCount(db, "notes"), 1);
    }
    ServerDatabase db(file, more);
    EXPECT_EQ(db.schemaVersion(), 5);
    EXPECT_EQ(rowCount(db, "notes"), 2);
}

TEST(ServerDatabase, WritesGoThroughTheLogAndSurviveReopening) {
    TempDir dir;
    const auto file = dir / "server.sqlite3";
    const auto pragma = [](ServerDatabase& db, std::string_view name) {
        auto query = db.prepare("PRAGMA " + std::string(name));
        EXPECT_TRUE(query.step()) << name;
        return query.text(0);
    };
    {
        ServerDatabase db(file);
        EXPECT_EQ(pragma(db, "journal_mode"), "wal");
        EXPECT_EQ(pragma(db, "synchronous"), "1");   // NORMAL
        db.execute("INSERT INTO server_settings (key, value) VALUES (?, ?)", "outside", "a transaction");
        db.transaction([&] { db.execute("INSERT INTO server_settings (key, value) VALUES ('inside', 'one')"); });
        EXPECT_TRUE(std::filesystem::exists(dir / "server.sqlite3-wal"));
    }
    // Closing checkpoints the log into the file and removes it.
    EXPECT_FALSE(std::filesystem::exists(dir / "server.sqlite3-wal"));
    ServerDatabase db(file);
    EXPECT_EQ(pragma(db, "journal_mode"), "wal");
    EXPECT_EQ(pragma(db, "synchronous"), "1");
    auto rows = db.prepare("SELECT key, value FROM server_settings ORDER BY key");
    ASSERT_TRUE(rows.step());
    EXPECT_EQ(rows.text(0), "inside");
    EXPECT_EQ(rows.text(1), "one");
    ASSERT_TRUE(rows.step());
    EXPECT_EQ(rows.text(0), "outside");
    EXPECT_EQ(rows.text(1), "a transaction");
    EXPECT_FALSE(rows.step());
}

TEST(ServerDatabase, FriendshipsKeptBeforeConnectionsGetAnActiveOneEach) {
    TempDir dir;
    const auto file = dir / "server.sqlite3";
    const auto all = ServerDatabase::migrations();
    const auto before = std::find_if(all.begin(), all.end(), [](const Migration& m) { return m.version == 8; });
    ASSERT_NE(before, all.end());
    {
        ServerDatabase db(file, all.first(static_cast<std::size_t>(before - all.begin())));
        db.execute("INSERT INTO relay_conversations (id, is_group) VALUES ('cv_ab', 0), ('cv_ac', 0)");
        db.execute("INSERT INTO relay_friendships (a, b, conversation_id) VALUES ('pe_a', 'pe_b', 'cv_ab'), "
                   "('pe_a', 'pe_c', 'cv_ac')");
        // A pending request between two friends-to-be stays the only open connection they have.
        db.execute("INSERT INTO relay_connections (id, requester, addressee, status) VALUES "
                   "('cn_asked', 'pe_c', 'pe_a', 'pending')");
    }
    ServerDatabase db(file);
    auto rows = db.prepare("SELECT requester, addressee, status, conversation_id FROM relay_connections "
                           "ORDER BY requester, addressee");
    std::vector<std::string> seen;
    while (rows.step())
        seen.push_back(rows.text(0) + "-" + rows.text(1) + " " + rows.text(2) + " " +
                       (rows.isNull(3) ? std::string("-") : rows.text(3)));
    EXPECT_EQ(seen, (std::vector<std::string>{"pe_a-pe_b active cv_ab", "pe_c-pe_a pending -"}));
}

TEST(ServerDatabase, FailedMigrationLeavesNothingBehind) {
    TempDir dir;
    constexpr Migration broken[] = {{1, "CREATE TABLE notes (text TEXT); INSERT INTO missing VALUES (1)"}};
    EXPECT_THROW(ServerDatabase(dir / "server.sqlite3", broken), DatabaseError);
    ServerDatabase db(dir / "server.sqlite3", {});
    EXPECT_EQ(db.schemaVersion(), 0);
    EXPECT_THROW(rowCount(db, "notes"), DatabaseError);
}

TEST(ServerDatabase, RefusesASchemaNewerThanItKnows) {
    TempDir dir;
    constexpr Migration two[] = {{1, "CREATE TABLE a (x)"}, {2, "CREATE TABLE b (x)"}};
    ServerDatabase(dir / "server.sqlite3", two);
    EXPECT_THROW(ServerDatabase(dir / "server.sqlite3", std::span(two).first(1)), DatabaseError);
}

TEST(ServerDatabase, BoundTextStaysDataAndTransactionsRollBackOnThrow) {
    TempDir dir;
    ServerDatabase db(dir / "server.sqlite3");
    const std::string hostile = "x'); DROP TABLE server_settings; --";
    db.execute("INSERT INTO server_settings (key, value) VALUES (?, ?)", "k", hostile);
    EXPECT_THROW(db.transaction([&] {
        db.execute("DELETE FROM server_settings");
        db.transaction([&] { db.execute("INSERT INTO server_settings VALUES ('n', 'nested')"); });
        throw std::runtime_error("give up");
    }),
                 std::runtime_error);

    auto query = db.prepare("SELECT key, value FROM server_settings");
    ASSERT_TRUE(query.step());
    EXPECT_EQ(query.text(0), "k");
    EXPECT_EQ(query.text(1), hostile);
    EXPECT_FALSE(query.step());
}

// ---- The executable

namespace {

QStringList withTestCertificates(const std::filesystem::path& dataDir) {
    const std::filesystem::path certs = QUILLORY_TEST_CERTS;
    return {"--data", qs(dataDir), "--cert", qs(certs / "server.pem"), "--key", qs(certs / "server.key")};
}

}  // namespace

TEST(ServerExecutable, PrintsTheListeningLineAndStopsCleanlyOnSigterm) {
    TempDir dir;
    ServerProcess process(withTestCertificates(dir / "data") + QStringList{"--port", "0"});
    EXPECT_THAT(process.waitForLine(), MatchesRegex("quillory-server: listening on https://127\\.0\\.0\\.1:[0-9]+"))
        << process.standardError();

    struct stat info {};
    ASSERT_EQ(::stat((dir / "data").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    process.terminate();
    EXPECT_EQ(process.waitForExit(), 0) << process.standardError();
    EXPECT_EQ(process.standardOutput(), "");
}

TEST(ServerExecutable, HelpListsEverySwitch) {
    ServerProcess process({"--help"});
    EXPECT_EQ(process.waitForExit(), 0);
    const auto help = process.standardOutput();
    for (const char* shown : {"--data DIR", "--port N", "--cert FILE", "--key FILE", "--host ADDRESS", "-h, --help"})
        EXPECT_THAT(help, HasSubstr(shown)) << help;
}

TEST(ServerExecutable, FailsWithTheStatusesScriptsTellApart) {
    TempDir dir;
    const std::filesystem::path certs = QUILLORY_TEST_CERTS;
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    const auto taken = QString::number(holder.serverPort());
    std::filesystem::create_directories(dir / "blocked" / "server.sqlite3");   // a folder where the file should be

    struct Case {
        std::string name;
        QStringList arguments;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"port taken", withTestCertificates(dir / "a") + QStringList{"--port", taken}, 3,
         "quillory-server: port " + taken.toStdString() + " is already in use"},
        {"missing certificate", {"--data", qs(dir / "b"), "--port", "0"}, 2, (dir / "b" / "server.pem").string()},
        {"key of another certificate",
         {"--data", qs(dir / "c"), "--port", "0", "--cert", qs(certs / "server.pem"), "--key", qs(certs / "ca.key")},
         2, "does not belong to the certificate"},
        {"not loopback", withTestCertificates(dir / "d") + QStringList{"--host", "0.0.0.0"}, 2, "loopback"},
        {"bad port", withTestCertificates(dir / "e") + QStringList{"--port", "http"}, 2, "--port"},
        {"no data folder", {"--port", "0"}, 2, "--data"},
        {"database unopenable", withTestCertificates(dir / "blocked") + QStringList{"--port", "0"}, 4,
         "cannot open the database"},
    };
    for (const auto& c : cases) {
        ServerProcess process(c.arguments);
        EXPECT_EQ(process.waitForExit(), c.status) << c.name;
        EXPECT_THAT(process.standardError(), HasSubstr(c.message)) << c.name;
        EXPECT_EQ(process.standardOutput(), "") << c.name;
    }
}

TEST(ServerExecutable, MintsDistinctAccessCodesWhenAsked) {
    TempDir dir;
    ServerProcess process(withTestCertificates(dir / "data") + QStringList{"--port", "0", "--mint-codes", "2"});
    EXPECT_THAT(process.waitForLine(), MatchesRegex("quillory-server: listening on .*")) << process.standardError();
    const auto first = process.waitForLine();
    const auto second = process.waitForLine();
    EXPECT_THAT(first, MatchesRegex("quillory-server: access code [0-9a-f]{20}"));
    EXPECT_THAT(second, MatchesRegex("quillory-server: access code [0-9a-f]{20}"));
    EXPECT_NE(first, second);
    process.terminate();
    EXPECT_EQ(process.waitForExit(), 0) << process.standardError();
}
