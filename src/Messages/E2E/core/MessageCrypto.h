#pragma once
// The building blocks of the messaging protocol's end-to-end encryption and its version-1 byte formats:
// the join rule and labels of every signed or hashed input, the version-1 statements, padding, the
// content and blob boxes, the HPKE key wrap, the safety fingerprint, and E2E::Failure, the error of the
// whole encryption layer. Everything is a pure function apart from the random bytes it draws.
#include <array>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Messages/E2E/core/CryptoError.h"
#include "Messages/E2E/core/RandomSource.h"
#include "Base/core/Bytes.h"

namespace E2E {
using Digest = std::array<std::uint8_t, 32>;

inline constexpr std::array<std::uint8_t, 1> nul{0x00};

// The HPKE suite of both formats. Each use picks the mode: version-1 wraps base, version-2 wraps auth.
struct Suite {
    std::uint16_t kem, kdf, aead;
};
inline constexpr Suite suite{0x0020, 0x0001, 0x0003};

inline constexpr std::uint8_t kVersion1 = 0x01;
inline constexpr std::size_t kKeyBytes = 32;             // content keys and X25519 keys
inline constexpr std::size_t kNonceBytes = 12;
inline constexpr std::size_t kTagBytes = 16;
inline constexpr std::size_t kPaddingBlock = 256;
inline constexpr std::size_t kWrappedKeyBytes = 85;      // version, key id, encapsulated key, sealed key

inline constexpr std::string_view kIdentityLabel = "quillory-e2e-v1 identity";
inline constexpr std::string_view kSignedKeyLabel = "quillory-e2e-v1 signed-key";
inline constexpr std::string_view kEndorseLabel = "quillory-e2e-v1 endorse";
inline constexpr std::string_view kGroupLabel = "quillory-e2e-v1 group";
inline constexpr std::string_view kSafetyLabel = "quillory-e2e-v1 safety";
inline constexpr std::string_view kMessageLabel = "quillory-msg-v1";
inline constexpr std::string_view kWrapLabel = "quillory-wrap-v1";
inline constexpr std::string_view kBlobLabel = "quillory-blob-v1";

// The UTF-8 bytes of a text, as a view over it.
inline ByteView bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The error of the whole encryption layer. Only unknownVersion is meant for people (and translated);
// the other descriptions are for developers.
class Failure : public std::exception {
public:
    enum class Kind { unknownVersion, malformed, noKeyForWrap, badSignature, badKey, badEnvelope };

    static Failure unknownVersion(std::uint8_t version);
    static Failure malformed(std::string reason);
    static Failure noKeyForWrap(std::uint32_t keyId);
    static Failure badSignature(std::string reason);
    static Failure badKey();
    static Failure badEnvelope();

    Kind kind() const noexcept { return kind_; }
    std::uint8_t version() const noexcept { return version_; }        // unknownVersion
    const std::string& reason() const noexcept { return reason_; }    // malformed, badSignature
    std::uint32_t keyId() const noexcept { return keyId_; }           // noKeyForWrap
    // The text for the user's language (unknownVersion) or the plain English developer text.
    std::string description() const;
    // The untranslated description.
    const char* what() const noexcept override { return english_.c_str(); }

    bool operator==(const Failure& other) const noexcept {
        return kind_ == other.kind_ && version_ == other.version_ && reason_ == other.reason_ && keyId_ == other.keyId_;
    }

private:
    Failure(Kind kind, std::string english) : kind_(kind), english_(std::move(english)) {}

    Kind kind_;
    std::string english_;
    std::uint8_t version_ = 0;
    std::string reason_;
    std::uint32_t keyId_ = 0;
};

// One device of a person as the safety fingerprint sees it.
struct DeviceKeys {
    std::string deviceId;
    Bytes publicKey;       // Ed25519, 32 bytes
    Bytes encryptionKey;   // X25519, 32 bytes
    bool operator==(const DeviceKeys&) const = default;
};

// The parts with one nul byte between neighbours; nothing before the first or after the last.
Bytes join(std::initializer_list<ByteView> parts);
Bytes join(std::span<const Bytes> parts);

// The plaintext, 0x80, then zeros up to a multiple of 256.
Bytes pad(ByteView plaintext);
// Nothing when the input is empty, all zeros, or its last non-zero byte is not 0x80. Any run of zeros
// after the marker is accepted.
std::optional<Bytes> unpad(ByteView padded);

Bytes identityStatement(std::string_view deviceId, ByteView encryptionKey);
Bytes signedKeyStatement(std::string_view deviceId, std::int64_t keyId, std::int64_t createdAtMs, ByteView key);
Bytes endorsementStatement(std::string_view newDeviceId, ByteView newPublicKey, ByteView newEncryptionKey);
Bytes groupChangeStatement(std::string_view groupId, std::string_view change, std::string_view member,
                           std::int64_t epoch);
Bytes messageAAD(std::string_view conversation, std::string_view senderDevice, std::string_view ref,
                 std::int64_t epoch);
Bytes wrapInfo(std::string_view recipientDevice);
Bytes blobAAD(std::string_view blobId);

// Ed25519 over the message; false for a key that is not 32 bytes or a signature that is not 64. Never
// throws.
bool verify(ByteView signature, ByteView message, ByteView publicKey);

// Version-1 content box: 0x01, nonce, ciphertext of the padded plaintext, tag. A nonce is given only to
// reproduce fixed vectors (one that is not 12 bytes is a CryptoError); otherwise it is drawn.
Bytes sealContent(ByteView plaintext, ByteView key, ByteView aad, std::optional<ByteView> nonce = std::nullopt,
                  RandomSource& random = systemRandom());
// Failure::malformed("empty"), unknownVersion, malformed("padding"); CryptoError for a bad box.
Bytes openContent(ByteView box, ByteView key, ByteView aad);

// The blob box: as the content box, without padding, under blobAAD(blobId).
Bytes sealBlob(ByteView plaintext, ByteView key, std::string_view blobId,
               std::optional<ByteView> nonce = std::nullopt, RandomSource& random = systemRandom());
// Failure::malformed("empty blob"), unknownVersion; CryptoError for a bad box.
Bytes openBlob(ByteView box, ByteView key, std::string_view blobId);

// 85 bytes: 0x01, key id big-endian, HPKE base-mode encapsulated key, sealed content key. Every wrap
// draws a fresh ephemeral key. A recipient key that is not 32 bytes is a CryptoError.
Bytes wrap(ByteView contentKey, ByteView recipientKey, std::uint32_t keyId, std::string_view recipientDevice,
           ByteView aad, RandomSource& random = systemRandom());
// Failure::malformed("wrapped key is N bytes"), malformed("content key"); CryptoError when HPKE
// refuses. The version byte and key id are the caller's to check.
Bytes unwrap(ByteView wrapped, ByteView privateKey, std::string_view recipientDevice, ByteView aad);
// Failure::malformed("wrapped key too short"), unknownVersion. The length is not examined.
std::uint32_t wrappedKeyId(ByteView wrapped);

// SHA-256 of the safety input: devices sorted stably by id bytes, one "id:base64(key):base64(key)" line
// each, joined by line feeds, after the safety label.
Digest fingerprint(std::span<const DeviceKeys> devices);

// Bytes of a hexadecimal text, two digits (either case) per byte. Nothing for an odd length or any
// other character, signs included.
std::optional<Bytes> data(std::string_view hex);
}
