#include "Messages/E2E/core/GroupChainSigners.h"

#include <algorithm>

#include "Base/core/Base64.h"
#include "Api/core/Ed25519.h"
#include "Base/core/InternetDate.h"
#include "Messages/E2E/core/E2EStatements.h"
#include "Messages/E2E/core/MessageCrypto.h"

namespace DeviceTrust {
namespace {
ChainVerdict refused(const ChainChange& change, std::string why) { return {change.epoch, false, std::move(why), {}}; }

// The records a signer had when it signed: a log with a gap below that position cannot vouch for it.
std::optional<std::vector<Record>> prefix(const std::vector<Record>& log, std::int64_t trustSeq) {
    std::vector<Record> out;
    for (const Record& r : log)
        if (r.seq && *r.seq <= trustSeq) out.push_back(r);
    if (std::int64_t(out.size()) != trustSeq) return std::nullopt;
    return out;
}

bool signatureHolds(ByteView publicKey, const Bytes& statement, const std::optional<std::string>& signature) {
    if (!signature) return false;
    auto sig = Base64::decode(*signature);
    return sig && sig->size() == Ed25519::kSignatureBytes && E2E::verify(*sig, statement, publicKey);
}
}

std::vector<ChainVerdict> chainSigners(const std::vector<ChainChange>& changes,
                                       const std::map<std::string, std::vector<Record>>& logs,
                                       SignatureChecks checks) {
    std::vector<ChainChange> ordered = changes;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const ChainChange& a, const ChainChange& b) { return a.epoch < b.epoch; });
    std::map<std::string, std::int64_t> highest;
    std::vector<ChainVerdict> verdicts;
    verdicts.reserve(ordered.size());
    for (const ChainChange& change : ordered) {
        auto log = logs.find(change.personId);
        if (log == logs.end()) {
            verdicts.push_back(refused(change, "signer"));
            continue;
        }
        auto high = highest.find(change.personId);
        const auto& seq = change.trustSeq;
        if (!seq || (high != highest.end() && *seq < high->second) || *seq <= 0 ||
            *seq > std::int64_t(log->second.size())) {
            verdicts.push_back(refused(change, "position"));
            continue;
        }
        auto records = prefix(log->second, *seq);
        if (!records) {
            verdicts.push_back(refused(change, "position"));
            continue;
        }
        const std::int64_t nowMs = InternetDate::millis(records->back().at).value_or(0);
        const Replay replayed = replay(change.personId, *records, nowMs, checks);
        auto accepted = replayed.accepted.find(change.deviceId);
        if (accepted == replayed.accepted.end()) {
            verdicts.push_back(refused(change, "signer"));
            continue;
        }
        verdicts.push_back({change.epoch, true, std::nullopt, accepted->second});
        highest[change.personId] = std::max(high == highest.end() ? 0 : high->second, *seq);
    }
    return verdicts;
}

bool deviceSelfCheck(std::string_view deviceId, std::string_view publicKey,
                     const std::optional<std::string>& encryptionKey, const std::optional<std::string>& encryptionSig,
                     const std::optional<Device::Signed>& signedKey) {
    auto key = Base64::decode(publicKey);
    if (!key || E2E::deviceId(*key) != deviceId) return false;
    if (!encryptionKey) return false;
    auto encryption = Base64::decode(*encryptionKey);
    if (!encryption || key->size() != Ed25519::kPublicKeyBytes) return false;
    if (!signatureHolds(*key, E2E::identityStatement(deviceId, *encryption), encryptionSig)) return false;
    if (!signedKey) return true;
    auto prekey = Base64::decode(signedKey->key);
    if (!prekey) return false;
    return signatureHolds(*key, E2E::signedKeyStatement(deviceId, signedKey->id, signedKey->createdAt, *prekey),
                          signedKey->sig);
}

}
