#pragma once
// HPKE (RFC 9180) for the one suite the messaging protocol uses: DHKEM(X25519, HKDF-SHA256),
// HKDF-SHA256 and ChaCha20-Poly1305. Base, psk, auth and auth-psk modes; secret export. Every error
// (a key of the wrong size, a Diffie-Hellman result of all zeros, a failed open, a used-up sequence)
// is an E2E::CryptoError.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "Messages/E2E/core/RandomSource.h"
#include "Base/core/Bytes.h"

namespace Hpke {
inline constexpr std::uint16_t kKemId = 0x0020;
inline constexpr std::uint16_t kKdfId = 0x0001;
inline constexpr std::uint16_t kAeadId = 0x0003;
inline constexpr std::size_t kPublicKeyBytes = 32;   // also the encapsulated key
inline constexpr std::size_t kPrivateKeyBytes = 32;
inline constexpr std::size_t kKeyBytes = 32;
inline constexpr std::size_t kNonceBytes = 12;
inline constexpr std::size_t kTagBytes = 16;

enum class Mode : std::uint8_t { base = 0x00, psk = 0x01, auth = 0x02, authPsk = 0x03 };

struct KeyPair {
    Bytes privateKey;   // 32 raw X25519 bytes
    Bytes publicKey;
};

// Psk modes only; both must be non-empty there and empty in the other modes.
struct PresharedKey {
    Bytes key;
    Bytes id;
};

KeyPair deriveKeyPair(ByteView inputKeyingMaterial);
KeyPair generateKeyPair(E2E::RandomSource& random = E2E::systemRandom());
Bytes publicKeyOf(ByteView privateKey);

struct Encapsulation {
    Bytes sharedSecret;
    Bytes enc;
};

// `ephemeral` fixes the ephemeral key (fixed vectors); the other forms draw one from `random`.
Encapsulation encap(ByteView recipientPublicKey, const KeyPair& ephemeral);
Bytes decap(ByteView enc, ByteView recipientPrivateKey);
Encapsulation authEncap(ByteView recipientPublicKey, const KeyPair& sender, const KeyPair& ephemeral);
Bytes authDecap(ByteView enc, ByteView recipientPrivateKey, ByteView senderPublicKey);

// One side of an HPKE context. seal and open count messages; open moves on only after a message opens.
class Context {
public:
    static Context fromSchedule(Mode mode, ByteView sharedSecret, ByteView info,
                                const std::optional<PresharedKey>& psk = std::nullopt);

    Bytes seal(ByteView aad, ByteView plaintext);
    Bytes open(ByteView aad, ByteView ciphertext);
    Bytes exportSecret(ByteView exporterContext, std::size_t length) const;

    // The schedule's values, for comparison with published vectors.
    const Bytes& keyScheduleContext() const { return keyScheduleContext_; }
    const Bytes& secret() const { return secret_; }
    const Bytes& key() const { return key_; }
    const Bytes& baseNonce() const { return baseNonce_; }
    // Worked out when asked: a context that only seals or opens one wrap never exports.
    Bytes exporterSecret() const;
    std::uint64_t sequence() const { return sequence_; }
    // The nonce the next seal or open uses.
    Bytes nonce() const;

private:
    Context() = default;
    void advance();

    Bytes keyScheduleContext_, secret_, key_, baseNonce_;
    std::uint64_t sequence_ = 0;
};

struct Sender {
    Bytes enc;
    Context context;
};

// The general set-up. `senderKey` is required in the auth modes and ignored otherwise; `psk` in the psk
// modes.
Sender setupSender(Mode mode, ByteView recipientPublicKey, ByteView info, const KeyPair& ephemeral,
                   const KeyPair* senderKey = nullptr, const std::optional<PresharedKey>& psk = std::nullopt);
Context setupRecipient(Mode mode, ByteView enc, ByteView recipientPrivateKey, ByteView info,
                       ByteView senderPublicKey = {}, const std::optional<PresharedKey>& psk = std::nullopt);

Sender setupBaseSender(ByteView recipientPublicKey, ByteView info, E2E::RandomSource& random = E2E::systemRandom());
Context setupBaseRecipient(ByteView enc, ByteView recipientPrivateKey, ByteView info);
Sender setupAuthSender(ByteView recipientPublicKey, ByteView info, const KeyPair& sender,
                       E2E::RandomSource& random = E2E::systemRandom());
Context setupAuthRecipient(ByteView enc, ByteView recipientPrivateKey, ByteView info, ByteView senderPublicKey);

// Single-shot: one message in a fresh context.
struct Sealed {
    Bytes enc;
    Bytes ciphertext;
};
Sealed sealBase(ByteView recipientPublicKey, ByteView info, ByteView aad, ByteView plaintext,
                E2E::RandomSource& random = E2E::systemRandom());
Bytes openBase(ByteView enc, ByteView recipientPrivateKey, ByteView info, ByteView aad, ByteView ciphertext);
Sealed sealAuth(ByteView recipientPublicKey, ByteView info, ByteView aad, ByteView plaintext, const KeyPair& sender,
                E2E::RandomSource& random = E2E::systemRandom());
Bytes openAuth(ByteView enc, ByteView recipientPrivateKey, ByteView info, ByteView aad, ByteView ciphertext,
               ByteView senderPublicKey);
}
