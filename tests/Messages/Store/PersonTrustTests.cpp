#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Base/core/Base64.h"
#include "Base/core/Decode.h"
#include "Messages/Store/core/PersonTrust.h"

#include "support/DecodeFailure.h"

using nlohmann::json;

namespace {
PersonTrust decoded(const json& j) { return Decode::value<PersonTrust>(j); }

std::string failingKey(const json& j) { return DecodeFailure::key<PersonTrust>(j); }
}

TEST(PersonTrust, ANewRecordWritesExactlyTwoKeys) {
    EXPECT_EQ(json(PersonTrust{}), (json{{"codeChanged", false}, {"devices", json::object()}}));
    EXPECT_EQ(decoded(json{{"codeChanged", false}, {"devices", json::object()}}), PersonTrust{});
}

TEST(PersonTrust, AFullRecordSurvivesAWriteAndARead) {
    const json stored = json::parse(R"({
        "pin": {"anchors": "ab12", "seq": 4, "head": "ff00", "verifiedAnchors": "ab12"},
        "codeChanged": true,
        "devices": {"d1": {"publicKey": "AAAA", "encryptionKey": "BBBB"}, "d2": {"publicKey": "CCCC"}},
        "records": [{"seq": 1, "kind": "root", "deviceId": "d1", "publicKey": "AAAA", "at": "2026-01-01T00:00:00Z"},
                    {"seq": 2, "kind": "endorse", "v": 1}],
        "devicesVersion": 9, "checkedAt": 1767225600123.25
    })");
    const PersonTrust trust = decoded(stored);
    EXPECT_EQ(json(trust), stored);
    EXPECT_EQ(decoded(json(trust)), trust);
    EXPECT_EQ(trust.pin->seq, 4);
    EXPECT_FALSE(trust.devices.at("d2").encryptionKey);
    EXPECT_FALSE(json(trust)["devices"]["d2"].contains("encryptionKey"));
}

TEST(PersonTrust, BrokenRecordsFailNamingTheKey) {
    const json base{{"codeChanged", false}, {"devices", json::object()}};
    struct Case {
        const char* key;
        json value;   // null erases the key
        std::string failing;
    };
    const std::vector<Case> cases = {
        {"devices", nullptr, "devices"},
        {"codeChanged", nullptr, "codeChanged"},
        {"codeChanged", 0, "codeChanged"},
        {"devices", {{"d1", {{"encryptionKey", "x"}}}}, "devices.d1.publicKey"},
        {"pin", {{"anchors", "a"}, {"seq", 1}}, "pin.head"},
        {"records", json::array({{{"seq", "one"}}}), "records[0].seq"},
        {"checkedAt", "yesterday", "checkedAt"},
    };
    for (const auto& c : cases) {
        json j = base;
        if (c.value.is_null()) j.erase(c.key);
        else j[c.key] = c.value;
        EXPECT_EQ(failingKey(j), c.failing) << c.key;
    }
}

TEST(PersonTrust, AcceptedEncryptionKeysSkipMissingAndUnreadableKeys) {
    const Bytes key(32, 0x5A);
    PersonTrust trust;
    trust.devices = {{"a", {"pubA", Base64::encode(key)}}, {"b", {"pubB", std::nullopt}}, {"c", {"pubC", "not*base64"}}};
    const auto accepted = trust.acceptedEncryptionKeys();
    ASSERT_EQ(accepted.size(), 1u);
    EXPECT_EQ(accepted.at("a"), key);
}
