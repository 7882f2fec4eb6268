#pragma once
// What both kinds of signed request check alike, so the two verifiers cannot drift apart on the
// window, the wording of a refusal or how long a replay is remembered.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "Api/core/Ed25519.h"

class DeviceRegistry;
class HttpError;
class ServerRequest;

namespace SignatureChecks {
inline constexpr std::chrono::seconds kWindow{300};

// A 401 with the given code and message.
HttpError refusal(std::string code, std::string message);

// The headers every signed request carries; any of them may be missing.
struct SigningHeaders {
    std::optional<std::string> device;
    std::optional<std::string> stamp;
    std::optional<std::string> signature;
    bool complete() const { return device && stamp && signature; }
};
SigningHeaders signingHeadersOf(const ServerRequest& request);

// Refuses with "unknown_device" when the device is not registered.
Ed25519::PublicKey registeredKey(const DeviceRegistry& devices, const std::string& device);

// The time stamp as a number; refuses with "stale_request" when it is unreadable or outside the window.
std::int64_t timestampWithinWindow(const std::string& stamp, std::int64_t now);

// The path as the client signed it: the path of the request line decoded to bytes, without one
// trailing "/", then the query byte for byte as the request line carried it.
std::string signedPathOf(const ServerRequest& request);

bool signatureMatches(const Ed25519::PublicKey& key, const std::string& text, const std::string& signatureText);

// Remembers what each signing key already sent, keyed by a value unique to each request. Keyed by the
// key, not the device id: the signed text names no device, so the same bytes sent under a second id
// the same key is registered under (one an older server handed out) must still count as sent.
class ReplayCache {
public:
    // Refuses with "replayed_request" when `token` was already seen signed by `signer` within the window.
    void rememberOrRefuse(const Ed25519::PublicKey& signer, const std::string& token, std::int64_t timestamp,
                          std::int64_t now);

private:
    std::map<std::pair<Ed25519::PublicKey, std::string>, std::int64_t> seen_;   // (signer, token) -> forgotten after
};
}
