// Trust records: the JSON form the server sends, the time reader, the signed statement of each kind, the
// head chain every client must compute byte for byte, the shape replay requires, and the base64
// signature check.
#include <gtest/gtest.h>

#include "Base/core/Base64.h"
#include "Base/core/Decode.h"
#include "Base/core/Hex.h"
#include "Messages/E2E/core/DeviceTrustRecords.h"
#include "Messages/E2E/core/E2EStatements.h"
#include "support/TrustLogBuilder.h"

using DeviceTrust::Record;
using TrustTest::TestDevice;

namespace {
Record fullRecord() {
    Record r;
    r.seq = 3;
    r.kind = "endorse";
    r.deviceId = "dev";
    r.publicKey = "AAAA";
    r.by = "signer";
    r.refSeq = 2;
    r.v = 2;
    r.prev = "p";
    r.sig = "c2ln";
    r.encryptionKey = "ZW5j";
    r.at = "2026-11-10T10:00:00.000Z";
    r.head = "h";
    return r;
}

Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }
}

TEST(DeviceTrustRecords, HeadOfAnEmptyRecordHashesNineEmptyParts) {
    std::string input = "quillory-e2e-v2 log";
    input += '\0';
    input += std::string(64, '0');
    input += std::string(9, '\0');
    EXPECT_EQ(DeviceTrust::recordHead(DeviceTrust::zeroHead, Record{}), Hex::sha256(std::string_view(input)));
    EXPECT_EQ(DeviceTrust::headInput(DeviceTrust::zeroHead, Record{}), bytesOf(input));
}

TEST(DeviceTrustRecords, HeadInputTakesFieldsAsStored) {
    Record r = fullRecord();
    r.publicKey = "AAAA ";
    EXPECT_EQ(DeviceTrust::headInput("h0", r), E2E::joined({"quillory-e2e-v2 log", "h0", "3", "endorse", "dev", "AAAA ",
                                                            "signer", "2", "2", "c2ln", "ZW5j"}));
}

TEST(DeviceTrustRecords, HeadCoversEveryFieldButTimePrevAndHead) {
    const Record base = fullRecord();
    const std::string baseHead = DeviceTrust::recordHead(DeviceTrust::zeroHead, base);
    struct Case { const char* field; void (*change)(Record&); bool sameHead; };
    const Case cases[] = {
        {"at", [](Record& r) { r.at = "2027-01-01T00:00:00Z"; }, true},
        {"prev", [](Record& r) { r.prev.reset(); }, true},
        {"head", [](Record& r) { r.head = "other"; }, true},
        {"seq", [](Record& r) { r.seq = 4; }, false},
        {"kind", [](Record& r) { r.kind = "remove"; }, false},
        {"deviceId", [](Record& r) { r.deviceId = "dev2"; }, false},
        {"publicKey with a trailing space", [](Record& r) { r.publicKey = "AAAA "; }, false},
        {"by", [](Record& r) { r.by.reset(); }, false},
        {"refSeq", [](Record& r) { r.refSeq = 0; }, false},
        {"v", [](Record& r) { r.v = 1; }, false},
        {"sig", [](Record& r) { r.sig = "other"; }, false},
        {"encryptionKey", [](Record& r) { r.encryptionKey.reset(); }, false},
    };
    for (const Case& c : cases) {
        Record changed = base;
        c.change(changed);
        EXPECT_EQ(DeviceTrust::recordHead(DeviceTrust::zeroHead, changed) == baseHead, c.sameHead) << c.field;
    }
    EXPECT_NE(DeviceTrust::recordHead(std::string(63, '0') + "1", base), baseHead);
}

TEST(DeviceTrustRecords, StatementsOfEachKind) {
    const TestDevice device = TestDevice::make(1);
    Record r;
    r.deviceId = device.id;
    r.publicKey = device.publicKey;
    r.by = "by-id";
    r.prev = "prev-head";
    r.refSeq = 5;
    r.v = 2;
    const std::string p = "person-1";
    struct Case { const char* kind; std::optional<Bytes> expected; };
    const Case cases[] = {
        {"endorse", E2E::joined({"quillory-e2e-v2 endorse", p, "prev-head", "by-id", device.id, device.publicKey})},
        {"remove", E2E::joined({"quillory-e2e-v2 remove", p, "prev-head", "by-id", device.id, device.publicKey})},
        {"recovery", E2E::joined({"quillory-e2e-v2 recovery", p, "prev-head", "by-id", device.id, device.publicKey})},
        {"restore", E2E::joined({"quillory-e2e-v2 restore", p, "prev-head", "by-id", device.id, "5"})},
        {"contest", E2E::contestStatement(p, "prev-head", "by-id", 5)},
        {"root", std::nullopt},
        {"Endorse", std::nullopt},
    };
    for (const Case& c : cases) {
        r.kind = c.kind;
        EXPECT_EQ(DeviceTrust::statement(p, r), c.expected) << c.kind;
    }
    r.kind.reset();
    EXPECT_EQ(DeviceTrust::statement(p, r), std::nullopt);
}

TEST(DeviceTrustRecords, StatementEdgeCases) {
    const TestDevice device = TestDevice::make(2);
    Record r = TrustTest::LogBuilder::about("endorse", device, TrustTest::kStart);
    r.by = "b";
    r.v = 1;
    EXPECT_EQ(DeviceTrust::statement("p", r), std::nullopt) << "format 1 without an encryption key";
    r.encryptionKey = Base64::encode(device.encryptionKeyBytes);
    EXPECT_EQ(DeviceTrust::statement("p", r),
              E2E::endorsementStatement(device.id, device.publicKeyBytes, device.encryptionKeyBytes));
    r.v = 3;
    EXPECT_EQ(DeviceTrust::statement("p", r), E2E::joined({"quillory-e2e-v2 endorse", "p", "", "b", device.id,
                                                           device.publicKey}));
    EXPECT_FALSE(DeviceTrust::wellFormed(r));

    // A key that does not decode signs as the empty text; the head keeps the text as stored.
    r.v = 2;
    r.publicKey = device.publicKey + " ";
    EXPECT_EQ(DeviceTrust::statement("p", r), E2E::joined({"quillory-e2e-v2 endorse", "p", "", "b", device.id, ""}));

    Record contest;
    contest.kind = "contest";
    EXPECT_EQ(DeviceTrust::statement("p", contest), E2E::joined({"quillory-e2e-v2 contest", "p", "", "", "0"}));
}

TEST(DeviceTrustRecords, WellFormedByKind) {
    const TestDevice d = TestDevice::make(3);
    auto make = [&](const char* kind, std::optional<std::int64_t> v) {
        Record r = TrustTest::LogBuilder::about(kind, d, TrustTest::kStart);
        r.seq = 1;
        r.by = "b";
        r.sig = "s";
        r.refSeq = 1;
        r.v = v;
        return r;
    };
    struct Case { const char* name; Record record; bool ok; };
    std::vector<Case> cases = {
        {"root", make("root", std::nullopt), true},
        {"root with v 2", make("root", 2), false},
        {"endorse v2", make("endorse", 2), true},
        {"endorse v1 without encryption key", make("endorse", 1), false},
        {"endorse without v", make("endorse", std::nullopt), false},
        {"remove v2", make("remove", 2), true},
        {"remove v1", make("remove", 1), false},
        {"recovery v2", make("recovery", 2), true},
        {"contest v2", make("contest", 2), true},
        {"restore v2", make("restore", 2), true},
        {"unknown kind", make("rename", 2), false},
    };
    Record v1 = make("endorse", 1);
    v1.encryptionKey = "ZW5j";
    cases.push_back({"endorse v1 with encryption key", v1, true});
    Record noRef = make("contest", 2);
    noRef.refSeq.reset();
    cases.push_back({"contest without refSeq", noRef, false});
    Record emptySig = make("remove", 2);
    emptySig.sig = "";
    cases.push_back({"remove with empty sig", emptySig, false});
    Record noSeq = make("root", std::nullopt);
    noSeq.seq.reset();
    cases.push_back({"root without seq", noSeq, false});
    Record badTime = make("root", std::nullopt);
    badTime.at = "yesterday";
    cases.push_back({"root with an unreadable time", badTime, false});
    Record emptyDevice = make("root", std::nullopt);
    emptyDevice.deviceId = "";
    cases.push_back({"root with an empty device id", emptyDevice, false});
    Record rootWithoutKey = make("root", std::nullopt);
    rootWithoutKey.publicKey.reset();
    cases.push_back({"root without key", rootWithoutKey, false});
    Record contestWithoutBy = make("contest", 2);
    contestWithoutBy.by.reset();
    cases.push_back({"contest without by", contestWithoutBy, false});
    for (const Case& c : cases) EXPECT_EQ(DeviceTrust::wellFormed(c.record), c.ok) << c.name;
}

TEST(DeviceTrustRecords, VerifiesBase64Signatures) {
    const TestDevice d = TestDevice::make(4);
    const Bytes message = bytesOf("statement");
    const std::string sig = d.sign(message);
    const Bytes sigBytes = *Base64::decode(sig);
    const std::string shortKey = Base64::encode(Bytes(d.publicKeyBytes.begin(), d.publicKeyBytes.end() - 1));
    const std::string shortSig = Base64::encode(Bytes(sigBytes.begin(), sigBytes.end() - 1));
    struct Case { const char* name; std::optional<std::string> key; Bytes message; std::optional<std::string> sig; bool ok; };
    const Case cases[] = {
        {"valid", d.publicKey, message, sig, true},
        {"other bytes", d.publicKey, bytesOf("statemenT"), sig, false},
        {"31-byte key", shortKey, message, sig, false},
        {"63-byte signature", d.publicKey, message, shortSig, false},
        {"absent key", std::nullopt, message, sig, false},
        {"absent signature", d.publicKey, message, std::nullopt, false},
        {"key not base64", d.publicKey + "!", message, sig, false},
        {"other key", TestDevice::make(5).publicKey, message, sig, false},
    };
    for (const Case& c : cases) EXPECT_EQ(DeviceTrust::verify(c.key, c.message, c.sig), c.ok) << c.name;
}

TEST(DeviceTrustRecords, RecordJsonRoundTrips) {
    const auto empty = Decode::value<Record>(nlohmann::json::object());
    EXPECT_EQ(empty, Record{});
    EXPECT_EQ(nlohmann::json(Record{}).dump(), "{}");

    const Record full = fullRecord();
    const nlohmann::json j = full;
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"at", "by", "deviceId", "encryptionKey", "head", "kind", "prev",
                                              "publicKey", "refSeq", "seq", "sig", "v"}));
    EXPECT_EQ(Decode::value<Record>(j), full);

    auto withNull = nlohmann::json::parse(R"({"seq":1,"kind":null,"extra":[1,2]})");
    const auto read = Decode::value<Record>(withNull);
    EXPECT_EQ(read.seq, 1);
    EXPECT_EQ(read.kind, std::nullopt);

    for (const char* bad : {R"({"seq":"1"})", R"({"kind":3})", R"({"v":2.5})", R"({"head":false})", "[]"})
        EXPECT_THROW(Decode::value<Record>(nlohmann::json::parse(bad)), DecodeError) << bad;
}

TEST(DeviceTrustRecords, PersonKeysJson) {
    const TestDevice d = TestDevice::make(6);
    DeviceTrust::PersonKeys keys;
    keys.personId = "p";
    keys.devicesVersion = 4;
    keys.devices = {d.listing()};
    keys.trust = std::vector{fullRecord()};
    keys.head = "h";
    const nlohmann::json j = keys;
    EXPECT_EQ(Decode::value<DeviceTrust::PersonKeys>(j), keys);

    auto minimal = Decode::value<DeviceTrust::PersonKeys>(nlohmann::json::parse(
        R"({"personId":"p","devices":[{"deviceId":"d","publicKey":"k","status":"pending"}]})"));
    EXPECT_EQ(minimal.devices.at(0).status, "pending");
    EXPECT_EQ(minimal.trust, std::nullopt);
    EXPECT_EQ(nlohmann::json(minimal).dump(),
              R"({"devices":[{"deviceId":"d","publicKey":"k","status":"pending"}],"personId":"p"})");

    const char* unreadable[] = {
        R"({"devices":[]})",
        R"({"personId":"p"})",
        R"({"personId":"p","devices":[{"publicKey":"k"}]})",
        R"({"personId":"p","devices":[{"deviceId":"d"}]})",
        R"({"personId":"p","devices":[{"deviceId":"d","publicKey":"k","signedKeys":[{"id":1,"key":"k","createdAt":1}]}]})",
        R"({"personId":"p","devices":[],"trust":[{"seq":"x"}]})",
        R"({"personId":"p","devices":[],"devicesVersion":"3"})",
    };
    for (const char* text : unreadable)
        EXPECT_THROW(Decode::value<DeviceTrust::PersonKeys>(nlohmann::json::parse(text)), DecodeError) << text;
}
