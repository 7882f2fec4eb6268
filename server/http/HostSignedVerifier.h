#pragma once
// Checks the host-bound signature of a messaging request: the device must be known, the time stamp
// within five minutes of the server's clock, the request addressed to one of this server's own names,
// the signature valid over method, host, path, time stamp, nonce and body digest, and the nonce not
// seen before from that device. Every request carries its own nonce, so reads are refused on repeat too.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "http/SignatureChecks.h"

class DeviceRegistry;
class ServerRequest;

class HostSignedVerifier {
public:
    static constexpr std::chrono::seconds kWindow = SignatureChecks::kWindow;
    using Now = std::function<std::int64_t()>;                  // seconds since 1970-01-01 UTC
    using Hosts = std::function<std::vector<std::string>()>;   // host lines this server answers to

    HostSignedVerifier(DeviceRegistry& devices, Hosts hosts, Now now);

    // The id of the device that signed the request. Refuses with 401 and the code "unsigned_request"
    // (a signing header missing, or "X-Quillory-Host-Signed" not "1"), "unknown_device",
    // "stale_request" (time stamp unreadable or outside the window), "bad_signature" (also for a
    // nonce that is not 32 lower-case hexadecimal digits) or "replayed_request" (a nonce this device
    // already used within the window); with 421 and "wrong_host" when the request names a host that is
    // not this server's.
    std::string verify(const ServerRequest& request);

    // The host line of a Host header: lower case, IPv6 brackets dropped, the port kept as written.
    static std::string hostLineOf(const std::string& hostHeader);
    // The loopback names of a server on `port`, as a client's address would write them.
    static std::vector<std::string> loopbackHosts(std::uint16_t port);

private:
    DeviceRegistry& devices_;
    Hosts hosts_;
    Now now_;
    SignatureChecks::ReplayCache seen_;   // keyed by signing key and nonce
};
