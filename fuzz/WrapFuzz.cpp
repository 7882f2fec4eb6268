// The readers of wrapped keys and sealed bodies, and the stamp, on arbitrary bytes. The first byte picks
// what to feed; the rest is the material. Only E2E::Failure and CryptoError may come out of a reader, a
// failure must be the typed one its shape calls for, and whatever round-trips must come back intact.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "Base/core/Base64.h"
#include "FuzzSupport.h"
#include "Messages/E2E/core/CryptoError.h"
#include "Messages/E2E/core/E2EWrap.h"
#include "Messages/E2E/core/Hpke.h"
#include "Messages/E2E/core/MessageCrypto.h"

namespace {
using Kind = E2E::Failure::Kind;

const Bytes& recipientPrivate() {
    static const Bytes key(32, 0x21);
    return key;
}
const Bytes& senderPublic() {
    static const Bytes key = Hpke::publicKeyOf(Bytes(32, 0x12));
    return key;
}

template <class Action>
void expectTypedFailure(Action action, std::optional<Kind> shapeFailure) {
    try {
        action();
        Fuzz::require(!shapeFailure, "a malformed input was read without a typed failure");
    } catch (const E2E::Failure& failure) {
        Fuzz::require(shapeFailure && failure.kind() == *shapeFailure, "the wrong typed failure");
    } catch (const E2E::CryptoError&) {
        Fuzz::require(!shapeFailure, "a shape failure came out as a cryptographic error");
    }
}

void readWrap(const Bytes& wrap) {
    try {
        const auto id = E2E::wrapKeyIdAnyVersion(wrap);
        Fuzz::require(wrap.size() == E2E::kWrappedKeyBytes, "a key id read from a wrap that is not 85 bytes");
        Fuzz::require(id == (std::uint32_t{wrap[1]} << 24 | std::uint32_t{wrap[2]} << 16 | std::uint32_t{wrap[3]} << 8 | wrap[4]),
                      "the key id is not bytes 1 to 4 big-endian");
    } catch (const E2E::Failure& failure) {
        Fuzz::require(failure.kind() == Kind::badEnvelope && wrap.size() != E2E::kWrappedKeyBytes,
                      "an 85-byte wrap refused its key id");
    }
    std::optional<Kind> shape;
    if (wrap.size() != E2E::kWrappedKeyBytes) shape = Kind::badEnvelope;
    else if (wrap[0] != E2E::kVersion2) shape = Kind::unknownVersion;
    expectTypedFailure([&] { E2E::unwrapKeyV2(wrap, recipientPrivate(), "dev", E2E::bytes("aad"), senderPublic()); }, shape);
}

void readBody(const Bytes& body) {
    std::optional<Kind> shape;
    if (body.size() < E2E::kSealedBodyMinBytes) shape = Kind::badEnvelope;
    else if (body[0] != E2E::kVersion2) shape = Kind::unknownVersion;
    expectTypedFailure([&] { E2E::openContentV2(body, Bytes(32, 0x33), E2E::bytes("aad")); }, shape);
}

// Any padded content, sealed properly, opens to what unpad makes of it or to the padding failure.
void roundTripPadded(const Bytes& padded) {
    const Bytes key(32, 0x44), nonce(12, 0x55);
    const Bytes body = E2E::sealContentV2(padded, key, nonce, E2E::bytes("aad"));
    Fuzz::require(body.size() == padded.size() + E2E::kSealedBodyMinBytes, "the body is not 29 bytes longer");
    const auto expected = E2E::unpad(padded);
    try {
        const auto opened = E2E::openContentV2(body, key, E2E::bytes("aad"));
        Fuzz::require(expected && opened.plaintext == *expected && opened.padded == padded, "the content changed");
    } catch (const E2E::Failure& failure) {
        Fuzz::require(!expected && failure.kind() == Kind::malformed && failure.reason() == "padding",
                      "well-formed padding was refused");
    }
}

// Stamping a JSON object keeps its members and adds ts and fk.
void stamp(const Bytes& json, std::uint8_t timeByte) {
    const Bytes fk(32, timeByte);
    const auto at = std::chrono::system_clock::time_point(std::chrono::milliseconds(std::int64_t{timeByte} * 1'000'003));
    const auto stamped = E2E::stampMessage(json, at, fk).json;
    // Text is stamped exactly when its last byte that is not whitespace is a closing brace, and every byte
    // before that brace stays.
    std::size_t end = json.size();
    while (end > 0 && (json[end - 1] == ' ' || json[end - 1] == '\t' || json[end - 1] == '\n' || json[end - 1] == '\r')) --end;
    if (end == 0 || json[end - 1] != '}') {
        Fuzz::require(stamped == json, "text without a closing brace was stamped");
        return;
    }
    Fuzz::require(stamped.size() > end && std::equal(json.begin(), json.begin() + static_cast<std::ptrdiff_t>(end - 1), stamped.begin()) &&
                      stamped.back() == '}',
                  "the bytes before the closing brace changed");
    // (The JSON reader takes a NUL byte for the end of the text, so such text is no object here.)
    if (std::find(json.begin(), json.end(), std::uint8_t{0}) != json.end()) return;
    const auto before = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
    if (!before.is_object()) return;
    const auto after = nlohmann::json::parse(stamped.begin(), stamped.end(), nullptr, false);
    Fuzz::require(after.is_object(), "a stamped object is no longer an object");
    Fuzz::require(after.at("ts") == std::int64_t{timeByte} * 1'000'003 && after.at("fk") == Base64::encode(fk),
                  "the stamp's members are wrong");
    for (const auto& [name, value] : before.items())
        if (name != "ts" && name != "fk") Fuzz::require(after.at(name) == value, "a stamp changed a member");
}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fuzz::Input input(data, size);
    const std::uint8_t mode = input.byte();
    switch (mode % 4) {
    case 0: readWrap(input.rest()); break;
    case 1: readBody(input.rest()); break;
    case 2: roundTripPadded(input.rest()); break;
    default: {
        const std::uint8_t timeByte = input.byte();
        stamp(input.rest(), timeByte);
    }
    }
    return 0;
}
