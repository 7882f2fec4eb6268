#include "Messages/Store/core/PersonTrust.h"

#include "Base/core/Base64.h"
#include "Messages/Store/core/MessageCodec.h"

using MessageCodec::put;

std::map<std::string, Bytes> PersonTrust::acceptedEncryptionKeys() const {
    std::map<std::string, Bytes> keys;
    for (const auto& [deviceId, device] : devices) {
        if (!device.encryptionKey) continue;
        // A key that does not read is simply not a key to seal to.
        if (auto bytes = Base64::decode(*device.encryptionKey)) keys.emplace(deviceId, std::move(*bytes));
    }
    return keys;
}

void from_json(const nlohmann::json& j, PersonTrust::Device& device) {
    device.publicKey = Decode::required<std::string>(j, "publicKey");
    device.encryptionKey = Decode::optional<std::string>(j, "encryptionKey");
}

void to_json(nlohmann::json& j, const PersonTrust::Device& device) {
    j = {{"publicKey", device.publicKey}};
    put(j, "encryptionKey", device.encryptionKey);
}

void from_json(const nlohmann::json& j, PersonTrust& trust) {
    trust.pin = Decode::optional<DeviceTrust::Pin>(j, "pin");
    trust.codeChanged = Decode::required<bool>(j, "codeChanged");
    trust.devices = Decode::required<std::map<std::string, PersonTrust::Device>>(j, "devices");
    trust.records = Decode::optional<std::vector<DeviceTrust::Record>>(j, "records");
    trust.devicesVersion = Decode::optional<std::int64_t>(j, "devicesVersion");
    trust.checkedAt = MessageDates::optional(j, "checkedAt");
}

void to_json(nlohmann::json& j, const PersonTrust& trust) {
    j = {{"codeChanged", trust.codeChanged}, {"devices", nlohmann::json::object()}};
    for (const auto& [deviceId, device] : trust.devices) j["devices"][deviceId] = device;
    put(j, "pin", trust.pin);
    put(j, "records", trust.records);
    put(j, "devicesVersion", trust.devicesVersion);
    MessageCodec::putDate(j, "checkedAt", trust.checkedAt);
}
