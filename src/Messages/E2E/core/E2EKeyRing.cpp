#include "Messages/E2E/core/E2EKeyRing.h"

#include <limits>
#include <stdexcept>

#include "Base/core/Base64.h"
#include "Base/core/JsonReader.h"
#include "Base/core/Decode.h"
#include "Messages/E2E/core/Hpke.h"
#include "Messages/Store/core/MessageCodec.h"
#include "Messages/E2E/core/MessageCrypto.h"
#include "Messages/Store/core/MessageDate.h"
#include "Messages/Store/core/MessageKeychain.h"

namespace {
using Date = E2EKeyRing::Date;

// The stored dates count from 2001-01-01 00:00:00 UTC. For any date of this century the subtraction
// and the addition back are exact in a double, so a date survives a write and a read unchanged.
constexpr double kReferenceDateSeconds = 978'307'200.0;

double secondsSinceReferenceDate(Date date) { return date.time_since_epoch().count() - kReferenceDateSeconds; }

Date dateFromReferenceSeconds(double seconds) {
    return Date(std::chrono::duration<double>(seconds + kReferenceDateSeconds));
}

std::int64_t idAfter(std::int64_t id) {
    // Only a tampered ring gets here; wrapping round would hand out an id that is already taken.
    if (id == std::numeric_limits<std::int64_t>::max()) throw std::overflow_error("the key ring has no key id left");
    return id + 1;
}
}

E2EKeyRing E2EKeyRing::make(const std::string& deviceId, const Signer& sign, Clock::time_point now,
                            E2E::RandomSource& random) {
    E2EKeyRing ring;
    ring.encryptionPrivate = E2E::random(E2E::kKeyBytes, random);
    ring.encryptionSig = sign(E2E::identityStatement(deviceId, Hpke::publicKeyOf(ring.encryptionPrivate)));
    ring.deviceId = deviceId;
    ring.rotate(sign, now, random);
    return ring;
}

E2EKeyRing::Signed E2EKeyRing::rotate(const Signer& sign, Clock::time_point now, E2E::RandomSource& random) {
    const auto current = newest();
    Signed key;
    key.id = current ? idAfter(current->id) : 1;
    key.createdAtMs = MessageDates::truncatedMs(now);
    key.privateKey = E2E::random(E2E::kKeyBytes, random);
    key.sig = sign(E2E::signedKeyStatement(deviceId, key.id, key.createdAtMs, Hpke::publicKeyOf(key.privateKey)));

    for (auto& older : signedKeys)
        if (!older.supersededAt) older.supersededAt = Date(now);
    signedKeys.push_back(key);
    return key;
}

bool E2EKeyRing::prune(Clock::time_point now) {
    const auto before = signedKeys.size();
    std::erase_if(signedKeys, [now](const Signed& key) {
        return key.supersededAt && Date(now) - *key.supersededAt > kSupersededKeep;
    });
    return signedKeys.size() < before;
}

bool E2EKeyRing::needsRotation() const { return needsRotation(Clock::now()); }

bool E2EKeyRing::needsRotation(Clock::time_point now) const {
    const auto current = newest();
    if (!current) return true;
    const std::int64_t nowMs = MessageDates::truncatedMs(now);
    // In unsigned arithmetic the difference is exact whenever it is positive, even for a stored creation
    // time far in the past.
    return nowMs > current->createdAtMs &&
           static_cast<std::uint64_t>(nowMs) - static_cast<std::uint64_t>(current->createdAtMs) >
               static_cast<std::uint64_t>(kRotationMs);
}

std::optional<E2EKeyRing::Signed> E2EKeyRing::newest() const {
    const Signed* best = nullptr;
    for (const auto& key : signedKeys)
        if (!best || key.id > best->id) best = &key;
    if (!best) return std::nullopt;
    return *best;
}

std::optional<Bytes> E2EKeyRing::privateKey(std::uint32_t forId) const {
    for (const auto& key : signedKeys) {
        if (key.id != static_cast<std::int64_t>(forId)) continue;
        if (key.privateKey.size() != E2E::kKeyBytes) return std::nullopt;
        return key.privateKey;
    }
    return std::nullopt;
}

Bytes E2EKeyRing::encryptionPublic() const {
    if (encryptionPrivate.size() != E2E::kKeyBytes) return {};
    return Hpke::publicKeyOf(encryptionPrivate);
}

void from_json(const nlohmann::json& j, E2EKeyRing::Signed& key) {
    key.id = Decode::required<std::int64_t>(j, "id");
    key.createdAtMs = Decode::required<std::int64_t>(j, "createdAtMs");
    key.privateKey = MessageCodec::requiredBytes(j, "privateKey");
    key.sig = MessageCodec::requiredBytes(j, "sig");
    const auto seconds = Decode::optional<double>(j, "supersededAt");
    key.supersededAt = seconds ? std::optional<Date>(dateFromReferenceSeconds(*seconds)) : std::nullopt;
}

void to_json(nlohmann::json& j, const E2EKeyRing::Signed& key) {
    j = {{"id", key.id},
         {"createdAtMs", key.createdAtMs},
         {"privateKey", Base64::encode(key.privateKey)},
         {"sig", Base64::encode(key.sig)}};
    if (key.supersededAt) j["supersededAt"] = secondsSinceReferenceDate(*key.supersededAt);
}

void from_json(const nlohmann::json& j, E2EKeyRing& ring) {
    ring.encryptionPrivate = MessageCodec::requiredBytes(j, "encryptionPrivate");
    ring.encryptionSig = MessageCodec::requiredBytes(j, "encryptionSig");
    ring.signedKeys = Decode::required<std::vector<E2EKeyRing::Signed>>(j, "signed");
    ring.deviceId = Decode::required<std::string>(j, "deviceId");
    ring.published = Decode::required<bool>(j, "published");
}

void to_json(nlohmann::json& j, const E2EKeyRing& ring) {
    j = {{"encryptionPrivate", Base64::encode(ring.encryptionPrivate)},
         {"encryptionSig", Base64::encode(ring.encryptionSig)},
         {"signed", ring.signedKeys},
         {"deviceId", ring.deviceId},
         {"published", ring.published}};
}

namespace E2EKeyChain {
std::optional<E2EKeyRing> load(Keychain& keychain) {
    const auto stored = MessageKeychain::read(keychain, MessageKeychain::keyRingAccount);
    if (!stored) return std::nullopt;
    const auto json = JsonReader::tryParse(*stored);
    if (!json) return std::nullopt;
    try {
        return Decode::value<E2EKeyRing>(*json);
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

bool save(Keychain& keychain, const E2EKeyRing& ring) {
    std::string text;
    try {
        text = nlohmann::json(ring).dump();
    } catch (const nlohmann::json::exception&) {
        // A device id that is not UTF-8 cannot be written as JSON; keep whatever is stored.
        return false;
    }
    return MessageKeychain::write(keychain, MessageKeychain::keyRingAccount, Bytes(text.begin(), text.end()));
}
}
