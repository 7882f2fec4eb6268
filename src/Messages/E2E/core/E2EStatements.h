#pragma once
// The small, exactly defined byte strings that version-2 messaging signs and hashes: the statement form
// and its labels, canonical base64, device ids, the anchors digest, the new-device code and the
// recovery code with the seed and key made from it.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Api/core/Ed25519.h"
#include "Messages/E2E/core/MessageCrypto.h"

namespace E2E {
inline constexpr std::string_view kAnchorsLabel = "quillory-e2e-v2 anchors";
inline constexpr std::string_view kDeviceLabel = "quillory-e2e-v2 device";
inline constexpr std::string_view kRecoverySeedInfo = "quillory-e2e-v2 recovery-seed";   // raw HKDF info
inline constexpr std::string_view kContestLabel = "quillory-e2e-v2 contest";
inline constexpr std::string_view kEndorseV2Label = "quillory-e2e-v2 endorse";
inline constexpr std::string_view kRemoveLabel = "quillory-e2e-v2 remove";
inline constexpr std::string_view kRestoreLabel = "quillory-e2e-v2 restore";
inline constexpr std::string_view kRecoveryLabel = "quillory-e2e-v2 recovery";
inline constexpr std::string_view kLogLabel = "quillory-e2e-v2 log";
inline constexpr std::string_view kWrapV2Label = "quillory-wrap-v2";
inline constexpr std::string_view kMessageV2Label = "quillory-msg-v2";

// Crockford's base32 alphabet: no I, L, O or U.
inline constexpr std::string_view crockford = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
inline constexpr std::size_t kRecoverySecretBytes = 20;
inline constexpr std::size_t kRecoveryCodeCharacters = 32;

// The statement form: the UTF-8 texts joined with one 0x00 byte between neighbours, unescaped.
Bytes joined(std::initializer_list<std::string_view> parts);
Bytes joined(std::span<const std::string> parts);

// The text decoded as strict standard base64 and encoded again; nothing when it does not decode.
std::optional<std::string> canonicalBase64(std::string_view text);

// The first 32 lower-case hex digits of SHA-256 of a 32-byte Ed25519 key; empty for any other length.
std::string deviceId(ByteView publicKey);

// One anchor device of a person.
struct Anchor {
    std::string deviceId;
    std::string publicKey;   // standard base64 of the Ed25519 key
    bool operator==(const Anchor&) const = default;
};
void from_json(const nlohmann::json& j, Anchor& anchor);   // both keys required; throws DecodeError
void to_json(nlohmann::json& j, const Anchor& anchor);

// Independent of the order of anchors with distinct ids.
Digest anchorsDigest(std::span<const Anchor> anchors);

// "XXXX XXXX XXXX XXXX": the first 8 bytes of a digest over the person, anchors and the new device's
// keys, in upper-case hex.
std::string newDeviceCode(std::string_view personId, ByteView anchorsDigest, ByteView publicKey,
                          ByteView encryptionKey);

class RecoveryCodeError : public std::exception {
public:
    enum class Kind { typo, length };
    explicit RecoveryCodeError(Kind kind) : kind_(kind) {}
    Kind kind() const noexcept { return kind_; }
    const char* what() const noexcept override { return kind_ == Kind::typo ? "typo" : "length"; }
    bool operator==(const RecoveryCodeError& other) const noexcept { return kind_ == other.kind_; }

private:
    Kind kind_;
};

// Eight groups of four base32 characters joined by hyphens for a 20-byte secret. Other lengths are
// written 5 bits at a time too, a last short group filled with zero bits, then grouped by four.
std::string recoveryCodeText(ByteView secret);
// Case, spaces and hyphens do not matter; O reads as 0, I and L as 1. Throws RecoveryCodeError.
Bytes parseRecoveryCode(std::string_view typed);
// HKDF-SHA256 of the secret, empty salt, the raw seed label as info: 32 bytes.
Bytes recoverySeed(ByteView secret);

struct RecoveryKey {
    Ed25519::PrivateKey key;
    Ed25519::PublicKey publicKey;
    std::string deviceId;
};
RecoveryKey recoveryKey(ByteView secret);

Bytes contestStatement(std::string_view personId, std::string_view prev, std::string_view by,
                       std::int64_t removalSeq);

// The envelope classes whose content carries a stamp and commitment.
const std::set<std::string, std::less<>>& messageClasses();
}
