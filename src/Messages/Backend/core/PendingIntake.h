#pragma once
// What becomes of a received envelope that could not be taken in: parked until an update or an Accept,
// tried again, or dropped. The reasons and the parked record are Messages/Store's.
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Messages/Store/core/StateRecords.h"

namespace PendingIntake {
// The envelope cannot be judged now (no keys yet, a group chain whose signer's code changed, ...).
class NotNow : public std::runtime_error {
public:
    NotNow() : std::runtime_error("not now") {}
};

// The sender's safety code changed; the envelope waits for the user's Accept of that person.
class HoldForAccept : public std::runtime_error {
public:
    explicit HoldForAccept(std::string person)
        : std::runtime_error("held for accepting " + person), person_(std::move(person)) {}
    const std::string& person() const { return person_; }

private:
    std::string person_;
};

inline constexpr int kTriesBeforeParking = 3;
inline constexpr double kParkedLifeSeconds = 604'800;
inline constexpr std::size_t kParkedPerSender = 50;

struct Verdict {
    enum class Kind { park, drop, retry };
    Kind kind = Kind::drop;
    Reason reason = Reason::unavailable;   // park only
    bool operator==(const Verdict& other) const {
        return kind == other.kind && (kind != Kind::park || reason == other.reason);
    }
};

// A failure worth trying again later: the network, NotNow, or a server answer that may change (no
// status, 5xx, 401, 403, 408, 425, 429).
bool isPassing(const std::exception_ptr& error);
Verdict verdict(const std::exception_ptr& error, int tries);

// "1.4 (212)" from the build's short version and build number; "?" for either that is missing.
std::string currentBuild(const std::optional<std::string>& version, const std::optional<std::string>& build);
// The records younger than a week, in order.
std::vector<Parked> pruned(std::vector<Parked> list, MessageDate now);
// Who sent a parked envelope: its "sender"'s person, else the person named, else "".
std::string sender(const Parked& parked);
// The list with `parked` in place of any record of its id, at the end, pruned, and with at most 50
// records of its sender (the earliest go first).
std::vector<Parked> adding(Parked parked, std::vector<Parked> list, MessageDate now);
}
