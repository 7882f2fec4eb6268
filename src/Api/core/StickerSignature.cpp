#include "Api/core/StickerSignature.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "Api/core/ApiError.h"
#include "Base/core/Base64.h"
#include "Base/core/CanonicalJSON.h"
#include "Base/core/Decode.h"
#include "Api/core/Ed25519.h"
#include "Base/core/Hex.h"
#include "Base/core/UserDefaults.h"

namespace {
std::string defaultsKey(std::string_view prefix, std::string_view base) { return std::string(prefix) + std::string(base); }

bool verifies(const Bytes& message, const Bytes& sig, const Bytes& key) {
    if (key.size() != Ed25519::kPublicKeyBytes || sig.size() != Ed25519::kSignatureBytes) return false;
    Ed25519::PublicKey publicKey{};
    Ed25519::Signature signature{};
    std::copy(key.begin(), key.end(), publicKey.begin());
    std::copy(sig.begin(), sig.end(), signature.begin());
    return Ed25519::verify(publicKey, message, signature);
}
}

void from_json(const nlohmann::json& j, SigningKeyResponse& response) {
    response.publicKey = Decode::required<std::string>(j, "publicKey");
}

void to_json(nlohmann::json& j, const SigningKeyResponse& response) { j = {{"publicKey", response.publicKey}}; }

namespace StickerSignature {
Bytes canonicalJSON(const nlohmann::json& manifest) {
    if (!manifest.is_object()) throw ApiError::badResponse("a manifest that is not an object");
    return CanonicalJSON::data(manifest);
}

Bytes message(const Bytes& art, const Bytes& canonicalManifest) {
    const std::string digest = Hex::sha256(std::span<const std::uint8_t>(art));
    Bytes out;
    out.reserve(digest.size() + 1 + canonicalManifest.size());
    out.insert(out.end(), digest.begin(), digest.end());
    out.push_back('\n');
    out.insert(out.end(), canonicalManifest.begin(), canonicalManifest.end());
    return out;
}

bool isValid(const Bytes& art, const Bytes& canonicalManifest, const Bytes& sig, const std::vector<Bytes>& anyOf) {
    if (anyOf.empty()) return false;
    // Ed25519 itself refuses keys that are not points on the curve, so no key needs checking first.
    const Bytes signedText = message(art, canonicalManifest);
    return std::any_of(anyOf.begin(), anyOf.end(), [&](const Bytes& key) { return verifies(signedText, sig, key); });
}

std::vector<Bytes> ring(std::vector<Bytes> keys, const Bytes& key) {
    std::erase(keys, key);
    keys.push_back(key);
    if (keys.size() > kMaxRingKeys) keys.erase(keys.begin(), keys.end() - static_cast<std::ptrdiff_t>(kMaxRingKeys));
    return keys;
}

std::vector<Bytes> storedRing(const UserDefaults& defaults, std::string_view base) {
    std::vector<Bytes> keys;
    if (auto list = defaults.array(defaultsKey(kRingDefaultsPrefix, base))) {
        for (const auto& entry : *list) {
            const auto* text = entry.get<std::string>();
            if (!text) continue;
            if (auto key = Base64::decode(*text)) keys.push_back(std::move(*key));
        }
    }
    if (auto lone = defaults.string(defaultsKey(kKeyDefaultsPrefix, base))) {
        auto key = Base64::decode(*lone);
        if (key && std::find(keys.begin(), keys.end(), *key) == keys.end()) keys.insert(keys.begin(), std::move(*key));
    }
    return keys;
}

void remember(UserDefaults& defaults, std::string_view base, const Bytes& key) {
    DefaultsValue::Array list;
    for (const auto& k : ring(storedRing(defaults, base), key)) list.emplace_back(Base64::encode(k));
    defaults.set(defaultsKey(kRingDefaultsPrefix, base), std::move(list));
    defaults.set(defaultsKey(kKeyDefaultsPrefix, base), Base64::encode(key));
}

Bytes publicKey(const SigningKeyResponse& response) {
    auto key = Base64::decode(response.publicKey);
    if (!key || key->size() != kPublicKeyBytes) throw ApiError::badResponse("the signing key is not 32 bytes of base64");
    return std::move(*key);
}
}
