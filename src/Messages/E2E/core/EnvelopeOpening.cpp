#include "Messages/E2E/core/EnvelopeOpening.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <exception>
#include <limits>

#include <nlohmann/json.hpp>

#include "Base/core/Base64.h"
#include "Base/core/JsonReader.h"
#include "Messages/E2E/core/E2EStatements.h"
#include "Messages/E2E/core/E2EWrap.h"
#include "Messages/E2E/core/MessageCrypto.h"

namespace DeviceTrust {
namespace {

constexpr std::uint8_t kFormat1 = 1;
constexpr std::uint8_t kFormat2 = 2;

struct Opening {
    Bytes plaintext;
    std::optional<Bytes> padded;
    nlohmann::json content;
};

bool formatOneAllowed(const Received& received, std::int64_t nowMs, std::optional<std::int64_t> cutMs) {
    if (!cutMs) return true;
    // Written so that no cut-over time, however far off, overflows.
    const bool graceEnded = *cutMs <= std::numeric_limits<std::int64_t>::max() - kFormatOneGraceMs &&
                            nowMs >= *cutMs + kFormatOneGraceMs;
    return received.sentAtMs < *cutMs && !graceEnded;
}

// The sender's encryption key, when the person has accepted that device.
const Bytes* senderKey(const Received& received, const AcceptedDevices& accepted) {
    const auto person = accepted.find(received.senderPersonId);
    if (person == accepted.end()) return nullptr;
    const auto device = person->second.find(received.senderDeviceId);
    return device == person->second.end() ? nullptr : &device->second;
}

Bytes contentAad(const Received& received, std::uint8_t format) {
    if (format == kFormat1)
        return E2E::messageAAD(received.conversationId, received.senderDeviceId, received.ref, received.epoch);
    return E2E::messageAADV2(received.conversationId, received.senderPersonId, received.senderDeviceId, received.ref,
                             received.epoch, received.cls, received.commitment);
}

std::optional<Bytes> unwrapContentKey(const Received& received, std::uint8_t format, ByteView privateKey,
                                      std::string_view myDeviceId, ByteView aad, ByteView senderPublic) {
    try {
        if (format == kFormat1) return E2E::unwrapKey(received.wrapped, privateKey, myDeviceId, aad);
        return E2E::unwrapKeyV2(received.wrapped, privateKey, myDeviceId, E2E::wrapAad(aad, received.body), senderPublic);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The JSON reader stops at a NUL byte as if the text ended there, so "{}" followed by a NUL and anything
// at all would pass as an object. JSON text never holds a raw NUL (inside strings it must be escaped).
std::optional<nlohmann::json> jsonObject(const Bytes& text) {
    if (std::find(text.begin(), text.end(), std::uint8_t{0}) != text.end()) return std::nullopt;
    auto json = JsonReader::tryParse(text).value_or(nullptr);
    if (!json.is_object()) return std::nullopt;
    return json;
}

std::optional<Opening> openBody(const Received& received, std::uint8_t format, ByteView key, ByteView aad) {
    Opening opening;
    try {
        if (format == kFormat1) {
            opening.plaintext = E2E::openContent(received.body, key, aad);
        } else {
            auto opened = E2E::openContentV2(received.body, key, aad);
            opening.plaintext = std::move(opened.plaintext);
            opening.padded = std::move(opened.padded);
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    auto content = jsonObject(opening.plaintext);
    if (!content) return std::nullopt;
    opening.content = std::move(*content);
    return opening;
}

bool isFresh(const nlohmann::json& content, std::int64_t nowMs) {
    const auto ts = content.find("ts");
    if (ts == content.end() || !ts->is_number()) return false;
    return static_cast<double>(nowMs) - ts->get<double>() <= static_cast<double>(kFreshnessWindowMs);
}

bool commitmentHolds(const nlohmann::json& content, ByteView padded, std::string_view commitment) {
    const auto fk = content.find("fk");
    if (fk == content.end() || !fk->is_string()) return false;
    const auto key = Base64::decode(fk->get_ref<const std::string&>());
    if (!key || key->size() != E2E::kCommitmentKeyBytes) return false;
    return Base64::encode(E2E::commitment(*key, padded)) == commitment;
}

bool blobHashHolds(const nlohmann::json& content, const Bytes& blob) {
    const auto named = Decode::lenient<std::string>(content, "blobHash");
    if (!named) return false;
    std::array<std::uint8_t, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), blob.data(), blob.size());
    return *named == Base64::encode(digest);
}

// Step 6, format 2 only.
std::optional<Opened> formatTwoRefusal(const Received& received, const Opening& opening, const Seen& seen,
                                       std::int64_t nowMs, const std::optional<Bytes>& blob) {
    const auto& classes = E2E::messageClasses();
    if (classes.contains(received.cls)) {
        if (!isFresh(opening.content, nowMs)) return Opened::refuse(6, "stale");
        if (seen && seen(received.senderDeviceId, received.ref)) return Opened::refuse(6, "duplicate");
        if (!commitmentHolds(opening.content, *opening.padded, received.commitment))
            return Opened::refuse(6, "commitment");
    } else if (!received.commitment.empty()) {
        return Opened::refuse(6, "commitment");
    }
    if (blob && !blobHashHolds(opening.content, *blob)) return Opened::refuse(6, "blob-hash");
    return std::nullopt;
}
}

Opened open(const Received& received, std::string_view myDeviceId, const PrivateSignedKey& privateSignedKey,
            const AcceptedDevices& accepted, const std::set<std::string, std::less<>>& speakers, const Seen& seen,
            std::int64_t nowMs, std::optional<std::int64_t> cutMs, const std::optional<Bytes>& blob) {
    if (received.body.empty()) return Opened::refuse(1, "version");
    const std::uint8_t format = received.body.front();
    if (format != kFormat1 && format != kFormat2) return Opened::refuse(1, "version");
    if (format == kFormat1 && !formatOneAllowed(received, nowMs, cutMs)) return Opened::refuse(1, "version");

    const Bytes* senderPublic = senderKey(received, accepted);
    if (!senderPublic) return Opened::refuse(2, "sender");
    if (!speakers.contains(received.senderPersonId)) return Opened::refuse(3, "speaker");

    std::uint32_t keyId = 0;
    try {
        keyId = E2E::wrapKeyIdAnyVersion(received.wrapped);
    } catch (const E2E::Failure&) {
        return Opened::refuse(4, "wrap");
    }
    const auto privateKey = privateSignedKey ? privateSignedKey(keyId) : std::nullopt;
    if (!privateKey) return Opened::refuse(4, "wrap");
    const Bytes aad = contentAad(received, format);
    const auto contentKey = unwrapContentKey(received, format, *privateKey, myDeviceId, aad, *senderPublic);
    if (!contentKey) return Opened::refuse(4, "wrap");

    auto opening = openBody(received, format, *contentKey, aad);
    if (!opening) return Opened::refuse(5, "content");
    if (format == kFormat1) return Opened::accept(1, std::move(opening->plaintext), std::nullopt);

    if (auto refusal = formatTwoRefusal(received, *opening, seen, nowMs, blob)) return *refusal;
    return Opened::accept(2, std::move(opening->plaintext), std::move(opening->padded));
}
}
