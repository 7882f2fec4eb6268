#include "store/RelayStore.h"

#include "Base/core/Hex.h"
#include "Messages/E2E/core/RandomSource.h"

namespace {
std::string randomHex(std::size_t bytes) { return Hex::encode(E2E::random(bytes)); }
}

std::string RelayStore::mintCode(std::optional<std::string> personId) {
    auto code = randomHex(10);
    codes_.emplace(code, std::move(personId));
    return code;
}

std::optional<std::string> RelayStore::redeem(std::string_view code, std::string_view deviceId,
                                              std::string_view publicKey) {
    const auto it = codes_.find(code);
    if (it == codes_.end()) return std::nullopt;
    if (const auto known = personOf(deviceId)) return known;   // a device belongs to one person for good
    std::string personId = it->second ? *it->second : "pe_" + randomHex(16);
    codes_.erase(it);
    auto& p = people_[personId];
    p.devices.emplace_back(deviceId);
    auto& d = devices_[std::string(deviceId)];
    d.personId = personId;
    d.publicKey = std::string(publicKey);
    d.pending = true;
    return personId;
}

std::optional<std::string> RelayStore::personOf(std::string_view deviceId) const {
    const auto it = devices_.find(deviceId);
    if (it == devices_.end()) return std::nullopt;
    return it->second.personId;
}

RelayStore::Person* RelayStore::person(std::string_view personId) {
    const auto it = people_.find(personId);
    return it == people_.end() ? nullptr : &it->second;
}

RelayStore::DeviceKeys* RelayStore::device(std::string_view deviceId) {
    const auto it = devices_.find(deviceId);
    return it == devices_.end() ? nullptr : &it->second;
}

nlohmann::json RelayStore::personKeys(std::string_view personId) const {
    const auto it = people_.find(personId);
    nlohmann::json devices = nlohmann::json::array();
    nlohmann::json out = {{"personId", personId}};
    if (it == people_.end()) {
        out["devices"] = devices;
        out["trust"] = nlohmann::json::array();
        return out;
    }
    for (const auto& id : it->second.devices) {
        const auto& d = devices_.at(id);
        if (!d.published) continue;
        nlohmann::json j = {{"deviceId", id}, {"publicKey", d.publicKey}, {"encryptionKey", d.encryptionKey},
                            {"encryptionSig", d.encryptionSig}, {"platform", "linux"}};
        if (d.pending) j["status"] = "pending";
        if (d.signedKey) j["signedKeys"] = nlohmann::json::array({*d.signedKey});
        devices.push_back(std::move(j));
    }
    out["devices"] = devices;
    out["devicesVersion"] = it->second.devicesVersion;
    out["trust"] = it->second.log;
    out["head"] = it->second.log.empty() ? std::string(DeviceTrust::zeroHead) : *it->second.log.back().head;
    return out;
}

std::vector<std::pair<std::string, const RelayStore::DeviceKeys*>>
RelayStore::devicesOf(const std::set<std::string, std::less<>>& people) const {
    std::vector<std::pair<std::string, const DeviceKeys*>> out;
    for (const auto& personId : people) {
        const auto it = people_.find(personId);
        if (it == people_.end()) continue;
        for (const auto& id : it->second.devices) {
            const auto& d = devices_.at(id);
            if (d.published && !d.pending && d.signedKey) out.emplace_back(id, &d);
        }
    }
    return out;
}

void RelayStore::append(std::string_view personId, DeviceTrust::Record record, std::string at) {
    auto& p = people_[std::string(personId)];
    const std::string previous = p.log.empty() ? std::string(DeviceTrust::zeroHead) : *p.log.back().head;
    record.seq = static_cast<std::int64_t>(p.log.size()) + 1;
    record.at = std::move(at);
    record.head = DeviceTrust::recordHead(previous, record);
    if (record.kind == DeviceTrust::kRoot || record.kind == DeviceTrust::kEndorse)
        if (auto* d = device(*record.deviceId)) d->pending = false;
    p.log.push_back(std::move(record));
    bump(personId);
}

void RelayStore::bump(std::string_view personId) {
    if (auto* p = person(personId)) ++p->devicesVersion;
}

std::string RelayStore::befriend(std::string_view a, std::string_view b) {
    auto key = a < b ? std::pair(std::string(a), std::string(b)) : std::pair(std::string(b), std::string(a));
    if (const auto it = friendships_.find(key); it != friendships_.end()) return it->second;
    const auto id = "cv_" + randomHex(16);
    auto& c = conversations_[id];
    c.members = {key.first, key.second};
    friendships_.emplace(std::move(key), id);
    return id;
}

RelayStore::Conversation* RelayStore::conversation(std::string_view id) {
    const auto it = conversations_.find(id);
    return it == conversations_.end() ? nullptr : &it->second;
}

RelayStore::Conversation& RelayStore::makeGroup(std::string id) {
    auto& c = conversations_[std::move(id)];
    c.group = true;
    return c;
}
