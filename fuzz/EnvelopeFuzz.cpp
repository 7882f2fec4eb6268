// Envelope opening on hostile input. The first byte picks one of two ways in:
//   even: the envelope's fields are taken from the input as they are (body, wrap, class, commitment), so
//         the steps before the content are exercised on arbitrary bytes;
//   odd:  the input is the content, sealed properly by a sender the receiver accepts, so the steps after
//         the content opens (JSON, freshness, replay, commitment, blob hash) see arbitrary plaintext.
// open() promises never to throw and to refuse only with a known step and reason (listed below); a
// sealed JSON object stamped for a message class and sent now must open to exactly what was sealed.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "Messages/E2E/core/E2EStatements.h"
#include "Messages/E2E/core/E2EWrap.h"
#include "Messages/E2E/core/EnvelopeOpening.h"
#include "Messages/E2E/core/Hpke.h"

namespace {
constexpr std::int64_t kNowMs = 1'793'613'600'000;
const char* const kClasses[] = {"message", "touch", "invite", "state", ""};

struct Keys {
    Bytes senderPrivate = Bytes(32, 0x12);
    Bytes senderPublic = Hpke::publicKeyOf(senderPrivate);
    Bytes prekeyPrivate = Bytes(32, 0x21);
    Bytes prekeyPublic = Hpke::publicKeyOf(prekeyPrivate);
};
const Keys& keys() {
    static const Keys k;
    return k;
}

bool isKnownRefusal(const DeviceTrust::Opened::Refuse& refusal) {
    static const std::set<std::pair<int, std::string>> known = {
        {1, "version"}, {2, "sender"}, {3, "speaker"}, {4, "wrap"}, {5, "content"},
        {6, "stale"}, {6, "duplicate"}, {6, "commitment"}, {6, "blob-hash"}};
    return known.contains({refusal.step, refusal.why});
}

DeviceTrust::Opened openAsDeviceB(const DeviceTrust::Received& received, bool seen, const std::optional<Bytes>& blob) {
    try {
        const auto opened = DeviceTrust::open(
            received, "dB", [](std::uint32_t id) { return id % 2 == 1 ? std::optional(keys().prekeyPrivate) : std::nullopt; },
            {{"pe_a", {{"dA", keys().senderPublic}}}}, {"pe_a"},
            [seen](std::string_view, std::string_view) { return seen; }, kNowMs, kNowMs, blob);
        if (const auto* refusal = opened.refused())
            Fuzz::require(isKnownRefusal(*refusal), "a refusal open() does not list");
        return opened;
    } catch (...) {
        Fuzz::broken("open() threw");
    }
}

DeviceTrust::Received header(std::string cls) {
    DeviceTrust::Received r;
    r.conversationId = "cv_1";
    r.senderPersonId = "pe_a";
    r.senderDeviceId = "dA";
    r.ref = "r1";
    r.cls = std::move(cls);
    r.sentAtMs = kNowMs - 1;
    return r;
}

void openRawFields(Fuzz::Input& input) {
    const std::uint8_t flags = input.byte();
    auto r = header(kClasses[flags % 5]);
    r.epoch = static_cast<std::int8_t>(input.byte());
    r.commitment = flags & 0x08 ? std::string(44, 'A') : std::string();
    r.wrapped = input.take(input.byte());
    r.body = input.rest();
    const auto opened = openAsDeviceB(r, flags & 0x10, std::nullopt);
    // Without the keys, nothing here can be sealed well enough to get past the wrap.
    if (const auto* accept = opened.accepted()) Fuzz::require(accept->version == 1 || accept->version == 2, "a version out of range");
}

void openSealedContent(Fuzz::Input& input) {
    const std::uint8_t flags = input.byte();
    const bool stamp = flags & 0x01;
    const bool withBlob = flags & 0x02;
    const bool seen = flags & 0x04;
    auto r = header(kClasses[(flags >> 3) % 5]);
    const Bytes content = input.rest();
    const E2E::WrapTarget target{"dB", keys().prekeyPublic, 3};
    E2E::SealRequest request;
    request.content = content;
    request.stamp = stamp;
    request.now = std::chrono::system_clock::time_point(std::chrono::milliseconds(kNowMs));
    request.aadFor = [&r](std::string_view commitment) {
        r.commitment = std::string(commitment);
        return E2E::messageAADV2(r.conversationId, r.senderPersonId, r.senderDeviceId, r.ref, r.epoch, r.cls, commitment);
    };
    request.senderPrivateKey = keys().senderPrivate;
    request.targets = std::span(&target, 1);
    Fuzz::RepeatableRandom random;
    const auto sealed = E2E::sealV2(request, random);
    r.body = sealed.body;
    r.wrapped = sealed.wraps.at("dB");

    const std::optional<Bytes> blob = withBlob ? std::optional(content) : std::nullopt;
    const auto opened = openAsDeviceB(r, seen, blob);
    if (const auto* accept = opened.accepted()) {
        Fuzz::require(accept->version == 2 && accept->padded && *accept->padded == E2E::pad(accept->plaintext),
                      "an acceptance that does not carry its padded content");
        Fuzz::require(E2E::messageClasses().contains(r.cls) || r.commitment.empty(),
                      "a class without stamp accepted a commitment");
        Fuzz::RepeatableRandom replay;   // the commitment key is the first thing a stamped seal draws
        const Bytes sealedContent = stamp ? E2E::stampMessage(content, request.now, replay.bytes(32)).json : content;
        Fuzz::require(accept->plaintext == sealedContent, "the opened content is not what was sealed");
    }
    const bool isObject = std::find(content.begin(), content.end(), std::uint8_t{0}) == content.end() &&
                          nlohmann::json::parse(content.begin(), content.end(), nullptr, false).is_object();
    if (isObject && stamp && !seen && !withBlob && E2E::messageClasses().contains(r.cls)) {
        const auto* accept = opened.accepted();
        Fuzz::require(accept != nullptr, "a well-sealed, fresh, stamped object was refused");
    }
    if (!isObject) Fuzz::require(!opened.isAccepted(), "content that is not an object was accepted");
}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fuzz::Input input(data, size);
    if (input.byte() % 2 == 0) openRawFields(input);
    else openSealedContent(input);
    return 0;
}
