#include "Messages/E2E/core/DeviceTrustRecords.h"

#include <chrono>
#include <cstddef>

#include "Base/core/Base64.h"
#include "Base/core/Decode.h"
#include "Api/core/Ed25519.h"
#include "Base/core/Hex.h"
#include "Base/core/InternetDate.h"
#include "Messages/E2E/core/E2EStatements.h"
#include "Messages/Store/core/MessageCodec.h"
#include "Messages/E2E/core/MessageCrypto.h"

namespace DeviceTrust {
namespace {
using MessageCodec::put;

std::string text(const std::optional<std::string>& value) { return value.value_or(std::string()); }

std::string number(const std::optional<std::int64_t>& value) {
    return value ? std::to_string(*value) : std::string();
}

bool nonEmpty(const std::optional<std::string>& value) { return value && !value->empty(); }

// The key as the statements sign it, so that two spellings of one key sign the same bytes.
std::string canonicalKey(const std::optional<std::string>& key) {
    return key ? E2E::canonicalBase64(*key).value_or(std::string()) : std::string();
}
}

void from_json(const nlohmann::json& j, Record& r) {
    if (!j.is_object()) throw DecodeError({}, std::string("expected an object, found ") + j.type_name());
    r.seq = Decode::optional<std::int64_t>(j, "seq");
    r.kind = Decode::optional<std::string>(j, "kind");
    r.deviceId = Decode::optional<std::string>(j, "deviceId");
    r.publicKey = Decode::optional<std::string>(j, "publicKey");
    r.by = Decode::optional<std::string>(j, "by");
    r.refSeq = Decode::optional<std::int64_t>(j, "refSeq");
    r.v = Decode::optional<std::int64_t>(j, "v");
    r.prev = Decode::optional<std::string>(j, "prev");
    r.sig = Decode::optional<std::string>(j, "sig");
    r.encryptionKey = Decode::optional<std::string>(j, "encryptionKey");
    r.at = Decode::optional<std::string>(j, "at");
    r.head = Decode::optional<std::string>(j, "head");
}

void to_json(nlohmann::json& j, const Record& r) {
    j = nlohmann::json::object();
    put(j, "seq", r.seq);
    put(j, "kind", r.kind);
    put(j, "deviceId", r.deviceId);
    put(j, "publicKey", r.publicKey);
    put(j, "by", r.by);
    put(j, "refSeq", r.refSeq);
    put(j, "v", r.v);
    put(j, "prev", r.prev);
    put(j, "sig", r.sig);
    put(j, "encryptionKey", r.encryptionKey);
    put(j, "at", r.at);
    put(j, "head", r.head);
}

void from_json(const nlohmann::json& j, Device::Signed& s) {
    s.id = Decode::required<std::int64_t>(j, "id");
    s.key = Decode::required<std::string>(j, "key");
    s.createdAt = Decode::required<std::int64_t>(j, "createdAt");
    s.sig = Decode::required<std::string>(j, "sig");
}

void to_json(nlohmann::json& j, const Device::Signed& s) {
    j = nlohmann::json::object();
    j["id"] = s.id;
    j["key"] = s.key;
    j["createdAt"] = s.createdAt;
    j["sig"] = s.sig;
}

void from_json(const nlohmann::json& j, Device& d) {
    d.deviceId = Decode::required<std::string>(j, "deviceId");
    d.platform = Decode::optional<std::string>(j, "platform");
    d.status = Decode::optional<std::string>(j, "status");
    d.publicKey = Decode::required<std::string>(j, "publicKey");
    d.encryptionKey = Decode::optional<std::string>(j, "encryptionKey");
    d.encryptionSig = Decode::optional<std::string>(j, "encryptionSig");
    d.signedKeys = Decode::optional<std::vector<Device::Signed>>(j, "signedKeys");
}

void to_json(nlohmann::json& j, const Device& d) {
    j = nlohmann::json::object();
    j["deviceId"] = d.deviceId;
    put(j, "platform", d.platform);
    put(j, "status", d.status);
    j["publicKey"] = d.publicKey;
    put(j, "encryptionKey", d.encryptionKey);
    put(j, "encryptionSig", d.encryptionSig);
    put(j, "signedKeys", d.signedKeys);
}

void from_json(const nlohmann::json& j, PersonKeys& k) {
    k.personId = Decode::required<std::string>(j, "personId");
    k.devicesVersion = Decode::optional<std::int64_t>(j, "devicesVersion");
    k.devices = Decode::required<std::vector<Device>>(j, "devices");
    k.trust = Decode::optional<std::vector<Record>>(j, "trust");
    k.head = Decode::optional<std::string>(j, "head");
}

void to_json(nlohmann::json& j, const PersonKeys& k) {
    j = nlohmann::json::object();
    j["personId"] = k.personId;
    put(j, "devicesVersion", k.devicesVersion);
    j["devices"] = k.devices;
    put(j, "trust", k.trust);
    put(j, "head", k.head);
}

const std::set<std::string, std::less<>>& kinds() {
    static const std::set<std::string, std::less<>> all{std::string(kRoot),    std::string(kEndorse),
                                                        std::string(kRemove),  std::string(kContest),
                                                        std::string(kRestore), std::string(kRecovery)};
    return all;
}

namespace {
// The statements that sign a device and its key: format 2 endorsements, removals and recovery keys.
Bytes deviceStatement(std::string_view label, std::string_view personId, const Record& r) {
    return E2E::joined({label, personId, text(r.prev), text(r.by), text(r.deviceId), canonicalKey(r.publicKey)});
}

std::optional<Bytes> formatOneEndorsement(const Record& r) {
    if (!r.publicKey || !r.encryptionKey) return std::nullopt;
    auto publicKey = Base64::decode(*r.publicKey);
    auto encryptionKey = Base64::decode(*r.encryptionKey);
    if (!publicKey || !encryptionKey) return std::nullopt;
    return E2E::endorsementStatement(text(r.deviceId), *publicKey, *encryptionKey);
}

}

std::optional<Bytes> statement(std::string_view personId, const Record& r) {
    if (!r.kind) return std::nullopt;
    const std::string& kind = *r.kind;
    if (kind == kEndorse) {
        if (r.v == 1) return formatOneEndorsement(r);
        return deviceStatement(E2E::kEndorseV2Label, personId, r);
    }
    if (kind == kRemove) return deviceStatement(E2E::kRemoveLabel, personId, r);
    if (kind == kRecovery) return deviceStatement(E2E::kRecoveryLabel, personId, r);
    if (kind == kContest)
        return E2E::contestStatement(personId, text(r.prev), text(r.by), r.refSeq.value_or(0));
    if (kind == kRestore)
        return E2E::joined({E2E::kRestoreLabel, personId, text(r.prev), text(r.by), text(r.deviceId),
                            std::to_string(r.refSeq.value_or(0))});
    return std::nullopt;
}

Bytes headInput(std::string_view previousHead, const Record& r) {
    // The key exactly as stored: the head covers what the server holds, not what it means.
    return E2E::joined({E2E::kLogLabel, previousHead, number(r.seq), text(r.kind),
                        text(r.deviceId), text(r.publicKey), text(r.by), number(r.refSeq), number(r.v), text(r.sig),
                        text(r.encryptionKey)});
}

std::string recordHead(std::string_view previousHead, const Record& record) {
    return Hex::sha256(std::span<const std::uint8_t>(headInput(previousHead, record)));
}

bool wellFormed(const Record& r) {
    if (!nonEmpty(r.deviceId) || !r.seq || !InternetDate::millis(r.at) || !r.kind) return false;
    const std::string& kind = *r.kind;
    const bool signedByDevice = nonEmpty(r.by) && nonEmpty(r.sig);
    if (kind == kRoot) return nonEmpty(r.publicKey) && !r.v;
    if (kind == kEndorse)
        return nonEmpty(r.publicKey) && signedByDevice && (r.v == 2 || (r.v == 1 && nonEmpty(r.encryptionKey)));
    if (kind == kRemove || kind == kRecovery) return nonEmpty(r.publicKey) && signedByDevice && r.v == 2;
    if (kind == kContest || kind == kRestore) return signedByDevice && r.v == 2 && r.refSeq.has_value();
    return false;
}

bool verify(const std::optional<std::string>& publicKey, const Bytes& signedBytes,
            const std::optional<std::string>& signature) {
    if (!publicKey || !signature) return false;
    auto key = Base64::decode(*publicKey);
    if (!key || key->size() != Ed25519::kPublicKeyBytes) return false;
    auto sig = Base64::decode(*signature);
    if (!sig || sig->size() != Ed25519::kSignatureBytes) return false;
    return E2E::verify(*sig, signedBytes, *key);
}

}
