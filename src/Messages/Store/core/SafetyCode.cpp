#include "Messages/Store/core/SafetyCode.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

namespace SafetyCode {
namespace {
constexpr std::uint32_t kGroupModulus = 100'000;

Bytes input(std::string_view first, std::string_view second) {
    Bytes out;
    out.reserve(kLabel.size() + first.size() + second.size() + 2);
    const auto append = [&out](std::string_view text) { out.insert(out.end(), text.begin(), text.end()); };
    append(kLabel);
    out.push_back(0x00);
    append(first);
    out.push_back(0x00);
    append(second);
    return out;
}

// Byte order, which for UTF-8 is the order of the Unicode scalars; std::string_view's own order
// would do the same, but spelling it out keeps the two sides of a conversation from ever disagreeing.
bool before(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

std::string digitsOf(const Bytes& d) {
    std::string out;
    for (std::size_t k = 0; k < 6; ++k) {
        const std::uint32_t number = (std::uint32_t{d[3 * k]} << 16) | (std::uint32_t{d[3 * k + 1]} << 8) | d[3 * k + 2];
        char group[8];
        std::snprintf(group, sizeof group, "%05u", static_cast<unsigned>(number % kGroupModulus));
        if (k > 0) out += ' ';
        out += group;
    }
    return out;
}
}

std::string Code::emoji() const {
    std::string out;
    for (std::size_t j = 0; j < emojiIndices.size(); ++j) {
        if (j > 0) out += ' ';
        out += SafetyCode::emoji.at(static_cast<std::size_t>(emojiIndices[j]));
    }
    return out;
}

Code make(std::string_view a, std::string_view b, const Hash& hash) {
    const auto [first, second] = before(b, a) ? std::pair{b, a} : std::pair{a, b};
    const Bytes d = hash(input(first, second));
    if (d.size() < kDigestBytesUsed) throw std::invalid_argument("the safety code's hash gave fewer than 26 bytes");
    Code code;
    code.digits = digitsOf(d);
    for (std::size_t j = 0; j < code.emojiIndices.size(); ++j) code.emojiIndices[j] = d[18 + j] & 0x3F;
    return code;
}

Bytes sha256(std::span<const std::uint8_t> input) {
    Bytes out(crypto_hash_sha256_BYTES);
    crypto_hash_sha256(out.data(), input.data(), input.size());
    return out;
}
}
