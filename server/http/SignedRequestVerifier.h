#pragma once
// Checks the device signature of an ordinary signed request: the device must be known, the time stamp
// within five minutes of the server's clock, the signature valid over method, path, time stamp and
// body digest, and a state-changing request not seen before.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "http/SignatureChecks.h"

class DeviceRegistry;
class ServerRequest;

class SignedRequestVerifier {
public:
    static constexpr std::chrono::seconds kWindow = SignatureChecks::kWindow;
    using Now = std::function<std::int64_t()>;   // seconds since 1970-01-01 UTC

    explicit SignedRequestVerifier(DeviceRegistry& devices, Now now = systemNow);

    // The id of the device that signed the request. Refuses with 401 and the code
    // "unsigned_request" (a signature header missing), "unknown_device", "stale_request" (time stamp
    // unreadable or outside the window), "bad_signature", or "replayed_request" (the same signed
    // POST, PUT, PATCH or DELETE again). Reads and GETs may repeat: they change nothing, and the same
    // read within one second signs to the same bytes.
    std::string verify(const ServerRequest& request);

    // The server's time for signatures and tester tokens; tests move it.
    void setNow(Now now) { now_ = std::move(now); }
    std::int64_t now() const { return now_(); }
    static std::int64_t systemNow();

private:
    DeviceRegistry& devices_;
    Now now_;
    SignatureChecks::ReplayCache seen_;   // keyed by signing key and signature
};
