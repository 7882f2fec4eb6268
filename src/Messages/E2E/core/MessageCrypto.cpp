#include "Messages/E2E/core/MessageCrypto.h"

#include <sodium.h>

#include <algorithm>
#include <string>

#include "Base/core/Base64.h"
#include "Api/core/Ed25519.h"
#include "Base/core/Localized.h"
#include "Base/core/Text.h"
#include "Messages/E2E/core/ChaChaPoly.h"
#include "Messages/E2E/core/Hpke.h"

namespace E2E {
namespace {
//: Shown in place of a message sealed with a newer encryption version
constexpr const char* kUpdateText = QT_TRANSLATE_NOOP("E2E", "Update Quillory to read this message");
constexpr std::size_t kKeyIdOffset = 1;
constexpr std::size_t kEncOffset = 5;
constexpr std::size_t kSealedKeyOffset = kEncOffset + Hpke::kPublicKeyBytes;

ByteView text(const std::string& value) { return bytes(value); }

Bytes sealBox(ByteView plaintext, ByteView key, ByteView aad, std::optional<ByteView> nonce, RandomSource& random) {
    Bytes drawn;
    if (!nonce) {
        drawn = random.bytes(kNonceBytes);
        nonce = ByteView(drawn);
    }
    Bytes box{kVersion1};
    auto combined = ChaChaPoly::sealCombined(key, *nonce, aad, plaintext);
    box.insert(box.end(), combined.begin(), combined.end());
    return box;
}

Bytes openBox(ByteView box, ByteView key, ByteView aad, const char* emptyReason) {
    if (box.empty()) throw Failure::malformed(emptyReason);
    if (box[0] != kVersion1) throw Failure::unknownVersion(box[0]);
    return ChaChaPoly::openCombined(key, aad, box.subspan(1));
}

bool idBytesLess(const DeviceKeys& a, const DeviceKeys& b) {
    // Unsigned byte order, a proper prefix first: std::string compares chars, which may be signed.
    return std::lexicographical_compare(a.deviceId.begin(), a.deviceId.end(), b.deviceId.begin(), b.deviceId.end(),
                                        [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
}
}

Failure Failure::unknownVersion(std::uint8_t version) {
    Failure failure(Kind::unknownVersion, kUpdateText);
    failure.version_ = version;
    return failure;
}

Failure Failure::malformed(std::string reason) {
    Failure failure(Kind::malformed, "malformed: " + reason);
    failure.reason_ = std::move(reason);
    return failure;
}

Failure Failure::noKeyForWrap(std::uint32_t keyId) {
    Failure failure(Kind::noKeyForWrap, "this device no longer has the key this message was sealed to");
    failure.keyId_ = keyId;
    return failure;
}

Failure Failure::badSignature(std::string reason) {
    Failure failure(Kind::badSignature, "a key's signature does not verify (" + reason + ")");
    failure.reason_ = std::move(reason);
    return failure;
}

Failure Failure::badKey() { return Failure(Kind::badKey, "a key that is not a key"); }

Failure Failure::badEnvelope() { return Failure(Kind::badEnvelope, "an envelope of the wrong length"); }

std::string Failure::description() const {
    if (kind_ == Kind::unknownVersion) return Localized::text("E2E", kUpdateText);
    return english_;
}

Bytes join(std::initializer_list<ByteView> parts) {
    Bytes out;
    bool first = true;
    for (auto part : parts) {
        if (!first) out.push_back(nul[0]);
        out.insert(out.end(), part.begin(), part.end());
        first = false;
    }
    return out;
}

Bytes join(std::span<const Bytes> parts) {
    Bytes out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out.push_back(nul[0]);
        out.insert(out.end(), parts[i].begin(), parts[i].end());
    }
    return out;
}

Bytes pad(ByteView plaintext) {
    Bytes out(plaintext.begin(), plaintext.end());
    out.push_back(0x80);
    if (auto r = out.size() % kPaddingBlock; r != 0) out.resize(out.size() + kPaddingBlock - r, 0x00);
    return out;
}

std::optional<Bytes> unpad(ByteView padded) {
    auto end = padded.size();
    while (end > 0 && padded[end - 1] == 0x00) --end;
    if (end == 0 || padded[end - 1] != 0x80) return std::nullopt;
    return Bytes(padded.begin(), padded.begin() + static_cast<std::ptrdiff_t>(end - 1));
}

Bytes identityStatement(std::string_view deviceId, ByteView encryptionKey) {
    return join({bytes(kIdentityLabel), bytes(deviceId), text(Base64::encode(encryptionKey))});
}

Bytes signedKeyStatement(std::string_view deviceId, std::int64_t keyId, std::int64_t createdAtMs, ByteView key) {
    return join({bytes(kSignedKeyLabel), bytes(deviceId), text(std::to_string(keyId)), text(std::to_string(createdAtMs)),
                 text(Base64::encode(key))});
}

Bytes endorsementStatement(std::string_view newDeviceId, ByteView newPublicKey, ByteView newEncryptionKey) {
    return join({bytes(kEndorseLabel), bytes(newDeviceId), text(Base64::encode(newPublicKey)),
                 text(Base64::encode(newEncryptionKey))});
}

Bytes groupChangeStatement(std::string_view groupId, std::string_view change, std::string_view member,
                           std::int64_t epoch) {
    return join({bytes(kGroupLabel), bytes(groupId), bytes(change), bytes(member), text(std::to_string(epoch))});
}

Bytes messageAAD(std::string_view conversation, std::string_view senderDevice, std::string_view ref,
                 std::int64_t epoch) {
    return join({bytes(kMessageLabel), bytes(conversation), bytes(senderDevice), bytes(ref), text(std::to_string(epoch))});
}

Bytes wrapInfo(std::string_view recipientDevice) { return join({bytes(kWrapLabel), bytes(recipientDevice)}); }

Bytes blobAAD(std::string_view blobId) { return join({bytes(kBlobLabel), bytes(blobId)}); }

bool verify(ByteView signature, ByteView message, ByteView publicKey) {
    if (publicKey.size() != Ed25519::kPublicKeyBytes || signature.size() != Ed25519::kSignatureBytes) return false;
    Ed25519::PublicKey key{};
    Ed25519::Signature sig{};
    std::copy(publicKey.begin(), publicKey.end(), key.begin());
    std::copy(signature.begin(), signature.end(), sig.begin());
    return Ed25519::verify(key, message, sig);
}

Bytes sealContent(ByteView plaintext, ByteView key, ByteView aad, std::optional<ByteView> nonce, RandomSource& random) {
    auto padded = pad(plaintext);
    return sealBox(padded, key, aad, nonce, random);
}

Bytes openContent(ByteView box, ByteView key, ByteView aad) {
    auto padded = openBox(box, key, aad, "empty");
    auto plaintext = unpad(padded);
    if (!plaintext) throw Failure::malformed("padding");
    return std::move(*plaintext);
}

Bytes sealBlob(ByteView plaintext, ByteView key, std::string_view blobId, std::optional<ByteView> nonce,
               RandomSource& random) {
    return sealBox(plaintext, key, blobAAD(blobId), nonce, random);
}

Bytes openBlob(ByteView box, ByteView key, std::string_view blobId) {
    return openBox(box, key, blobAAD(blobId), "empty blob");
}

Bytes wrap(ByteView contentKey, ByteView recipientKey, std::uint32_t keyId, std::string_view recipientDevice,
           ByteView aad, RandomSource& random) {
    if (recipientKey.size() != Hpke::kPublicKeyBytes)
        throw CryptoError("X25519 public key of " + std::to_string(recipientKey.size()) + " bytes");
    if (contentKey.size() != kKeyBytes)
        throw CryptoError("content key of " + std::to_string(contentKey.size()) + " bytes");
    auto sealed = Hpke::sealBase(recipientKey, wrapInfo(recipientDevice), aad, contentKey, random);
    Bytes out{kVersion1};
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(keyId >> shift));
    out.insert(out.end(), sealed.enc.begin(), sealed.enc.end());
    out.insert(out.end(), sealed.ciphertext.begin(), sealed.ciphertext.end());
    return out;
}

Bytes unwrap(ByteView wrapped, ByteView privateKey, std::string_view recipientDevice, ByteView aad) {
    if (wrapped.size() != kWrappedKeyBytes)
        throw Failure::malformed("wrapped key is " + std::to_string(wrapped.size()) + " bytes");
    auto key = Hpke::openBase(wrapped.subspan(kEncOffset, Hpke::kPublicKeyBytes), privateKey, wrapInfo(recipientDevice),
                              aad, wrapped.subspan(kSealedKeyOffset));
    if (key.size() != kKeyBytes) throw Failure::malformed("content key");
    return key;
}

std::uint32_t wrappedKeyId(ByteView wrapped) {
    if (wrapped.size() < kEncOffset) throw Failure::malformed("wrapped key too short");
    if (wrapped[0] != kVersion1) throw Failure::unknownVersion(wrapped[0]);
    std::uint32_t id = 0;
    for (auto byte : wrapped.subspan(kKeyIdOffset, 4)) id = (id << 8) | byte;
    return id;
}

Digest fingerprint(std::span<const DeviceKeys> devices) {
    std::vector<DeviceKeys> sorted(devices.begin(), devices.end());
    std::stable_sort(sorted.begin(), sorted.end(), idBytesLess);
    std::string lines;
    for (const auto& device : sorted) {
        if (&device != &sorted.front()) lines += '\n';
        lines += device.deviceId;
        lines += ':';
        lines += Base64::encode(device.publicKey);
        lines += ':';
        lines += Base64::encode(device.encryptionKey);
    }
    auto input = join({bytes(kSafetyLabel), bytes(lines)});
    Digest digest{};
    crypto_hash_sha256(digest.data(), input.data(), input.size());
    return digest;
}

std::optional<Bytes> data(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    Bytes out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int high = Text::hexDigitValue(hex[i]), low = Text::hexDigitValue(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return out;
}
}
