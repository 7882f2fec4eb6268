#pragma once
// How the end-to-end vector files write the answers of the trust and opening functions: the generator
// writes them into the files, and the vector tests write the code's answers the same way and compare,
// so one side of each comparison is always the committed file.
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Base/core/Base64.h"
#include "Messages/E2E/core/EnvelopeOpening.h"
#include "Messages/E2E/core/GroupChainSigners.h"
#include "Messages/E2E/core/PersonKeyCheck.h"
#include "Messages/E2E/core/SendDecision.h"
#include "Messages/E2E/core/TrustLogReplay.h"

namespace E2EVectorJson {

// Internet date-time in UTC with milliseconds, the form trust records carry.
inline std::string isoTime(std::int64_t ms) {
    const std::int64_t day = (ms >= 0 ? ms : ms - 86'399'999) / 86'400'000;
    const std::int64_t inDay = ms - day * 86'400'000;
    // Civil date from days since 1970-01-01 (Howard Hinnant's algorithm).
    const std::int64_t z = day + 719'468;
    const std::int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
    const std::int64_t doe = z - era * 146'097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    char out[128];
    std::snprintf(out, sizeof out, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%03lldZ", static_cast<long long>(y),
                  static_cast<long long>(m), static_cast<long long>(d), static_cast<long long>(inDay / 3'600'000),
                  static_cast<long long>(inDay / 60'000 % 60), static_cast<long long>(inDay / 1000 % 60),
                  static_cast<long long>(inDay % 1000));
    return out;
}

inline nlohmann::json replay(const DeviceTrust::Replay& r) {
    nlohmann::json j{{"head", r.head}};
    j["void"] = nlohmann::json::array();
    for (const auto& v : r.voids) j["void"].push_back({{"seq", v.seq}, {"why", v.why}});
    j["accepted"] = nlohmann::json::array();
    for (const auto& [id, key] : r.accepted) j["accepted"].push_back({{"deviceId", id}, {"publicKey", key}});
    j["removed"] = nlohmann::json::array();
    for (const auto& m : r.removed)
        j["removed"].push_back({{"deviceId", m.deviceId}, {"seq", m.seq}, {"at", isoTime(m.atMs)},
                                {"windowEndsAt", isoTime(m.atMs + DeviceTrust::kUndoWindowMs)}});
    j["revoked"] = r.revoked;
    j["anchors"] = r.anchors;
    if (r.recovery)
        j["recovery"] = {{"deviceId", r.recovery->deviceId}, {"publicKey", r.recovery->publicKey},
                         {"addedBy", r.recovery->addedBy}, {"canEndorse", r.recovery->canEndorse},
                         {"canRemove", r.recovery->canRemove}};
    j["retired"] = r.retired;
    j["disputes"] = r.disputes;
    j["headMismatch"] = r.headMismatch;
    return j;
}

inline nlohmann::json check(const DeviceTrust::Check& c) {
    nlohmann::json j{{"result", std::string(DeviceTrust::text(c.result))}};
    if (c.reason) j["reason"] = *c.reason;
    j["events"] = nlohmann::json::array();
    for (const auto& e : c.events) j["events"].push_back({{"type", e.type}, {"deviceId", e.deviceId}, {"seq", e.seq}});
    if (c.verify) j["verify"] = std::string(DeviceTrust::text(*c.verify));
    if (c.pin) j["pin"] = *c.pin;
    return j;
}

inline nlohmann::json decision(const DeviceTrust::Decision& d) {
    if (d.kind == DeviceTrust::Decision::Kind::send) return {{"send", true}, {"wraps", d.wraps}};
    return {{"send", false}, {"reason", d.reason}};
}

inline nlohmann::json opened(const DeviceTrust::Opened& o) {
    if (const auto* a = o.accepted())
        return {{"accept", true}, {"version", a->version}, {"plaintext", std::string(a->plaintext.begin(), a->plaintext.end())}};
    return {{"accept", false}, {"step", o.refused()->step}, {"why", o.refused()->why}};
}

inline nlohmann::json verdicts(const std::vector<DeviceTrust::ChainVerdict>& all) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& v : all) {
        nlohmann::json j{{"epoch", v.epoch}, {"ok", v.ok}};
        if (v.why) j["why"] = *v.why;
        list.push_back(j);
    }
    return list;
}

inline nlohmann::json recipient(const DeviceTrust::Recipient& r) {
    nlohmann::json j{{"personId", r.personId}, {"deviceId", r.deviceId}, {"publicKey", r.publicKey},
                     {"encryptionKey", r.encryptionKey}, {"encryptionSig", r.encryptionSig}};
    if (r.signedKey) j["signedKey"] = *r.signedKey;
    return j;
}

}
