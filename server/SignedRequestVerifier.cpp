#include "SignedRequestVerifier.h"

#include <QByteArray>

#include <charconv>
#include <cstring>
#include <span>

#include "Base64.h"
#include "DeviceRegistry.h"
#include "DeviceSignature.h"
#include "Ed25519.h"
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

// The path as the client signed it: decoded, without one trailing "/", then the query as it travelled.
std::string signedPathOf(const ServerRequest& request) {
    const auto raw = QByteArray::fromStdString(request.path());
    const auto decoded = QByteArray::fromPercentEncoding(raw).toStdString();
    return DeviceSignature::signedPath(decoded, request.rawQuery());
}

bool changesState(const std::string& method) { return method != "GET" && method != "HEAD"; }

bool signatureMatches(const Ed25519::PublicKey& key, const std::string& text, const std::string& signatureText) {
    const auto signature = Base64::decode(signatureText);
    Ed25519::Signature raw{};
    if (!signature || signature->size() != raw.size()) return false;
    std::memcpy(raw.data(), signature->data(), raw.size());
    return Ed25519::verify(key, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), raw);
}
}

std::int64_t SignedRequestVerifier::systemNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

SignedRequestVerifier::SignedRequestVerifier(DeviceRegistry& devices, Now now) : devices_(devices), now_(std::move(now)) {}

std::string SignedRequestVerifier::verify(const ServerRequest& request) {
    const auto device = request.header(DeviceSignature::kDeviceIdHeader);
    const auto stamp = request.header(DeviceSignature::kTimestampHeader);
    const auto signatureText = request.header(DeviceSignature::kSignatureHeader);
    if (!device || !stamp || !signatureText)
        throw refusal("unsigned_request", "This request must be signed by a registered device.");

    const auto key = devices_.publicKey(*device);
    if (!key) throw refusal("unknown_device", "This device is not registered.");

    const auto timestamp = readTimestamp(*stamp);
    const auto now = now_();
    if (!timestamp || *timestamp < now - kWindow.count() || *timestamp > now + kWindow.count())
        throw refusal("stale_request", "The request's time is too far from the server's. Check your clock.");

    const auto text = DeviceSignature::signingText(request.method(), signedPathOf(request), *timestamp, request.body());
    if (!signatureMatches(*key, text, *signatureText))
        throw refusal("bad_signature", "The request's signature does not match.");

    if (changesState(request.method())) rememberOrRefuse(*device, *signatureText, *timestamp, now);
    return *device;
}

void SignedRequestVerifier::rememberOrRefuse(const std::string& device, const std::string& signature,
                                             std::int64_t timestamp, std::int64_t now) {
    // Past the window a replay is refused as stale anyway, so the cache only needs to hold that long.
    std::erase_if(seen_, [now](const auto& entry) { return entry.second < now; });
    const auto [it, fresh] = seen_.try_emplace({device, signature}, timestamp + kWindow.count());
    if (!fresh) throw refusal("replayed_request", "This request was already received.");
}
