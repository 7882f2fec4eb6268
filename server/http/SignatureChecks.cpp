#include "http/SignatureChecks.h"

#include <charconv>
#include <cstring>
#include <span>

#include "Base/core/Base64.h"
#include "store/DeviceRegistry.h"
#include "Api/core/DeviceSignature.h"
#include "http/ServerRouter.h"

namespace SignatureChecks {
HttpError refusal(std::string code, std::string message) { return {401, std::move(code), std::move(message)}; }

SigningHeaders signingHeadersOf(const ServerRequest& request) {
    return {request.header(DeviceSignature::kDeviceIdHeader), request.header(DeviceSignature::kTimestampHeader),
            request.header(DeviceSignature::kSignatureHeader)};
}

Ed25519::PublicKey registeredKey(const DeviceRegistry& devices, const std::string& device) {
    const auto key = devices.publicKey(device);
    if (!key) throw refusal("unknown_device", "This device is not registered.");
    return *key;
}

std::int64_t timestampWithinWindow(const std::string& stamp, std::int64_t now) {
    std::int64_t value = 0;
    const auto* end = stamp.data() + stamp.size();
    const auto [next, error] = std::from_chars(stamp.data(), end, value);
    if (stamp.empty() || error != std::errc() || next != end || value < now - kWindow.count() ||
        value > now + kWindow.count())
        throw refusal("stale_request", "The request's time is too far from the server's. Check your clock.");
    return value;
}

std::string signedPathOf(const ServerRequest& request) {
    return DeviceSignature::signedPath(DeviceSignature::decodedPath(request.rawPath()), request.rawQuery());
}

bool signatureMatches(const Ed25519::PublicKey& key, const std::string& text, const std::string& signatureText) {
    const auto signature = Base64::decode(signatureText);
    Ed25519::Signature raw{};
    if (!signature || signature->size() != raw.size()) return false;
    std::memcpy(raw.data(), signature->data(), raw.size());
    return Ed25519::verify(key, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), raw);
}

void ReplayCache::rememberOrRefuse(const Ed25519::PublicKey& signer, const std::string& token, std::int64_t timestamp,
                                   std::int64_t now) {
    // Past the window a replay is refused as stale anyway, so the cache only needs to hold that long.
    std::erase_if(seen_, [now](const auto& entry) { return entry.second < now; });
    const auto [it, fresh] = seen_.try_emplace({signer, token}, timestamp + kWindow.count());
    if (!fresh) throw refusal("replayed_request", "This request was already received.");
}
}
