#pragma once
// A group's membership is never taken on the server's word: every change is signed by the device that
// made it, and replaying the signed chain decides who is in, who owns the group, who are its admins and
// who is invited, and where the chain stops being acceptable. Pure functions; nothing is stored.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Messages/Store/core/MessageDate.h"
#include "Base/core/Bytes.h"

namespace GroupChain {
// Where a group's last verified change chain ended; a later fetch must extend it.
struct Head {
    std::int64_t epoch = 0;
    std::string digest;   // lower-case hex SHA-256

    bool operator==(const Head&) const = default;
};

// Decoding throws DecodeError naming the key.
void from_json(const nlohmann::json& j, Head& head);
void to_json(nlohmann::json& j, const Head& head);

// One signed change. For "create", "join", "leave" and "rename" the member is the actor themself.
struct Change {
    std::string change;   // "create", "add", "join", "remove", "leave", "owner", "rename", "admin", "unadmin"
    std::int64_t epoch = 0;
    std::string actorPerson;
    std::string actorDevice;
    std::string member;
    Bytes sig;                                // Ed25519 over the group change statement
    std::optional<MessageDate> at;            // carried for callers; never affects verification
    std::optional<std::string> atISO;
    std::optional<std::int64_t> trustSeq;     // where in the actor's trust log the signer was trusted
    bool operator==(const Change&) const = default;
};

// The state of a group after the accepted changes. `step` keeps admins within active, the owner out of
// admins, nobody both active and invited, and a `since` entry for every member who created or joined.
struct Result {
    std::set<std::string> active;
    std::optional<std::string> owner;
    std::set<std::string> admins;
    std::set<std::string> invited;
    std::map<std::string, std::int64_t> since;
    std::int64_t epoch = 0;
    std::optional<std::string> problem;   // "epoch N: reason" when the chain stopped

    // Who follows an owner who is gone: the earliest-joined admin, else the earliest-joined member;
    // ties go to the smaller person id.
    std::optional<std::string> heir(const std::optional<std::string>& excluding = std::nullopt) const;

    bool operator==(const Result&) const = default;
};

// The signer's raw Ed25519 key for (person, device, trust position); nothing for an unknown device.
using PublicKeyLookup = std::function<std::optional<Bytes>(
    const std::string& personId, const std::string& deviceId, std::optional<std::int64_t> trustSeq)>;

// Checks order, signer and signature of each change (in any order given) and applies the accepted
// ones. `listed` is who the server lists for the group (members and invitations), when known: an owner
// missing from it counts as gone. Never throws; a refusal is reported through `problem`.
Result verify(std::string_view groupId, const std::vector<Change>& changes,
              const std::optional<std::set<std::string>>& listed, const PublicKeyLookup& publicKey);

// Applies one change by the rules of who may do what, signatures aside. Nothing when applied;
// otherwise the reason, the result untouched.
std::optional<std::string> step(const Change& change, Result& result);

// The changes in chain order: by epoch, the server's order kept among equal epochs.
std::vector<Change> sorted(std::vector<Change> changes);

// What remembering a verified chain takes: the epoch of the last change through `through` (every change
// when none) and the SHA-256 of those changes' lines. Dates and trust positions stay out of the digest.
Head head(const std::vector<Change>& changes, std::optional<std::int64_t> through = std::nullopt);

// Whether the chain keeps, unchanged, the history a held head covers (true when nothing is held). The
// server may add at the end; it may not drop, reorder or rewrite what was verified.
bool extends(const std::vector<Change>& changes, const std::optional<Head>& held);

// Who was a member at an earlier epoch of a verified chain, so a removed member still speaks at the
// epochs they were in and nobody speaks before joining; the current members at or after its epoch.
std::set<std::string> activeAt(const std::vector<Change>& changes, std::int64_t epoch, const Result& current);

// A change's trust position from a decoded JSON value: whole numbers below 9e15 in magnitude only.
std::optional<std::int64_t> trustSeq(const nlohmann::json* value);

// One change of the server's list; nothing when the object cannot be read.
std::optional<Change> change(const nlohmann::json& object);
// The readable changes of the server's list, object by object; anything but an array gives none.
std::vector<Change> changes(const nlohmann::json& list);

}
