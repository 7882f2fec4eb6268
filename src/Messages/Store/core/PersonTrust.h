#pragma once
// What this computer has accepted about one person's devices: the pin of their trust log, the accepted
// devices with their keys, the log itself as received, the device list version it came from, when it
// was last examined, and whether their safety code changed since.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Messages/E2E/core/DeviceTrustRecords.h"
#include "Messages/Store/core/MessageDate.h"
#include "Messages/E2E/core/PersonKeyCheck.h"
#include "Base/core/Bytes.h"

struct PersonTrust {
    struct Device {
        std::string publicKey;                      // Ed25519 signing key, base64
        std::optional<std::string> encryptionKey;   // X25519 key, base64; none when unpublished
        bool operator==(const Device&) const = default;
    };

    std::optional<DeviceTrust::Pin> pin;
    bool codeChanged = false;
    std::map<std::string, Device> devices;   // by device id
    std::optional<std::vector<DeviceTrust::Record>> records;
    std::optional<std::int64_t> devicesVersion;
    std::optional<MessageDate> checkedAt;

    // Device id to the raw encryption key, for every accepted device whose key reads as base64.
    std::map<std::string, Bytes> acceptedEncryptionKeys() const;

    bool operator==(const PersonTrust&) const = default;
};

// Decoding throws DecodeError naming the key; absent optionals are left out when writing.
void from_json(const nlohmann::json& j, PersonTrust::Device& device);
void to_json(nlohmann::json& j, const PersonTrust::Device& device);
void from_json(const nlohmann::json& j, PersonTrust& trust);
void to_json(nlohmann::json& j, const PersonTrust& trust);
