#include "Messages/E2E/core/SendDecision.h"

#include <algorithm>
#include <functional>

#include "Messages/E2E/core/E2EStatements.h"
#include "Messages/E2E/core/GroupChainSigners.h"

namespace DeviceTrust {

std::optional<SendKind> sendKind(std::string_view raw) {
    for (SendKind kind : {SendKind::friend_, SendKind::group, SendKind::notice, SendKind::sealed})
        if (rawValue(kind) == raw) return kind;
    return std::nullopt;
}

std::string_view rawValue(SendKind kind) {
    switch (kind) {
    case SendKind::friend_: return "friend";
    case SendKind::group: return "group";
    case SendKind::notice: return "notice";
    case SendKind::sealed: return "sealed";
    }
    return "friend";
}

namespace {
const Check* checkOf(const std::map<std::string, Check>& people, const Recipient& r) {
    auto it = people.find(r.personId);
    return it == people.end() ? nullptr : &it->second;
}

// The passes run one after another over the whole list, which fixes which reason wins when several
// recipients fail for different reasons.
using Pass = std::function<bool(const Recipient&)>;
}

Decision sendDecision(SendKind, const std::set<std::string, std::less<>>& allowedPeople,
                      const std::vector<Recipient>& recipients, const std::map<std::string, Check>& people) {
    if (recipients.empty()) return Decision::send({});
    const std::pair<Pass, std::string_view> passes[] = {
        {[&](const Recipient& r) { return allowedPeople.contains(r.personId); }, "third-person"},
        {[](const Recipient& r) {
             return deviceSelfCheck(r.deviceId, r.publicKey, r.encryptionKey, r.encryptionSig, r.signedKey);
         },
         "keys-bad"},
        {[&](const Recipient& r) {
             const Check* c = checkOf(people, r);
             return c && c->result != Result::keysBad;
         },
         "keys-bad"},
        // From here on every recipient's person has a check.
        {[&](const Recipient& r) { return people.at(r.personId).result != Result::codeChanged; }, "code-changed"},
        {[&](const Recipient& r) {
             const auto& accepted = people.at(r.personId).accepted;
             auto it = accepted.find(r.deviceId);
             return it != accepted.end() && E2E::canonicalBase64(r.publicKey) == it->second;
         },
         "code-changed"},
    };
    for (const auto& [holds, reason] : passes)
        if (!std::all_of(recipients.begin(), recipients.end(), holds)) return Decision::refuse(std::string(reason));
    std::vector<std::string> wraps;
    wraps.reserve(recipients.size());
    for (const Recipient& r : recipients) wraps.push_back(r.deviceId);
    std::sort(wraps.begin(), wraps.end());
    return Decision::send(std::move(wraps));
}

}
