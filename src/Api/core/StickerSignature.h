#pragma once
// Whether a sticker's manifest and art are what the server signed, and the server's public signing
// keys kept per API base in the user defaults. The pure half: no network, callable from any thread.
// Fetching a key from the server and the whole verification are in SigningKeyRing.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Base/core/Bytes.h"

class UserDefaults;

// The answer of GET /v1/signing-key.
struct SigningKeyResponse {
    std::string publicKey;   // standard Base64 of a raw 32-byte Ed25519 key
};
// Strict: "publicKey" must be text.
void from_json(const nlohmann::json& j, SigningKeyResponse& response);
void to_json(nlohmann::json& j, const SigningKeyResponse& response);

namespace StickerSignature {
// The ring keeps the newest ten: enough to outlive several rotations, small enough to try them all.
inline constexpr std::size_t kMaxRingKeys = 10;
inline constexpr std::size_t kPublicKeyBytes = 32;   // a raw Ed25519 public key
inline constexpr std::string_view kRingDefaultsPrefix = "signingKeys:";
inline constexpr std::string_view kKeyDefaultsPrefix = "signingKey:";

// The canonical bytes of a manifest, which must be a JSON object. Throws ApiError::badResponse
// ("a manifest that is not an object") for anything else.
Bytes canonicalJSON(const nlohmann::json& manifest);

// What the signature covers: SHA-256 of the art as 64 lower-case hexadecimal digits, a line feed,
// and the canonical manifest bytes unchanged.
Bytes message(const Bytes& art, const Bytes& canonicalManifest);
// True when `sig` verifies over the message with any of the keys, tried in order; keys that are not
// 32-byte Ed25519 public keys are skipped.
bool isValid(const Bytes& art, const Bytes& canonicalManifest, const Bytes& sig, const std::vector<Bytes>& anyOf);
// The ring with `key` as its newest member: any earlier copy removed, at most the newest ten kept.
std::vector<Bytes> ring(std::vector<Bytes> keys, const Bytes& key);

// The ring remembered for one API base (its absolute address), oldest first: the "signingKeys:" list
// with unreadable entries skipped, and the lone "signingKey:" value written before the list existed
// in front when the list lacks it. So it can hold eleven keys until the next remember().
std::vector<Bytes> storedRing(const UserDefaults& defaults, std::string_view base);
// Makes `key` the newest of the stored ring and the remembered lone key.
void remember(UserDefaults& defaults, std::string_view base, const Bytes& key);

// The 32 key bytes of an answer. Throws ApiError::badResponse ("the signing key is not 32 bytes of
// base64") when "publicKey" is not Base64 or not 32 bytes long.
Bytes publicKey(const SigningKeyResponse& response);
}
