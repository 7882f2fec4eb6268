#include <gtest/gtest.h>
#include <sodium.h>

#include <functional>
#include <string>
#include <vector>

#include "support/E2ETestKeys.h"
#include "Messages/E2E/core/E2EWrap.h"
#include "Messages/E2E/core/EnvelopeOpening.h"
#include "Messages/E2E/core/MessageCrypto.h"
#include "support/SodiumReference.h"

using namespace E2ETest;
using DeviceTrust::Opened;

namespace {
constexpr std::int64_t kNow = 1'793'613'600'000;
constexpr std::int64_t kDay = 86'400'000;
constexpr std::uint32_t kPrekeyId = 3;

std::string base64(const Bytes& bytes) { return SodiumReference::base64(bytes.data(), bytes.size()); }

std::string sha256Base64(const Bytes& bytes) {
    std::array<std::uint8_t, 32> digest{};
    crypto_hash_sha256(digest.data(), bytes.data(), bytes.size());
    return SodiumReference::base64(digest.data(), digest.size());
}

// The receiving side's view: this device "dB" with prekey 3, sender "pe_a"/"dA" accepted and speaking.
class EnvelopeOpening : public ::testing::Test {
protected:
    KeyPair sender = x25519(1);
    KeyPair prekey = x25519(2);
    Bytes fk = filled(32, 0xF0);
    Bytes contentKey = filled(32, 0xC0);

    std::string myDevice = "dB";
    DeviceTrust::AcceptedDevices accepted{{"pe_a", {{"dA", sender.publicKey}}}};
    std::set<std::string, std::less<>> speakers{"pe_a", "pe_b"};
    bool wasSeen = false;
    std::int64_t nowMs = kNow;
    std::optional<std::int64_t> cutMs;
    std::optional<Bytes> blob;
    std::vector<std::uint32_t> keyLookups;
    std::vector<std::pair<std::string, std::string>> seenAsked;

    DeviceTrust::Received header(std::string cls = "message") {
        DeviceTrust::Received r;
        r.conversationId = "cv_1";
        r.senderPersonId = "pe_a";
        r.senderDeviceId = "dA";
        r.ref = "r1";
        r.epoch = 4;
        r.cls = std::move(cls);
        r.sentAtMs = kNow;
        return r;
    }

    // A format 2 message with exactly this JSON inside; the commitment is made under `fk` unless given.
    DeviceTrust::Received v2(const std::string& json, std::string cls = "message",
                             std::optional<std::string> commitment = std::nullopt) {
        auto r = header(std::move(cls));
        const Bytes padded = E2E::pad(bytesOf(json));
        const auto digest = E2E::commitment(fk, padded);
        r.commitment = commitment ? *commitment : base64(Bytes(digest.begin(), digest.end()));
        const Bytes aad = E2E::messageAADV2(r.conversationId, r.senderPersonId, r.senderDeviceId, r.ref, r.epoch, r.cls,
                                            r.commitment);
        r.body = E2E::sealContentV2(padded, contentKey, filled(12, 7), aad);
        r.wrapped = E2E::wrapKeyV2(contentKey, {myDevice, prekey.publicKey, kPrekeyId}, sender.privateKey,
                                   E2E::wrapAad(aad, r.body));
        return r;
    }

    // A stamped message sent at `tsMs`, as the sending side makes it.
    std::string stampedAt(std::int64_t tsMs, const std::string& json = R"({"v":1,"t":"text","body":"hi"})") {
        const auto at = std::chrono::system_clock::time_point(std::chrono::milliseconds(tsMs));
        return textOf(E2E::stampMessage(bytesOf(json), at, fk).json);
    }

    DeviceTrust::Received v1(const std::string& json) {
        auto r = header();
        const Bytes aad = E2E::messageAAD(r.conversationId, r.senderDeviceId, r.ref, r.epoch);
        r.body = E2E::sealContent(bytesOf(json), contentKey, aad);
        r.wrapped = E2E::wrap(contentKey, prekey.publicKey, kPrekeyId, myDevice, aad);
        return r;
    }

    Opened open(const DeviceTrust::Received& r) {
        return DeviceTrust::open(
            r, myDevice,
            [this](std::uint32_t id) -> std::optional<Bytes> {
                keyLookups.push_back(id);
                return id == kPrekeyId ? std::optional(prekey.privateKey) : std::nullopt;
            },
            accepted, speakers,
            [this](std::string_view device, std::string_view ref) {
                seenAsked.emplace_back(device, ref);
                return wasSeen;
            },
            nowMs, cutMs, blob);
    }
};

Opened refused(int step, const char* why) { return Opened::refuse(step, why); }

// "accept 2" or "6 stale": the verdict without the content.
std::string verdict(const Opened& opened) {
    if (const auto* accept = opened.accepted()) return "accept " + std::to_string(accept->version);
    return std::to_string(opened.refused()->step) + " " + opened.refused()->why;
}
}

TEST_F(EnvelopeOpening, AcceptsFormatTwoWithPlaintextAndPaddedContent) {
    const std::string json = stampedAt(kNow);
    const Opened opened = open(v2(json));
    EXPECT_EQ(opened, Opened::accept(2, bytesOf(json), E2E::pad(bytesOf(json))));
    EXPECT_EQ(keyLookups, std::vector<std::uint32_t>{kPrekeyId});
    EXPECT_EQ(seenAsked, (std::vector<std::pair<std::string, std::string>>{{"dA", "r1"}}));
}

TEST_F(EnvelopeOpening, AcceptsFormatOneWithoutStampCommitmentOrBlobHash) {
    blob = bytesOf("attachment");
    EXPECT_EQ(open(v1(R"({"v":1})")), Opened::accept(1, bytesOf(R"({"v":1})"), std::nullopt));
    EXPECT_TRUE(seenAsked.empty());
}

TEST_F(EnvelopeOpening, VersionRefusals) {
    auto empty = v2(stampedAt(kNow));
    empty.body.clear();
    auto three = v2(stampedAt(kNow));
    three.body[0] = 3;
    EXPECT_EQ(open(empty), refused(1, "version"));
    EXPECT_EQ(open(three), refused(1, "version"));
    EXPECT_TRUE(keyLookups.empty());
}

TEST_F(EnvelopeOpening, FormatOneCutOver) {
    constexpr std::int64_t kCut = kNow;
    constexpr std::int64_t kGrace = 7 * kDay;
    struct Case { const char* name; std::optional<std::int64_t> cut; std::int64_t sent; std::int64_t now; bool opens; };
    const std::vector<Case> cases = {
        {"no cut-over", std::nullopt, kNow + 100 * kDay, kNow + 100 * kDay, true},
        {"sent before, opened within the grace", kCut, kCut - 1, kCut + kGrace - 1, true},
        {"sent at the cut-over", kCut, kCut, kCut + 1, false},
        {"sent after", kCut, kCut + 1, kCut + 1, false},
        {"opened when the grace ends", kCut, kCut - 1, kCut + kGrace, false},
        {"cut-over at 0", 0, 1, 1, false},
        {"cut-over at the end of time", std::numeric_limits<std::int64_t>::max(), kNow, kNow, true},
    };
    for (const auto& c : cases) {
        cutMs = c.cut;
        nowMs = c.now;
        auto r = v1("{}");
        r.sentAtMs = c.sent;
        EXPECT_EQ(verdict(open(r)), c.opens ? "accept 1" : "1 version") << c.name;
    }
}

TEST_F(EnvelopeOpening, SenderAndSpeakerRefusalsCostNoKeyOperation) {
    const auto r = v2(stampedAt(kNow));
    struct Case { const char* name; DeviceTrust::AcceptedDevices accepted; std::set<std::string, std::less<>> speakers; Opened expected; };
    const std::vector<Case> cases = {
        {"device not accepted, nor a speaker", {{"pe_a", {{"dZ", sender.publicKey}}}}, {"pe_b"}, refused(2, "sender")},
        {"person with no devices", {{"pe_a", {}}}, speakers, refused(2, "sender")},
        {"person unknown", {{"pe_b", {{"dA", sender.publicKey}}}}, speakers, refused(2, "sender")},
        {"not a speaker", accepted, {"pe_b"}, refused(3, "speaker")},
    };
    for (const auto& c : cases) {
        accepted = c.accepted;
        speakers = c.speakers;
        EXPECT_EQ(open(r), c.expected) << c.name;
    }
    EXPECT_TRUE(keyLookups.empty());
}

TEST_F(EnvelopeOpening, WrapRefusals) {
    const auto good = v2(stampedAt(kNow));
    auto shortWrap = good;
    shortWrap.wrapped.pop_back();
    auto unknownKey = good;
    unknownKey.wrapped[4] = 9;
    auto alteredBody = good;   // the wrap names the body's digest
    alteredBody.body[20] ^= 1;
    auto formatOneWrap = good;
    formatOneWrap.wrapped[0] = 1;
    auto formatOneBody = v1("{}");   // a format 2 wrap under a format 1 body
    formatOneBody.wrapped = good.wrapped;

    struct Case { const char* name; DeviceTrust::Received r; std::string device; bool acceptOtherSender; };
    const std::vector<Case> cases = {
        {"84-byte wrap", shortWrap, "dB", false},
        {"key id without a private key", unknownKey, "dB", false},
        {"wrap for another device", good, "dC", false},
        {"another sender key on file", good, "dB", true},
        {"another body", alteredBody, "dB", false},
        {"format 1 wrap under format 2", formatOneWrap, "dB", false},
        {"format 2 wrap under format 1", formatOneBody, "dB", false},
    };
    for (const auto& c : cases) {
        myDevice = c.device;
        accepted["pe_a"]["dA"] = c.acceptOtherSender ? x25519(9).publicKey : sender.publicKey;
        EXPECT_EQ(open(c.r), refused(4, "wrap")) << c.name;
    }
    EXPECT_TRUE(seenAsked.empty());
}

TEST_F(EnvelopeOpening, ContentThatIsNotAJsonObjectIsRefused) {
    const std::vector<std::string> notObjects = {R"([1,2])", R"("text")", "not json", "{\"a\":1", "",
                                                 std::string("{}\0{", 4)};
    for (const auto& json : notObjects) {
        EXPECT_EQ(open(v2(json)), refused(5, "content")) << json;
        EXPECT_EQ(open(v1(json)), refused(5, "content")) << json;
    }
    auto altered = v1("{}");   // format 1 wraps do not name the body, so its tag catches this
    altered.body[30] ^= 1;
    EXPECT_EQ(open(altered), refused(5, "content"));
}

TEST_F(EnvelopeOpening, FreshnessOfMessageClasses) {
    struct Case { const char* name; std::string json; bool fresh; };
    const std::vector<Case> cases = {
        {"exactly eight days old", stampedAt(kNow - 691'200'000), true},
        {"one millisecond older", stampedAt(kNow - 691'200'001), false},
        {"from the future", stampedAt(kNow + 365 * kDay), true},
        {"ts as text", R"({"ts":")" + std::to_string(kNow) + R"(","fk":")" + base64(fk) + "\"}", false},
        {"ts as true", R"({"ts":true,"fk":")" + base64(fk) + "\"}", false},
        {"ts as a fraction", R"({"ts":)" + std::to_string(kNow) + R"(.5,"fk":")" + base64(fk) + "\"}", true},
        {"no ts", R"({"fk":")" + base64(fk) + "\"}", false},
    };
    for (const auto& c : cases) {
        const Opened opened = open(v2(c.json));
        EXPECT_EQ(verdict(opened), c.fresh ? "accept 2" : "6 stale") << c.name;
    }
}

TEST_F(EnvelopeOpening, ReplayIsAskedOnlyAfterFreshness) {
    wasSeen = true;
    EXPECT_EQ(open(v2(stampedAt(kNow - 9 * kDay))), refused(6, "stale"));
    EXPECT_TRUE(seenAsked.empty());
    EXPECT_EQ(open(v2(stampedAt(kNow))), refused(6, "duplicate"));
    EXPECT_EQ(seenAsked.size(), 1u);
}

TEST_F(EnvelopeOpening, CommitmentMustMatchTheContent) {
    const std::string json = stampedAt(kNow);
    const Bytes padded = E2E::pad(bytesOf(json));
    const auto digest = E2E::commitment(fk, padded);
    std::string oneCharOff = base64(Bytes(digest.begin(), digest.end()));
    oneCharOff[5] = oneCharOff[5] == 'A' ? 'B' : 'A';
    const std::string shortKey = base64(filled(31, 0xF0));
    struct Case { const char* name; std::string json; std::optional<std::string> commitment; };
    const std::vector<Case> cases = {
        {"one character off", json, oneCharOff},
        {"empty commitment", json, ""},
        {"fk of 31 bytes", R"({"ts":)" + std::to_string(kNow) + R"(,"fk":")" + shortKey + "\"}", std::nullopt},
        {"fk not base64", R"({"ts":)" + std::to_string(kNow) + R"(,"fk":"@@@@"})", std::nullopt},
        {"fk as a number", R"({"ts":)" + std::to_string(kNow) + R"(,"fk":12})", std::nullopt},
        {"no fk", R"({"ts":)" + std::to_string(kNow) + "}", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(open(v2(c.json, "message", c.commitment)), refused(6, "commitment")) << c.name;
}

TEST_F(EnvelopeOpening, ClassesWithoutStampSkipFreshnessAndReplay) {
    wasSeen = true;
    EXPECT_EQ(open(v2(R"({"invite":true})", "invite", "")), Opened::accept(2, bytesOf(R"({"invite":true})"),
                                                                            E2E::pad(bytesOf(R"({"invite":true})"))));
    EXPECT_TRUE(seenAsked.empty());
    EXPECT_EQ(open(v2(R"({"invite":true})", "invite")), refused(6, "commitment"));
    EXPECT_EQ(open(v2(stampedAt(kNow), "Message")), refused(6, "commitment"));   // classes are case-sensitive
}

TEST_F(EnvelopeOpening, BlobHashIsCheckedOnlyWithABlob) {
    const Bytes attachment = bytesOf("the file");
    const std::string named = stampedAt(kNow, R"({"blobHash":")" + sha256Base64(attachment) + "\"}");
    const std::string wrong = stampedAt(kNow, R"({"blobHash":")" + sha256Base64(bytesOf("other")) + "\"}");
    const std::string missing = stampedAt(kNow);
    struct Case { const char* name; std::string json; std::optional<Bytes> blob; bool opens; };
    const std::vector<Case> cases = {
        {"named", named, attachment, true},
        {"another hash", wrong, attachment, false},
        {"no hash", missing, attachment, false},
        {"empty blob", named, Bytes{}, false},
        {"no blob, wrong hash", wrong, std::nullopt, true},
    };
    for (const auto& c : cases) {
        blob = c.blob;
        const Opened opened = open(v2(c.json));
        EXPECT_EQ(verdict(opened), c.opens ? "accept 2" : "6 blob-hash") << c.name;
    }
}
