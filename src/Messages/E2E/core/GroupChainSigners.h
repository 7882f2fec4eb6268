#pragma once
// Who may have signed a change of a group's change chain: the signer device must have been accepted by
// its person's trust log at the position the change names. And the device self-check: whether a
// device's published claims hold together on their own, before anyone asks whether it is trusted.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Messages/E2E/core/DeviceTrustRecords.h"
#include "Messages/E2E/core/TrustLogReplay.h"

namespace DeviceTrust {

struct ChainChange {
    std::int64_t epoch = 0;
    std::string personId;
    std::string deviceId;
    std::optional<std::int64_t> trustSeq;   // how many log records the signer had when it signed
    bool operator==(const ChainChange&) const = default;
};

struct ChainVerdict {
    std::int64_t epoch = 0;
    bool ok = false;
    std::optional<std::string> why;         // "signer" or "position" when not ok
    std::optional<std::string> publicKey;   // the signer's accepted key when ok
    bool operator==(const ChainVerdict&) const = default;
};

// One verdict per change, in ascending epoch order (equal epochs keep their given order).
std::vector<ChainVerdict> chainSigners(const std::vector<ChainChange>& changes,
                                       const std::map<std::string, std::vector<Record>>& logs,
                                       SignatureChecks checks = SignatureChecks::checked());

// The id is derived from the key, the encryption key is signed by it, and so is the signed prekey
// when there is one. Says nothing about trust.
bool deviceSelfCheck(std::string_view deviceId, std::string_view publicKey,
                     const std::optional<std::string>& encryptionKey, const std::optional<std::string>& encryptionSig,
                     const std::optional<Device::Signed>& signedKey);

}
