// Writes the end-to-end vector files (hpke-auth, statements-v2, group-chain, trust, envelope-v2) into the
// folder given as the only argument. Every key comes from a fixed seed and every random draw from a fixed
// queue, so two runs write the same bytes. The expected values are what the real functions compute; the
// HPKE auth-mode vector is RFC 9180's own, read from the RFC vector file given as the second argument.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/E2EVectorJson.h"
#include "Base/core/Hex.h"
#include "Base/core/InternetDate.h"
#include "Base/core/Text.h"
#include "Messages/E2E/core/E2EWrap.h"
#include "Messages/E2E/core/Hpke.h"
#include "support/TrustLogBuilder.h"

using nlohmann::json;
using TrustTest::kHour;
using TrustTest::kStart;
using TrustTest::LogBuilder;
using TrustTest::TestDevice;

namespace {
constexpr std::int64_t kDay = 24 * kHour;
constexpr std::int64_t kNow = kStart + 30 * kDay;   // the send and receive time of the envelopes
// The vector set's test person: the endorse statements and the approval are made for this id.
constexpr const char* kPerson = "pe_vectors_alice";
constexpr const char* kOtherPerson = "pe_vectors_bob";

std::string hex(const Bytes& b) { return Hex::encode(b); }
template <std::size_t N> std::string hex(const std::array<std::uint8_t, N>& b) { return Hex::encode(b); }
Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }
Bytes pattern(std::size_t n, std::uint8_t start, std::uint8_t step = 1) {
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(start + step * i);
    return out;
}
const TestDevice& dev(std::uint8_t n) {
    static std::map<std::uint8_t, TestDevice> made;
    return made.try_emplace(n, TestDevice::make(n)).first->second;
}

// ---- hpke-auth.json

// The "Auth Setup Information" block of the RFC vector file: setup values, encryptions, exports.
json rfcAuthVector(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::string line, key;
    bool inAuth = false;
    std::map<std::string, std::string> setup;
    std::vector<std::map<std::string, std::string>> encryptions, exports;
    std::map<std::string, std::string>* current = &setup;
    while (std::getline(in, line)) {
        if (line.rfind("### ", 0) == 0) {
            inAuth = line == "### Auth Setup Information";
            continue;
        }
        if (!inAuth || line.empty() || line.rfind("~~~", 0) == 0 || line.rfind("####", 0) == 0) continue;
        const auto colon = line.find(':');
        if (colon == std::string::npos) {   // a long value going on
            (*current)[key] += line;
            continue;
        }
        key = line.substr(0, colon);
        auto value = line.substr(colon + 1);
        if (!value.empty() && value[0] == ' ') value.erase(0, 1);
        if (key == "sequence number") current = &encryptions.emplace_back();
        if (key == "exporter_context") current = &exports.emplace_back();
        (*current)[key] = value;
    }
    json j{{"mode", std::stoi(setup.at("mode"))}, {"skRm", setup.at("skRm")}, {"pkRm", setup.at("pkRm")},
           {"pkSm", setup.at("pkSm")}, {"info", setup.at("info")}, {"enc", setup.at("enc")},
           {"shared_secret", setup.at("shared_secret")}};
    for (auto& e : encryptions)
        j["encryptions"].push_back(
            {{"sequence_number", std::stoi(e.at("sequence number"))}, {"pt", e.at("pt")}, {"aad", e.at("aad")}, {"ct", e.at("ct")}});
    for (auto& x : exports)
        j["exports"].push_back({{"exporter_context", x.at("exporter_context")}, {"L", std::stoi(x.at("L"))},
                                {"exported_value", x.at("exported_value")}});
    return j;
}

json receiverWraps() {
    const auto recipient = Hpke::deriveKeyPair(pattern(32, 0x51));
    const auto sender = Hpke::deriveKeyPair(pattern(32, 0x61));
    struct Case { const char* name; Bytes info, aad, pt; };
    const std::vector<Case> cases = {
        {"content key", E2E::wrapInfoV2("dev-b"), bytesOf("conversation aad"), pattern(32, 0xC0)},
        {"empty aad", E2E::wrapInfoV2("dev-c"), {}, pattern(32, 0x10)},
        {"empty plaintext", bytesOf("info"), bytesOf("aad"), {}},
        {"long plaintext", {}, pattern(7, 1), pattern(300, 0, 3)},
    };
    json list = json::array();
    std::uint8_t ephemeralSeed = 0x71;
    for (const auto& c : cases) {
        const auto ephemeral = Hpke::deriveKeyPair(pattern(32, ephemeralSeed++));
        auto s = Hpke::setupSender(Hpke::Mode::auth, recipient.publicKey, c.info, ephemeral, &sender);
        list.push_back({{"name", c.name}, {"skR", hex(recipient.privateKey)}, {"pkS", hex(sender.publicKey)},
                        {"info", hex(c.info)}, {"enc", hex(s.enc)}, {"aad", hex(c.aad)},
                        {"ct", hex(s.context.seal(c.aad, c.pt))}, {"pt", hex(c.pt)}});
    }
    return list;
}

// ---- statements-v2.json

// A log with one record of every signed kind, and a last endorsement signed by the wrong device.
LogBuilder statementLog() {
    LogBuilder log(kPerson);
    const auto &a = dev(1), &b = dev(2), &c = dev(3), &d = dev(4), &e = dev(5), &r = dev(9);
    log.root(a);
    log.root(b, kStart + 1000);
    log.endorse(a, c, kStart + kHour);
    const auto removal = log.remove(a, c, kStart + 2 * kHour);
    log.contest(c, removal, kStart + 3 * kHour);
    log.restore(b, c, removal, kStart + 4 * kHour);
    log.recovery(a, r, kStart + 5 * kHour);
    log.endorseFormatOne(a, d, kStart + 6 * kHour);
    auto forged = LogBuilder::signedAbout("endorse", b, e, kStart + 7 * kHour);
    forged.sig = a.sign(bytesOf("not this statement"));
    log.add(forged, nullptr);
    return log;
}

json recordFields(const DeviceTrust::Record& record) {
    json j = record;
    for (const char* k : {"sig", "at", "head"}) j.erase(k);
    return j;
}

json statements(const LogBuilder& log) {
    static const std::map<std::uint8_t, const char*> names = {
        {3, "endorse"}, {4, "remove"}, {5, "contest"}, {6, "restore"},
        {7, "recovery"}, {8, "endorse format 1"}, {9, "endorse signed by another device"}};
    std::map<std::string, const TestDevice*> byId;
    for (std::uint8_t n = 1; n <= 9; ++n) byId[dev(n).id] = &dev(n);
    json list = json::array();
    for (const auto& [seq, name] : names) {
        const auto& record = log.records().at(seq - 1);
        const Bytes bytes = *DeviceTrust::statement(kPerson, record);
        const TestDevice& signer = *byId.at(*record.by);
        json j = recordFields(record);
        j.update({{"name", name}, {"personId", kPerson}, {"bytes", hex(bytes)}, {"signerPublicKey", signer.publicKey},
                  {"signature", *record.sig}, {"signer", signer.id},
                  {"verifies", DeviceTrust::verify(signer.publicKey, bytes, record.sig)}});
        list.push_back(j);
    }
    return list;
}

json signers() {
    json list = json::array();
    for (std::uint8_t n : {1, 2, 3}) list.push_back({{"deviceId", dev(n).id}, {"ed25519Seed", hex(dev(n).key.raw())}});
    return list;
}

json headChain(const LogBuilder& log) {
    json records = json::array();
    std::string head(DeviceTrust::zeroHead);
    for (std::size_t i = 0; i < 8; ++i) {
        const auto& record = log.records().at(i);
        records.push_back({{"record", record}, {"headInput", hex(DeviceTrust::headInput(head, record))},
                           {"head", *record.head}});
        head = *record.head;
    }
    return {{"zeroHead", DeviceTrust::zeroHead}, {"records", records}};
}

std::string codeFor(std::string_view person, const E2E::Digest& digest, const TestDevice& d) {
    return E2E::newDeviceCode(person, digest, d.publicKeyBytes, d.encryptionKeyBytes);
}

E2E::Digest anchorsOfAandB() {
    const std::vector<E2E::Anchor> anchors = {{dev(1).id, dev(1).publicKey}, {dev(2).id, dev(2).publicKey}};
    return E2E::anchorsDigest(anchors);
}

json anchorCases() {
    struct Case { std::string person; std::vector<std::uint8_t> anchors; std::uint8_t newDevice; };
    json list = json::array();
    for (const auto& c : {Case{kPerson, {1, 2}, 3}, Case{kOtherPerson, {6}, 7}}) {
        std::vector<E2E::Anchor> anchors;
        for (auto n : c.anchors) anchors.push_back({dev(n).id, dev(n).publicKey});
        const auto digest = E2E::anchorsDigest(anchors);
        const auto& d = dev(c.newDevice);
        list.push_back({{"anchors", anchors}, {"digest", hex(digest)}, {"personId", c.person},
                        {"newDevice", {{"publicKey", d.publicKey}, {"encryptionKey", Base64::encode(d.encryptionKeyBytes)}}},
                        {"code", codeFor(c.person, digest, d)}});
    }
    return list;
}

json approvalWithSwappedKeys(const LogBuilder& log) {
    const auto &a = dev(1), &shown = dev(3), &fetched = dev(5);
    const std::string prev = *log.records().at(1).head;
    auto statementOver = [&](const TestDevice& d) {
        return E2E::joined({E2E::kEndorseV2Label, kPerson, prev, a.id, d.id, d.publicKey});
    };
    const std::string signature = a.sign(statementOver(shown));
    auto keys = [&](const TestDevice& d) {
        return json{{"deviceId", d.id}, {"publicKey", d.publicKey}, {"code", codeFor(kPerson, anchorsOfAandB(), d)}};
    };
    return {{"shown", keys(shown)}, {"fetched", keys(fetched)}, {"prev", prev}, {"endorser", a.id},
            {"endorserPublicKey", a.publicKey}, {"signatureOverShown", signature},
            {"verifiesOverShown", DeviceTrust::verify(a.publicKey, statementOver(shown), signature)},
            {"verifiesOverFetched", DeviceTrust::verify(a.publicKey, statementOver(fetched), signature)}};
}

json recovery() {
    const Bytes secret = pattern(20, 5, 13);
    const std::string code = E2E::recoveryCodeText(secret);
    const auto key = E2E::recoveryKey(secret);
    auto replaced = [](std::string s, char from, char to) {
        for (auto& ch : s) if (ch == from) ch = to;
        return s;
    };
    auto without = [](std::string s, char gone) {
        std::erase(s, gone);
        return s;
    };
    const std::string lower = Text::asciiLowered(code);
    const std::vector<std::string> typed = {code, lower, replaced(code, '-', ' '), without(code, '-'),
                                            replaced(replaced(code, '0', 'O'), '1', 'l')};
    json typedList = json::array();
    for (const auto& t : typed) typedList.push_back({{"typed", t}, {"bytes", hex(E2E::parseRecoveryCode(t))}});

    std::string oneOff = code;
    oneOff[3] = oneOff[3] == 'A' ? 'B' : 'A';
    std::string swapped = code;
    std::swap(swapped[0], swapped[1]);
    const std::vector<std::string> typoCandidates = {oneOff, swapped, code.substr(0, code.size() - 5),
                                                     code + "-AAAA", "", "U" + code.substr(1)};
    json typos = json::array();
    for (const auto& t : typoCandidates) {
        try {
            E2E::parseRecoveryCode(t);   // reads: not a typo after all
        } catch (const E2E::RecoveryCodeError& error) {
            typos.push_back({{"typed", t}, {"error", std::string("recovery code: ") + error.what()}});
        }
    }
    return {{"bytes", hex(secret)}, {"code", code}, {"seed", hex(E2E::recoverySeed(secret))},
            {"publicKey", Base64::encode(key.publicKey)}, {"recoveryId", key.deviceId},
            {"typed", typedList}, {"typos", typos}};
}

json statementsFile() {
    const LogBuilder log = statementLog();
    const auto& d = dev(4);
    return {{"statements", statements(log)}, {"signers", signers()}, {"headChain", headChain(log)},
            {"anchors", anchorCases()}, {"approvalWithSwappedKeys", approvalWithSwappedKeys(log)},
            {"recovery", recovery()},
            {"deviceIdMismatch", {{"publicKey", d.publicKey}, {"derivedDeviceId", E2E::deviceId(d.publicKeyBytes)},
                                  {"claimedDeviceId", dev(5).id}, {"matches", false}}}};
}

// ---- group-chain.json

json groupChainFile() {
    const auto &a = dev(1), &b = dev(2), &c = dev(3), &d = dev(6), &e = dev(7), &stranger = dev(8);
    LogBuilder alice(kPerson), bob(kOtherPerson);
    alice.root(a);
    alice.root(b, kStart + 1000);
    alice.endorse(a, c, kStart + kHour);           // seq 3
    alice.remove(a, b, kStart + 2 * kHour);        // seq 4
    bob.root(d);
    bob.endorse(d, e, kStart + kHour);             // seq 2
    const std::map<std::string, std::vector<DeviceTrust::Record>> logs = {{kPerson, alice.records()},
                                                                            {kOtherPerson, bob.records()}};
    using Change = DeviceTrust::ChainChange;
    struct Case { const char* name; std::vector<Change> changes; };
    const std::vector<Case> cases = {
        {"anchor from the start", {{1, kPerson, a.id, 1}}},
        {"endorsed device after its endorsement", {{1, kPerson, c.id, 3}, {2, kPerson, c.id, 4}}},
        {"endorsed device before its endorsement", {{1, kPerson, c.id, 2}}},
        {"device the log never named", {{1, kPerson, stranger.id, 4}}},
        {"removed device before and after its removal", {{1, kPerson, b.id, 3}, {2, kPerson, b.id, 4}}},
        {"device of another person", {{1, kPerson, d.id, 2}}},
        {"no trust position", {{1, kPerson, a.id, std::nullopt}}},
        {"position past the log", {{1, kOtherPerson, e.id, 9}}},
        {"two people, epochs out of order",
         {{3, kOtherPerson, e.id, 2}, {1, kPerson, a.id, 2}, {2, kOtherPerson, d.id, 1}, {3, kPerson, c.id, 3}}},
    };
    json list = json::array();
    for (const auto& c0 : cases) {
        json changes = json::array();
        for (const auto& ch : c0.changes) {
            json j{{"epoch", ch.epoch}, {"actor", {{"personId", ch.personId}, {"deviceId", ch.deviceId}}}};
            if (ch.trustSeq) j["trustSeq"] = *ch.trustSeq;
            changes.push_back(j);
        }
        list.push_back({{"name", c0.name}, {"logs", logs}, {"changes", changes},
                        {"expect", E2EVectorJson::verdicts(DeviceTrust::chainSigners(c0.changes, logs))}});
    }
    return {{"cases", list}};
}

// ---- trust.json

struct Scenario {
    const char* name;
    std::function<void(LogBuilder&)> build;
};

std::vector<Scenario> replayScenarios() {
    const auto &a = dev(1), &b = dev(2), &c = dev(3), &d = dev(4), &r = dev(9);
    auto anchors = [&](LogBuilder& l) { l.root(a); l.root(b, kStart + 1000); };
    return {
        {"two anchors", anchors},
        {"endorsed device", [=](LogBuilder& l) { anchors(l); l.endorse(a, c, kStart + kHour); }},
        {"removed device", [=](LogBuilder& l) { anchors(l); l.endorse(a, c, kStart + kHour); l.remove(b, c, kStart + 2 * kHour); }},
        {"contested removal", [=](LogBuilder& l) {
             anchors(l); l.endorse(a, c, kStart + kHour);
             l.contest(c, l.remove(b, c, kStart + 2 * kHour), kStart + 3 * kHour); }},
        {"restored device", [=](LogBuilder& l) {
             anchors(l); l.endorse(a, c, kStart + kHour);
             l.restore(a, c, l.remove(b, c, kStart + 2 * kHour), kStart + 3 * kHour); }},
        {"recovery key endorses", [=](LogBuilder& l) {
             anchors(l); l.recovery(a, r, kStart + kHour); l.endorse(r, d, kStart + 2 * kHour); }},
        {"format 1 endorsement", [=](LogBuilder& l) { anchors(l); l.endorseFormatOne(a, d, kStart + kHour); }},
        {"endorsement signed by another device", [=](LogBuilder& l) {
             anchors(l);
             auto rec = LogBuilder::signedAbout("endorse", a, c, kStart + kHour);
             rec.sig = b.sign(*DeviceTrust::statement(l.personId(), rec));
             l.add(rec, nullptr); }},
        {"stored head altered", [=](LogBuilder& l) {
             anchors(l); l.endorse(a, c, kStart + kHour);
             l.records()[1].head = std::string(64, 'f'); }},
        {"prev not the running head", [=](LogBuilder& l) {
             anchors(l);
             auto rec = LogBuilder::signedAbout("endorse", a, c, kStart + kHour);
             rec.prev = std::string(DeviceTrust::zeroHead);
             l.add(rec, &a); }},
        {"sequence gap", [=](LogBuilder& l) {
             anchors(l);
             auto rec = LogBuilder::signedAbout("endorse", a, c, kStart + kHour);
             rec.seq = 5;
             l.add(rec, &a); }},
        {"unknown kind", [=](LogBuilder& l) {
             anchors(l);
             auto rec = LogBuilder::about("promote", c, kStart + kHour);
             rec.by = a.id;
             rec.v = 2;
             l.add(rec, nullptr); }},
        {"endorsement burst", [=](LogBuilder& l) {
             anchors(l);
             for (std::uint8_t n = 10; n < 16; ++n) l.endorse(a, dev(n), kStart + kHour + n * 60'000); }},
        {"root after an endorsement", [=](LogBuilder& l) { anchors(l); l.endorse(a, c, kStart + kHour); l.root(d, kStart + 2 * kHour); }},
    };
}

json replayCases() {
    json list = json::array();
    struct Later { const char* label; std::int64_t ms; };
    const std::vector<Later> laters = {{"an hour later", kHour}, {"47 hours later", 47 * kHour}, {"49 hours later", 49 * kHour}};
    for (const auto& s : replayScenarios()) {
        LogBuilder log(kPerson);
        s.build(log);
        const std::int64_t last = *InternetDate::millis(log.records().back().at);
        for (const auto& later : laters) {
            const std::int64_t now = last + later.ms;
            list.push_back({{"name", std::string(s.name) + ", " + later.label}, {"personId", kPerson}, {"now", now},
                            {"records", log.records()},
                            {"expect", E2EVectorJson::replay(DeviceTrust::replay(kPerson, log.records(), now))}});
        }
    }
    return list;
}

struct Person {
    std::optional<DeviceTrust::Pin> pin;
    DeviceTrust::PersonKeys keys;
};

DeviceTrust::PersonKeys keysOf(const LogBuilder& log, std::vector<DeviceTrust::Device> listed) {
    DeviceTrust::PersonKeys k;
    k.personId = log.personId();
    k.devices = std::move(listed);
    k.trust = log.records();
    return k;
}

std::vector<std::pair<const char*, Person>> clientScenarios(std::int64_t now) {
    const auto &a = dev(1), &b = dev(2), &c = dev(3), &f = dev(6);
    LogBuilder base(kPerson);
    base.root(a);
    base.root(b, kStart + 1000);
    LogBuilder grown = base;
    grown.endorse(a, c, kStart + kHour);
    LogBuilder shrunk = grown;
    shrunk.remove(a, c, kStart + 2 * kHour);
    LogBuilder otherAnchors(kPerson);
    otherAnchors.root(a);
    otherAnchors.root(f, kStart + 1000);
    const auto pinOf = [now](const DeviceTrust::PersonKeys& k) { return *DeviceTrust::checkPerson(std::nullopt, k, now).pin; };
    const auto baseKeys = keysOf(base, {a.listing(), b.listing()});
    const auto grownKeys = keysOf(grown, {a.listing(), b.listing(), c.listing()});
    auto verified = pinOf(baseKeys);
    verified.verifiedAnchors = verified.anchors;
    auto badKey = c.listing();
    badKey.publicKey = dev(7).publicKey;
    auto badSig = c.listing();
    badSig.encryptionSig = a.sign(bytesOf("other"));
    auto pending = c.listing();
    pending.status = std::string(DeviceTrust::kPending);
    auto brokenChain = grown;
    brokenChain.records()[2].head = std::string(64, 'e');
    return {
        {"first check pins", {std::nullopt, grownKeys}},
        {"pin holds", {pinOf(grownKeys), grownKeys}},
        {"device added since the pin", {pinOf(baseKeys), grownKeys}},
        {"anchors changed", {pinOf(keysOf(otherAnchors, {a.listing(), f.listing()})), grownKeys}},
        {"verified code kept", {verified, grownKeys}},
        {"verified code dropped", {verified, keysOf(otherAnchors, {a.listing(), f.listing()})}},
        {"listed device the log never endorsed", {std::nullopt, keysOf(base, {a.listing(), b.listing(), c.listing()})}},
        {"listed key differs from the log", {std::nullopt, keysOf(grown, {a.listing(), b.listing(), badKey})}},
        {"encryption key not signed by the device", {std::nullopt, keysOf(grown, {a.listing(), b.listing(), badSig})}},
        {"pending device", {std::nullopt, keysOf(base, {a.listing(), b.listing(), pending})}},
        {"removed device still listed", {pinOf(grownKeys), keysOf(shrunk, {a.listing(), b.listing(), c.listing()})}},
        {"broken chain", {std::nullopt, keysOf(brokenChain, {a.listing(), b.listing(), c.listing()})}},
    };
}

std::vector<DeviceTrust::Recipient> recipientsOf(const DeviceTrust::PersonKeys& keys) {
    std::vector<DeviceTrust::Recipient> out;
    for (const auto& d : keys.devices)
        out.push_back({keys.personId, d.deviceId, d.publicKey, d.encryptionKey.value_or(""), d.encryptionSig.value_or(""),
                       d.signedKeys && !d.signedKeys->empty() ? std::optional(d.signedKeys->front()) : std::nullopt});
    return out;
}

json clientCases() {
    const std::int64_t now = kStart + 100 * kHour;
    const auto& stranger = dev(8);
    struct Send { const char* label; std::optional<DeviceTrust::SendKind> kind; bool stranger; };
    const std::vector<Send> sends = {{"", std::nullopt, false},
                                     {", friend send", DeviceTrust::SendKind::friend_, false},
                                     {", group send with a stranger", DeviceTrust::SendKind::group, true}};
    json list = json::array();
    for (const auto& [name, person] : clientScenarios(now)) {
        const auto check = DeviceTrust::checkPerson(person.pin, person.keys, now);
        json p{{"keys", person.keys}};
        if (person.pin) p["pin"] = *person.pin;
        for (const auto& send : sends) {
            json c{{"name", std::string(name) + send.label}, {"now", now}, {"people", {{kPerson, p}}},
                   {"expect", {{"people", {{kPerson, E2EVectorJson::check(check)}}}}}};
            if (send.kind) {
                auto recipients = recipientsOf(person.keys);
                if (send.stranger) recipients.push_back({"pe_vectors_stranger", stranger.id, stranger.publicKey,
                                                         "", "", std::nullopt});
                json rs = json::array();
                for (const auto& r : recipients) rs.push_back(E2EVectorJson::recipient(r));
                c["send"] = {{"kind", DeviceTrust::rawValue(*send.kind)}, {"allowedPeople", {kPerson}},
                             {"recipients", {{"recipients", rs}}}};
                c["expect"]["send"] = E2EVectorJson::decision(
                    DeviceTrust::sendDecision(*send.kind, {kPerson}, recipients, {{kPerson, check}}));
            }
            list.push_back(c);
        }
    }
    return list;
}

// ---- envelope-v2.json

struct EnvelopeDevice {
    std::string id;
    Hpke::KeyPair encryption;   // as sender
    Hpke::KeyPair signedKey;    // as recipient
    std::uint32_t signedKeyId;
};

const std::vector<EnvelopeDevice>& envelopeDevices() {
    static const std::vector<EnvelopeDevice> all = {
        {"dev-a", Hpke::deriveKeyPair(pattern(32, 0xA0)), Hpke::deriveKeyPair(pattern(32, 0xA1)), 1},
        {"dev-b", Hpke::deriveKeyPair(pattern(32, 0xB0)), Hpke::deriveKeyPair(pattern(32, 0xB1)), 7},
        {"dev-c", Hpke::deriveKeyPair(pattern(32, 0xC0)), Hpke::deriveKeyPair(pattern(32, 0xC1)), 300},
    };
    return all;
}

struct EnvelopeInput {
    const char* name;
    std::string cls;
    std::string json;
    std::int64_t epoch;
    std::string ref;
    std::vector<int> recipients;   // indexes into envelopeDevices
};

struct MadeEnvelope {
    EnvelopeInput in;
    Bytes aad, contentKey, nonce, fk;
    E2E::SealedV2 sealed;
};

MadeEnvelope makeEnvelope(const EnvelopeInput& in, std::uint8_t seed) {
    const auto& sender = envelopeDevices()[0];
    const bool stamped = E2E::messageClasses().count(in.cls) > 0;
    MadeEnvelope m{in, {}, pattern(32, seed), pattern(12, static_cast<std::uint8_t>(seed + 0x40)),
                   stamped ? pattern(32, static_cast<std::uint8_t>(seed + 0x80)) : Bytes{}, {}};
    E2E::FixedRandom random(m.fk);
    random.queue(m.contentKey);
    random.queue(m.nonce);
    std::vector<E2E::WrapTarget> targets;
    for (int i : in.recipients) {
        const auto& d = envelopeDevices()[static_cast<std::size_t>(i)];
        targets.push_back({d.id, d.signedKey.publicKey, d.signedKeyId});
        random.queue(pattern(32, static_cast<std::uint8_t>(seed + 0x20 + i)));
    }
    E2E::SealRequest request;
    request.content = E2E::bytes(in.json);
    request.stamp = stamped;
    request.now = std::chrono::system_clock::time_point(std::chrono::milliseconds(kNow));
    request.aadFor = [&](std::string_view commitment) {
        return E2E::messageAADV2("conv-1", kPerson, sender.id, in.ref, in.epoch, in.cls, commitment);
    };
    request.senderPrivateKey = sender.encryption.privateKey;
    request.targets = targets;
    m.sealed = E2E::sealV2(request, random);
    m.aad = request.aadFor(m.sealed.commitment);
    return m;
}

std::vector<MadeEnvelope> envelopes() {
    const std::vector<EnvelopeInput> inputs = {
        {"text to two devices", "message", R"({"v":1,"t":"text","body":"hello"})", 4, "ref-1", {1, 2}},
        {"touch", "touch", R"({"v":1,"t":"touch"})", 4, "ref-2", {1}},
        {"unstamped invite", "invite", R"({"invite":true,"group":"g-1"})", 0, "ref-3", {1, 2}},
        {"text over one padding block", "message", R"({"v":1,"t":"text","body":")" + std::string(300, 'x') + "\"}", 9, "ref-4", {1}},
        {"non-ASCII text", "message", R"({"v":1,"t":"text","body":"grüße ✓ 🙂"})", 4, "ref-5", {2}},
        {"reaction at epoch 0", "reaction", R"({"v":1,"t":"reaction","emoji":"👍"})", 0, "ref-6", {1}},
        {"empty ref", "message", R"({})", 12, "", {1, 2}},
    };
    std::vector<MadeEnvelope> out;
    std::uint8_t seed = 1;
    for (const auto& in : inputs) out.push_back(makeEnvelope(in, seed++));
    return out;
}

json envelopeJson(const MadeEnvelope& m) {
    const auto& sender = envelopeDevices()[0];
    const auto opened = E2E::openContentV2(m.sealed.body, m.contentKey, m.aad);
    json j{{"name", m.in.name}, {"conversationId", "conv-1"}, {"senderPersonId", kPerson}, {"senderDeviceId", sender.id},
           {"ref", m.in.ref}, {"class", m.in.cls}, {"epoch", m.in.epoch}, {"commitment", m.sealed.commitment},
           {"aad", hex(m.aad)}, {"body", hex(m.sealed.body)}, {"wrapAad", hex(E2E::wrapAad(m.aad, m.sealed.body))},
           {"contentKey", hex(m.contentKey)}, {"nonce", hex(m.nonce)},
           {"plaintext", std::string(opened.plaintext.begin(), opened.plaintext.end())},
           {"paddedLength", opened.padded.size()}};
    if (!m.fk.empty()) j["fk"] = Base64::encode(m.fk);
    j["wraps"] = json::array();
    for (const auto& [id, wrapped] : m.sealed.wraps)
        j["wraps"].push_back({{"recipientDeviceId", id}, {"wrapped", hex(wrapped)},
                              {"signedKeyId", E2E::wrapKeyIdAnyVersion(wrapped)}, {"info", hex(E2E::wrapInfoV2(id))}});
    return j;
}

// One receive case: an envelope as one device gets it, and that device's view of trust and time.
struct Receive {
    const char* name = "";
    DeviceTrust::Received received;
    int me = 1;
    std::optional<std::uint32_t> keyId;   // none: the device's own id
    DeviceTrust::AcceptedDevices accepted;
    std::vector<std::string> speakers{kPerson};
    bool seen = false;
    std::int64_t now = kNow;
    std::optional<std::int64_t> cut;
    std::optional<Bytes> blob;
};

DeviceTrust::Received receivedFrom(const MadeEnvelope& m, const std::string& device) {
    DeviceTrust::Received r;
    r.conversationId = "conv-1";
    r.senderPersonId = kPerson;
    r.senderDeviceId = envelopeDevices()[0].id;
    r.ref = m.in.ref;
    r.epoch = m.in.epoch;
    r.cls = m.in.cls;
    r.commitment = m.sealed.commitment;
    r.sentAtMs = kNow;
    r.body = m.sealed.body;
    r.wrapped = m.sealed.wraps.at(device);
    return r;
}

DeviceTrust::Received formatOne() {
    const auto& b = envelopeDevices()[1];
    DeviceTrust::Received r;
    r.conversationId = "conv-1";
    r.senderPersonId = kPerson;
    r.senderDeviceId = envelopeDevices()[0].id;
    r.ref = "ref-v1";
    r.epoch = 2;
    r.cls = "message";
    r.sentAtMs = kNow;
    const Bytes key = pattern(32, 0x33);
    const Bytes aad = E2E::messageAAD(r.conversationId, r.senderDeviceId, r.ref, r.epoch);
    const Bytes nonce = pattern(12, 0x44);
    r.body = E2E::sealContent(E2E::bytes(R"({"v":1,"t":"text","body":"old client"})"), key, aad, ByteView(nonce));
    E2E::FixedRandom random(pattern(32, 0x55));
    r.wrapped = E2E::wrap(key, b.signedKey.publicKey, b.signedKeyId, b.id, aad, random);
    return r;
}

std::vector<Receive> receiveCases(const std::vector<MadeEnvelope>& made) {
    const auto& a = envelopeDevices()[0];
    const DeviceTrust::AcceptedDevices trusted{{kPerson, {{a.id, a.encryption.publicKey}}}};
    auto base = [&](const char* name, std::size_t envelope, int me = 1) {
        Receive r;
        r.name = name;
        r.received = receivedFrom(made.at(envelope), envelopeDevices()[static_cast<std::size_t>(me)].id);
        r.me = me;
        r.accepted = trusted;
        return r;
    };
    std::vector<Receive> cases;
    auto add = [&](Receive r, const std::function<void(Receive&)>& change = {}) {
        if (change) change(r);
        cases.push_back(std::move(r));
    };
    add(base("text accepted", 0));
    add(base("text accepted by the second device", 0, 2));
    add(base("unstamped invite accepted", 2));
    add(base("long text accepted", 3));
    add(base("non-ASCII text accepted", 4, 2));
    add(base("format 1 accepted", 0), [&](Receive& r) { r.received = formatOne(); });
    add(base("format 1 after the grace", 0), [&](Receive& r) { r.received = formatOne(); r.cut = kNow - 8 * kDay; });
    add(base("unknown format", 0), [](Receive& r) { r.received.body[0] = 3; });
    add(base("sender device not accepted", 0), [](Receive& r) { r.accepted = {}; });
    add(base("sender accepted with another key", 0),
        [&](Receive& r) { r.accepted[kPerson][a.id] = envelopeDevices()[2].encryption.publicKey; });
    add(base("sender not a speaker", 0), [](Receive& r) { r.speakers = {kOtherPerson}; });
    add(base("signed prekey gone", 0), [](Receive& r) { r.keyId = 99; });
    add(base("wrap of another device", 0), [&](Receive& r) { r.received.wrapped = made[0].sealed.wraps.at("dev-c"); });
    add(base("wrapped key cut short", 0), [](Receive& r) { r.received.wrapped.pop_back(); });
    add(base("body altered", 0), [](Receive& r) { r.received.body[20] ^= 1; });
    add(base("epoch differs", 0), [](Receive& r) { r.received.epoch = 5; });
    add(base("class differs", 0), [](Receive& r) { r.received.cls = "touch"; });
    add(base("stale", 0), [](Receive& r) { r.now = kNow + 9 * kDay; });
    add(base("seen before", 0), [](Receive& r) { r.seen = true; });
    add(base("commitment of another message", 1), [&](Receive& r) {
        // The wrap and body still match each other; only the commitment inside the content disagrees.
        const auto& other = made[5];
        r.received = receivedFrom(other, "dev-b");
        r.received.commitment = made[1].sealed.commitment;
    });
    add(base("blob without a named hash", 0), [](Receive& r) { r.blob = bytesOf("attachment"); });
    return cases;
}

json receiveJson(const Receive& c) {
    const auto& me = envelopeDevices()[static_cast<std::size_t>(c.me)];
    const std::uint32_t keyId = c.keyId.value_or(me.signedKeyId);
    json accepted = json::object();
    for (const auto& [person, devices] : c.accepted)
        for (const auto& [device, key] : devices) accepted[person][device] = hex(key);
    json context{{"accepted", accepted}, {"seen", json::array()}, {"speakers", c.speakers}, {"now", c.now}};
    if (c.seen) context["seen"].push_back({{"deviceId", c.received.senderDeviceId}, {"ref", c.received.ref}});
    if (c.cut) context["cut"] = *c.cut;
    const auto& r = c.received;
    json received{{"conversationId", r.conversationId}, {"senderPersonId", r.senderPersonId},
                  {"senderDeviceId", r.senderDeviceId}, {"ref", r.ref}, {"commitment", r.commitment}, {"epoch", r.epoch},
                  {"class", r.cls}, {"sentAt", r.sentAtMs}, {"body", hex(r.body)}, {"wrapped", hex(r.wrapped)}};
    if (c.blob) received["blob"] = hex(*c.blob);
    const std::set<std::string, std::less<>> speakers(c.speakers.begin(), c.speakers.end());
    const auto opened = DeviceTrust::open(
        r, me.id,
        [&](std::uint32_t id) { return id == keyId ? std::optional(me.signedKey.privateKey) : std::nullopt; },
        c.accepted, speakers, [&](std::string_view, std::string_view) { return c.seen; }, c.now, c.cut, c.blob);
    return {{"name", c.name},
            {"me", {{"deviceId", me.id}, {"signedKeyId", keyId}, {"signedKeyPrivate", hex(me.signedKey.privateKey)}}},
            {"received", received}, {"context", context}, {"expect", E2EVectorJson::opened(opened)}};
}

json envelopeFile() {
    json devices = json::array();
    for (const auto& d : envelopeDevices())
        devices.push_back({{"deviceId", d.id}, {"encryptionKey", Base64::encode(d.encryption.publicKey)},
                           {"signedKeyPrivate", hex(d.signedKey.privateKey)}, {"signedKeyId", d.signedKeyId}});
    const auto made = envelopes();
    json list = json::array(), receive = json::array();
    for (const auto& m : made) list.push_back(envelopeJson(m));
    for (const auto& c : receiveCases(made)) receive.push_back(receiveJson(c));
    return {{"devices", devices}, {"envelopes", list}, {"receive", receive}};
}

void write(const std::filesystem::path& folder, const char* name, const json& content) {
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out << content.dump(1, '\t') << '\n';
    if (!out) throw std::runtime_error(std::string("cannot write ") + name);
}
}

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: quillory-make-e2e-vectors <output folder> <RFC 9180 vector file>\n";
        return 2;
    }
    try {
        const std::filesystem::path folder = argv[1];
        std::filesystem::create_directories(folder);
        write(folder, "hpke-auth.json", {{"rfc9180", rfcAuthVector(argv[2])}, {"receiver", receiverWraps()}});
        write(folder, "statements-v2.json", statementsFile());
        write(folder, "group-chain.json", groupChainFile());
        write(folder, "trust.json", {{"cases", replayCases()}, {"clients", clientCases()}});
        write(folder, "envelope-v2.json", envelopeFile());
    } catch (const std::exception& error) {
        std::cerr << "make-e2e-vectors: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
