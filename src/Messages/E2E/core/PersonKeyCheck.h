#pragma once
// Whether a person's published keys can be trusted, judged against what was pinned for that person:
// the log must be one unbroken chain, every listed device must make consistent claims and be accepted
// by the log with the same key, the anchors may never change silently, and the pinned part of the log
// may never be rewritten. The first check pins what it finds.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Messages/E2E/core/DeviceTrustRecords.h"
#include "Messages/E2E/core/TrustLogReplay.h"

namespace DeviceTrust {

// What the app keeps per checked person.
struct Pin {
    std::string anchors;   // hex of the anchors digest
    std::int64_t seq = 0;
    std::string head;
    std::optional<std::string> verifiedAnchors;   // set by the caller when the user verified the code
    bool operator==(const Pin&) const = default;
};
void from_json(const nlohmann::json& j, Pin& pin);
void to_json(nlohmann::json& j, const Pin& pin);

enum class Result { ok, codeChanged, keysBad };
std::string_view text(Result result);   // "ok", "code-changed", "keys-bad"

enum class VerifyOutcome { kept, dropped };
std::string_view text(VerifyOutcome outcome);   // "kept", "dropped"

struct Event {
    std::string type;   // "device-added"
    std::string deviceId;
    std::int64_t seq = 0;
    bool operator==(const Event&) const = default;
};

struct Check {
    Result result = Result::keysBad;
    std::optional<std::string> reason;
    std::vector<Event> events;
    std::optional<VerifyOutcome> verify;
    std::optional<Pin> pin;                        // the pin to keep from now on
    std::map<std::string, std::string> accepted;   // device id to canonical public key
    std::optional<Replay> replay;                  // none when the chain fails

    // The replay is how the answer was reached, not part of it.
    bool operator==(const Check& other) const;
};

Check checkPerson(const std::optional<Pin>& pin, const PersonKeys& keys, std::int64_t nowMs);
// Whether the records are numbered from 1 without a gap and each names the head its predecessors make.
bool chainHolds(const std::vector<Record>& records);

// Whether two answers of the server describe the same devices and the same log, so a caller can tell
// that keys fetched again are still the ones the user looked at.
bool sameAnswer(const PersonKeys& a, const PersonKeys& b);

}
