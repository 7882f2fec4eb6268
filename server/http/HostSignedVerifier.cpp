#include "http/HostSignedVerifier.h"

#include <algorithm>
#include <optional>

#include "store/DeviceRegistry.h"
#include "Messages/Backend/core/MessageSignature.h"
#include "http/ServerRouter.h"
#include "http/SignatureChecks.h"

using namespace SignatureChecks;

HostSignedVerifier::HostSignedVerifier(DeviceRegistry& devices, Hosts hosts, Now now)
    : devices_(devices), hosts_(std::move(hosts)), now_(std::move(now)) {}

std::string HostSignedVerifier::hostLineOf(const std::string& hostHeader) {
    std::string host = hostHeader, port;
    if (!host.empty() && host.front() == '[') {
        const auto close = host.find(']');
        if (close == std::string::npos) return MessageSignature::hostLine(host, std::nullopt);
        port = host.substr(close + 1);
        host = host.substr(1, close - 1);
    } else if (const auto colon = host.rfind(':'); colon != std::string::npos) {
        port = host.substr(colon);
        host.resize(colon);
    }
    return MessageSignature::hostLine(host, std::nullopt) + port;
}

std::vector<std::string> HostSignedVerifier::loopbackHosts(std::uint16_t port) {
    const auto suffix = ":" + std::to_string(port);
    return {"127.0.0.1" + suffix, "localhost" + suffix, "::1" + suffix};
}

std::string HostSignedVerifier::verify(const ServerRequest& request) {
    const auto signing = signingHeadersOf(request);
    const auto nonce = request.header(MessageSignature::kNonceHeader);
    const auto hostSigned = request.header(MessageSignature::kHostSignedHeader);
    if (!signing.complete() || !nonce || hostSigned != MessageSignature::kHostSignedValue)
        throw refusal("unsigned_request", "This request must be signed by a registered device for this server.");

    // A request signed for another server is refused before anything else about it is looked at.
    const auto host = hostLineOf(request.header("Host").value_or(""));
    const auto own = hosts_();
    if (std::find(own.begin(), own.end(), host) == own.end())
        throw HttpError(421, "wrong_host", "This request was made for another server.");

    const auto key = registeredKey(devices_, *signing.device);
    const auto now = now_();
    const auto timestamp = timestampWithinWindow(*signing.stamp, now);

    const auto text =
        MessageSignature::signingText(request.method(), host, signedPathOf(request), timestamp, *nonce, request.body());
    if (!MessageSignature::isNonceShaped(*nonce) || !signatureMatches(key, text, *signing.signature))
        throw refusal("bad_signature", "The request's signature does not match.");

    seen_.rememberOrRefuse(key, *nonce, timestamp, now);
    return *signing.device;
}
