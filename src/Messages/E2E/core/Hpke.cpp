#include "Messages/E2E/core/Hpke.h"

#include <sodium.h>

#include <limits>
#include <string>
#include <string_view>

#include "Messages/E2E/core/ChaChaPoly.h"
#include "Messages/E2E/core/CryptoError.h"
#include "Messages/E2E/core/Hkdf.h"

namespace Hpke {
namespace {
using E2E::CryptoError;

constexpr std::size_t kSecretBytes = 32;   // Nsecret of the KEM and Nh of the KDF

void append(Bytes& out, ByteView part) { out.insert(out.end(), part.begin(), part.end()); }
void append(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }
void appendU16(Bytes& out, std::size_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

Bytes kemSuiteId() {
    Bytes id;
    append(id, std::string_view("KEM"));
    appendU16(id, kKemId);
    return id;
}

Bytes hpkeSuiteId() {
    Bytes id;
    append(id, std::string_view("HPKE"));
    appendU16(id, kKemId);
    appendU16(id, kKdfId);
    appendU16(id, kAeadId);
    return id;
}

Bytes labeledExtract(ByteView suiteId, ByteView salt, std::string_view label, ByteView ikm) {
    Bytes labeled;
    append(labeled, std::string_view("HPKE-v1"));
    append(labeled, suiteId);
    append(labeled, label);
    append(labeled, ikm);
    auto prk = Hkdf::extract(salt, labeled);
    return Bytes(prk.begin(), prk.end());
}

Bytes labeledExpand(ByteView suiteId, ByteView prk, std::string_view label, ByteView info, std::size_t length) {
    if (length > std::numeric_limits<std::uint16_t>::max() || length > Hkdf::kMaxOutputBytes)
        throw CryptoError("HPKE cannot expand to " + std::to_string(length) + " bytes");
    Bytes labeled;
    appendU16(labeled, length);
    append(labeled, std::string_view("HPKE-v1"));
    append(labeled, suiteId);
    append(labeled, label);
    append(labeled, info);
    return Hkdf::expand(prk, labeled, length);
}

void requireKey(ByteView key, std::string_view what) {
    if (key.size() != kPublicKeyBytes)
        throw CryptoError("X25519 " + std::string(what) + " of " + std::to_string(key.size()) + " bytes");
}

Bytes dh(ByteView privateKey, ByteView publicKey) {
    requireKey(privateKey, "private key");
    requireKey(publicKey, "public key");
    Bytes shared(crypto_scalarmult_BYTES);
    // libsodium refuses an all-zero result, which a low-order public key gives.
    if (crypto_scalarmult(shared.data(), privateKey.data(), publicKey.data()) != 0)
        throw CryptoError("X25519 agreement with a low-order key");
    return shared;
}

Bytes extractAndExpand(ByteView dhResult, ByteView kemContext) {
    auto suiteId = kemSuiteId();
    auto prk = labeledExtract(suiteId, {}, "eae_prk", dhResult);
    return labeledExpand(suiteId, prk, "shared_secret", kemContext, kSecretBytes);
}

bool isPskMode(Mode mode) { return mode == Mode::psk || mode == Mode::authPsk; }
bool isAuthMode(Mode mode) { return mode == Mode::auth || mode == Mode::authPsk; }

void verifyPskInputs(Mode mode, const std::optional<PresharedKey>& psk) {
    bool given = psk && (!psk->key.empty() || !psk->id.empty());
    if (given && (psk->key.empty() || psk->id.empty())) throw CryptoError("HPKE pre-shared key without its id or value");
    if (given != isPskMode(mode)) throw CryptoError(given ? "HPKE pre-shared key in a mode without one" : "HPKE mode needs a pre-shared key");
}
}

KeyPair deriveKeyPair(ByteView inputKeyingMaterial) {
    auto suiteId = kemSuiteId();
    auto prk = labeledExtract(suiteId, {}, "dkp_prk", inputKeyingMaterial);
    KeyPair pair;
    pair.privateKey = labeledExpand(suiteId, prk, "sk", {}, kPrivateKeyBytes);
    pair.publicKey = publicKeyOf(pair.privateKey);
    return pair;
}

KeyPair generateKeyPair(E2E::RandomSource& random) {
    // Through deriveKeyPair, so a fixed random source gives a reproducible ephemeral key.
    auto ikm = random.bytes(kPrivateKeyBytes);
    auto pair = deriveKeyPair(ikm);
    sodium_memzero(ikm.data(), ikm.size());
    return pair;
}

Bytes publicKeyOf(ByteView privateKey) {
    requireKey(privateKey, "private key");
    Bytes publicKey(kPublicKeyBytes);
    crypto_scalarmult_base(publicKey.data(), privateKey.data());
    return publicKey;
}

Encapsulation encap(ByteView recipientPublicKey, const KeyPair& ephemeral) {
    auto dhResult = dh(ephemeral.privateKey, recipientPublicKey);
    Bytes kemContext = ephemeral.publicKey;
    append(kemContext, recipientPublicKey);
    return {extractAndExpand(dhResult, kemContext), ephemeral.publicKey};
}

Bytes decap(ByteView enc, ByteView recipientPrivateKey) {
    auto dhResult = dh(recipientPrivateKey, enc);
    Bytes kemContext(enc.begin(), enc.end());
    append(kemContext, publicKeyOf(recipientPrivateKey));
    return extractAndExpand(dhResult, kemContext);
}

Encapsulation authEncap(ByteView recipientPublicKey, const KeyPair& sender, const KeyPair& ephemeral) {
    auto dhResult = dh(ephemeral.privateKey, recipientPublicKey);
    append(dhResult, dh(sender.privateKey, recipientPublicKey));
    Bytes kemContext = ephemeral.publicKey;
    append(kemContext, recipientPublicKey);
    append(kemContext, sender.publicKey);
    return {extractAndExpand(dhResult, kemContext), ephemeral.publicKey};
}

Bytes authDecap(ByteView enc, ByteView recipientPrivateKey, ByteView senderPublicKey) {
    auto dhResult = dh(recipientPrivateKey, enc);
    append(dhResult, dh(recipientPrivateKey, senderPublicKey));
    Bytes kemContext(enc.begin(), enc.end());
    append(kemContext, publicKeyOf(recipientPrivateKey));
    append(kemContext, senderPublicKey);
    return extractAndExpand(dhResult, kemContext);
}

Context Context::fromSchedule(Mode mode, ByteView sharedSecret, ByteView info, const std::optional<PresharedKey>& psk) {
    verifyPskInputs(mode, psk);
    auto suiteId = hpkeSuiteId();
    ByteView pskKey = psk ? ByteView(psk->key) : ByteView{};
    ByteView pskId = psk ? ByteView(psk->id) : ByteView{};

    Context context;
    context.keyScheduleContext_.push_back(static_cast<std::uint8_t>(mode));
    if (pskId.empty()) {
        // Without a pre-shared key the id's hash is one fixed value: worked out once.
        static const Bytes noPskIdHash = labeledExtract(hpkeSuiteId(), {}, "psk_id_hash", {});
        append(context.keyScheduleContext_, noPskIdHash);
    } else {
        append(context.keyScheduleContext_, labeledExtract(suiteId, {}, "psk_id_hash", pskId));
    }
    append(context.keyScheduleContext_, labeledExtract(suiteId, {}, "info_hash", info));
    context.secret_ = labeledExtract(suiteId, sharedSecret, "secret", pskKey);
    const auto& ksc = context.keyScheduleContext_;
    context.key_ = labeledExpand(suiteId, context.secret_, "key", ksc, kKeyBytes);
    context.baseNonce_ = labeledExpand(suiteId, context.secret_, "base_nonce", ksc, kNonceBytes);
    return context;
}

Bytes Context::nonce() const {
    Bytes nonce = baseNonce_;
    for (std::size_t i = 0; i < sizeof sequence_; ++i)
        nonce[nonce.size() - 1 - i] ^= static_cast<std::uint8_t>(sequence_ >> (8 * i));
    return nonce;
}

void Context::advance() {
    if (sequence_ == std::numeric_limits<std::uint64_t>::max()) throw CryptoError("HPKE message limit reached");
    ++sequence_;
}

Bytes Context::seal(ByteView aad, ByteView plaintext) {
    auto ciphertext = ChaChaPoly::seal(key_, nonce(), aad, plaintext);
    advance();
    return ciphertext;
}

Bytes Context::open(ByteView aad, ByteView ciphertext) {
    auto plaintext = ChaChaPoly::open(key_, nonce(), aad, ciphertext);
    advance();
    return plaintext;
}

Bytes Context::exporterSecret() const {
    return labeledExpand(hpkeSuiteId(), secret_, "exp", keyScheduleContext_, kSecretBytes);
}

Bytes Context::exportSecret(ByteView exporterContext, std::size_t length) const {
    Bytes exporter = exporterSecret();
    auto secret = labeledExpand(hpkeSuiteId(), exporter, "sec", exporterContext, length);
    sodium_memzero(exporter.data(), exporter.size());
    return secret;
}

Sender setupSender(Mode mode, ByteView recipientPublicKey, ByteView info, const KeyPair& ephemeral,
                   const KeyPair* senderKey, const std::optional<PresharedKey>& psk) {
    if (isAuthMode(mode) && !senderKey) throw CryptoError("HPKE auth mode without the sender's key");
    auto encapsulation = isAuthMode(mode) ? authEncap(recipientPublicKey, *senderKey, ephemeral)
                                          : encap(recipientPublicKey, ephemeral);
    auto context = Context::fromSchedule(mode, encapsulation.sharedSecret, info, psk);
    sodium_memzero(encapsulation.sharedSecret.data(), encapsulation.sharedSecret.size());
    return {std::move(encapsulation.enc), std::move(context)};
}

Context setupRecipient(Mode mode, ByteView enc, ByteView recipientPrivateKey, ByteView info,
                       ByteView senderPublicKey, const std::optional<PresharedKey>& psk) {
    auto sharedSecret = isAuthMode(mode) ? authDecap(enc, recipientPrivateKey, senderPublicKey)
                                         : decap(enc, recipientPrivateKey);
    auto context = Context::fromSchedule(mode, sharedSecret, info, psk);
    sodium_memzero(sharedSecret.data(), sharedSecret.size());
    return context;
}

Sender setupBaseSender(ByteView recipientPublicKey, ByteView info, E2E::RandomSource& random) {
    return setupSender(Mode::base, recipientPublicKey, info, generateKeyPair(random));
}

Context setupBaseRecipient(ByteView enc, ByteView recipientPrivateKey, ByteView info) {
    return setupRecipient(Mode::base, enc, recipientPrivateKey, info);
}

Sender setupAuthSender(ByteView recipientPublicKey, ByteView info, const KeyPair& sender, E2E::RandomSource& random) {
    return setupSender(Mode::auth, recipientPublicKey, info, generateKeyPair(random), &sender);
}

Context setupAuthRecipient(ByteView enc, ByteView recipientPrivateKey, ByteView info, ByteView senderPublicKey) {
    return setupRecipient(Mode::auth, enc, recipientPrivateKey, info, senderPublicKey);
}

Sealed sealBase(ByteView recipientPublicKey, ByteView info, ByteView aad, ByteView plaintext, E2E::RandomSource& random) {
    auto sender = setupBaseSender(recipientPublicKey, info, random);
    auto ciphertext = sender.context.seal(aad, plaintext);
    return {std::move(sender.enc), std::move(ciphertext)};
}

Bytes openBase(ByteView enc, ByteView recipientPrivateKey, ByteView info, ByteView aad, ByteView ciphertext) {
    return setupBaseRecipient(enc, recipientPrivateKey, info).open(aad, ciphertext);
}

Sealed sealAuth(ByteView recipientPublicKey, ByteView info, ByteView aad, ByteView plaintext, const KeyPair& sender,
                E2E::RandomSource& random) {
    auto setup = setupAuthSender(recipientPublicKey, info, sender, random);
    auto ciphertext = setup.context.seal(aad, plaintext);
    return {std::move(setup.enc), std::move(ciphertext)};
}

Bytes openAuth(ByteView enc, ByteView recipientPrivateKey, ByteView info, ByteView aad, ByteView ciphertext,
               ByteView senderPublicKey) {
    return setupAuthRecipient(enc, recipientPrivateKey, info, senderPublicKey).open(aad, ciphertext);
}
}
