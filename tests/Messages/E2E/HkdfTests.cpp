#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "Base/core/Hex.h"
#include "Messages/E2E/core/Hkdf.h"
#include "Messages/E2E/core/MessageCrypto.h"

namespace {
Bytes hex(std::string_view text) { return E2E::data(text).value(); }

Bytes counting(std::uint8_t from, std::size_t count) {
    Bytes out(count);
    std::iota(out.begin(), out.end(), from);
    return out;
}

// RFC 5869, appendix A, the SHA-256 cases.
struct Case {
    const char* name;
    Bytes ikm, salt, info;
    std::size_t length;
    std::string prk, okm;
};

TEST(Hkdf, PublishedSha256Cases) {
    const Case cases[] = {
        {"basic", Bytes(22, 0x0b), hex("000102030405060708090a0b0c"), hex("f0f1f2f3f4f5f6f7f8f9"), 42,
         "077709362c2e32df0ddc3f0dc47bba6390b6c73bb50f9c3122ec844ad7c2b3e5",
         "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
        {"longer inputs and outputs", counting(0x00, 80), counting(0x60, 80), counting(0xb0, 80), 82,
         "06a6b88c5853361a06104c9ceb35b45cef760014904671014a193f40c15fc244",
         "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c"
         "59045a99cac7827271cb41c65e590e09da3275600c2f09b8367793a9aca3db71"
         "cc30c58179ec3e87c14c01d5c1f3434f1d87"},
        {"empty salt and info", Bytes(22, 0x0b), {}, {}, 42,
         "19ef24a32c717b167f33a91d6f648bdf96596776afdb6377ac434c1c293ccb04",
         "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
    };
    for (const auto& c : cases) {
        auto prk = Hkdf::extract(c.salt, c.ikm);
        EXPECT_EQ(Hex::encode(prk), c.prk) << c.name;
        EXPECT_EQ(Hex::encode(Hkdf::expand(prk, c.info, c.length)), c.okm) << c.name;
        EXPECT_EQ(Hex::encode(Hkdf::derive(c.ikm, c.salt, c.info, c.length)), c.okm) << c.name;
    }
}

TEST(Hkdf, OutputLengthIsBoundedBy255Blocks) {
    Bytes prk(32, 0x01);
    EXPECT_EQ(Hkdf::expand(prk, {}, Hkdf::kMaxOutputBytes).size(), Hkdf::kMaxOutputBytes);
    EXPECT_THROW(Hkdf::expand(prk, {}, Hkdf::kMaxOutputBytes + 1), std::invalid_argument);
    // A shorter output is a prefix of a longer one: the blocks do not depend on the length asked for.
    auto longer = Hkdf::expand(prk, E2E::bytes("info"), 70);
    EXPECT_EQ(Hkdf::expand(prk, E2E::bytes("info"), 33), Bytes(longer.begin(), longer.begin() + 33));
    EXPECT_TRUE(Hkdf::expand(prk, {}, 0).empty());
}
}
