#include "Messages/Store/core/PeopleRecords.h"

#include <map>

#include "Base/core/Base64.h"
#include "Base/core/Decode.h"
#include "Base/core/InternetDate.h"
#include "Base/core/Trace.h"
#include "Messages/E2E/core/DeviceTrustRecords.h"
#include "Messages/E2E/core/E2EStatements.h"
#include "Messages/E2E/core/GroupChainSigners.h"

std::vector<PendingDevice> PendingDevice::parse(const nlohmann::json& devices, const nlohmann::json& keys,
                                                const std::string& personId, ByteView anchors) {
    std::map<std::string, const nlohmann::json*> byId;
    if (keys.is_array())
        for (const auto& entry : keys)
            if (const auto id = entry.is_object() ? Decode::lenient<std::string>(entry, "deviceId") : std::nullopt)
                byId.emplace(*id, &entry);
    std::vector<PendingDevice> out;
    if (!devices.is_array()) return out;
    for (const auto& entry : devices) {
        if (!entry.is_object() || entry.empty()) continue;
        if (Decode::lenient<std::string>(entry, "status") != "pending") continue;
        if (Decode::lenient<bool>(entry, "current") == true) continue;
        const auto refuse = [] { Trace::log("messages: a waiting device's keys did not verify; not shown"); };
        const auto id = Decode::lenient<std::string>(entry, "deviceId");
        const auto found = id ? byId.find(*id) : byId.end();
        if (found == byId.end()) {
            refuse();
            continue;
        }
        DeviceTrust::Device device;
        try {
            device = found->second->get<DeviceTrust::Device>();
        } catch (const std::exception&) {
            refuse();
            continue;
        }
        std::optional<DeviceTrust::Device::Signed> signedKey;
        if (device.signedKeys && !device.signedKeys->empty()) signedKey = device.signedKeys->front();
        const auto publicKey = Base64::decode(device.publicKey);
        const auto encryptionKey = device.encryptionKey ? Base64::decode(*device.encryptionKey) : std::nullopt;
        if (!DeviceTrust::deviceSelfCheck(*id, device.publicKey, device.encryptionKey, device.encryptionSig, signedKey) ||
            !publicKey || !encryptionKey) {
            refuse();
            continue;
        }
        PendingDevice pending;
        pending.deviceId = *id;
        const auto added = InternetDate::millis(Decode::lenient<std::string>(*found->second, "addedAt"));
        if (added) pending.addedAt = MessageDates::fromMs(static_cast<double>(*added));
        pending.fingerprint = E2E::newDeviceCode(personId, anchors, *publicKey, *encryptionKey);
        pending.platform = Decode::lenient<std::string>(entry, "platform");
        if (!pending.platform) pending.platform = Decode::lenient<std::string>(*found->second, "platform");
        pending.publicKey = *publicKey;
        pending.encryptionKey = *encryptionKey;
        out.push_back(std::move(pending));
    }
    return out;
}

std::optional<OwnSelfie> OwnSelfie::parse(const nlohmann::json& selfie, std::string personId) {
    if (!selfie.is_object()) return std::nullopt;
    const auto version = Decode::lenient<std::int64_t>(selfie, "version");
    if (!version || *version < 1) return std::nullopt;
    OwnSelfie out;
    out.personId = std::move(personId);
    out.version = *version;
    const auto look = selfie.find("style");
    const bool hasLook = look != selfie.end() && look->is_object();
    if (auto kind = Decode::lenient<std::string>(selfie, "kind"))
        out.kind = std::move(*kind);
    else if (hasLook && Decode::lenient<std::string>(*look, "type") == "placeholder")
        out.kind = "placeholder";
    else
        out.kind = "selfie";
    out.labelled = Decode::lenient<bool>(selfie, "labelled");
    out.hasBareArt = Decode::lenient<bool>(selfie, "hasBareArt").value_or(false) ||
                     Decode::lenient<std::string>(selfie, "bareArtUrl").has_value();
    if (hasLook) {
        // nlohmann keeps object keys sorted, so the dump is the sorted form.
        out.style = look->dump();
        const auto label = look->find("label");
        if (label != look->end() && label->is_object()) out.labelStyle = Decode::lenient<std::string>(*label, "style");
    }
    return out;
}
