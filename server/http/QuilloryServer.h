#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "store/ServerDatabase.h"
#include "http/RequestFraming.h"
#include "http/ServerRouter.h"

class CopyEventsRoutes;
class DeviceRegistry;
class FlagsRoutes;
class LiveRoutes;
class ManifestSigner;
class MessagingRoutes;
class PeopleRoutes;
class SignedRequestVerifier;
class StagingGate;
class UsageRoutes;

class QSslConfiguration;

// How long a connection may stall, and how much one peer and one request may hold, before the server
// closes or refuses it. Short, because every client of this server is on the same machine.
struct ServerLimits {
    static constexpr std::chrono::milliseconds kHandshakeTimeout{5'000};
    static constexpr std::chrono::milliseconds kHeaderTimeout{10'000};
    static constexpr std::chrono::milliseconds kBodyTimeout{10'000};
    // Well above what one machine's own clients hold (a few app instances, a load run's 50 clients
    // and their live sockets), well below the process's file limit.
    static constexpr std::size_t kConnectionsPerPeer = 256;

    // From the connection's arrival until TLS is up.
    std::chrono::milliseconds handshakeTimeout = kHandshakeTimeout;
    // From TLS being up, or the end of the previous request, until the next header block has ended:
    // an idle kept-alive connection is closed after it too.
    std::chrono::milliseconds headerTimeout = kHeaderTimeout;
    // From the end of a header block until the end of its body.
    std::chrono::milliseconds bodyTimeout = kBodyTimeout;
    // Open connections from one address, live sockets included; one more is closed before TLS starts.
    std::size_t connectionsPerPeer = kConnectionsPerPeer;
    RequestLimits request;
};

// Where and how the server runs. Empty certificate and key files mean "<data>/server.pem" and
// "<data>/server.key", as scripts/make-cert writes them.
struct ServerOptions {
    std::filesystem::path dataDir;
    std::filesystem::path certFile;
    std::filesystem::path keyFile;
    std::string host = "127.0.0.1";
    std::uint16_t port = 8443;   // 0: any free port
    ServerLimits limits;
};

// The options or the certificate cannot be used; the message names the option or file.
class ServerConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PortInUseError : public std::runtime_error {
public:
    explicit PortInUseError(std::uint16_t port);
    std::uint16_t port() const { return port_; }

private:
    std::uint16_t port_;
};

// The stand-in for the product's server: HTTPS on loopback only, JSON under /v1/, web sockets, SQLite.
// Lives on the thread of the Qt event loop that serves it.
class QuilloryServer {
public:
    static std::string version();   // the project's version, as the health answer reports it

    // Checks the options, reads the certificate and key (ServerConfigError), creates the data folder
    // and opens the database (DatabaseError); does not listen yet.
    explicit QuilloryServer(ServerOptions options);
    ~QuilloryServer();
    QuilloryServer(const QuilloryServer&) = delete;
    QuilloryServer& operator=(const QuilloryServer&) = delete;

    // Starts listening; PortInUseError when the port is taken, std::runtime_error for other failures.
    void start();
    // Stops listening and drops open connections; start() may be called again.
    void stop();
    bool isListening() const;

    std::uint16_t port() const;        // the actual port once started
    std::string baseUrl() const;       // "https://127.0.0.1:<port>"
    ServerRouter& router() { return router_; }
    ServerDatabase& database() { return *database_; }
    // The registered devices, the check of signed requests (routes call signatures().verify(request)),
    // and the tester door of staging mode.
    DeviceRegistry& devices() { return *devices_; }
    SignedRequestVerifier& signatures() { return *signatures_; }
    StagingGate& staging() { return *staging_; }
    // What GET /v1/flags and /v1/prices answer; tests change it here.
    FlagsRoutes& flags() { return *flags_; }
    UsageRoutes& usage() { return *usage_; }
    // The copy events devices reported.
    CopyEventsRoutes& copyEvents() { return *copyEvents_; }
    // The key manifests are signed with; tests rotate it here.
    ManifestSigner& signer() { return *signer_; }
    // The open messaging live sockets.
    LiveRoutes& live() { return *live_; }
    // The messaging relay: people, keys, envelopes, groups and sealed own states.
    MessagingRoutes& messaging() { return *messaging_; }
    // What a person's refresh reads back of their account.
    PeopleRoutes& people() { return *people_; }

    // One line per request (method, route pattern, status, milliseconds); standard error unless set.
    // The pattern stands in for the path so that tokens and ids in paths stay out of the log.
    void setRequestLog(std::function<void(const std::string&)> log);

    // Tests shorten the time-outs and caps here; they hold for connections that arrive afterwards.
    void setLimits(const ServerLimits& limits) { options_.limits = limits; }
    const ServerLimits& limits() const { return options_.limits; }

private:
    class HttpFront;

    void addRoutes();

    ServerOptions options_;
    std::unique_ptr<QSslConfiguration> tls_;
    std::function<void(const std::string&)> requestLog_;
    ServerRouter router_;
    std::unique_ptr<ServerDatabase> database_;
    std::unique_ptr<DeviceRegistry> devices_;
    std::unique_ptr<SignedRequestVerifier> signatures_;
    std::unique_ptr<StagingGate> staging_;
    std::unique_ptr<FlagsRoutes> flags_;
    std::unique_ptr<UsageRoutes> usage_;
    std::unique_ptr<CopyEventsRoutes> copyEvents_;
    std::unique_ptr<ManifestSigner> signer_;
    std::shared_ptr<LiveRoutes> live_;
    std::unique_ptr<MessagingRoutes> messaging_;
    std::unique_ptr<PeopleRoutes> people_;
    std::unique_ptr<HttpFront> front_;
};
