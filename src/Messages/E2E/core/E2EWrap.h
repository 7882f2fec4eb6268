#pragma once
// Format 2 of sealed messages: the content is padded and sealed once under a fresh content key, and that
// key is wrapped for every recipient device with HPKE in authenticated mode, so a wrap opens only with the
// recipient's signed prekey and only if the sending device's encryption key made it. The wrap's
// additional data names the SHA-256 of the one body it unlocks, and a commitment (an HMAC keyed by a
// per-message key that travels inside the content) ties the content to the envelope.
//
// Byte formats:
//   wrapped key (85 bytes): version 2 | signed-prekey id, u32 big-endian | HPKE enc (32) | sealed key + tag (48)
//   sealed body (>= 29):    version 2 | nonce (12) | ciphertext of the padded content | tag (16)
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "Messages/E2E/core/MessageCrypto.h"
#include "Messages/E2E/core/RandomSource.h"
#include "Base/core/Bytes.h"

namespace E2E {
inline constexpr std::uint8_t kVersion2 = 0x02;
inline constexpr std::size_t kWrapKeyIdOffset = 1;
inline constexpr std::size_t kWrapEncOffset = 5;
inline constexpr std::size_t kWrapCiphertextOffset = 37;
// Version, nonce and tag around an empty ciphertext.
inline constexpr std::size_t kSealedBodyMinBytes = 1 + kNonceBytes + kTagBytes;
inline constexpr std::size_t kCommitmentKeyBytes = 32;

// One device to wrap the content key for.
struct WrapTarget {
    std::string deviceId;        // also the key of its wrap in SealedV2::wraps and part of the HPKE info
    Bytes signedKey;             // raw X25519 public key of the device's current signed prekey
    std::uint32_t signedKeyId = 0;
    bool operator==(const WrapTarget&) const = default;
};

// One message sealed for all its recipients.
struct SealedV2 {
    Bytes body;
    std::string commitment;              // standard base64, or empty for content without stamp
    std::map<std::string, Bytes> wraps;  // device id -> 85-byte wrapped key
    bool operator==(const SealedV2&) const = default;
};

struct OpenedContent {
    Bytes padded;      // exactly as sealed, for the commitment check
    Bytes plaintext;
};

struct StampedMessage {
    Bytes json;
    Bytes fk;          // the commitment key, handed back unchanged
};

// joined("quillory-wrap-v2", deviceId): the HPKE info of a wrap for that device.
Bytes wrapInfoV2(std::string_view deviceId);

// The content's additional data, 0x00, then the lower-case hex SHA-256 of the sealed body.
Bytes wrapAad(ByteView aad, ByteView body);

// The signed-prekey id in bytes 1 to 4 of a wrap of either format. Failure::badEnvelope unless the wrap
// is exactly 85 bytes; the version byte is not looked at.
std::uint32_t wrapKeyIdAnyVersion(ByteView wrapped);

// Wraps the 32-byte content key for one device in format 2, authenticated by the sending device's raw
// X25519 private encryption key. Failure::badKey when the target's key or the sender's is not 32 bytes;
// CryptoError when HPKE refuses the keys.
Bytes wrapKeyV2(ByteView contentKey, const WrapTarget& target, ByteView senderPrivateKey, ByteView wrapAad,
                RandomSource& random = systemRandom());

// The content key of a format 2 wrap. Failure::badEnvelope (not 85 bytes), unknownVersion (first byte
// not 2), badKey (a key not 32 bytes); a wrong sender, device id or additional data is HPKE's
// CryptoError. The key id is the caller's: it already chose `privateKey` by it.
Bytes unwrapKeyV2(ByteView wrapped, ByteView privateKey, std::string_view deviceId, ByteView wrapAad,
                  ByteView senderPublicKey);

// The content key of a format 1 wrap, from the raw private key bytes (CryptoError unless 32 bytes).
Bytes unwrapKey(ByteView wrapped, ByteView privateKey, std::string_view deviceId, ByteView aad);

// 0x02, nonce, ciphertext, tag. Does not pad: `padded` comes from pad(). Wrong key or nonce sizes are
// CryptoError.
Bytes sealContentV2(ByteView padded, ByteView key, ByteView nonce, ByteView aad);

// Failure::badEnvelope (28 bytes or fewer), unknownVersion (first byte not 2), malformed("padding");
// CryptoError when the box does not open.
OpenedContent openContentV2(ByteView body, ByteView key, ByteView aad);

// HMAC-SHA256 of the padded content under the commitment key.
Digest commitment(ByteView fk, ByteView padded);

// Appends "ts" (the send time in whole milliseconds, halves away from zero) and "fk" (base64 of the
// commitment key) as the last members of a JSON object, leaving every byte before its closing brace as it
// was. Text that does not end in a closing brace comes back unchanged.
StampedMessage stampMessage(ByteView json, std::chrono::system_clock::time_point now, ByteView fk);

// The additional data of format 2 message content: joined("quillory-msg-v2", conversation, sender
// person, sender device, ref, epoch in decimal, class, commitment).
Bytes messageAADV2(std::string_view conversationId, std::string_view senderPersonId,
                   std::string_view senderDeviceId, std::string_view ref, std::int64_t epoch, std::string_view cls,
                   std::string_view commitment);

// The sending side: stamps the content when asked, pads it, commits to it, seals it under a fresh key and
// nonce with the additional data `aadFor` makes from the commitment text, and wraps the key for every
// target (a later target with the same device id replaces an earlier one). Randomness is drawn in this
// order: commitment key (stamped content only), content key, nonce, then each wrap's ephemeral key.
struct SealRequest {
    ByteView content;                                    // the message JSON
    bool stamp = true;                                   // whether the class carries ts, fk and a commitment
    std::chrono::system_clock::time_point now{};         // the send time, for the stamp
    std::function<Bytes(std::string_view commitment)> aadFor;
    ByteView senderPrivateKey;                           // the sending device's X25519 encryption key
    // Its public half, when the caller holds it (the key ring does): one X25519 operation fewer, a
    // quarter of sealing for one device. Worked out from the private key when empty.
    ByteView senderPublicKey;
    std::span<const WrapTarget> targets;
};
SealedV2 sealV2(const SealRequest& request, RandomSource& random = systemRandom());
}
