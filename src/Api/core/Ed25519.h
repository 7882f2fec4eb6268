#pragma once
// Ed25519 as the system uses it everywhere: 32-byte raw keys, 64-byte detached signatures.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace Ed25519 {
inline constexpr std::size_t kSeedBytes = 32;
inline constexpr std::size_t kPublicKeyBytes = 32;
inline constexpr std::size_t kSignatureBytes = 64;

using PublicKey = std::array<std::uint8_t, kPublicKeyBytes>;
using Signature = std::array<std::uint8_t, kSignatureBytes>;

// A private key, kept as its 32-byte raw form (the seed) plus what signing needs. The secret bytes are
// wiped when the key goes away.
class PrivateKey {
public:
    static PrivateKey generate();
    // Nothing unless `raw` is exactly 32 bytes.
    static std::optional<PrivateKey> fromRaw(std::span<const std::uint8_t> raw);

    PrivateKey(const PrivateKey& other);
    PrivateKey& operator=(const PrivateKey& other);
    ~PrivateKey();

    std::array<std::uint8_t, kSeedBytes> raw() const;
    PublicKey publicKey() const;
    Signature sign(std::span<const std::uint8_t> message) const;
    Signature sign(std::string_view message) const;

private:
    PrivateKey() = default;
    std::array<std::uint8_t, 64> secret_{};   // libsodium's form: seed followed by the public key
};

bool verify(const PublicKey& key, std::span<const std::uint8_t> message, const Signature& signature);
}
