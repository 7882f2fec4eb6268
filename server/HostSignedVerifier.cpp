#include "HostSignedVerifier.h"

#include <QByteArray>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <span>

#include "Base64.h"
#include "DeviceRegistry.h"
#include "DeviceSignature.h"
#include "Ed25519.h"
#include "Messages/MessageSignature.h"
#include "ServerRouter.h"

namespace {
HttpError refusal(std::string code, std::string message) { return {401, std::move(code), std::move(message)}; }

std::optional<std::int64_t> readTimestamp(const std::string& text) {
    std::int64_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || next != end) return std::nullopt;
    return value;
}

std::string signedPathOf(const ServerRequest& request) {
    const auto decoded = QByteArray::fromPercentEncoding(QByteArray::fromStdString(request.path())).toStdString();
    return DeviceSignature::signedPath(decoded, request.rawQuery());
}

bool signatureMatches(const Ed25519::PublicKey& key, const std::string& text, const std::string& signatureText) {
    const auto signature = Base64::decode(signatureText);
    Ed25519::Signature raw{};
    if (!signature || signature->size() != raw.size()) return false;
    std::memcpy(raw.data(), signature->data(), raw.size());
    return Ed25519::verify(key, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), raw);
}
}  // namespace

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
    const auto device = request.header(DeviceSignature::kDeviceIdHeader);
    const auto stamp = request.header(DeviceSignature::kTimestampHeader);
    const auto signatureText = request.header(DeviceSignature::kSignatureHeader);
    const auto nonce = request.header(MessageSignature::kNonceHeader);
    const auto hostSigned = request.header(MessageSignature::kHostSignedHeader);
    if (!device || !stamp || !signatureText || !nonce || hostSigned != MessageSignature::kHostSignedValue)
        throw refusal("unsigned_request", "This request must be signed by a registered device for this server.");

    // A request signed for another server is refused before anything else about it is looked at.
    const auto host = hostLineOf(request.header("Host").value_or(""));
    const auto own = hosts_();
    if (std::find(own.begin(), own.end(), host) == own.end())
        throw HttpError(421, "wrong_host", "This request was made for another server.");

    const auto key = devices_.publicKey(*device);
    if (!key) throw refusal("unknown_device", "This device is not registered.");

    const auto timestamp = readTimestamp(*stamp);
    const auto now = now_();
    if (!timestamp || *timestamp < now - kWindow.count() || *timestamp > now + kWindow.count())
        throw refusal("stale_request", "The request's time is too far from the server's. Check your clock.");

    const auto text =
        MessageSignature::signingText(request.method(), host, signedPathOf(request), *timestamp, *nonce, request.body());
    if (!MessageSignature::isNonceShaped(*nonce) || !signatureMatches(*key, text, *signatureText))
        throw refusal("bad_signature", "The request's signature does not match.");

    rememberOrRefuse(*device, *nonce, *timestamp, now);
    return *device;
}

void HostSignedVerifier::rememberOrRefuse(const std::string& device, const std::string& nonce, std::int64_t timestamp,
                                          std::int64_t now) {
    // Past the window a replay is refused as stale anyway, so the cache only needs to hold that long.
    std::erase_if(seen_, [now](const auto& entry) { return entry.second < now; });
    const auto [it, fresh] = seen_.try_emplace({device, nonce}, timestamp + kWindow.count());
    if (!fresh) throw refusal("replayed_request", "This request was already received.");
}
