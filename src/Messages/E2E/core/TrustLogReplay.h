#pragma once
// What a person's trust log means now: the accepted devices and their keys, the anchors it was planted
// with, removals still inside their undo window, devices gone for good, the recovery key, disputes, and
// every record that did not count with its reason. Nothing in the log is trusted blindly, and nothing
// here throws: a forged or damaged log only yields fewer accepted devices.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Messages/E2E/core/DeviceTrustRecords.h"
#include "Messages/E2E/core/E2EStatements.h"   // E2E::Anchor

namespace DeviceTrust {

inline constexpr std::int64_t kUndoWindowMs = 172'800'000;   // 48 hours
inline constexpr std::int64_t kRatePeriodMs = 86'400'000;    // 24 hours
inline constexpr std::size_t kEndorsementsPerRatePeriod = 4;

struct VoidRecord {
    std::int64_t seq = 0;
    std::string why;
    bool operator==(const VoidRecord&) const = default;
};

// A device inside its undo window: `seq` is the removal, or the contest that took the device out.
struct Removal {
    std::string deviceId;
    std::int64_t seq = 0;
    std::int64_t atMs = 0;
    bool operator==(const Removal&) const = default;
};

struct Endorsement {
    std::int64_t seq = 0;
    std::string by;
    std::string deviceId;
    std::int64_t atMs = 0;
    bool operator==(const Endorsement&) const = default;
};

struct RemovalRecord {
    std::int64_t seq = 0;
    std::string by;
    std::string deviceId;
    std::int64_t atMs = 0;
    bool operator==(const RemovalRecord&) const = default;
};

struct Restore {
    std::int64_t seq = 0;
    std::string deviceId;
    std::int64_t refSeq = 0;
    bool operator==(const Restore&) const = default;
};

struct RecoveryKey {
    std::string deviceId;
    std::string publicKey;   // canonical base64
    std::string addedBy;
    bool canEndorse = true;
    bool canRemove = true;
    bool operator==(const RecoveryKey&) const = default;
};

struct Replay {
    std::string head{zeroHead};
    std::vector<VoidRecord> voids;
    std::map<std::string, std::string> accepted;   // device id to canonical public key
    std::vector<Removal> removed;
    std::vector<std::string> revoked;
    std::vector<E2E::Anchor> anchors;
    std::optional<RecoveryKey> recovery;
    std::vector<std::string> retired;
    std::vector<std::int64_t> disputes;
    std::vector<std::int64_t> headMismatch;
    std::vector<Endorsement> endorsements;
    std::vector<RemovalRecord> removals;
    std::map<std::int64_t, std::int64_t> contests;   // contested removal's seq to the contest's seq
    std::vector<Restore> restores;

    // The history lists (endorsements, removals, contests, restores) are not part of what a replay
    // means, so two replays that differ only there are equal.
    bool operator==(const Replay& other) const;
};

struct SignatureChecksForTests;

// Whether replay verifies signatures. The app only ever has `checked()`; skipping them exists for tests
// that build logs without keys, and only the tests' own access type can make that value.
class SignatureChecks {
public:
    static constexpr SignatureChecks checked() { return SignatureChecks(true); }
    constexpr bool enabled() const { return enabled_; }

private:
    friend struct SignatureChecksForTests;
    constexpr explicit SignatureChecks(bool enabled) : enabled_(enabled) {}
    bool enabled_;
};

// Walks the records of `personId`'s log in the order given; windows are judged at `nowMs` at the end.
Replay replay(std::string_view personId, const std::vector<Record>& records, std::int64_t nowMs,
              SignatureChecks checks = SignatureChecks::checked());

}
