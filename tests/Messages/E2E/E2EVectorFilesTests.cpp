// The committed end-to-end vector files against the code: HPKE in auth mode (RFC 9180's vector and our
// receiver wraps), statement bytes, heads, codes and recovery, sealed envelopes and their opening, trust
// log replay, person checks and send decisions, and group-chain signers. A change of any format or rule
// shows here as a difference from the file the other clients are held to.
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/E2EVectorJson.h"
#include "Base/core/Base64.h"
#include "Base/core/Hex.h"
#include "Base/core/InternetDate.h"
#include "Messages/E2E/core/E2EStatements.h"
#include "Messages/E2E/core/E2EWrap.h"
#include "Messages/E2E/core/Hpke.h"

using nlohmann::json;

namespace {
json load(const char* name) {
    std::ifstream in(std::string(QUILLORY_E2E_VECTORS_DIR) + "/" + name);
    if (!in) throw std::runtime_error(std::string("missing vector file ") + name);
    return json::parse(in);
}

Bytes hexAt(const json& j, const char* key) {
    if (!j.contains(key) || !j[key].is_string()) return {};
    return E2E::data(j[key].get<std::string>()).value_or(Bytes{});
}
Bytes b64At(const json& j, const char* key) {
    if (!j.contains(key) || !j[key].is_string()) return {};
    return Base64::decode(j[key].get<std::string>()).value_or(Bytes{});
}
std::string textAt(const json& j, const char* key) { return j.value(key, std::string()); }
std::string textOf(const Bytes& b) { return std::string(b.begin(), b.end()); }
template <std::size_t N> Bytes bytesOf(const std::array<std::uint8_t, N>& a) { return Bytes(a.begin(), a.end()); }
}

// ---- hpke-auth.json

TEST(E2EVectorFiles, RfcAuthVectorReproduces) {
    const json v = load("hpke-auth.json").at("rfc9180");
    ASSERT_EQ(v.at("mode"), 2);
    const Bytes skR = hexAt(v, "skRm"), pkS = hexAt(v, "pkSm"), enc = hexAt(v, "enc"), info = hexAt(v, "info");
    EXPECT_EQ(Hpke::publicKeyOf(skR), hexAt(v, "pkRm"));
    EXPECT_EQ(Hpke::authDecap(enc, skR, pkS), hexAt(v, "shared_secret"));

    auto context = Hpke::setupRecipient(Hpke::Mode::auth, enc, skR, info, pkS);
    // One context opens the consecutive sequence numbers from 0; later ones would need skipped opens.
    int next = 0;
    for (const auto& e : v.at("encryptions")) {
        if (e.at("sequence_number") != next) continue;
        EXPECT_EQ(context.open(hexAt(e, "aad"), hexAt(e, "ct")), hexAt(e, "pt")) << "sequence " << next;
        ++next;
    }
    EXPECT_EQ(next, 3);
    ASSERT_EQ(v.at("exports").size(), 3u);
    for (const auto& x : v.at("exports"))
        EXPECT_EQ(context.exportSecret(hexAt(x, "exporter_context"), x.value("L", 32)), hexAt(x, "exported_value"));
}

TEST(E2EVectorFiles, ReceiverWrapsOpenOnlyFromTheirSender) {
    const json receivers = load("hpke-auth.json").at("receiver");
    ASSERT_EQ(receivers.size(), 4u);
    const auto impostor = Hpke::deriveKeyPair(Bytes(32, 0xEE));
    for (const auto& r : receivers) {
        SCOPED_TRACE(textAt(r, "name"));
        const Bytes skR = hexAt(r, "skR"), enc = hexAt(r, "enc"), info = hexAt(r, "info");
        auto context = Hpke::setupRecipient(Hpke::Mode::auth, enc, skR, info, hexAt(r, "pkS"));
        EXPECT_EQ(context.open(hexAt(r, "aad"), hexAt(r, "ct")), hexAt(r, "pt"));
        auto wrong = Hpke::setupRecipient(Hpke::Mode::auth, enc, skR, info, impostor.publicKey);
        EXPECT_THROW(wrong.open(hexAt(r, "aad"), hexAt(r, "ct")), E2E::CryptoError);
    }
}

// ---- statements-v2.json

class StatementVectors : public testing::Test {
protected:
    const json file = load("statements-v2.json");
};

TEST_F(StatementVectors, StatementBytesAndSignatures) {
    const json& all = file.at("statements");
    ASSERT_EQ(all.size(), 7u);
    for (const auto& s : all) {
        SCOPED_TRACE(textAt(s, "name"));
        json fields = json::object();
        for (const char* k : {"seq", "kind", "deviceId", "publicKey", "by", "refSeq", "v", "prev", "encryptionKey"})
            if (s.contains(k)) fields[k] = s[k];
        const auto record = fields.get<DeviceTrust::Record>();
        const auto bytes = DeviceTrust::statement(textAt(s, "personId"), record);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(*bytes, hexAt(s, "bytes"));
        EXPECT_EQ(DeviceTrust::verify(s.at("signerPublicKey").get<std::string>(), *bytes,
                                      s.at("signature").get<std::string>()),
                  s.at("verifies").get<bool>());
        const auto signer = std::find_if(file.at("signers").begin(), file.at("signers").end(),
                                         [&](const json& e) { return e.at("deviceId") == s.at("signer"); });
        ASSERT_NE(signer, file.at("signers").end());
        const auto key = Ed25519::PrivateKey::fromRaw(hexAt(*signer, "ed25519Seed"));
        ASSERT_TRUE(key);
        EXPECT_EQ(Base64::encode(key->publicKey()), s.at("signerPublicKey"));
        EXPECT_TRUE(E2E::verify(key->sign(*bytes), *bytes, bytesOf(key->publicKey())));
    }
}

TEST_F(StatementVectors, HeadChain) {
    const json& chain = file.at("headChain");
    EXPECT_EQ(chain.at("zeroHead"), DeviceTrust::zeroHead);
    ASSERT_EQ(chain.at("records").size(), 8u);
    std::string head(DeviceTrust::zeroHead);
    for (const auto& entry : chain.at("records")) {
        const auto record = entry.at("record").get<DeviceTrust::Record>();
        SCOPED_TRACE(record.seq.value_or(-1));
        EXPECT_EQ(DeviceTrust::headInput(head, record), hexAt(entry, "headInput"));
        const std::string next = DeviceTrust::recordHead(head, record);
        EXPECT_EQ(next, entry.at("head"));
        EXPECT_EQ(record.head, next);
        head = next;
    }
}

TEST_F(StatementVectors, AnchorsDigestAndNewDeviceCodes) {
    const json& cases = file.at("anchors");
    ASSERT_EQ(cases.size(), 2u);
    for (const auto& c : cases) {
        auto anchors = c.at("anchors").get<std::vector<E2E::Anchor>>();
        const auto digest = E2E::anchorsDigest(anchors);
        EXPECT_EQ(Hex::encode(digest), c.at("digest"));
        std::reverse(anchors.begin(), anchors.end());
        EXPECT_EQ(E2E::anchorsDigest(anchors), digest);
        const json& device = c.at("newDevice");
        EXPECT_EQ(E2E::newDeviceCode(textAt(c, "personId"), digest, b64At(device, "publicKey"),
                                     b64At(device, "encryptionKey")),
                  c.at("code"));
    }
}

TEST_F(StatementVectors, ApprovalDoesNotCarryOverToSwappedKeys) {
    const json& a = file.at("approvalWithSwappedKeys");
    EXPECT_NE(a.at("shown").at("code"), a.at("fetched").at("code"));
    const auto statementOver = [&](const json& keys) {
        return E2E::joined({E2E::kEndorseV2Label, "pe_vectors_alice", textAt(a, "prev"), textAt(a, "endorser"),
                            textAt(keys, "deviceId"), E2E::canonicalBase64(textAt(keys, "publicKey")).value_or("")});
    };
    const auto check = [&](const json& keys) {
        return DeviceTrust::verify(textAt(a, "endorserPublicKey"), statementOver(keys), textAt(a, "signatureOverShown"));
    };
    EXPECT_TRUE(a.at("verifiesOverShown").get<bool>());
    EXPECT_FALSE(a.at("verifiesOverFetched").get<bool>());
    EXPECT_EQ(check(a.at("shown")), a.at("verifiesOverShown").get<bool>());
    EXPECT_EQ(check(a.at("fetched")), a.at("verifiesOverFetched").get<bool>());
}

TEST_F(StatementVectors, RecoveryCodeSeedAndKey) {
    const json& r = file.at("recovery");
    const Bytes secret = hexAt(r, "bytes");
    ASSERT_EQ(secret.size(), E2E::kRecoverySecretBytes);
    EXPECT_EQ(E2E::recoveryCodeText(secret), r.at("code"));
    EXPECT_EQ(E2E::parseRecoveryCode(textAt(r, "code")), secret);
    EXPECT_EQ(E2E::recoverySeed(secret), hexAt(r, "seed"));
    const auto key = E2E::recoveryKey(secret);
    EXPECT_EQ(Base64::encode(key.publicKey), r.at("publicKey"));
    EXPECT_EQ(key.deviceId, r.at("recoveryId"));
    for (const auto& t : r.at("typed")) EXPECT_EQ(E2E::parseRecoveryCode(textAt(t, "typed")), hexAt(t, "bytes")) << t;
    ASSERT_FALSE(r.at("typos").empty());
    for (const auto& t : r.at("typos")) {
        const auto expected = textAt(t, "error") == "recovery code: typo" ? E2E::RecoveryCodeError::Kind::typo
                                                                        : E2E::RecoveryCodeError::Kind::length;
        try {
            E2E::parseRecoveryCode(textAt(t, "typed"));
            ADD_FAILURE() << "read " << t;
        } catch (const E2E::RecoveryCodeError& error) {
            EXPECT_EQ(error.kind(), expected) << t;
        }
    }
}

TEST_F(StatementVectors, DeviceIdIsDerivedFromTheKey) {
    const json& d = file.at("deviceIdMismatch");
    const std::string derived = E2E::deviceId(b64At(d, "publicKey"));
    EXPECT_EQ(derived, d.at("derivedDeviceId"));
    EXPECT_EQ(derived == d.at("claimedDeviceId"), d.at("matches").get<bool>());
}

// ---- envelope-v2.json

class EnvelopeVectors : public testing::Test {
protected:
    EnvelopeVectors() {
        for (const auto& d : file.at("devices")) devices[textAt(d, "deviceId")] = d;
    }
    const json file = load("envelope-v2.json");
    std::map<std::string, json> devices;
};

TEST_F(EnvelopeVectors, EnvelopesOpenAndSealAgainToTheSameBody) {
    ASSERT_EQ(file.at("envelopes").size(), 7u);
    for (const auto& e : file.at("envelopes")) {
        SCOPED_TRACE(textAt(e, "name"));
        const Bytes aad = E2E::joined({E2E::kMessageV2Label, textAt(e, "conversationId"), textAt(e, "senderPersonId"),
                                       textAt(e, "senderDeviceId"), textAt(e, "ref"),
                                       std::to_string(e.value("epoch", std::int64_t{0})), textAt(e, "class"),
                                       textAt(e, "commitment")});
        EXPECT_EQ(aad, hexAt(e, "aad"));
        const Bytes body = hexAt(e, "body"), key = hexAt(e, "contentKey"), wrapAad = hexAt(e, "wrapAad");
        EXPECT_EQ(E2E::wrapAad(aad, body), wrapAad);
        const auto opened = E2E::openContentV2(body, key, aad);
        EXPECT_EQ(textOf(opened.plaintext), e.at("plaintext"));
        EXPECT_EQ(opened.padded.size(), e.at("paddedLength").get<std::size_t>());
        if (e.contains("fk")) {
            const auto digest = E2E::commitment(b64At(e, "fk"), opened.padded);
            EXPECT_EQ(Base64::encode(digest), e.at("commitment"));
        } else {
            EXPECT_EQ(e.at("commitment"), "");
        }
        const Bytes padded = E2E::pad(E2E::bytes(e.at("plaintext").get<std::string>()));
        EXPECT_EQ(E2E::sealContentV2(padded, key, hexAt(e, "nonce"), aad), body);

        const json& sender = devices.at(textAt(e, "senderDeviceId"));
        ASSERT_FALSE(e.at("wraps").empty());
        for (const auto& w : e.at("wraps")) {
            const std::string rid = textAt(w, "recipientDeviceId");
            SCOPED_TRACE(rid);
            const Bytes wrapped = hexAt(w, "wrapped");
            EXPECT_EQ(wrapped.size(), E2E::kWrappedKeyBytes);
            EXPECT_EQ(E2E::wrapKeyIdAnyVersion(wrapped), w.at("signedKeyId").get<std::uint32_t>());
            EXPECT_EQ(E2E::wrapInfoV2(rid), hexAt(w, "info"));
            EXPECT_EQ(E2E::unwrapKeyV2(wrapped, hexAt(devices.at(rid), "signedKeyPrivate"), rid, wrapAad,
                                       b64At(sender, "encryptionKey")),
                      key);
        }
    }
}

TEST_F(EnvelopeVectors, ReceivedEnvelopesOpenOrAreRefusedAsRecorded) {
    ASSERT_EQ(file.at("receive").size(), 21u);
    int accepted = 0;
    for (const auto& c : file.at("receive")) {
        SCOPED_TRACE(textAt(c, "name"));
        const json &me = c.at("me"), &in = c.at("received"), &context = c.at("context");
        DeviceTrust::Received r;
        r.conversationId = textAt(in, "conversationId");
        r.senderPersonId = textAt(in, "senderPersonId");
        r.senderDeviceId = textAt(in, "senderDeviceId");
        r.ref = textAt(in, "ref");
        r.epoch = in.value("epoch", std::int64_t{0});
        r.cls = in.value("class", std::string("message"));
        r.commitment = textAt(in, "commitment");
        r.sentAtMs = in.value("sentAt", std::int64_t{0});
        r.body = hexAt(in, "body");
        r.wrapped = hexAt(in, "wrapped");
        DeviceTrust::AcceptedDevices trusted;
        for (const auto& [person, keys] : context.at("accepted").items())
            for (const auto& [device, key] : keys.items()) trusted[person][device] = E2E::data(key.get<std::string>()).value_or(Bytes{});
        std::set<std::string> seen;
        for (const auto& s : context.at("seen")) seen.insert(textAt(s, "deviceId") + '\0' + textAt(s, "ref"));
        const auto speakers = context.at("speakers").get<std::set<std::string, std::less<>>>();
        const std::optional<std::int64_t> cut =
            context.contains("cut") ? std::optional(context.at("cut").get<std::int64_t>()) : std::nullopt;
        const std::optional<Bytes> blob = in.contains("blob") ? std::optional(hexAt(in, "blob")) : std::nullopt;
        const auto opened = DeviceTrust::open(
            r, textAt(me, "deviceId"),
            [&](std::uint32_t id) {
                return me.value("signedKeyId", -1) == std::int64_t(id) ? std::optional(hexAt(me, "signedKeyPrivate"))
                                                                        : std::nullopt;
            },
            trusted, speakers,
            [&](std::string_view device, std::string_view ref) {
                return seen.count(std::string(device) + '\0' + std::string(ref)) > 0;
            },
            context.value("now", std::int64_t{0}), cut, blob);
        EXPECT_EQ(E2EVectorJson::opened(opened), c.at("expect"));
        accepted += opened.isAccepted();
    }
    // Both outcomes must be represented, or the file no longer tells refusals from acceptances.
    EXPECT_GE(accepted, 5);
    EXPECT_LE(accepted, 15);
}

// ---- trust.json

TEST(E2EVectorFiles, TrustLogsReplayAsRecorded) {
    const json cases = load("trust.json").at("cases");
    ASSERT_GE(cases.size(), 40u);
    std::set<std::string> names;
    for (const auto& c : cases) {
        SCOPED_TRACE(textAt(c, "name"));
        names.insert(textAt(c, "name"));
        const auto records = c.at("records").get<std::vector<DeviceTrust::Record>>();
        const auto replay = DeviceTrust::replay(textAt(c, "personId"), records, c.at("now").get<std::int64_t>());
        EXPECT_EQ(E2EVectorJson::replay(replay), c.at("expect"));
    }
    EXPECT_EQ(names.size(), cases.size());
}

TEST(E2EVectorFiles, PersonChecksAndSendDecisionsAsRecorded) {
    const json cases = load("trust.json").at("clients");
    ASSERT_GE(cases.size(), 30u);
    std::set<std::string> results, reasons;
    for (const auto& c : cases) {
        SCOPED_TRACE(textAt(c, "name"));
        const std::int64_t now = c.at("now").get<std::int64_t>();
        std::map<std::string, DeviceTrust::Check> checks;
        for (const auto& [person, entry] : c.at("people").items()) {
            const auto pin = entry.contains("pin") ? std::optional(entry.at("pin").get<DeviceTrust::Pin>()) : std::nullopt;
            checks[person] = DeviceTrust::checkPerson(pin, entry.at("keys").get<DeviceTrust::PersonKeys>(), now);
        }
        const json& expect = c.at("expect");
        ASSERT_EQ(checks.size(), expect.at("people").size());
        for (const auto& [person, expected] : expect.at("people").items()) {
            EXPECT_EQ(E2EVectorJson::check(checks.at(person)), expected) << person;
            results.insert(textAt(expected, "result"));
        }
        if (!c.contains("send")) continue;
        const json& send = c.at("send");
        std::vector<DeviceTrust::Recipient> recipients;
        for (const auto& r : send.at("recipients").at("recipients")) {
            recipients.push_back({textAt(r, "personId"), textAt(r, "deviceId"), textAt(r, "publicKey"),
                                  textAt(r, "encryptionKey"), textAt(r, "encryptionSig"),
                                  r.contains("signedKey") ? std::optional(r.at("signedKey").get<DeviceTrust::Device::Signed>())
                                                          : std::nullopt});
        }
        const auto kind = DeviceTrust::sendKind(textAt(send, "kind"));
        ASSERT_TRUE(kind);
        const auto allowed = send.at("allowedPeople").get<std::set<std::string, std::less<>>>();
        const auto decision = DeviceTrust::sendDecision(*kind, allowed, recipients, checks);
        EXPECT_EQ(E2EVectorJson::decision(decision), expect.at("send"));
        reasons.insert(decision.kind == DeviceTrust::Decision::Kind::send ? "send" : decision.reason);
    }
    EXPECT_EQ(results, (std::set<std::string>{"ok", "code-changed", "keys-bad"}));
    EXPECT_EQ(reasons, (std::set<std::string>{"send", "third-person", "keys-bad", "code-changed"}));
}

// ---- group-chain.json

TEST(E2EVectorFiles, GroupChainSignersAsRecorded) {
    const json cases = load("group-chain.json").at("cases");
    ASSERT_GE(cases.size(), 7u);
    for (const auto& c : cases) {
        SCOPED_TRACE(textAt(c, "name"));
        std::map<std::string, std::vector<DeviceTrust::Record>> logs;
        for (const auto& [person, log] : c.at("logs").items()) {
            auto records = log.get<std::vector<DeviceTrust::Record>>();
            ASSERT_FALSE(records.empty());
            const auto lastAt = InternetDate::millis(records.back().at);
            ASSERT_TRUE(lastAt);
            EXPECT_TRUE(DeviceTrust::replay(person, records, *lastAt).headMismatch.empty()) << person;
            logs[person] = std::move(records);
        }
        std::vector<DeviceTrust::ChainChange> changes;
        for (const auto& ch : c.at("changes")) {
            const json& actor = ch.at("actor");
            const auto seq = ch.contains("trustSeq") && ch["trustSeq"].is_number_integer()
                                 ? std::optional(ch["trustSeq"].get<std::int64_t>())
                                 : std::nullopt;
            changes.push_back({ch.value("epoch", std::int64_t{0}), textAt(actor, "personId"), textAt(actor, "deviceId"), seq});
        }
        const auto verdicts = DeviceTrust::chainSigners(changes, logs);
        ASSERT_FALSE(verdicts.empty());
        EXPECT_EQ(E2EVectorJson::verdicts(verdicts), c.at("expect"));
        for (const auto& v : verdicts) EXPECT_EQ(v.ok, v.publicKey.has_value()) << v.epoch;
    }
}
