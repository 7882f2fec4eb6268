#include "support/LocalServerFixture.h"

#include "Base/core/Text.h"
#include "store/DeviceRegistry.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

namespace {

ServerOptions testServerOptions(const TempDir& dir) {
    ServerOptions options;
    options.dataDir = dir / "server";
    options.certFile = std::filesystem::path(QUILLORY_TEST_CERTS) / "server.pem";
    options.keyFile = std::filesystem::path(QUILLORY_TEST_CERTS) / "server.key";
    options.port = 0;
    return options;
}

std::string toStd(const QByteArray& bytes) { return {bytes.constData(), static_cast<std::size_t>(bytes.size())}; }

HttpReply replyFrom(QNetworkReply& reply) {
    HttpReply out;
    out.status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    for (const auto& [name, value] : reply.rawHeaderPairs()) out.headers[Text::asciiLowered(toStd(name))] = toStd(value);
    out.body = toStd(reply.readAll());
    if (out.status == 0) out.transportError = reply.errorString().toStdString();
    return out;
}

}  // namespace

std::string HttpReply::header(std::string_view name) const {
    const auto it = headers.find(Text::asciiLowered(name));
    return it == headers.end() ? std::string() : it->second;
}

// ---- LocalServerFixture

QSslConfiguration LocalServerFixture::trustingTestCa() {
    const auto ca = QSslCertificate::fromPath(QString::fromStdString(caCertificatePath().string()));
    if (ca.isEmpty()) throw std::runtime_error("the test CA is missing; build the test_certs target");
    auto tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(ca);
    return tls;
}

LocalServerFixture::LocalServerFixture() : server(testServerOptions(dataDir)) {}

LocalServerFixture::~LocalServerFixture() = default;

void LocalServerFixture::SetUp() { server.start(); }

void LocalServerFixture::TearDown() { server.stop(); }

std::unique_ptr<QuilloryServer> LocalServerFixture::restartServer() {
    const auto port = server.port();
    server.stop();
    auto options = testServerOptions(dataDir);
    options.port = port;
    auto restarted = std::make_unique<QuilloryServer>(options);
    restarted->start();
    return restarted;
}

HttpReply LocalServerFixture::get(std::string_view path) { return send({"GET", std::string(path), {}, {}, true}); }

HttpReply LocalServerFixture::post(std::string_view path, const nlohmann::json& body) {
    return send({"POST", std::string(path), body.dump(), {{"Content-Type", "application/json"}}, true});
}

HttpReply LocalServerFixture::send(const HttpCall& call) {
    // A manager per call: Qt would otherwise reuse a connection made under another trust setting.
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QString::fromStdString(baseUrl() + call.path), QUrl::StrictMode));
    request.setSslConfiguration(call.trustTestCa ? trustingTestCa() : QSslConfiguration::defaultConfiguration());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto& [name, value] : call.headers)
        request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));

    QNetworkReply* reply = call.body ? network.sendCustomRequest(request, QByteArray::fromStdString(call.method),
                                                                 QByteArray::fromStdString(*call.body))
                                     : network.sendCustomRequest(request, QByteArray::fromStdString(call.method));
    const bool finished = waitUntil([reply] { return reply->isFinished(); });
    if (!finished) {
        reply->abort();
        HttpReply timedOut;
        timedOut.transportError = "no answer within the timeout";
        return timedOut;
    }
    auto out = replyFrom(*reply);
    reply->deleteLater();
    return out;
}

HttpReply LocalServerFixture::sendRaw(std::string_view request) {
    QSslSocket socket;
    socket.setSslConfiguration(trustingTestCa());
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.port());
    socket.write(request.data(), static_cast<qint64>(request.size()));   // sent once encrypted

    // Every answer of the server carries a Content-Length.
    std::string received;
    HttpReply out;
    const auto answered = [&] {
        received += toStd(socket.readAll());
        const auto headersEnd = received.find("\r\n\r\n");
        if (headersEnd == std::string::npos) return false;
        out.headers.clear();
        std::size_t lineStart = received.find("\r\n") + 2;
        while (lineStart < headersEnd) {
            const auto lineEnd = received.find("\r\n", lineStart);
            const auto line = received.substr(lineStart, lineEnd - lineStart);
            if (const auto colon = line.find(':'); colon != std::string::npos) {
                const auto value = line.substr(colon + 1);
                out.headers[Text::asciiLowered(line.substr(0, colon))] = std::string(Text::trimmed(value));
            }
            lineStart = lineEnd + 2;
        }
        const auto declared = out.header("content-length");
        const auto length = declared.empty() ? std::size_t{0} : static_cast<std::size_t>(std::stoul(declared));
        if (received.size() < headersEnd + 4 + length) return false;
        out.status = std::stoi(received.substr(received.find(' ') + 1, 3));
        out.body = received.substr(headersEnd + 4, length);
        return true;
    };
    const bool ended = waitUntil([&] { return answered() || socket.state() == QAbstractSocket::UnconnectedState; });
    if (!ended || out.status == 0)
        out.transportError =
            received.empty() ? socket.errorString().toStdString() : "an incomplete answer: " + received;
    return out;
}

int LocalServerFixture::registrations() { return server.devices().registrations(); }

void LocalServerFixture::forgetDevices() { server.devices().forgetAll(); }

void LocalServerFixture::answerOn(std::string_view method, std::string_view path, ServerResponse response) {
    server.router().add(method, path, [response = std::move(response)](const ServerRequest&) { return response; });
}

bool LocalServerFixture::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    // The timer only wakes the loop at the deadline; the work itself arrives as ordinary events.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(timeout);
    while (!done() && deadline.isActive()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

// ---- ServerProcess

ServerProcess::ServerProcess(const QStringList& arguments) {
    process_.setProgram(QUILLORY_SERVER_EXE);
    process_.setArguments(arguments);
    process_.start();
}

ServerProcess::~ServerProcess() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(static_cast<int>(kTimeout.count()));
    }
}

std::string ServerProcess::waitForLine() {
    process_.setReadChannel(QProcess::StandardOutput);
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    while (!process_.canReadLine()) {
        using std::chrono::milliseconds;
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !process_.waitForReadyRead(static_cast<int>(left.count()))) return {};
    }
    auto line = toStd(process_.readLine());
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

int ServerProcess::waitForExit() {
    // waitForFinished() says false for a process that has already ended, so ask the state instead.
    if (process_.state() != QProcess::NotRunning) process_.waitForFinished(static_cast<int>(kTimeout.count()));
    if (process_.state() != QProcess::NotRunning || process_.exitStatus() != QProcess::NormalExit) return -1;
    return process_.exitCode();
}

void ServerProcess::terminate() { process_.terminate(); }

std::string ServerProcess::standardOutput() {
    stdout_ += toStd(process_.readAllStandardOutput());
    return stdout_;
}

std::string ServerProcess::standardError() {
    stderr_ += toStd(process_.readAllStandardError());
    return stderr_;
}
