#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QProcess>
#include <QSslConfiguration>
#include <QStringList>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "http/QuilloryServer.h"
#include "support/TempDir.h"

// An answer as the test client saw it. status is 0 when no HTTP answer came (refused TLS, timeout);
// then transportError says why.
struct HttpReply {
    int status = 0;
    std::map<std::string, std::string> headers;   // names lowered
    std::string body;
    std::string transportError;

    nlohmann::json json() const { return nlohmann::json::parse(body); }
    std::string header(std::string_view name) const;
};

// One call of the test client. The client trusts only the test CA unless trustTestCa is false, in
// which case it trusts only the system's CAs (and so must refuse the local server).
struct HttpCall {
    std::string method = "GET";
    std::string path;
    std::optional<std::string> body;
    std::vector<std::pair<std::string, std::string>> headers;
    bool trustTestCa = true;
};

// A fresh QuilloryServer in the test process: its own data folder, the build's test certificates, a
// free port. Constructed with the test, listening from SetUp() until TearDown(), so tests reach it
// directly (`server.router()`, `server.database()`, and whatever later work adds).
class LocalServerFixture : public ::testing::Test {
protected:
    static constexpr std::chrono::milliseconds kCallTimeout{10'000};

    LocalServerFixture();
    ~LocalServerFixture() override;
    void SetUp() override;
    void TearDown() override;

    std::string baseUrl() const { return server.baseUrl(); }
    static std::filesystem::path certificatesDir() { return QUILLORY_TEST_CERTS; }
    static std::filesystem::path caCertificatePath() { return certificatesDir() / "ca.pem"; }
    // A client TLS setup that trusts the test CA and nothing else (for QWebSocket and the like).
    static QSslConfiguration trustingTestCa();

    // Synchronous HTTPS calls: each runs to completion in a local event loop, bounded by kCallTimeout.
    HttpReply get(std::string_view path);
    HttpReply post(std::string_view path, const nlohmann::json& body);
    HttpReply send(const HttpCall& call);
    // Writes `request` to a fresh TLS connection byte for byte (no client library re-encodes its
    // address) and reads one answer.
    HttpReply sendRaw(std::string_view request);

    // Runs the event loop until done() or the timeout; answers done().
    static bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = kCallTimeout);

    // Registrations the server took since the test began, and forgetting every device, as a server
    // that lost its database would.
    int registrations();
    void forgetDevices();
    // A route that answers every call with `response`: refusals the real routes give only in
    // situations a test cannot easily make (426 "update_required", 409 "envelope_outdated", 429 …).
    void answerOn(std::string_view method, std::string_view path, ServerResponse response);
    // Stops the fixture's server and starts another on its data folder and port, as a restart of the
    // process would; whatever the first kept only in memory is gone, what it stored is not.
    std::unique_ptr<QuilloryServer> restartServer();

    TempDir dataDir;
    QuilloryServer server;
};

// The name the server tests go by: TEST_F(LocalServerTest, ...).
using LocalServerTest = LocalServerFixture;

// The real quillory-server executable in a child process, for what only a process shows: the command
// line, exit statuses, signals.
class ServerProcess {
public:
    static constexpr std::chrono::milliseconds kTimeout{15'000};

    explicit ServerProcess(const QStringList& arguments);
    ~ServerProcess();   // kills the process if it still runs
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Waits for the first line of standard output; empty when the process ended or timed out first.
    std::string waitForLine();
    // Waits for the process to end by itself; its exit status, or -1 when it crashed or timed out.
    int waitForExit();
    void terminate();   // SIGTERM
    std::string standardOutput();
    std::string standardError();

private:
    QProcess process_;
    std::string stdout_, stderr_;
};
