#pragma once
// This device's encryption keys: one long-term X25519 key signed over its identity statement, and the
// signed X25519 keys that senders wrap message keys to, each signed over its signed-key statement. The
// ring never holds the device's signing key: signatures come from a signer the caller hands in.
//
// The messaging backend owns the ring: it loads or makes it, publishes it, rotates and prunes the
// signed keys and writes it back to the keychain. The ring itself is a plain value.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Messages/E2E/core/RandomSource.h"
#include "platform/Keychain.h"

struct E2EKeyRing {
    using Clock = std::chrono::system_clock;
    // Seconds as a double, the way the stored form keeps them, so a ring read back compares equal to
    // the one that was written.
    using Date = std::chrono::time_point<Clock, std::chrono::duration<double>>;
    // The Ed25519 signature of this device's signing key over a statement. May throw; the error then
    // passes through make and rotate unchanged.
    using Signer = std::function<Bytes(const Bytes& statement)>;

    // A new signed key is due when the newest is older than this; a replaced one is kept this much
    // longer, so messages wrapped to it just before the change still open.
    static constexpr std::int64_t kRotationMs = 604'800'000;
    static constexpr std::chrono::seconds kSupersededKeep{1'209'600};

    struct Signed {
        std::int64_t id = 0;
        std::int64_t createdAtMs = 0;          // milliseconds since 1970, truncated toward zero
        Bytes privateKey;                      // raw X25519, 32 bytes
        Bytes sig;                             // over the signed-key statement, 64 bytes
        std::optional<Date> supersededAt;      // absent while it is the current key
        bool operator==(const Signed&) const = default;
    };

    Bytes encryptionPrivate;                   // raw X25519, 32 bytes
    Bytes encryptionSig;                       // over the identity statement, 64 bytes
    std::vector<Signed> signedKeys;            // oldest first; stored as "signed"
    std::string deviceId;
    bool published = false;

    bool operator==(const E2EKeyRing&) const = default;

    // A fresh long-term key and a first signed key (id 1), not yet published.
    static E2EKeyRing make(const std::string& deviceId, const Signer& sign, Clock::time_point now = Clock::now(),
                           E2E::RandomSource& random = E2E::systemRandom());

    // Adds a signed key one id above the newest and marks the current one superseded at `now`. The
    // signature is asked for before anything changes, so a failing signer leaves the ring as it was.
    Signed rotate(const Signer& sign, Clock::time_point now, E2E::RandomSource& random = E2E::systemRandom());

    // Removes the keys superseded more than 14 days before `now`; whether any went.
    bool prune(Clock::time_point now);

    // True without signed keys, or when the newest is more than 7 days old (exactly 7 days is not).
    bool needsRotation() const;
    bool needsRotation(Clock::time_point now) const;

    // The signed key with the highest id (the first of equals); absent for an empty ring.
    std::optional<Signed> newest() const;

    // The private key of the first signed key with that id; absent when no key has it or its bytes are
    // not a key.
    std::optional<Bytes> privateKey(std::uint32_t forId) const;

    // The X25519 public key of encryptionPrivate; empty when the stored bytes are not a key.
    Bytes encryptionPublic() const;
};

// Decoding is strict: a missing or mistyped member throws DecodeError naming it; "supersededAt" alone
// may be left out. Dates are seconds since 2001-01-01 00:00:00 UTC.
void from_json(const nlohmann::json& j, E2EKeyRing::Signed& key);
void to_json(nlohmann::json& j, const E2EKeyRing::Signed& key);
void from_json(const nlohmann::json& j, E2EKeyRing& ring);
void to_json(nlohmann::json& j, const E2EKeyRing& ring);

// The ring in the messaging service's keychain item "e2e-keyring", as JSON.
namespace E2EKeyChain {
// Absent when there is no item, the keychain cannot be read, or the item does not decode. Never throws
// and logs nothing: the backend then makes a new ring.
std::optional<E2EKeyRing> load(Keychain& keychain);
// Whether the ring was encoded and kept; nothing is written when it cannot be encoded.
bool save(Keychain& keychain, const E2EKeyRing& ring);
}
