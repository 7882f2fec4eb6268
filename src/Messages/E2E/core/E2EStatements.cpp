#include "Messages/E2E/core/E2EStatements.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>

#include "Base/core/Base64.h"
#include "Base/core/Decode.h"
#include "Base/core/Hex.h"
#include "Messages/E2E/core/Hkdf.h"

namespace E2E {
namespace {
constexpr std::size_t kDeviceIdLength = 32;
constexpr std::size_t kCodeDigestBytes = 8;
constexpr std::size_t kGroupLength = 4;
constexpr char kNotInAlphabet = '\x01';

Digest sha256(ByteView input) {
    Digest digest{};
    crypto_hash_sha256(digest.data(), input.data(), input.size());
    return digest;
}

bool utf8Less(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

std::string grouped(std::string_view characters, char separator) {
    std::string out;
    for (std::size_t i = 0; i < characters.size(); i += kGroupLength) {
        if (i > 0) out += separator;
        out += characters.substr(i, kGroupLength);
    }
    return out;
}

// One code point of UTF-8 text; nothing for a broken sequence.
std::optional<char32_t> nextCodePoint(std::string_view text, std::size_t& at) {
    auto lead = static_cast<unsigned char>(text[at++]);
    if (lead < 0x80) return lead;
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (extra < 0 || lead >= 0xF8 || at + static_cast<std::size_t>(extra) > text.size()) return std::nullopt;
    char32_t value = lead & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        auto next = static_cast<unsigned char>(text[at++]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        value = value << 6 | (next & 0x3F);
    }
    return value;
}

// Unicode upper-casing as far as it can matter: the only characters whose capitals are ASCII letters
// are the ASCII small letters, the dotless i, the long s, the sharp s and the Latin ligatures. Anything
// else outside ASCII cannot be in the alphabet, so it stands for itself as a typo.
std::string upperCased(std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        auto c = nextCodePoint(text, at);
        if (!c) out += kNotInAlphabet;
        else if (*c < 0x80) out += static_cast<char>(*c >= 'a' && *c <= 'z' ? *c - 'a' + 'A' : *c);
        else if (*c == U'\u0131') out += 'I';
        else if (*c == U'\u017F') out += 'S';
        else if (*c == U'\u00DF') out += "SS";
        else if (*c == U'\uFB00') out += "FF";
        else if (*c == U'\uFB01') out += "FI";
        else if (*c == U'\uFB02') out += "FL";
        else if (*c == U'\uFB03') out += "FFI";
        else if (*c == U'\uFB04') out += "FFL";
        else if (*c == U'\uFB05' || *c == U'\uFB06') out += "ST";
        else out += kNotInAlphabet;
    }
    return out;
}
}

Bytes joined(std::initializer_list<std::string_view> parts) {
    std::vector<Bytes> asBytes;
    asBytes.reserve(parts.size());
    for (auto part : parts) asBytes.emplace_back(part.begin(), part.end());
    return join(asBytes);
}

Bytes joined(std::span<const std::string> parts) {
    std::vector<Bytes> asBytes;
    asBytes.reserve(parts.size());
    for (const auto& part : parts) asBytes.emplace_back(part.begin(), part.end());
    return join(asBytes);
}

std::optional<std::string> canonicalBase64(std::string_view text) {
    auto decoded = Base64::decode(text);
    if (!decoded) return std::nullopt;
    return Base64::encode(*decoded);
}

std::string deviceId(ByteView publicKey) {
    if (publicKey.size() != Ed25519::kPublicKeyBytes) return {};
    return Hex::sha256(publicKey).substr(0, kDeviceIdLength);
}

void from_json(const nlohmann::json& j, Anchor& anchor) {
    anchor.deviceId = Decode::required<std::string>(j, "deviceId");
    anchor.publicKey = Decode::required<std::string>(j, "publicKey");
}

void to_json(nlohmann::json& j, const Anchor& anchor) {
    j = nlohmann::json{{"deviceId", anchor.deviceId}, {"publicKey", anchor.publicKey}};
}

Digest anchorsDigest(std::span<const Anchor> anchors) {
    std::vector<Anchor> sorted(anchors.begin(), anchors.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Anchor& a, const Anchor& b) { return utf8Less(a.deviceId, b.deviceId); });
    std::string lines;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (i > 0) lines += '\n';
        lines += sorted[i].deviceId;
        lines += ':';
        lines += canonicalBase64(sorted[i].publicKey).value_or("");
    }
    return sha256(joined({kAnchorsLabel, lines}));
}

std::string newDeviceCode(std::string_view personId, ByteView anchorsDigest, ByteView publicKey,
                          ByteView encryptionKey) {
    auto digest = sha256(joined({kDeviceLabel, personId, Hex::encode(anchorsDigest), Base64::encode(publicKey),
                                 Base64::encode(encryptionKey)}));
    std::string hex;
    for (std::size_t i = 0; i < kCodeDigestBytes; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", digest[i]);
        hex += pair;
    }
    return grouped(hex, ' ');
}

std::string recoveryCodeText(ByteView secret) {
    std::string characters;
    unsigned accumulator = 0;
    int held = 0;
    for (auto byte : secret) {
        accumulator = (accumulator << 8 | byte) & 0xFFFu;   // never more than 12 bits are needed
        held += 8;
        while (held >= 5) {
            held -= 5;
            characters += crockford[(accumulator >> held) & 0x1F];
        }
    }
    if (held > 0) characters += crockford[(accumulator << (5 - held)) & 0x1F];
    return grouped(characters, '-');
}

Bytes parseRecoveryCode(std::string_view typed) {
    auto upper = upperCased(typed);
    std::vector<std::uint8_t> values;
    for (char c : upper) {
        if (c == ' ' || c == '-') continue;
        if (c == 'O') c = '0';
        if (c == 'I' || c == 'L') c = '1';
        auto at = crockford.find(c);
        if (at == std::string_view::npos) throw RecoveryCodeError(RecoveryCodeError::Kind::typo);
        values.push_back(static_cast<std::uint8_t>(at));
    }
    if (values.size() != kRecoveryCodeCharacters) throw RecoveryCodeError(RecoveryCodeError::Kind::length);
    Bytes secret;
    unsigned accumulator = 0;
    int held = 0;
    for (auto value : values) {
        accumulator = (accumulator << 5 | value) & 0xFFFu;
        held += 5;
        if (held >= 8) {
            held -= 8;
            secret.push_back(static_cast<std::uint8_t>(accumulator >> held));
        }
    }
    return secret;
}

Bytes recoverySeed(ByteView secret) { return Hkdf::derive(secret, {}, bytes(kRecoverySeedInfo), Ed25519::kSeedBytes); }

RecoveryKey recoveryKey(ByteView secret) {
    auto seed = recoverySeed(secret);
    auto key = *Ed25519::PrivateKey::fromRaw(seed);
    sodium_memzero(seed.data(), seed.size());
    auto publicKey = key.publicKey();
    return {key, publicKey, deviceId(publicKey)};
}

Bytes contestStatement(std::string_view personId, std::string_view prev, std::string_view by,
                       std::int64_t removalSeq) {
    return joined({kContestLabel, personId, prev, by, std::to_string(removalSeq)});
}

const std::set<std::string, std::less<>>& messageClasses() {
    static const std::set<std::string, std::less<>> classes{"message", "touch",   "reaction", "file",
                                                            "voice",   "edit",    "control",  "notice"};
    return classes;
}
}
