#pragma once
// The trust rules of messaging as readable cases, each run against the real operations with devices
// made on the spot: send decisions and their refusals, held checks and pins, safety fingerprints,
// sealing and opening, parking, edits, signal targets, blob hashes, the sealed own state and its
// format 1 cut, group chains and kept media. No files, network, keychain or defaults.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Api/core/Ed25519.h"
#include "Base/core/Bytes.h"
#include "Messages/Backend/services/HTTPBackend.h"

namespace TrustSelfTest {
struct Device {
    std::string person;
    Ed25519::PrivateKey signing;
    Bytes encryption;   // X25519 private key
    Bytes signedKey;    // X25519 private key of the signed prekey
    std::int64_t keyId = 0;

    static Device make(std::string person, std::int64_t keyId);
    std::string id() const;
    E2E::DeviceKeys keys() const;
    RecipientDevice recipient(bool badEncryptionSig = false) const;
};

// The ordered (description, holds) pairs; never throws.
std::vector<std::pair<std::string, bool>> cases();
}
