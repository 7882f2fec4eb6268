#include "Messages/E2E/app/E2EVectors.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>

#include <nlohmann/json.hpp>

#include "Base/core/Base64.h"
#include "Base/core/Hex.h"
#include "Api/core/Ed25519.h"
#include "Base/core/InternetDate.h"
#include "Messages/E2E/core/E2EStatements.h"
#include "Messages/E2E/core/E2EWrap.h"
#include "Messages/E2E/core/GroupChainSigners.h"
#include "Messages/E2E/core/Hpke.h"
#include "Messages/Store/core/GroupChain.h"
#include "Messages/E2E/core/EnvelopeOpening.h"
#include "Messages/E2E/core/MessageCrypto.h"
#include "Messages/E2E/core/PersonKeyCheck.h"
#include "Messages/E2E/core/SendDecision.h"
#include "Messages/E2E/core/TrustLogReplay.h"

namespace E2EVectors {
namespace {
using json = nlohmann::json;
using Check = std::function<void(const std::string& name, bool holds)>;

constexpr int kAncestors = 12;

// Value readers: a missing or malformed value reads as empty (or the default given).
Bytes hexAt(const json& j, std::string_view key) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return {};
    return E2E::data(it->get<std::string>()).value_or(Bytes{});
}
Bytes b64At(const json& j, std::string_view key) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return {};
    return Base64::decode(it->get<std::string>()).value_or(Bytes{});
}
std::string textAt(const json& j, std::string_view key, std::string fallback = {}) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : fallback;
}
std::optional<std::int64_t> intAt(const json& j, std::string_view key) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<std::int64_t>();
}
template <class T>
std::optional<T> decode(const json& j) {
    try {
        return j.get<T>();
    } catch (...) {
        return std::nullopt;
    }
}
// A list counts as absent as a whole when any element is not of the kind expected.
const json& listAt(const json& j, std::string_view key, json::value_t kind) {
    static const json empty = json::array();
    const auto it = j.find(key);
    if (it == j.end() || !it->is_array()) return empty;
    for (const auto& e : *it)
        if (e.type() != kind && !(kind == json::value_t::number_integer && e.is_number_integer())) return empty;
    return *it;
}
std::string utf8(const Bytes& bytes) { return QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()),
                                                                static_cast<qsizetype>(bytes.size())).toStdString(); }
std::string isoMs(std::int64_t ms) {
    return InternetDate::text(std::chrono::system_clock::time_point(std::chrono::milliseconds(ms)),
                              InternetDate::Fraction::milliseconds);
}
std::string plain(const json& j, std::string_view key) {
    const auto it = j.find(key);
    if (it == j.end()) return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

// ---- trust.json

bool replayHolds(const json& c) {
    const auto records = c.contains("records") ? decode<std::vector<DeviceTrust::Record>>(c["records"]) : std::nullopt;
    const auto expectIt = c.find("expect");
    if (!records || expectIt == c.end() || !expectIt->is_object()) return false;
    const json& e = *expectIt;
    const auto r = DeviceTrust::replay(textAt(c, "personId"), *records, intAt(c, "now").value_or(0));
    if (!e.contains("head") || !e["head"].is_string() || e["head"] != r.head) return false;
    std::vector<std::string> voids, expectedVoids;
    for (const auto& v : r.voids) voids.push_back(std::to_string(v.seq) + ":" + v.why);
    for (const auto& v : listAt(e, "void", json::value_t::object))
        expectedVoids.push_back(std::to_string(intAt(v, "seq").value_or(-1)) + ":" + textAt(v, "why"));
    if (voids != expectedVoids) return false;
    const auto& accepted = listAt(e, "accepted", json::value_t::object);
    if (r.accepted.size() != accepted.size()) return false;
    for (const auto& a : accepted) {
        const auto it = r.accepted.find(textAt(a, "deviceId"));
        if ((it == r.accepted.end() ? std::string() : it->second) != textAt(a, "publicKey")) return false;
    }
    std::vector<std::string> removed, expectedRemoved;
    for (const auto& m : r.removed)
        removed.push_back(m.deviceId + " " + std::to_string(m.seq) + " " + isoMs(m.atMs) + " " +
                          isoMs(m.atMs + DeviceTrust::kUndoWindowMs));
    for (const auto& m : listAt(e, "removed", json::value_t::object))
        expectedRemoved.push_back(plain(m, "deviceId") + " " + plain(m, "seq") + " " + plain(m, "at") + " " +
                                  plain(m, "windowEndsAt"));
    if (removed != expectedRemoved) return false;
    const auto texts = [&](std::string_view key) {
        std::vector<std::string> out;
        for (const auto& t : listAt(e, key, json::value_t::string)) out.push_back(t.get<std::string>());
        return out;
    };
    const auto numbers = [&](std::string_view key) {
        std::vector<std::int64_t> out;
        for (const auto& n : listAt(e, key, json::value_t::number_integer)) out.push_back(n.get<std::int64_t>());
        return out;
    };
    if (r.revoked != texts("revoked")) return false;
    const auto anchors = e.contains("anchors") ? decode<std::vector<E2E::Anchor>>(e["anchors"]) : std::nullopt;
    if (r.anchors != anchors.value_or(std::vector<E2E::Anchor>{})) return false;
    if (const auto it = e.find("recovery"); it != e.end() && it->is_object()) {
        const DeviceTrust::RecoveryKey expected{textAt(*it, "deviceId"), textAt(*it, "publicKey"), textAt(*it, "addedBy"),
                                                it->value("canEndorse", false), it->value("canRemove", false)};
        if (r.recovery != expected) return false;
    } else if (r.recovery) {
        return false;
    }
    return r.retired == texts("retired") && r.disputes == numbers("disputes") && r.headMismatch == numbers("headMismatch");
}

std::string decisionText(const DeviceTrust::Decision& d) {
    if (d.kind == DeviceTrust::Decision::Kind::refuse) return "refuse " + d.reason;
    std::string out = "send";
    for (const auto& w : d.wraps) out += " " + w;
    return out;
}

void trust(const json& file, const Check& check, std::map<std::string, int>& counts) {
    const auto& cases = listAt(file, "cases", json::value_t::object);
    check("trust at least 40 replay cases", cases.size() >= 40);
    for (const auto& c : cases) check("replay " + textAt(c, "name", "?"), replayHolds(c));
    counts["trust cases"] = static_cast<int>(cases.size());

    const auto& clients = listAt(file, "clients", json::value_t::object);
    check("trust at least 30 client cases", clients.size() >= 30);
    for (const auto& c : clients) {
        const auto name = textAt(c, "name", "?");
        const auto people = c.find("people");
        const auto expect = c.find("expect");
        bool shaped = people != c.end() && people->is_object() && expect != c.end() && expect->is_object();
        if (shaped)
            for (const auto& [_, entry] : people->items()) shaped = shaped && entry.is_object();
        if (!shaped) {
            check("client " + name, false);
            continue;
        }
        bool verdict = true;
        const auto now = intAt(c, "now").value_or(0);
        std::map<std::string, DeviceTrust::Check> checks;
        for (const auto& [person, entry] : people->items()) {
            const auto pin = entry.contains("pin") ? decode<DeviceTrust::Pin>(entry["pin"]) : std::nullopt;
            const auto keys = entry.contains("keys") ? decode<DeviceTrust::PersonKeys>(entry["keys"]) : std::nullopt;
            if (keys) checks[person] = DeviceTrust::checkPerson(pin, *keys, now);
            else verdict = false;
        }
        const auto expectedPeople = expect->value("people", json::object());
        for (const auto& [person, expected] : expectedPeople.items()) {
            const auto kept = checks.find(person);
            if (kept == checks.end() || !expected.is_object()) {
                verdict = false;
                continue;
            }
            const auto& k = kept->second;
            std::vector<DeviceTrust::Event> events;
            for (const auto& ev : listAt(expected, "events", json::value_t::object))
                events.push_back({textAt(ev, "type"), textAt(ev, "deviceId"), intAt(ev, "seq").value_or(-1)});
            const auto reason = expected.contains("reason") && expected["reason"].is_string()
                                    ? std::optional(expected["reason"].get<std::string>())
                                    : std::nullopt;
            const auto verify = expected.contains("verify") && expected["verify"].is_string()
                                    ? std::optional(expected["verify"].get<std::string>())
                                    : std::nullopt;
            const auto pin = expected.contains("pin") ? decode<DeviceTrust::Pin>(expected["pin"]) : std::nullopt;
            const bool same = textAt(expected, "result") == DeviceTrust::text(k.result) && k.reason == reason &&
                              k.events == events &&
                              (k.verify ? verify == std::string(DeviceTrust::text(*k.verify)) : !verify) && k.pin == pin;
            if (!same) {
                check(name + ": " + person + " (got " + std::string(DeviceTrust::text(k.result)) + " " +
                          k.reason.value_or("-") + ")",
                      false);
                verdict = false;
            }
        }
        const auto send = c.find("send");
        const auto expectedSend = expect->find("send");
        if (send != c.end() && send->is_object() && expectedSend != expect->end() && expectedSend->is_object()) {
            std::vector<DeviceTrust::Recipient> recipients;
            auto listed = send->value("recipients", json::object());
            if (!listed.is_object()) listed = json::object();
            for (const auto& r : listAt(listed, "recipients", json::value_t::object))
                recipients.push_back({textAt(r, "personId"), textAt(r, "deviceId"), textAt(r, "publicKey"),
                                      textAt(r, "encryptionKey"), textAt(r, "encryptionSig"),
                                      r.contains("signedKey") ? decode<DeviceTrust::Device::Signed>(r["signedKey"])
                                                              : std::nullopt});
            const auto kind = DeviceTrust::sendKind(textAt(*send, "kind"));
            if (!kind) {
                check("client " + name, false);
                continue;
            }
            std::set<std::string, std::less<>> allowed;
            for (const auto& p : listAt(*send, "allowedPeople", json::value_t::string)) allowed.insert(p.get<std::string>());
            const auto decision = DeviceTrust::sendDecision(*kind, allowed, recipients, checks);
            DeviceTrust::Decision expected;
            if (expectedSend->value("send", false)) {
                std::vector<std::string> wraps;
                for (const auto& w : listAt(*expectedSend, "wraps", json::value_t::string)) wraps.push_back(w.get<std::string>());
                expected = DeviceTrust::Decision::send(std::move(wraps));
            } else {
                expected = DeviceTrust::Decision::refuse(textAt(*expectedSend, "reason", "?"));
            }
            if (decision != expected) check(name + ": send (got " + decisionText(decision) + ")", false);
            check("client " + name, verdict && decision == expected);
        } else {
            check("client " + name, verdict);
        }
    }
    counts["trust clients"] = static_cast<int>(clients.size());
}

// ---- envelope-v2.json

std::string openedText(const DeviceTrust::Opened& o) {
    if (const auto* a = o.accepted()) return "accept v" + std::to_string(a->version);
    const auto* r = o.refused();
    return "refuse " + std::to_string(r->step) + " " + r->why;
}

void envelopes(const json& file, const Check& check, std::map<std::string, int>& counts) {
    std::map<std::string, json> devices;
    for (const auto& d : listAt(file, "devices", json::value_t::object))
        if (d.contains("deviceId") && d["deviceId"].is_string()) devices[d["deviceId"].get<std::string>()] = d;
    const auto& all = listAt(file, "envelopes", json::value_t::object);
    check("envelope-v2 seven envelopes", all.size() == 7);
    for (const auto& e : all) {
        const auto label = "envelope " + textAt(e, "name", "?");
        const auto aad = E2E::joined({"quillory-msg-v2", textAt(e, "conversationId"), textAt(e, "senderPersonId"),
                                      textAt(e, "senderDeviceId"), textAt(e, "ref"),
                                      std::to_string(intAt(e, "epoch").value_or(0)), textAt(e, "class"),
                                      textAt(e, "commitment")});
        const auto body = hexAt(e, "body");
        const auto key = hexAt(e, "contentKey");
        check(label + " aad", aad == hexAt(e, "aad"));
        check(label + " wrapAad", E2E::wrapAad(aad, body) == hexAt(e, "wrapAad"));
        std::optional<E2E::OpenedContent> opened;
        try {
            opened = E2E::openContentV2(body, key, aad);
        } catch (...) {
        }
        if (!opened) {
            check(label + " opens", false);
        } else {
            check(label + " plaintext", e.contains("plaintext") && e["plaintext"].is_string() &&
                                            utf8(opened->plaintext) == e["plaintext"].get<std::string>());
            check(label + " padded length", intAt(e, "paddedLength") == static_cast<std::int64_t>(opened->padded.size()));
            if (e.contains("fk") && e["fk"].is_string()) {
                const auto digest = E2E::commitment(b64At(e, "fk"), opened->padded);
                check(label + " commitment", Base64::encode(digest) == textAt(e, "commitment"));
            } else {
                check(label + " no commitment", textAt(e, "commitment").empty());
            }
            const auto nonce = hexAt(e, "nonce");
            if (nonce.size() == 12) {
                bool same = false;
                try {
                    const auto text = textAt(e, "plaintext");
                    same = E2E::sealContentV2(E2E::pad(E2E::bytes(text)), key, nonce, aad) == body;
                } catch (...) {
                }
                check(label + " seals the same body", same);
            }
        }
        const auto sender = devices.find(textAt(e, "senderDeviceId"));
        if (sender == devices.end()) {
            check(label + " sender device", false);
            continue;
        }
        for (const auto& w : listAt(e, "wraps", json::value_t::object)) {
            const auto rid = textAt(w, "recipientDeviceId");
            const auto recipient = devices.find(rid);
            if (recipient == devices.end()) {
                check(label + " recipient " + rid, false);
                continue;
            }
            const auto name = label + " → " + rid;
            const auto wrapped = hexAt(w, "wrapped");
            check(name + " 85 bytes", wrapped.size() == 85);
            std::optional<std::int64_t> keyId;
            try {
                keyId = E2E::wrapKeyIdAnyVersion(wrapped);
            } catch (...) {
            }
            check(name + " key id", keyId == intAt(w, "signedKeyId"));
            check(name + " info", E2E::wrapInfoV2(rid) == hexAt(w, "info"));
            bool opens = false;
            try {
                opens = E2E::unwrapKeyV2(wrapped, hexAt(recipient->second, "signedKeyPrivate"), rid, hexAt(e, "wrapAad"),
                                         b64At(sender->second, "encryptionKey")) == key;
            } catch (...) {
            }
            check(name + " opens", opens);
        }
    }
    counts["envelope-v2 envelopes"] = static_cast<int>(all.size());

    const auto& receive = listAt(file, "receive", json::value_t::object);
    check("envelope-v2 21 receive cases", receive.size() == 21);
    for (const auto& c : receive) {
        const auto label = "receive " + textAt(c, "name", "?");
        const auto object = [&](std::string_view key) { return c.contains(key) && c[key].is_object(); };
        if (!object("me") || !object("received") || !object("context") || !object("expect")) {
            check(label, false);
            continue;
        }
        const json &me = c["me"], &r = c["received"], &context = c["context"], &expect = c["expect"];
        DeviceTrust::AcceptedDevices accepted;
        if (const auto it = context.find("accepted"); it != context.end() && it->is_object())
            for (const auto& [person, devicesOf] : it->items())
                if (devicesOf.is_object())
                    for (const auto& [device, hex] : devicesOf.items())
                        accepted[person][device] = hex.is_string() ? E2E::data(hex.get<std::string>()).value_or(Bytes{}) : Bytes{};
        std::set<std::string> seen;
        for (const auto& s : listAt(context, "seen", json::value_t::object))
            seen.insert(textAt(s, "deviceId") + '\0' + textAt(s, "ref"));
        DeviceTrust::Received received;
        received.conversationId = textAt(r, "conversationId");
        received.senderPersonId = textAt(r, "senderPersonId");
        received.senderDeviceId = textAt(r, "senderDeviceId");
        received.ref = textAt(r, "ref");
        received.epoch = intAt(r, "epoch").value_or(0);
        received.cls = textAt(r, "class");
        received.commitment = textAt(r, "commitment");
        received.sentAtMs = intAt(r, "sentAt").value_or(0);
        received.body = hexAt(r, "body");
        received.wrapped = hexAt(r, "wrapped");
        std::set<std::string, std::less<>> speakers;
        for (const auto& s : listAt(context, "speakers", json::value_t::string)) speakers.insert(s.get<std::string>());
        const std::optional<Bytes> blob = r.contains("blob") ? std::optional(hexAt(r, "blob")) : std::nullopt;
        const auto myKeyId = intAt(me, "signedKeyId");
        const auto privateKey = hexAt(me, "signedKeyPrivate");
        const auto result = DeviceTrust::open(
            received, textAt(me, "deviceId"),
            [&](std::uint32_t id) -> std::optional<Bytes> {
                if (myKeyId && *myKeyId == id) return privateKey;
                return std::nullopt;
            },
            accepted, speakers,
            [&](std::string_view device, std::string_view ref) {
                return seen.contains(std::string(device) + '\0' + std::string(ref));
            },
            intAt(context, "now").value_or(0), intAt(context, "cut"), blob);
        if (expect.value("accept", false)) {
            if (const auto* a = result.accepted())
                check(label, intAt(expect, "version") == a->version && expect.contains("plaintext") &&
                                 expect["plaintext"].is_string() && utf8(a->plaintext) == expect["plaintext"].get<std::string>());
            else
                check(label + " (got " + openedText(result) + ")", false);
        } else {
            const auto* refused = result.refused();
            check(label + " (got " + openedText(result) + ")",
                  refused && refused->step == intAt(expect, "step").value_or(0) && refused->why == textAt(expect, "why"));
        }
    }
    counts["envelope-v2 receive"] = static_cast<int>(receive.size());
}

// ---- hpke-auth.json

void hpke(const json& file, const Check& check, std::map<std::string, int>& counts) {
    const auto rfc = file.find("rfc9180");
    if (rfc == file.end() || !rfc->is_object()) {
        check("hpke-auth rfc9180 present", false);
    } else {
        const json& v = *rfc;
        check("rfc9180 mode 2", intAt(v, "mode") == 2);
        try {
            const auto skR = hexAt(v, "skRm");
            check("rfc9180 pkRm", Hpke::publicKeyOf(skR) == hexAt(v, "pkRm"));
            auto context = Hpke::setupRecipient(Hpke::Mode::auth, hexAt(v, "enc"), skR, hexAt(v, "info"), hexAt(v, "pkSm"));
            std::int64_t k = 0;
            for (const auto& e : listAt(v, "encryptions", json::value_t::object)) {
                if (intAt(e, "sequence_number") != k) continue;
                bool opens = false;
                try {
                    opens = context.open(hexAt(e, "aad"), hexAt(e, "ct")) == hexAt(e, "pt");
                } catch (...) {
                }
                check("rfc9180 opens sequence " + std::to_string(k), opens);
                ++k;
            }
            check("rfc9180 three sequences", k == 3);
            for (const auto& x : listAt(v, "exports", json::value_t::object)) {
                const auto length = static_cast<std::size_t>(intAt(x, "L").value_or(32));
                check("rfc9180 export", context.exportSecret(hexAt(x, "exporter_context"), length) == hexAt(x, "exported_value"));
            }
            counts["hpke-auth rfc9180"] = 1;
        } catch (const std::exception& error) {
            check(std::string("rfc9180: ") + error.what(), false);
        }
    }
    const auto& receivers = listAt(file, "receiver", json::value_t::object);
    check("hpke-auth four receiver wraps", receivers.size() == 4);
    for (const auto& r : receivers) {
        const auto name = "hpke receiver " + textAt(r, "name", "?");
        const auto skR = hexAt(r, "skR"), enc = hexAt(r, "enc"), info = hexAt(r, "info");
        std::optional<Hpke::Context> context;
        try {
            context.emplace(Hpke::setupRecipient(Hpke::Mode::auth, enc, skR, info, hexAt(r, "pkS")));
        } catch (...) {
            check(name, false);
            continue;
        }
        bool opens = false;
        try {
            opens = context->open(hexAt(r, "aad"), hexAt(r, "ct")) == hexAt(r, "pt");
        } catch (...) {
        }
        check(name, opens);
        try {
            auto other = Hpke::setupRecipient(Hpke::Mode::auth, enc, skR, info, Hpke::generateKeyPair().publicKey);
            bool refused = false;
            try {
                other.open(hexAt(r, "aad"), hexAt(r, "ct"));
            } catch (...) {
                refused = true;
            }
            check(name + " refuses another sender", refused);
        } catch (...) {
        }
    }
    counts["hpke-auth receiver"] = static_cast<int>(receivers.size());
}

// ---- statements-v2.json

// The vector set's test person and the two new-device codes its anchor cases must give.
constexpr std::string_view kVectorPerson = "pe_vectors_alice";
const std::vector<std::string> kNewDeviceCodes{"8B44 8A20 D29E 5183", "C4AF 19F7 7B48 A0EE"};

bool objectOfTexts(const json& j) {
    if (!j.is_object()) return false;
    for (const auto& [_, v] : j.items())
        if (!v.is_string()) return false;
    return true;
}

void statements(const json& file, const Check& check, std::map<std::string, int>& counts) {
    const auto& all = listAt(file, "statements", json::value_t::object);
    check("statements-v2 seven statements", all.size() == 7);
    const auto& signers = listAt(file, "signers", json::value_t::object);
    for (const auto& st : all) {
        const auto name = "statement " + textAt(st, "name", "?");
        json fields = json::object();
        for (const char* k : {"seq", "kind", "deviceId", "publicKey", "by", "refSeq", "v", "prev", "encryptionKey"})
            if (st.contains(k)) fields[k] = st[k];
        const auto record = decode<DeviceTrust::Record>(fields);
        const auto bytes = record ? DeviceTrust::statement(textAt(st, "personId"), *record) : std::nullopt;
        if (!bytes) {
            check(name, false);
            continue;
        }
        check(name + " bytes", *bytes == hexAt(st, "bytes"));
        const auto verifies = st.find("verifies");
        check(name + " signature", verifies != st.end() && verifies->is_boolean() &&
                                       DeviceTrust::verify(textAt(st, "signerPublicKey"), *bytes, textAt(st, "signature")) ==
                                           verifies->get<bool>());
        const auto signer = std::find_if(signers.begin(), signers.end(), [&](const json& e) {
            return e.value("deviceId", json()) == st.value("signer", json());
        });
        if (signer == signers.end()) continue;
        const auto key = Ed25519::PrivateKey::fromRaw(hexAt(*signer, "ed25519Seed"));
        if (!key) continue;
        try {
            const auto fresh = key->sign(*bytes);
            const auto pk = key->publicKey();
            check(name + " signer key", Base64::encode(pk) == textAt(st, "signerPublicKey"));
            check(name + " signs", E2E::verify(Bytes(fresh.begin(), fresh.end()), *bytes, Bytes(pk.begin(), pk.end())));
        } catch (...) {
        }
    }
    counts["statements-v2 statements"] = static_cast<int>(all.size());

    if (const auto chain = file.find("headChain"); chain == file.end() || !chain->is_object()) {
        check("statements-v2 headChain present", false);
    } else {
        check("head chain zero head", chain->contains("zeroHead") && (*chain)["zeroHead"] == DeviceTrust::zeroHead);
        const auto& records = listAt(*chain, "records", json::value_t::object);
        check("head chain eight records", records.size() == 8);
        std::string head(DeviceTrust::zeroHead);
        for (const auto& entry : records) {
            const auto record = entry.contains("record") ? decode<DeviceTrust::Record>(entry["record"]) : std::nullopt;
            if (!record) {
                check("head chain record", false);
                continue;
            }
            const auto seq = std::to_string(record->seq.value_or(0));
            check("head input seq " + seq, DeviceTrust::headInput(head, *record) == hexAt(entry, "headInput"));
            const auto next = DeviceTrust::recordHead(head, *record);
            check("head seq " + seq, textAt(entry, "head") == next && record->head == next);
            head = next;
        }
        counts["statements-v2 head chain"] = static_cast<int>(records.size());
    }

    const auto& anchorCases = listAt(file, "anchors", json::value_t::object);
    std::vector<std::string> codes;
    for (const auto& c : anchorCases) codes.push_back(textAt(c, "code", "(absent)"));
    check("anchors codes", codes == kNewDeviceCodes);
    for (const auto& c : anchorCases) {
        auto anchors = c.contains("anchors") ? decode<std::vector<E2E::Anchor>>(c["anchors"]) : std::nullopt;
        if (!anchors || !c.contains("newDevice") || !objectOfTexts(c["newDevice"])) {
            check("anchors case", false);
            continue;
        }
        const auto digest = E2E::anchorsDigest(*anchors);
        check("anchors digest", Hex::encode(digest) == textAt(c, "digest"));
        std::reverse(anchors->begin(), anchors->end());
        check("anchors digest in any order", E2E::anchorsDigest(*anchors) == digest);
        check("new-device code " + textAt(c, "code"),
              E2E::newDeviceCode(textAt(c, "personId"), digest, b64At(c["newDevice"], "publicKey"),
                                 b64At(c["newDevice"], "encryptionKey")) == textAt(c, "code"));
    }
    counts["statements-v2 anchors"] = static_cast<int>(anchorCases.size());

    const auto approval = file.find("approvalWithSwappedKeys");
    if (approval == file.end() || !approval->is_object() || !approval->contains("shown") ||
        !objectOfTexts((*approval)["shown"]) || !approval->contains("fetched") || !objectOfTexts((*approval)["fetched"])) {
        check("statements-v2 approvalWithSwappedKeys present", false);
    } else {
        const json& a = *approval;
        check("swapped keys show another code", a["shown"].value("code", json()) != a["fetched"].value("code", json()));
        const auto statementOver = [&](const json& keys) {
            return E2E::joined({E2E::kEndorseV2Label, kVectorPerson, textAt(a, "prev"), textAt(a, "endorser"),
                                textAt(keys, "deviceId"), E2E::canonicalBase64(textAt(keys, "publicKey")).value_or("")});
        };
        const auto verifiesOver = [&](const json& keys, std::string_view expectedKey) {
            const auto expected = a.find(expectedKey);
            return expected != a.end() && expected->is_boolean() &&
                   DeviceTrust::verify(textAt(a, "endorserPublicKey"), statementOver(keys),
                                       textAt(a, "signatureOverShown")) == expected->get<bool>();
        };
        check("approval verifies over the shown keys", verifiesOver(a["shown"], "verifiesOverShown"));
        check("approval does not verify over the fetched keys", verifiesOver(a["fetched"], "verifiesOverFetched"));
        counts["statements-v2 approval"] = 1;
    }

    const auto recovery = file.find("recovery");
    if (recovery == file.end() || !recovery->is_object()) {
        check("statements-v2 recovery present", false);
    } else {
        const json& r = *recovery;
        const auto secret = hexAt(r, "bytes");
        const auto reads = [](const std::string& typed) -> std::optional<Bytes> {
            try {
                return E2E::parseRecoveryCode(typed);
            } catch (...) {
                return std::nullopt;
            }
        };
        try {
            check("recovery code text", E2E::recoveryCodeText(secret) == textAt(r, "code"));
            check("recovery code reads back", reads(textAt(r, "code")) == secret);
            check("recovery seed", E2E::recoverySeed(secret) == hexAt(r, "seed"));
            const auto key = E2E::recoveryKey(secret);
            check("recovery public key", Base64::encode(key.publicKey) == textAt(r, "publicKey"));
            check("recovery id", key.deviceId == textAt(r, "recoveryId"));
        } catch (const std::exception& error) {
            check(std::string("recovery: ") + error.what(), false);
        }
        const auto& typed = listAt(r, "typed", json::value_t::object);
        for (const auto& t : typed) check("recovery typed " + textAt(t, "typed"), reads(textAt(t, "typed")) == hexAt(t, "bytes"));
        const auto& typos = listAt(r, "typos", json::value_t::object);
        for (const auto& t : typos) {
            const auto expected = textAt(t, "error") == "recovery code: typo" ? E2E::RecoveryCodeError::Kind::typo
                                                                            : E2E::RecoveryCodeError::Kind::length;
            const auto text = textAt(t, "typed");
            try {
                E2E::parseRecoveryCode(text);
                check("recovery typo " + text + " refused", false);
            } catch (const E2E::RecoveryCodeError& error) {
                check("recovery typo " + text + " refused as " +
                          (expected == E2E::RecoveryCodeError::Kind::typo ? "typo" : "length"),
                      error.kind() == expected);
            } catch (...) {
                check("recovery typo " + text + " refused", false);
            }
        }
        for (int i = 0; i < 20; ++i) {
            const auto bytes = E2E::random(20);
            check("recovery round trip", reads(E2E::recoveryCodeText(bytes)) == bytes);
        }
        counts["statements-v2 recovery"] = static_cast<int>(typos.size() + typed.size() + 1);
    }

    if (const auto mismatch = file.find("deviceIdMismatch"); mismatch == file.end() || !mismatch->is_object()) {
        check("statements-v2 deviceIdMismatch present", false);
    } else {
        const auto derived = E2E::deviceId(b64At(*mismatch, "publicKey"));
        check("device id derived", derived == textAt(*mismatch, "derivedDeviceId"));
        const auto claimed = mismatch->find("claimedDeviceId");
        const bool equal = claimed != mismatch->end() && claimed->is_string() && claimed->get<std::string>() == derived;
        const auto matches = mismatch->find("matches");
        check("device id mismatch", matches != mismatch->end() && matches->is_boolean() && matches->get<bool>() == equal);
    }
}

// ---- group-chain.json

void groupChain(const json& file, const Check& check, std::map<std::string, int>& counts) {
    const auto& cases = listAt(file, "cases", json::value_t::object);
    check("group-chain at least 7 cases", cases.size() >= 7);
    for (const auto& c : cases) {
        const auto name = "group-chain " + textAt(c, "name", "?");
        bool verdict = true;
        std::map<std::string, std::vector<DeviceTrust::Record>> logs;
        auto logsOf = c.value("logs", json::object());
        if (!logsOf.is_object()) logsOf = json::object();
        for (const auto& [person, log] : logsOf.items()) {
            const auto records = decode<std::vector<DeviceTrust::Record>>(log);
            const auto lastAt = records && !records->empty() ? InternetDate::millis(records->back().at) : std::nullopt;
            if (!lastAt) {
                verdict = false;
                continue;
            }
            if (verdict) verdict = DeviceTrust::replay(person, *records, *lastAt).headMismatch.empty();
            logs[person] = *records;
        }
        check(name + ": every log checks out", verdict && !logs.empty());
        std::vector<DeviceTrust::ChainChange> changes;
        for (const auto& ch : listAt(c, "changes", json::value_t::object)) {
            const auto actor = ch.value("actor", json::object());
            const auto seq = ch.find("trustSeq");
            changes.push_back({intAt(ch, "epoch").value_or(0), actor.is_object() ? textAt(actor, "personId") : "",
                               actor.is_object() ? textAt(actor, "deviceId") : "",
                               GroupChain::trustSeq(seq == ch.end() ? nullptr : &*seq)});
        }
        const auto verdicts = DeviceTrust::chainSigners(changes, logs);
        const auto& expect = listAt(c, "expect", json::value_t::object);
        bool same = !verdicts.empty() && verdicts.size() == expect.size();
        for (std::size_t i = 0; same && i < verdicts.size(); ++i) {
            const auto& e = expect[i];
            const auto& v = verdicts[i];
            const auto why = e.contains("why") && e["why"].is_string() ? std::optional(e["why"].get<std::string>()) : std::nullopt;
            same = !e.empty() && intAt(e, "epoch") == v.epoch && e.contains("ok") && e["ok"].is_boolean() &&
                   e["ok"].get<bool>() == v.ok && why == v.why && (!v.ok || v.publicKey);
        }
        check(name, same);
        ++counts["group-chain cases"];
    }
}

// ---- The seal round trips: this build's writer and reader agree with each other.

void sealRoundTrips(const Check& check) {
    const auto a = Hpke::generateKeyPair(), b = Hpke::generateKeyPair();
    const auto contentKey = E2E::random(32);
    Bytes wrapped;
    try {
        wrapped = E2E::wrapKeyV2(contentKey, {"dev", b.publicKey, 7}, a.privateKey, E2E::bytes("aad"));
    } catch (...) {
        check("wrap v2 seals", false);
        return;
    }
    const auto unwrap = [&](std::string_view device, std::string_view aad, const Bytes& sender) -> std::optional<Bytes> {
        try {
            return E2E::unwrapKeyV2(wrapped, b.privateKey, device, E2E::bytes(aad), sender);
        } catch (...) {
            return std::nullopt;
        }
    };
    std::optional<std::uint32_t> keyId;
    try {
        keyId = E2E::wrapKeyIdAnyVersion(wrapped);
    } catch (...) {
    }
    check("wrap v2 85 bytes, version 2, key id 7", wrapped.size() == 85 && wrapped[0] == 2 && keyId == 7u);
    check("wrap v2 opens", unwrap("dev", "aad", a.publicKey) == contentKey);
    check("wrap v2 refuses another sender", !unwrap("dev", "aad", Hpke::generateKeyPair().publicKey));
    check("wrap v2 refuses another device", !unwrap("other", "aad", a.publicKey));
    check("wrap v2 refuses another body", !unwrap("dev", "x", a.publicKey));

    const Bytes fixedFk(32, 0x5A);
    const auto stamped = [&](std::string_view text, std::int64_t seconds) {
        try {
            const auto out = E2E::stampMessage(E2E::bytes(text),
                                               std::chrono::system_clock::time_point(std::chrono::seconds(seconds)), fixedFk);
            return std::string(out.json.begin(), out.json.end());
        } catch (...) {
            return std::string();
        }
    };
    const auto fk64 = Base64::encode(fixedFk);
    check("stamp adds ts and fk", stamped(R"({"v":1,"t":"text","body":"hi"})", 1'793'613'600) ==
                                      R"({"v":1,"t":"text","body":"hi","ts":1793613600000,"fk":")" + fk64 + "\"}");
    check("stamp of {}", stamped("{}", 1) == R"({"ts":1000,"fk":")" + fk64 + "\"}");

    const auto now = std::chrono::system_clock::now();
    E2E::SealedV2 sealed;
    Bytes expected;
    try {
        const auto stamp = E2E::stampMessage(E2E::bytes(R"({"v":1,"t":"text","body":"Olá"})"), now, E2E::random(32));
        expected = stamp.json;
        const auto padded = E2E::pad(stamp.json);
        sealed.commitment = Base64::encode(E2E::commitment(stamp.fk, padded));
        const auto aad = E2E::joined({"quillory-msg-v2", "cv_1", "pe_a", "dA", "r1", "0", "message", sealed.commitment});
        const auto key = E2E::random(32);
        sealed.body = E2E::sealContentV2(padded, key, E2E::random(12), aad);
        sealed.wraps["dB"] = E2E::wrapKeyV2(key, {"dB", b.publicKey, 3}, a.privateKey, E2E::wrapAad(aad, sealed.body));
    } catch (...) {
        check("seal v2", false);
        return;
    }
    const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const DeviceTrust::Received received{"cv_1", "pe_a", "dA", "r1", 0, "message", sealed.commitment, nowMs,
                                         sealed.body, sealed.wraps.at("dB")};
    const auto open = [&](const DeviceTrust::AcceptedDevices& accepted, const std::set<std::string, std::less<>>& speakers,
                          bool anyId) {
        return DeviceTrust::open(
            received, "dB",
            [&](std::uint32_t id) -> std::optional<Bytes> {
                if (anyId || id == 3) return b.privateKey;
                return std::nullopt;
            },
            accepted, speakers, [](std::string_view, std::string_view) { return false; }, nowMs, std::nullopt,
            std::nullopt);
    };
    const auto opened = open({{"pe_a", {{"dA", a.publicKey}}}}, {"pe_a", "pe_b"}, false);
    check("seal v2 opens through receive",
          opened.accepted() && opened.accepted()->version == 2 && opened.accepted()->plaintext == expected);
    const auto refused = open({{"pe_a", {{"dA", Hpke::generateKeyPair().publicKey}}}}, {"pe_a"}, true);
    check("seal v2 refused with another sender's key",
          refused.refused() && refused.refused()->step == 4 && refused.refused()->why == "wrap");
}

std::optional<json> load(const std::filesystem::path& directory, const std::string& label, Outcome& outcome) {
    std::ifstream in(directory / (label + ".json"), std::ios::binary);
    std::optional<json> file;
    if (in) {
        try {
            file = json::parse(in);
        } catch (...) {
        }
    }
    if (!file || !file->is_object()) {
        outcome.failed.push_back(label + ".json loads");
        return std::nullopt;
    }
    return file;
}

bool holdsVectors(const std::filesystem::path& folder) {
    std::error_code error;
    return std::filesystem::exists(folder / "trust.json", error);
}

// The folders a checkout keeps the vectors in, relative to its root: the project's fixtures, and the
// shared folder beside a checkout of every client.
const std::filesystem::path kCheckoutFolders[] = {std::filesystem::path("resources") / "fixtures" / "e2e",
                                                  std::filesystem::path("shared") / "e2e"};

std::optional<std::filesystem::path> searchUp(std::filesystem::path start) {
    std::error_code error;
    auto path = std::filesystem::weakly_canonical(start, error);
    if (error) path = start.lexically_normal();
    for (int i = 0; i < kAncestors; ++i) {
        for (const auto& relative : kCheckoutFolders)
            if (holdsVectors(path / relative)) return path / relative;
        const auto parent = path.parent_path();
        if (parent == path) break;
        path = parent;
    }
    return std::nullopt;
}

std::string checkoutPlaces(const std::filesystem::path& start) {
    return "resources/fixtures/e2e or shared/e2e in " + start.string() + " and up to " + std::to_string(kAncestors - 1) +
           " folders above it";
}
}  // namespace

Search find(const std::optional<std::filesystem::path>& executable) {
    Search search;
    std::error_code error;
    if (const char* shared = std::getenv("QUILLORY_SHARED_DIR"); shared && *shared) {
        const auto candidate = std::filesystem::path(shared) / "e2e";
        search.looked.push_back(candidate.string() + " (named by QUILLORY_SHARED_DIR)");
        if (holdsVectors(candidate)) search.found = candidate;
        return search;
    }
    const auto here = std::filesystem::current_path(error);
    if (!error) {
        search.looked.push_back(checkoutPlaces(here));
        if ((search.found = searchUp(here))) return search;
    }
    auto own = executable;
    if (!own && QCoreApplication::instance()) own = QCoreApplication::applicationFilePath().toStdString();
    // The self-tests run before any application object exists: the kernel still knows the program.
    if (!own) {
        auto self = std::filesystem::read_symlink("/proc/self/exe", error);
        if (!error) own = std::move(self);
    }
    if (!own) return search;
    auto folder = std::filesystem::weakly_canonical(own->parent_path(), error);
    if (error) folder = own->parent_path().lexically_normal();
    const auto beside = folder / "resources" / "e2e";
    search.looked.push_back(beside.string() + " (the resource folder beside the program)");
    if (holdsVectors(beside)) {
        search.found = beside;
        return search;
    }
    search.looked.push_back(checkoutPlaces(folder));
    search.found = searchUp(folder);
    return search;
}

Outcome run(const std::filesystem::path& directory) {
    Outcome outcome;
    const Check check = [&](const std::string& name, bool holds) {
        if (holds) ++outcome.passed;
        else outcome.failed.push_back(name);
    };
    if (const auto file = load(directory, "hpke-auth", outcome)) hpke(*file, check, outcome.counts);
    if (const auto file = load(directory, "envelope-v2", outcome)) envelopes(*file, check, outcome.counts);
    if (const auto file = load(directory, "statements-v2", outcome)) statements(*file, check, outcome.counts);
    if (const auto file = load(directory, "trust", outcome)) trust(*file, check, outcome.counts);
    if (const auto file = load(directory, "group-chain", outcome)) groupChain(*file, check, outcome.counts);
    sealRoundTrips(check);
    return outcome;
}
}
