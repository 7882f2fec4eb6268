#include "Messages/E2E/core/E2EWrap.h"

#include <optional>
#include <string>

#include "Base/core/Base64.h"
#include "Base/core/Hex.h"
#include "Messages/E2E/core/ChaChaPoly.h"
#include "Messages/E2E/core/CryptoError.h"
#include "Messages/E2E/core/E2EStatements.h"
#include "Messages/E2E/core/Hkdf.h"
#include "Messages/E2E/core/Hpke.h"
#include "Messages/Store/core/MessageDate.h"

namespace E2E {
namespace {
void append(Bytes& out, ByteView more) { out.insert(out.end(), more.begin(), more.end()); }

void append(Bytes& out, std::string_view text) { append(out, bytes(text)); }

bool isJsonSpace(std::uint8_t byte) { return byte == 0x20 || byte == 0x09 || byte == 0x0A || byte == 0x0D; }

// The bytes before the object's closing brace, or nothing when the text does not end in one.
std::optional<ByteView> beforeClosingBrace(ByteView json) {
    std::size_t end = json.size();
    while (end > 0 && isJsonSpace(json[end - 1])) --end;
    if (end == 0 || json[end - 1] != '}') return std::nullopt;
    return json.first(end - 1);
}

bool isEmptyObject(ByteView open) {
    std::size_t i = 0;
    while (i < open.size() && isJsonSpace(open[i])) ++i;
    if (i == open.size() || open[i] != '{') return false;
    for (++i; i < open.size(); ++i)
        if (!isJsonSpace(open[i])) return false;
    return true;
}

Hpke::KeyPair senderKeyPair(ByteView privateKey, ByteView publicKey = {}) {
    if (privateKey.size() != kKeyBytes) throw Failure::badKey();
    if (publicKey.empty()) return {Bytes(privateKey.begin(), privateKey.end()), Hpke::publicKeyOf(privateKey)};
    if (publicKey.size() != kKeyBytes) throw Failure::badKey();
    return {Bytes(privateKey.begin(), privateKey.end()), Bytes(publicKey.begin(), publicKey.end())};
}

Bytes wrapWith(ByteView contentKey, const WrapTarget& target, const Hpke::KeyPair& sender, ByteView wrapAad,
               RandomSource& random) {
    if (target.signedKey.size() != kKeyBytes) throw Failure::badKey();
    const auto sealed = Hpke::sealAuth(target.signedKey, wrapInfoV2(target.deviceId), wrapAad, contentKey, sender, random);
    Bytes out;
    out.reserve(kWrappedKeyBytes);
    out.push_back(kVersion2);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(target.signedKeyId >> shift));
    append(out, sealed.enc);
    append(out, sealed.ciphertext);
    if (out.size() != kWrappedKeyBytes) throw CryptoError("the wrapped key came out " + std::to_string(out.size()) + " bytes");
    return out;
}
}

Bytes wrapInfoV2(std::string_view deviceId) { return joined({kWrapV2Label, deviceId}); }

Bytes wrapAad(ByteView aad, ByteView body) {
    Bytes out(aad.begin(), aad.end());
    out.push_back(0x00);
    append(out, Hex::sha256(body));
    return out;
}

std::uint32_t wrapKeyIdAnyVersion(ByteView wrapped) {
    if (wrapped.size() != kWrappedKeyBytes) throw Failure::badEnvelope();
    std::uint32_t id = 0;
    for (std::size_t i = kWrapKeyIdOffset; i < kWrapEncOffset; ++i) id = (id << 8) | wrapped[i];
    return id;
}

Bytes wrapKeyV2(ByteView contentKey, const WrapTarget& target, ByteView senderPrivateKey, ByteView wrapAad,
                RandomSource& random) {
    return wrapWith(contentKey, target, senderKeyPair(senderPrivateKey), wrapAad, random);
}

Bytes unwrapKeyV2(ByteView wrapped, ByteView privateKey, std::string_view deviceId, ByteView wrapAad,
                  ByteView senderPublicKey) {
    if (wrapped.size() != kWrappedKeyBytes) throw Failure::badEnvelope();
    if (wrapped[0] != kVersion2) throw Failure::unknownVersion(wrapped[0]);
    if (privateKey.size() != kKeyBytes || senderPublicKey.size() != kKeyBytes) throw Failure::badKey();
    const auto enc = wrapped.subspan(kWrapEncOffset, kWrapCiphertextOffset - kWrapEncOffset);
    const auto ciphertext = wrapped.subspan(kWrapCiphertextOffset);
    return Hpke::openAuth(enc, privateKey, wrapInfoV2(deviceId), wrapAad, ciphertext, senderPublicKey);
}

Bytes unwrapKey(ByteView wrapped, ByteView privateKey, std::string_view deviceId, ByteView aad) {
    if (privateKey.size() != kKeyBytes)
        throw CryptoError("an X25519 private key is 32 bytes, not " + std::to_string(privateKey.size()));
    return unwrap(wrapped, privateKey, deviceId, aad);
}

Bytes sealContentV2(ByteView padded, ByteView key, ByteView nonce, ByteView aad) {
    Bytes out{kVersion2};
    append(out, ChaChaPoly::sealCombined(key, nonce, aad, padded));
    return out;
}

OpenedContent openContentV2(ByteView body, ByteView key, ByteView aad) {
    if (body.size() < kSealedBodyMinBytes) throw Failure::badEnvelope();
    if (body[0] != kVersion2) throw Failure::unknownVersion(body[0]);
    Bytes padded = ChaChaPoly::openCombined(key, aad, body.subspan(1));
    auto plaintext = unpad(padded);
    if (!plaintext) throw Failure::malformed("padding");
    return {std::move(padded), std::move(*plaintext)};
}

Digest commitment(ByteView fk, ByteView padded) { return Hkdf::hmacSha256(fk, padded); }

StampedMessage stampMessage(ByteView json, std::chrono::system_clock::time_point now, ByteView fk) {
    const Bytes key(fk.begin(), fk.end());
    const auto open = beforeClosingBrace(json);
    if (!open) return {Bytes(json.begin(), json.end()), key};
    Bytes out(open->begin(), open->end());
    if (!isEmptyObject(*open)) out.push_back(',');
    append(out, "\"ts\":" + std::to_string(MessageDates::roundedMs(now)) + ",\"fk\":\"" + Base64::encode(fk) + "\"}");
    return {std::move(out), key};
}

Bytes messageAADV2(std::string_view conversationId, std::string_view senderPersonId,
                   std::string_view senderDeviceId, std::string_view ref, std::int64_t epoch, std::string_view cls,
                   std::string_view commitment) {
    const std::string epochText = std::to_string(epoch);
    return joined({kMessageV2Label, conversationId, senderPersonId, senderDeviceId, ref, epochText, cls, commitment});
}

SealedV2 sealV2(const SealRequest& request, RandomSource& random) {
    // Keys are checked before anything is drawn or sealed, so a bad target fails the whole message.
    const auto sender = senderKeyPair(request.senderPrivateKey, request.senderPublicKey);
    for (const auto& target : request.targets)
        if (target.signedKey.size() != kKeyBytes) throw Failure::badKey();

    Bytes content(request.content.begin(), request.content.end());
    Bytes fk;
    if (request.stamp) {
        fk = E2E::random(kCommitmentKeyBytes, random);
        content = stampMessage(content, request.now, fk).json;
    }
    const Bytes padded = pad(content);
    SealedV2 sealed;
    if (request.stamp) sealed.commitment = Base64::encode(commitment(fk, padded));
    const Bytes aad = request.aadFor(sealed.commitment);

    const Bytes contentKey = E2E::random(kKeyBytes, random);
    const Bytes nonce = E2E::random(kNonceBytes, random);
    sealed.body = sealContentV2(padded, contentKey, nonce, aad);

    const Bytes bodyAad = wrapAad(aad, sealed.body);
    for (const auto& target : request.targets)
        sealed.wraps.insert_or_assign(target.deviceId, wrapWith(contentKey, target, sender, bodyAad, random));
    return sealed;
}
}
