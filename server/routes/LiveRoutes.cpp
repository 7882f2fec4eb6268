#include "routes/LiveRoutes.h"

#include <QWebSocket>

#include <algorithm>

#include "http/HostSignedVerifier.h"
#include "http/ServerRouter.h"
#include "http/SignedRequestVerifier.h"

namespace {
// Far above any frame a client sends (an acknowledgement of 200 ids is about 10 KiB).
constexpr qint64 kMaxFrameBytes = 256 * 1024;

void send(QWebSocket& socket, const nlohmann::json& frame) { socket.sendTextMessage(QString::fromStdString(frame.dump())); }
}  // namespace

struct LiveRoutes::Connection {
    std::string device;
    std::unique_ptr<QWebSocket> socket;
};

LiveRoutes::LiveRoutes(DeviceRegistry& devices, SignedRequestVerifier& signatures, std::function<std::uint16_t()> port)
    : verifier_(std::make_unique<HostSignedVerifier>(
          devices, [port = std::move(port)] { return HostSignedVerifier::loopbackHosts(port()); },
          [&signatures] { return signatures.now(); })) {}

LiveRoutes::~LiveRoutes() = default;

void LiveRoutes::add(ServerRouter& router, const std::shared_ptr<LiveRoutes>& live) {
    router.upgrade("/v1/live", [live](const ServerRequest& request) -> ServerRouter::SocketHandler {
        auto device = live->verifier_->verify(request);
        return [live, device = std::move(device)](std::unique_ptr<QWebSocket> socket) {
            live->take(device, std::move(socket));
        };
    });
}

std::vector<std::string> LiveRoutes::openDevices() const {
    std::vector<std::string> out;
    for (const auto& connection : connections_) out.push_back(connection->device);
    return out;
}

void LiveRoutes::take(std::string device, std::unique_ptr<QWebSocket> socket) {
    for (auto it = connections_.begin(); it != connections_.end();) {
        if ((*it)->device != device) {
            ++it;
            continue;
        }
        auto* older = (*it)->socket.release();
        it = connections_.erase(it);
        older->close(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("replaced by a newer socket of this device"));
        older->deleteLater();
    }
    auto* raw = socket.get();
    QObject::connect(raw, &QWebSocket::disconnected, raw, [this, raw] {
        const auto it = std::find_if(connections_.begin(), connections_.end(),
                                     [raw](const auto& connection) { return connection->socket.get() == raw; });
        if (it == connections_.end()) return;
        // Deleted later: this slot runs inside the socket's own signal.
        (*it)->socket.release()->deleteLater();
        connections_.erase(it);
    });
    raw->setMaxAllowedIncomingMessageSize(kMaxFrameBytes);
    QObject::connect(raw, &QWebSocket::textMessageReceived, raw,
                     [this, raw, device](const QString& text) { received(raw, device, text); });
    send(*raw, nlohmann::json{{"t", "hello"}});
    connections_.push_back(std::make_unique<Connection>(Connection{std::move(device), std::move(socket)}));
}

void LiveRoutes::received(QWebSocket* socket, const std::string& device, const QString& text) {
    if (text == QStringLiteral("ping")) {
        ++keepAlives_;   // the client's keep-alive; the socket itself is the answer
        return;
    }
    const auto frame = nlohmann::json::parse(text.toStdString(), nullptr, false);
    if (!frame.is_object()) {
        send(*socket, nlohmann::json{{"t", "error"}, {"code", "bad_frame"}});
        return;
    }
    if (frame.value("t", nlohmann::json()) == "ping") {
        // Not bare: this relay does not push every change of a device list (a removed device is not
        // told), so clients keep looking for them.
        send(*socket, nlohmann::json{{"t", "pong"},
                                     {"pushes", {"message", "removed", "read", "connection", "conversation", "selfie", "devices"}}});
        return;
    }
    if (!frames_) return;
    if (const auto answer = frames_(device, frame)) send(*socket, *answer);
}

bool LiveRoutes::push(const std::string& device, const nlohmann::json& frame) {
    return pushText(device, QString::fromStdString(frame.dump()));
}

bool LiveRoutes::pushText(const std::string& device, const QString& text) {
    bool sent = false;
    for (const auto& connection : connections_)
        if (connection->device == device && connection->socket->state() == QAbstractSocket::ConnectedState) {
            connection->socket->sendTextMessage(text);
            sent = true;
        }
    return sent;
}
