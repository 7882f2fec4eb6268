#pragma once
// The messaging live socket, GET /v1/live: opened only by a handshake that carries a valid
// host-bound signature. The server keeps each accepted socket until its client closes it, and one
// socket a device, as a relay keeps one route to each device: a newer socket replaces the older.
// Each socket is greeted with {"t":"hello"}, answers {"t":"ping"} with a pong, and hands every other
// JSON frame to the frame handler; the relay pushes frames to a device through push().
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class DeviceRegistry;
class HostSignedVerifier;
class QString;
class QWebSocket;
class ServerRouter;
class SignedRequestVerifier;

class LiveRoutes {
public:
    // Signatures are dated by `signatures`' clock, so a test that moves one moves both; `port` names
    // the port the server listens on once started.
    LiveRoutes(DeviceRegistry& devices, SignedRequestVerifier& signatures, std::function<std::uint16_t()> port);
    ~LiveRoutes();
    LiveRoutes(const LiveRoutes&) = delete;
    LiveRoutes& operator=(const LiveRoutes&) = delete;

    // Adds the routes; the router keeps `live` alive through them.
    static void add(ServerRouter& router, const std::shared_ptr<LiveRoutes>& live);

    HostSignedVerifier& verifier() { return *verifier_; }
    // Takes one frame a device sent and answers the frame to send back, if any.
    using FrameHandler = std::function<std::optional<nlohmann::json>(const std::string& device, const nlohmann::json& frame)>;
    void setFrameHandler(FrameHandler handler) { frames_ = std::move(handler); }
    // Sends one frame to the device's open socket; false when it has none.
    bool push(const std::string& device, const nlohmann::json& frame);
    // How many plain "ping" keep-alives the sockets brought since the server started.
    std::size_t keepAlives() const { return keepAlives_; }
    // Sends raw text as it stands (tests send what a faulty relay might).
    bool pushText(const std::string& device, const QString& text);
    // The devices whose sockets are open, one entry per socket.
    std::vector<std::string> openDevices() const;

private:
    struct Connection;

    void take(std::string device, std::unique_ptr<QWebSocket> socket);
    void received(QWebSocket* socket, const std::string& device, const QString& text);

    std::unique_ptr<HostSignedVerifier> verifier_;
    std::vector<std::unique_ptr<Connection>> connections_;
    FrameHandler frames_;
    std::size_t keepAlives_ = 0;
};
