#include "Messages/E2E/core/TrustLogReplay.h"

#include <set>

#include "Base/core/Base64.h"
#include "Base/core/InternetDate.h"

namespace DeviceTrust {

bool Replay::operator==(const Replay& o) const {
    return head == o.head && voids == o.voids && accepted == o.accepted && removed == o.removed &&
           revoked == o.revoked && anchors == o.anchors && recovery == o.recovery && retired == o.retired &&
           disputes == o.disputes && headMismatch == o.headMismatch;
}

namespace {
using Why = std::optional<std::string>;

std::string text(const std::optional<std::string>& value) { return value.value_or(std::string()); }

std::string canonicalKey(const Record& r) {
    return r.publicKey ? E2E::canonicalBase64(*r.publicKey).value_or(std::string()) : std::string();
}

// The record's device id must name its own key, so nobody can slip a key in under another device's id.
bool keyMatches(const Record& r) {
    if (!r.publicKey) return false;
    auto bytes = Base64::decode(*r.publicKey);
    return bytes && text(r.deviceId) == E2E::deviceId(*bytes);
}

// A device waiting out its undo window keeps the key it was accepted with, so a restore brings back
// exactly that key and a contest is checked against it.
struct Pending {
    std::int64_t seq = 0;
    std::int64_t atMs = 0;
    std::string key;
};

// One pass over one log. The working state dies with the call.
class Run {
public:
    Run(std::string_view personId, std::int64_t nowMs, SignatureChecks checks)
        : personId_(personId), nowMs_(nowMs), checks_(checks) {}

    Replay finish(const std::vector<Record>& records) {
        for (const Record& record : records) step(record);
        closeWindows(nowMs_);
        for (const auto& [device, p] : pending_) out_.removed.push_back({device, p.seq, p.atMs});
        out_.revoked.assign(revoked_.begin(), revoked_.end());
        out_.retired.assign(retired_.begin(), retired_.end());
        out_.accepted = accepted_;
        out_.recovery = recovery_;
        out_.head = head_;
        return std::move(out_);
    }

private:
    void step(const Record& r) {
        const auto t = InternetDate::millis(r.at);
        if (t) closeWindows(*t);
        const std::string computed = recordHead(head_, r);
        if (!r.head || *r.head != computed) out_.headMismatch.push_back(r.seq.value_or(0));
        if (Why why = judge(r)) out_.voids.push_back({r.seq.value_or(0), *why});
        head_ = computed;
        if (r.kind != kRoot) rootsOpen_ = false;
    }

    Why judge(const Record& r) {
        if (!r.kind || !kinds().contains(*r.kind) || !wellFormed(r) || !r.seq) return "kind";
        if (r.v == 2 && r.prev != head_) return "prev";
        const std::int64_t t = *InternetDate::millis(r.at);   // well formed, so the time reads
        const std::string& kind = *r.kind;
        if (kind == kRoot) return root(r);
        if (kind == kEndorse) return endorse(r, t);
        if (kind == kRemove) return text(r.by) == text(r.deviceId) ? removeSelf(r) : remove(r, t);
        if (kind == kContest) return contest(r, t);
        if (kind == kRestore) return restore(r);
        return recovery(r);
    }

    Why root(const Record& r) {
        if (!rootsOpen_) return "root";
        if (!keyMatches(r)) return "key";
        const std::string d = *r.deviceId;
        if (isKnownOrRecovery(d)) return "subject";
        const std::string k = canonicalKey(r);
        out_.anchors.push_back({d, k});
        accept(d, k);
        return {};
    }

    Why endorse(const Record& r, std::int64_t t) {
        const std::string b = text(r.by), d = *r.deviceId;
        std::string signingKey;
        bool byRecovery = false;
        if (auto it = accepted_.find(b); it != accepted_.end()) {
            signingKey = it->second;
        } else if (recovery_ && recovery_->deviceId == b && recovery_->canEndorse && r.v == 2) {
            signingKey = recovery_->publicKey;
            byRecovery = true;
        } else {
            return "signer";
        }
        if (!keyMatches(r)) return "key";
        if (isKnownOrRecovery(d)) return "subject";
        if (r.v == 2 && endorsementsNear(t) >= kEndorsementsPerRatePeriod) return "rate";
        if (!signatureHolds(r, signingKey)) return "signature";
        accept(d, canonicalKey(r));
        out_.endorsements.push_back({*r.seq, b, d, t});
        if (byRecovery) recovery_->canEndorse = false;
        return {};
    }

    Why removeSelf(const Record& r) {
        const std::string d = *r.deviceId;
        auto it = accepted_.find(d);
        if (it == accepted_.end()) return "signer";
        if (canonicalKey(r) != it->second) return "subject";
        if (!signatureHolds(r, it->second)) return "signature";
        leave(d);
        revoked_.insert(d);
        return {};
    }

    Why remove(const Record& r, std::int64_t t) {
        const std::string b = text(r.by), d = *r.deviceId;
        std::string signingKey;
        bool byRecovery = false;
        if (auto it = accepted_.find(b); it != accepted_.end()) {
            signingKey = it->second;
        } else if (recovery_ && recovery_->deviceId == b && recovery_->canRemove) {
            signingKey = recovery_->publicKey;
            byRecovery = true;
        } else {
            return "signer";
        }
        auto it = accepted_.find(d);
        if (it == accepted_.end() || canonicalKey(r) != it->second) return "subject";
        if (removalNear(t)) return "rate";
        if (!signatureHolds(r, signingKey)) return "signature";
        if (byRecovery) recovery_->canRemove = false;
        takeOut(d, *r.seq, t);
        const RemovalRecord removal{*r.seq, b, d, t};
        removalRecords_.insert_or_assign(*r.seq, removal);
        out_.removals.push_back(removal);
        return {};
    }

    Why contest(const Record& r, std::int64_t t) {
        const std::string d = *r.deviceId;
        if (text(r.by) != d) return "signer";
        const std::int64_t ref = *r.refSeq;
        if (ref >= *r.seq) return "subject";
        auto found = removalRecords_.find(ref);
        if (found == removalRecords_.end() || found->second.deviceId != d) return "subject";
        const RemovalRecord removal = found->second;
        if (contested_.contains(ref)) return "contested";
        if (t >= removal.atMs + kUndoWindowMs) return "window";
        auto p = pending_.find(d);
        if (p == pending_.end() || p->second.seq != ref) return "subject";
        if (!signatureHolds(r, p->second.key)) return "signature";
        contested_.insert(ref);
        out_.contests[ref] = *r.seq;
        out_.disputes.push_back(*r.seq);
        sweepAfterContest(removal.by, d, *r.seq, t);
        return {};
    }

    // The remover is suspect now, and so is every device it or the contesting device brought in just
    // before: all of them wait out a window of their own.
    void sweepAfterContest(const std::string& remover, const std::string& contester, std::int64_t seq,
                           std::int64_t t) {
        if (accepted_.contains(remover)) {
            takeOut(remover, seq, t);
        } else if (recovery_ && recovery_->deviceId == remover) {
            retireRecovery();
        }
        for (const Endorsement& e : out_.endorsements) {
            if ((e.by == remover || e.by == contester) && e.atMs >= t - kUndoWindowMs && accepted_.contains(e.deviceId))
                takeOut(e.deviceId, seq, t);
        }
    }

    Why restore(const Record& r) {
        const std::string b = text(r.by), d = *r.deviceId;
        auto signer = accepted_.find(b);
        if (signer == accepted_.end()) return "signer";
        auto p = pending_.find(d);
        if (p == pending_.end() || p->second.seq != *r.refSeq) {
            auto closed = closed_.find(d);
            return closed != closed_.end() && closed->second == *r.refSeq ? "window" : "subject";
        }
        if (!signatureHolds(r, signer->second)) return "signature";
        accepted_[d] = p->second.key;
        pending_.erase(p);
        out_.restores.push_back({*r.seq, d, *r.refSeq});
        return {};
    }

    Why recovery(const Record& r) {
        const std::string b = text(r.by), d = *r.deviceId;
        auto signer = accepted_.find(b);
        if (signer == accepted_.end()) return "signer";
        if (!keyMatches(r)) return "key";
        if (isKnownOrRecovery(d)) return "subject";
        if (!signatureHolds(r, signer->second)) return "signature";
        retireRecovery();
        recovery_ = RecoveryKey{d, canonicalKey(r), b, true, true};
        return {};
    }

    bool signatureHolds(const Record& r, const std::string& signingKey) const {
        if (!checks_.enabled()) return true;
        auto signedBytes = statement(personId_, r);
        return signedBytes && verify(signingKey, *signedBytes, r.sig);
    }

    bool isKnownOrRecovery(const std::string& id) const {
        return known_.contains(id) || retired_.contains(id) || (recovery_ && recovery_->deviceId == id);
    }

    std::size_t endorsementsNear(std::int64_t t) const {
        std::size_t count = 0;
        for (const Endorsement& e : out_.endorsements)
            if (t - e.atMs < kRatePeriodMs) ++count;
        return count;
    }

    bool removalNear(std::int64_t t) const {
        for (const auto& [seq, removal] : removalRecords_)
            if (!contested_.contains(seq) && t - removal.atMs < kRatePeriodMs) return true;
        return false;
    }

    void accept(const std::string& device, const std::string& key) {
        accepted_[device] = key;
        known_.insert(device);
    }

    void takeOut(const std::string& device, std::int64_t seq, std::int64_t t) {
        const std::string key = accepted_.at(device);
        leave(device);
        pending_[device] = Pending{seq, t, key};
    }

    void leave(const std::string& device) {
        accepted_.erase(device);
        if (recovery_ && recovery_->addedBy == device) retireRecovery();
    }

    void retireRecovery() {
        if (!recovery_) return;
        retired_.insert(recovery_->deviceId);
        recovery_.reset();
    }

    void closeWindows(std::int64_t t) {
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (it->second.atMs + kUndoWindowMs <= t) {
                revoked_.insert(it->first);
                closed_[it->first] = it->second.seq;
                it = pending_.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::string personId_;
    std::int64_t nowMs_;
    SignatureChecks checks_;

    Replay out_;
    std::string head_{zeroHead};
    bool rootsOpen_ = true;
    std::map<std::string, std::string> accepted_;
    std::set<std::string> known_;
    std::map<std::string, Pending> pending_;
    std::set<std::string> revoked_;
    std::map<std::string, std::int64_t> closed_;
    std::optional<RecoveryKey> recovery_;
    std::set<std::string> retired_;
    std::map<std::int64_t, RemovalRecord> removalRecords_;
    std::set<std::int64_t> contested_;
};
}

Replay replay(std::string_view personId, const std::vector<Record>& records, std::int64_t nowMs,
              SignatureChecks checks) {
    return Run(personId, nowMs, checks).finish(records);
}

}
