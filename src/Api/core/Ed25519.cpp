#include "Api/core/Ed25519.h"

#include <sodium.h>

#include <stdexcept>

namespace Ed25519 {
namespace {
void ensureSodium() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}
}

PrivateKey PrivateKey::generate() {
    ensureSodium();
    std::array<std::uint8_t, kSeedBytes> seed{};
    randombytes_buf(seed.data(), seed.size());
    auto key = *fromRaw(seed);
    sodium_memzero(seed.data(), seed.size());
    return key;
}

std::optional<PrivateKey> PrivateKey::fromRaw(std::span<const std::uint8_t> raw) {
    if (raw.size() != kSeedBytes) return std::nullopt;
    ensureSodium();
    PrivateKey key;
    PublicKey unused{};
    crypto_sign_seed_keypair(unused.data(), key.secret_.data(), raw.data());
    return key;
}

PrivateKey::PrivateKey(const PrivateKey& other) : secret_(other.secret_) {}

PrivateKey& PrivateKey::operator=(const PrivateKey& other) {
    secret_ = other.secret_;
    return *this;
}

PrivateKey::~PrivateKey() { sodium_memzero(secret_.data(), secret_.size()); }

std::array<std::uint8_t, kSeedBytes> PrivateKey::raw() const {
    std::array<std::uint8_t, kSeedBytes> seed{};
    crypto_sign_ed25519_sk_to_seed(seed.data(), secret_.data());
    return seed;
}

PublicKey PrivateKey::publicKey() const {
    PublicKey key{};
    crypto_sign_ed25519_sk_to_pk(key.data(), secret_.data());
    return key;
}

Signature PrivateKey::sign(std::span<const std::uint8_t> message) const {
    Signature signature{};
    crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), secret_.data());
    return signature;
}

Signature PrivateKey::sign(std::string_view message) const {
    return sign(std::span(reinterpret_cast<const std::uint8_t*>(message.data()), message.size()));
}

bool verify(const PublicKey& key, std::span<const std::uint8_t> message, const Signature& signature) {
    ensureSodium();
    return crypto_sign_verify_detached(signature.data(), message.data(), message.size(), key.data()) == 0;
}
}
