#include "http/QuilloryServer.h"

#include "routes/CopyEventsRoutes.h"
#include "store/DeviceRegistry.h"
#include "routes/DeviceRoutes.h"
#include "routes/FlagsRoutes.h"
#include "routes/LiveRoutes.h"
#include "store/ManifestSigner.h"
#include "http/SignedRequestVerifier.h"
#include "routes/MessagingRoutes.h"
#include "routes/PeopleRoutes.h"
#include "http/StagingGate.h"
#include "routes/UsageRoutes.h"
#include "Base/core/Text.h"

#include <chrono>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <utility>
#include <system_error>

#include <QAbstractHttpServer>
#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

#include <sys/socket.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace {

std::string methodName(QHttpServerRequest::Method method) {
    using M = QHttpServerRequest::Method;
    switch (method) {
    case M::Get: return "GET";
    case M::Put: return "PUT";
    case M::Delete: return "DELETE";
    case M::Post: return "POST";
    case M::Head: return "HEAD";
    case M::Options: return "OPTIONS";
    case M::Patch: return "PATCH";
    case M::Connect: return "CONNECT";
    case M::Trace: return "TRACE";
    default: return "UNKNOWN";
    }
}

std::string toStd(const QByteArray& bytes) { return {bytes.constData(), static_cast<std::size_t>(bytes.size())}; }

// The path and query of a request line ("GET /v1/x?a=%41 HTTP/1.1") exactly as written; nothing when
// the line is not an origin-form request for `method`.
std::optional<std::pair<std::string, std::optional<std::string>>> targetOf(const std::string& line,
                                                                           const std::string& method) {
    const auto words = Text::split(line, ' ');
    if (words.size() != 3 || words[0] != method || !words[1].starts_with('/')) return std::nullopt;
    const std::string target(words[1]);
    const auto mark = target.find('?');
    if (mark == std::string::npos) return std::pair(target, std::optional<std::string>());
    return std::pair(target.substr(0, mark), std::optional(target.substr(mark + 1)));
}

ServerRequest toServerRequest(const QHttpServerRequest& request) {
    // The path stays percent-encoded here, so an encoded "/" inside a token cannot split a segment.
    ServerRequest out(methodName(request.method()), toStd(request.url().path(QUrl::FullyEncoded).toUtf8()));
    std::vector<std::pair<std::string, std::string>> query;
    for (const auto& [key, value] : request.query().queryItems(QUrl::FullyDecoded))
        query.emplace_back(key.toStdString(), value.toStdString());
    Headers headers;
    for (const auto& [name, value] : request.headers()) headers.emplace_back(toStd(name), toStd(value));
    out.setQuery(std::move(query))
        .setHeaders(std::move(headers))
        .setBody(toStd(request.body()))
        .setRemoteAddress(request.remoteAddress().toString().toStdString())
        .setRawQuery(request.url().hasQuery()
                         ? std::optional(toStd(request.url().query(QUrl::FullyEncoded).toUtf8()))
                         : std::nullopt);
    return out;
}

bool isWebSocketUpgrade(const QHttpServerRequest& request) {
    return request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
}

void writeResponse(QHttpServerResponder responder, const ServerResponse& response) {
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(response.status));
    if (!response.contentType.empty())
        responder.writeHeader("Content-Type", QByteArray::fromStdString(response.contentType));
    for (const auto& [name, value] : response.headers)
        responder.writeHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    responder.writeHeader("Content-Length", QByteArray::number(static_cast<qsizetype>(response.body.size())));
    responder.writeBody(response.body.data(), static_cast<qint64>(response.body.size()));
}

QByteArray readWhole(const std::filesystem::path& file, std::string_view what) {
    QFile in(QString::fromStdString(file.string()));
    if (!in.open(QIODevice::ReadOnly))
        throw ServerConfigError("cannot read the " + std::string(what) + " " + file.string() + ": " +
                                in.errorString().toStdString());
    return in.readAll();
}

// Qt cannot tell whether a key belongs to a certificate; without this check a wrong key would only
// show up as failed handshakes, one client at a time.
bool keyMatchesCertificate(const QByteArray& certPem, const QByteArray& keyPem) {
    BIO* certBio = BIO_new_mem_buf(certPem.constData(), static_cast<int>(certPem.size()));
    BIO* keyBio = BIO_new_mem_buf(keyPem.constData(), static_cast<int>(keyPem.size()));
    X509* cert = certBio ? PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr) : nullptr;
    EVP_PKEY* key = keyBio ? PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr) : nullptr;
    const bool matches = cert && key && X509_check_private_key(cert, key) == 1;
    EVP_PKEY_free(key);
    X509_free(cert);
    BIO_free(keyBio);
    BIO_free(certBio);
    return matches;
}

QSslConfiguration loadTls(const std::filesystem::path& certFile, const std::filesystem::path& keyFile) {
    const auto certPem = readWhole(certFile, "certificate");
    const QSslCertificate certificate(certPem, QSsl::Pem);
    if (certificate.isNull())
        throw ServerConfigError("the certificate " + certFile.string() + " is not a PEM certificate");
    if (certificate.expiryDate() < QDateTime::currentDateTimeUtc())
        throw ServerConfigError("the certificate " + certFile.string() + " has expired");

    const auto keyPem = readWhole(keyFile, "private key");
    QSslKey key;
    for (auto algorithm : {QSsl::Ec, QSsl::Rsa}) {
        key = QSslKey(keyPem, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull()) break;
    }
    if (key.isNull())
        throw ServerConfigError("the private key " + keyFile.string() + " is not an unencrypted PEM EC or RSA key");
    if (!keyMatchesCertificate(certPem, keyPem))
        throw ServerConfigError("the private key " + keyFile.string() + " does not belong to the certificate " +
                                certFile.string());

    auto tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificate);
    tls.setPrivateKey(key);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);   // clients prove themselves by signed requests
    return tls;
}

QHostAddress loopbackAddress(const std::string& host) {
    const QHostAddress address(QString::fromStdString(host));
    if (address.isNull() || !address.isLoopback())
        throw ServerConfigError("the host must be a loopback address such as 127.0.0.1 or ::1, not \"" + host + "\"");
    return address;
}

void makeDataFolder(const std::filesystem::path& dir) {
    std::error_code error;
    if (std::filesystem::is_directory(dir, error)) return;
    // The folder holds the database and later the server's own keys: nobody else may read it.
    if (!std::filesystem::create_directories(dir, error) && error)
        throw ServerConfigError("cannot create the data folder " + dir.string() + ": " + error.message());
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, error);
    if (error) throw ServerConfigError("cannot restrict the data folder " + dir.string() + ": " + error.message());
}

// How much of a refused body is read and thrown away so that its sender gets to read the refusal.
constexpr std::uint64_t kMaxDiscardedBytes = 4 << 20;

QString reasonPhrase(int status) {
    switch (status) {
    case 400: return QStringLiteral("Bad Request");
    case 413: return QStringLiteral("Content Too Large");
    case 431: return QStringLiteral("Request Header Fields Too Large");
    default: return QStringLiteral("Error");
    }
}

// A refusal the front writes itself, for a request Qt never sees; the connection ends behind it.
QByteArray refusalBytes(const RequestFraming::Refusal& refusal) {
    const auto response = ServerResponse::error(refusal.status, refusal.code, refusal.message);
    return QStringLiteral("HTTP/1.1 %1 %2\r\nContent-Type: %3\r\nContent-Length: %4\r\nConnection: close\r\n\r\n")
               .arg(refusal.status)
               .arg(reasonPhrase(refusal.status), QString::fromStdString(response.contentType))
               .arg(response.body.size())
               .toLatin1() +
           QByteArray::fromStdString(response.body);
}

// Takes every connection as it arrives: each TLS handshake runs on its own socket against its own
// time-out, so connections that never start one cannot hold the others back (QTcpServer otherwise
// stops accepting at 30 connections still in their handshake). An address already holding its share
// of connections has the next one closed before any TLS work is spent on it.
class GuardedListener : public QSslServer {
public:
    explicit GuardedListener(const ServerLimits& limits) : limits_(limits) {
        setMaxPendingConnections(std::numeric_limits<int>::max());
    }

protected:
    void incomingConnection(qintptr handle) override {
        sockaddr_storage address{};
        socklen_t size = sizeof address;
        const bool known = ::getpeername(static_cast<int>(handle), reinterpret_cast<sockaddr*>(&address), &size) == 0;
        const auto peer = known ? QHostAddress(reinterpret_cast<const sockaddr*>(&address)).toString() : QString();
        if (const auto it = open_.find(peer); !known || (it != open_.end() && it->second >= limits_.connectionsPerPeer)) {
            ::close(static_cast<int>(handle));
            return;
        }
        setHandshakeTimeout(static_cast<int>(limits_.handshakeTimeout.count()));
        QSslServer::incomingConnection(handle);
        // QSslServer makes the socket its child and says nothing of it until the peer starts TLS, which
        // a silent connection never does; so it is found by its descriptor.
        for (auto* socket : findChildren<QSslSocket*>(Qt::FindDirectChildrenOnly))
            if (socket->socketDescriptor() == handle && !counted_.contains(socket)) count(socket);
    }

private:
    // A connection counts from its arrival until it ends or is deleted, whichever comes first; after an
    // upgrade it goes on counting as a live socket.
    void count(QSslSocket* socket) {
        const auto peer = socket->peerAddress().toString();
        ++open_[peer];
        counted_[socket] = peer;
        const auto release = [this, socket] {
            const auto it = counted_.find(socket);
            if (it == counted_.end()) return;
            if (--open_[it->second] == 0) open_.erase(it->second);
            counted_.erase(it);
        };
        connect(socket, &QAbstractSocket::disconnected, this, release);
        // Qt drops every connection of the socket's own signals when it hands the socket to a web
        // socket; a child of the socket keeps the count through that and goes when the socket goes.
        connect(new QObject(socket), &QObject::destroyed, this, release);
    }

    const ServerLimits& limits_;
    std::map<QString, std::size_t> open_;
    std::map<const QObject*, QString> counted_;
};

}  // namespace

PortInUseError::PortInUseError(std::uint16_t port)
    : std::runtime_error("port " + std::to_string(port) + " is already in use"), port_(port) {}

// ---- The HTTP side: turns Qt's requests into ours, and ours into bytes on the socket.

class QuilloryServer::HttpFront : public QAbstractHttpServer {
public:
    HttpFront(const ServerRouter& router, const std::function<void(const std::string&)>& log,
              const ServerLimits& limits)
        : router_(router), log_(log), limits_(limits) {
        connect(this, &QAbstractHttpServer::newWebSocketConnection, this, [this] { adoptWebSockets(); });
    }

    // Our own listener rather than QAbstractHttpServer::listen(), which only says "0" when it fails:
    // a taken port deserves its own message.
    std::uint16_t listen(const QHostAddress& address, std::uint16_t port, const QSslConfiguration& tls) {
        auto listener = std::make_unique<GuardedListener>(limits_);
        listener->setSslConfiguration(tls);
        if (!listener->listen(address, port)) {
            if (listener->serverError() == QAbstractSocket::AddressInUseError) throw PortInUseError(port);
            throw std::runtime_error("cannot listen on port " + std::to_string(port) + ": " +
                                     listener->errorString().toStdString());
        }
        const auto actual = listener->serverPort();
        // Connected before Qt's own reader, which comes only once the handshake is done.
        connect(listener.get(), &QSslServer::startedEncryptionHandshake, this,
                [this](QSslSocket* socket) { watch(socket); });
        bind(listener.release());   // the HTTP server takes it as a child
        return actual;
    }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        const auto started = std::chrono::steady_clock::now();
        auto ours = toServerRequest(request);
        takeRequestLine(socket, ours);
        const bool upgrade = isWebSocketUpgrade(request);
        auto outcome = router_.dispatch(ours, upgrade);
        answered_ = &request;
        if (upgrade) {
            const bool accepted = answerUpgrade(request, socket, outcome);
            logLine(ours.method(), outcome.pattern, accepted ? 101 : outcome.response.status, started);
            return accepted;
        }
        writeResponse(makeResponder(request, socket), outcome.response);
        logLine(ours.method(), outcome.pattern, outcome.response.status, started);
        return true;
    }

    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override {
        // Everything is answered in handleRequest(); Qt comes here after a refused upgrade, which has
        // its answer already.
        if (answered_ == &request) return;
        writeResponse(makeResponder(request, socket),
                      ServerResponse::error(404, "not_found", "There is nothing at this address."));
    }

private:
    using Endpoint = std::pair<QString, quint16>;

    struct Connection {
        explicit Connection(RequestLimits limits) : framing(limits) {}
        RequestFraming framing;
        QMetaObject::Connection reader;
        QTimer* timer = nullptr;   // a header block's or a body's time-out, whichever runs
        std::uint64_t discarding = 0;   // bytes of a refused body still to be read and thrown away
    };

    // Qt 6.4 rule, kept in this one place: a web-socket upgrade goes ahead only when handleRequest()
    // returns true, and the socket must then be left untouched (nothing written) for the handshake;
    // the socket comes back through newWebSocketConnection. Returning false after writing a refusal
    // makes Qt close the connection behind that answer (with a warning that wrongly blames an
    // unconnected signal). Later Qt versions decide upgrades before handleRequest() through upgrade
    // verifiers instead; this function is what changes then.
    bool answerUpgrade(const QHttpServerRequest& request, QTcpSocket* socket, ServerRouter::Outcome& outcome) {
        if (!outcome.socketHandler) {
            writeResponse(makeResponder(request, socket), outcome.response);
            return false;
        }
        // What follows on this connection is web-socket frames, not requests; the web socket keeps its
        // own watch from here on.
        if (const auto it = connections_.find(socket); it != connections_.end()) {
            disconnect(it->second.reader);
            it->second.timer->stop();
            connections_.erase(it);
        }
        // The handshake finishes later on the same connection; its peer endpoint ties the two together.
        waiting_[{socket->peerAddress().toString(), socket->peerPort()}] = std::move(outcome.socketHandler);
        return true;
    }

    // Each connection is followed byte for byte ahead of Qt, whose reader buffers a request whole before
    // anything can look at it: this reader runs before Qt's on every readyRead and peeks at what Qt is
    // about to take. It keeps each request line as written, because Qt keeps a request's address only
    // as a QUrl, which rewrites it ("%41" becomes "A", "{" becomes "%7B") while a client signs the
    // address as it sends it. And it holds the time-outs and refuses a request over a limit before Qt
    // has buffered it.
    void watch(QSslSocket* socket) {
        auto request = limits_.request;
        if (!request.routeBodyBytes)
            request.routeBodyBytes = [this](std::string_view line) { return router_.bodyLimit(line); };
        auto& connection = connections_.try_emplace(socket, std::move(request)).first->second;
        auto* timer = new QTimer(socket);   // goes with the socket
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, [socket] { socket->abort(); });
        connect(socket, &QSslSocket::encrypted, timer, [this, timer] { timer->start(limits_.headerTimeout); });
        connection.timer = timer;
        connection.reader = connect(socket, &QIODevice::readyRead, this, [this, socket] { follow(socket); });
        connect(socket, &QObject::destroyed, this, [this, socket] { connections_.erase(socket); });
    }

    void follow(QSslSocket* socket) {
        const auto it = connections_.find(socket);
        if (it == connections_.end()) return;
        auto& connection = it->second;
        if (!socket->isOpen()) return;
        const auto bytes = socket->peek(socket->bytesAvailable());
        const auto progress = connection.framing.take({bytes.constData(), static_cast<std::size_t>(bytes.size())});
        if (progress.refusal)
            refuse(socket, connection, *progress.refusal, static_cast<std::size_t>(bytes.size()) - progress.used);
        else if (connection.framing.stage() == RequestFraming::Stage::Body && progress.headersEnded)
            connection.timer->start(limits_.bodyTimeout);
        else if (progress.requestEnded)
            connection.timer->start(limits_.headerTimeout);
    }

    // Answers the refusal; Qt's reader, next in line, finds nothing to take, and nothing of the refused
    // request is kept. A client that sends its whole request without waiting for an answer (most do)
    // would lose the answer to a reset if the connection closed under its upload, so up to
    // kMaxDiscardedBytes more are read and thrown away before the close: the rest of a declared body,
    // or whatever comes until the client closes or the body time-out ends it. A declared body larger
    // than that is not read at all: it stays in the kernel's buffers until the connection ends.
    void refuse(QSslSocket* socket, Connection& connection, const RequestFraming::Refusal& refusal,
                std::size_t unusedBytes) {
        const auto started = std::chrono::steady_clock::now();
        disconnect(socket, &QIODevice::readyRead, nullptr, nullptr);
        socket->skip(socket->bytesAvailable());
        socket->write(refusalBytes(refusal));
        connection.timer->start(limits_.bodyTimeout);
        logLine("-", "-", refusal.status, started);

        // Only a refusal at the end of the header block knows how much body follows.
        const auto declared = refusal.status == 413 ? connection.framing.declaredLength() : std::nullopt;
        const std::uint64_t rest = declared ? *declared - std::min<std::uint64_t>(*declared, unusedBytes) : kMaxDiscardedBytes;
        if (rest == 0 || rest > kMaxDiscardedBytes) {
            socket->setReadBufferSize(1);
            socket->disconnectFromHost();
            return;
        }
        connection.discarding = rest;
        connect(socket, &QIODevice::readyRead, this, [this, socket] {
            const auto it = connections_.find(socket);
            if (it == connections_.end()) return;
            auto& left = it->second.discarding;
            left -= std::min<std::uint64_t>(left, static_cast<std::uint64_t>(socket->skip(socket->bytesAvailable())));
            if (left == 0) socket->disconnectFromHost();
        });
    }

    // Puts the path and query of the request line into `request`.
    void takeRequestLine(QTcpSocket* socket, ServerRequest& request) {
        const auto it = connections_.find(socket);
        if (it == connections_.end()) return;
        const auto line = it->second.framing.nextRequestLine();
        if (!line) return;
        if (const auto target = targetOf(*line, request.method())) {
            request.setRawPath(target->first);
            request.setRawQuery(target->second);
        }
    }

    void adoptWebSockets() {
        while (hasPendingWebSocketConnections()) {
            auto socket = nextPendingWebSocketConnection();
            const auto it = waiting_.find({socket->peerAddress().toString(), socket->peerPort()});
            if (it == waiting_.end()) {
                socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
                continue;
            }
            auto handler = std::move(it->second);
            waiting_.erase(it);
            try {
                handler(std::move(socket));
            } catch (const std::exception& fault) {
                say(std::string("quillory-server: taking a web socket failed: ") + fault.what());
            }
        }
    }

    void logLine(const std::string& method, const std::string& pattern, int status,
                 std::chrono::steady_clock::time_point started) const {
        using std::chrono::milliseconds;
        const auto ms = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - started);
        say("quillory-server: " + method + " " + pattern + " " + std::to_string(status) + " " +
            std::to_string(ms.count()) + "ms");
    }

    void say(const std::string& line) const {
        if (log_)
            log_(line);
        else
            std::cerr << line << std::endl;
    }

    const ServerRouter& router_;
    const std::function<void(const std::string&)>& log_;
    std::map<Endpoint, ServerRouter::SocketHandler> waiting_;
    const ServerLimits& limits_;
    std::map<const QObject*, Connection> connections_;
    const QHttpServerRequest* answered_ = nullptr;
};

// ---- QuilloryServer

std::string QuilloryServer::version() { return QUILLORY_SERVER_VERSION; }

QuilloryServer::QuilloryServer(ServerOptions options) : options_(std::move(options)) {
    if (options_.dataDir.empty()) throw ServerConfigError("no data folder given");
    if (options_.certFile.empty()) options_.certFile = options_.dataDir / "server.pem";
    if (options_.keyFile.empty()) options_.keyFile = options_.dataDir / "server.key";
    loopbackAddress(options_.host);
    tls_ = std::make_unique<QSslConfiguration>(loadTls(options_.certFile, options_.keyFile));
    makeDataFolder(options_.dataDir);
    database_ = std::make_unique<ServerDatabase>(options_.dataDir / "server.sqlite3");
    devices_ = std::make_unique<DeviceRegistry>(*database_);
    signatures_ = std::make_unique<SignedRequestVerifier>(*devices_);
    staging_ = std::make_unique<StagingGate>(*database_, [this] { return signatures_->now(); });
    flags_ = std::make_unique<FlagsRoutes>(*database_, [this] { return baseUrl(); });
    usage_ = std::make_unique<UsageRoutes>(*database_);
    copyEvents_ = std::make_unique<CopyEventsRoutes>(*database_, *signatures_);
    signer_ = std::make_unique<ManifestSigner>(options_.dataDir);
    addRoutes();
}

QuilloryServer::~QuilloryServer() = default;

void QuilloryServer::start() {
    if (front_) return;
    auto front = std::make_unique<HttpFront>(router_, requestLog_, options_.limits);
    options_.port = front->listen(loopbackAddress(options_.host), options_.port, *tls_);
    front_ = std::move(front);
}

void QuilloryServer::stop() { front_.reset(); }

bool QuilloryServer::isListening() const { return static_cast<bool>(front_); }

std::uint16_t QuilloryServer::port() const { return options_.port; }

std::string QuilloryServer::baseUrl() const {
    const QHostAddress address(QString::fromStdString(options_.host));
    const auto host = address.protocol() == QAbstractSocket::IPv6Protocol ? "[" + options_.host + "]" : options_.host;
    return "https://" + host + ":" + std::to_string(options_.port);
}

void QuilloryServer::setRequestLog(std::function<void(const std::string&)> log) {
    requestLog_ = log;
    router_.setFaultLog(std::move(log));
}

void QuilloryServer::addRoutes() {
    router_.setGate([this](const ServerRequest& request) { staging_->check(request); });
    DeviceRoutes::add(router_, *devices_, *signatures_);
    flags_->addTo(router_);
    usage_->addTo(router_);
    copyEvents_->addTo(router_);
    signer_->addTo(router_);
    live_ = std::make_shared<LiveRoutes>(*devices_, *signatures_, [this] { return port(); });
    LiveRoutes::add(router_, live_);
    messaging_ = std::make_unique<MessagingRoutes>(*database_, *devices_, *signatures_, [this] { return port(); });
    messaging_->addTo(router_);
    people_ = std::make_unique<PeopleRoutes>(*messaging_);
    people_->addTo(router_);
    messaging_->setPush([live = live_](const std::string& device, const nlohmann::json& frame) { live->push(device, frame); });
    live_->setFrameHandler([messaging = messaging_.get()](const std::string& device, const nlohmann::json& frame) {
        return messaging->liveFrame(device, frame);
    });
    router_.get("/v1/health", [](const ServerRequest&) {
        return ServerResponse::json({{"ok", true}, {"version", version()}});
    });
}
