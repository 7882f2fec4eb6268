#include "Messages/E2E/core/PersonKeyCheck.h"

#include <set>

#include "Base/core/Decode.h"
#include "Base/core/Hex.h"
#include "Messages/E2E/core/E2EStatements.h"
#include "Messages/E2E/core/GroupChainSigners.h"

namespace DeviceTrust {

void from_json(const nlohmann::json& j, Pin& pin) {
    pin.anchors = Decode::required<std::string>(j, "anchors");
    pin.seq = Decode::required<std::int64_t>(j, "seq");
    pin.head = Decode::required<std::string>(j, "head");
    pin.verifiedAnchors = Decode::optional<std::string>(j, "verifiedAnchors");
}

void to_json(nlohmann::json& j, const Pin& pin) {
    j = nlohmann::json::object();
    j["anchors"] = pin.anchors;
    j["seq"] = pin.seq;
    j["head"] = pin.head;
    if (pin.verifiedAnchors) j["verifiedAnchors"] = *pin.verifiedAnchors;
}

std::string_view text(Result result) {
    switch (result) {
    case Result::ok: return "ok";
    case Result::codeChanged: return "code-changed";
    case Result::keysBad: return "keys-bad";
    }
    return "keys-bad";
}

std::string_view text(VerifyOutcome outcome) { return outcome == VerifyOutcome::kept ? "kept" : "dropped"; }

bool Check::operator==(const Check& o) const {
    return result == o.result && reason == o.reason && events == o.events && verify == o.verify && pin == o.pin &&
           accepted == o.accepted;
}

namespace {
std::string canonical(const std::optional<std::string>& key) {
    return key ? E2E::canonicalBase64(*key).value_or(std::string()) : std::string();
}

bool claimsHold(const Device& d) {
    std::optional<Device::Signed> current;
    if (d.signedKeys && !d.signedKeys->empty()) current = d.signedKeys->front();
    return deviceSelfCheck(d.deviceId, d.publicKey, d.encryptionKey, d.encryptionSig, current);
}

bool acceptedWithSameKey(const Device& d, const Replay& replayed) {
    auto it = replayed.accepted.find(d.deviceId);
    return it != replayed.accepted.end() && it->second == canonical(d.publicKey);
}

// The reasons that say the keys are fine in themselves but not what was pinned.
std::optional<std::string> pinBroken(const Pin& pin, const std::vector<Record>& records, const Replay& replayed,
                                     const std::string& digest) {
    if (pin.seq < 1 || pin.seq > std::int64_t(records.size())) return "pin-head";
    const Record& pinned = records[std::size_t(pin.seq - 1)];
    if (!pinned.head || *pinned.head != pin.head) return "pin-head";
    if (digest != pin.anchors) return "anchors";
    for (std::int64_t dispute : replayed.disputes)
        if (dispute > pin.seq) return "dispute";
    return std::nullopt;
}

std::vector<Event> addedSince(const Pin& pin, const Replay& replayed) {
    std::vector<Event> events;
    for (const Endorsement& e : replayed.endorsements)
        if (e.seq > pin.seq && replayed.accepted.contains(e.deviceId)) events.push_back({"device-added", e.deviceId, e.seq});
    return events;
}

class Checker {
public:
    explicit Checker(const std::optional<Pin>& pin) : pin_(pin) {}

    // keysBad leaves the caller's pin alone, verification included.
    Check keysBad(std::string reason, std::optional<Replay> replayed) const {
        Check c;
        c.result = Result::keysBad;
        c.reason = std::move(reason);
        c.verify = verified() ? std::optional(VerifyOutcome::kept) : std::nullopt;
        c.pin = pin_;
        if (replayed) c.accepted = replayed->accepted;
        c.replay = std::move(replayed);
        return c;
    }

    // A changed code keeps the old pin but drops the user's verification of it.
    Check codeChanged(std::string reason, Replay replayed) const {
        Check c;
        c.result = Result::codeChanged;
        c.reason = std::move(reason);
        c.verify = verified() ? std::optional(VerifyOutcome::dropped) : std::nullopt;
        c.pin = pin_;
        if (c.pin) c.pin->verifiedAnchors.reset();
        c.accepted = replayed.accepted;
        c.replay = std::move(replayed);
        return c;
    }

    Check ok(Pin next, std::vector<Event> events, Replay replayed) const {
        Check c;
        c.result = Result::ok;
        c.events = std::move(events);
        c.verify = verified() ? std::optional(VerifyOutcome::kept) : std::nullopt;
        next.verifiedAnchors = pin_ ? pin_->verifiedAnchors : std::nullopt;
        c.pin = std::move(next);
        c.accepted = replayed.accepted;
        c.replay = std::move(replayed);
        return c;
    }

private:
    bool verified() const { return pin_ && pin_->verifiedAnchors; }
    const std::optional<Pin>& pin_;
};
}

bool chainHolds(const std::vector<Record>& records) {
    std::string head(zeroHead);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        if (r.seq != std::int64_t(i + 1)) return false;
        head = recordHead(head, r);
        if (r.head != head) return false;
    }
    return true;
}

Check checkPerson(const std::optional<Pin>& pin, const PersonKeys& keys, std::int64_t nowMs) {
    const Checker answer(pin);
    std::vector<const Device*> listed;
    for (const Device& d : keys.devices)
        if (d.status != kPending) listed.push_back(&d);
    static const std::vector<Record> none;
    const std::vector<Record>& records = keys.trust ? *keys.trust : none;

    if (!chainHolds(records)) return answer.keysBad("chain", std::nullopt);
    Replay replayed = replay(keys.personId, records, nowMs, SignatureChecks::checked());
    if (replayed.anchors.empty()) return answer.keysBad("no-anchors", std::move(replayed));
    for (const Device* d : listed)
        if (!claimsHold(*d)) return answer.keysBad("device", std::move(replayed));
    for (const Device* d : listed) {
        if (acceptedWithSameKey(*d, replayed)) continue;
        if (!pin) return answer.keysBad("not-accepted", std::move(replayed));
        return answer.codeChanged("not-accepted", std::move(replayed));
    }
    const E2E::Digest digest = E2E::anchorsDigest(replayed.anchors);
    const std::string digestHex = Hex::encode(digest);
    std::vector<Event> events;
    if (pin) {
        if (auto broken = pinBroken(*pin, records, replayed, digestHex))
            return answer.codeChanged(*broken, std::move(replayed));
        events = addedSince(*pin, replayed);
    }
    const Record& last = records.back();
    Pin next{digestHex, last.seq.value_or(0), last.head.value_or(std::string()), std::nullopt};
    return answer.ok(std::move(next), std::move(events), std::move(replayed));
}

bool sameAnswer(const PersonKeys& a, const PersonKeys& b) {
    if (a.personId != b.personId) return false;
    static const std::vector<Record> none;
    const auto& logA = a.trust ? *a.trust : none;
    const auto& logB = b.trust ? *b.trust : none;
    if (logA.size() != logB.size()) return false;
    if (!logA.empty() && logA.back().head != logB.back().head) return false;
    auto lines = [](const PersonKeys& keys) {
        std::set<std::string> out;
        for (const Device& d : keys.devices)
            if (d.status != kPending) out.insert(d.deviceId + " " + canonical(d.publicKey) + " " + canonical(d.encryptionKey));
        return out;
    };
    return lines(a) == lines(b);
}

}
