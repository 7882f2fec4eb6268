#include "Api/core/ApiError.h"
#include "Base/core/Base64.h"
#include "Api/core/Ed25519.h"
#include "Api/core/StickerSignature.h"
#include "Base/core/SystemLog.h"
#include "support/TempDir.h"
#include "Base/core/UserDefaults.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes publicKeyOf(const Ed25519::PrivateKey& key) {
    const auto raw = key.publicKey();
    return Bytes(raw.begin(), raw.end());
}

Bytes signatureBy(const Ed25519::PrivateKey& key, const Bytes& art, const Bytes& manifest) {
    const auto sig = key.sign(StickerSignature::message(art, manifest));
    return Bytes(sig.begin(), sig.end());
}

// A distinct 32-byte value per number; the ring does not care whether it is a curve point.
Bytes fakeKey(int n) { return Bytes(32, static_cast<std::uint8_t>(n)); }

std::vector<Bytes> fakeKeys(std::initializer_list<int> numbers) {
    std::vector<Bytes> keys;
    for (int n : numbers) keys.push_back(fakeKey(n));
    return keys;
}

TEST(StickerSignature, MessageIsArtDigestLineFeedManifest) {
    const Bytes message = StickerSignature::message(bytes("abc"), bytes(R"({"v":1})"));
    EXPECT_EQ(std::string(message.begin(), message.end()),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n{\"v\":1}");
    EXPECT_EQ(StickerSignature::message({}, bytes("{}")).size(), 2u + 65u);
}

TEST(StickerSignature, ValidWithAnyKeyOfTheRing) {
    const auto older = Ed25519::PrivateKey::generate(), newer = Ed25519::PrivateKey::generate();
    const Bytes art = bytes("art"), manifest = bytes(R"({"frameInner":1,"frameSide":2,"frames":3,"id":"st_a","v":1})");
    const Bytes sig = signatureBy(older, art, manifest);
    const Bytes shortKey(31, 1);
    Bytes otherManifest = manifest;
    otherManifest[2] = 'F';
    // The same members in a case-insensitive order: a writer with another collation.
    const Bytes collated = bytes(R"({"frameInner":1,"frames":3,"frameSide":2,"id":"st_a","v":1})");

    struct Case { std::string name; Bytes art, manifest, sig; std::vector<Bytes> keys; bool valid; };
    const Case cases[] = {
        {"older and newer key", art, manifest, sig, {publicKeyOf(older), publicKeyOf(newer)}, true},
        {"newer key only", art, manifest, sig, {publicKeyOf(newer)}, false},
        {"no key", art, manifest, sig, {}, false},
        {"a short key is skipped", art, manifest, sig, {shortKey, publicKeyOf(older)}, true},
        {"other art", bytes("Art"), manifest, sig, {publicKeyOf(older)}, false},
        {"tampered manifest", art, otherManifest, sig, {publicKeyOf(older)}, false},
        {"another collation", art, collated, sig, {publicKeyOf(older)}, false},
        {"empty signature", art, manifest, {}, {publicKeyOf(older)}, false},
        {"signature cut short", art, manifest, Bytes(sig.begin(), sig.end() - 1), {publicKeyOf(older)}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(StickerSignature::isValid(c.art, c.manifest, c.sig, c.keys), c.valid) << c.name;
}

TEST(StickerSignature, RingKeepsTheNewestTenOnce) {
    struct Case { std::string name; std::vector<Bytes> ring; int added; std::vector<Bytes> expected; };
    const Case cases[] = {
        {"empty", {}, 1, fakeKeys({1})},
        {"the oldest moves to the end", fakeKeys({0, 1}), 0, fakeKeys({1, 0})},
        {"the newest stays", fakeKeys({0, 1}), 1, fakeKeys({0, 1})},
        {"an eleventh drops the oldest", fakeKeys({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), 11,
         fakeKeys({2, 3, 4, 5, 6, 7, 8, 9, 10, 11})},
        {"eleven read back are cut to ten", fakeKeys({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}), 12,
         fakeKeys({3, 4, 5, 6, 7, 8, 9, 10, 11, 12})},
    };
    for (const auto& c : cases) EXPECT_EQ(StickerSignature::ring(c.ring, fakeKey(c.added)), c.expected) << c.name;

    std::vector<Bytes> ring;
    for (int n = 1; n <= 12; ++n) ring = StickerSignature::ring(ring, fakeKey(n));
    EXPECT_EQ(ring, fakeKeys({3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

class StoredRing : public ::testing::Test {
protected:
    static constexpr std::string_view kBase = "https://127.0.0.1:8443";
    std::string ringKey = "signingKeys:" + std::string(kBase);
    std::string loneKey = "signingKey:" + std::string(kBase);
    TempDir dir;
    UserDefaults defaults{dir.path(), "test"};
};

TEST_F(StoredRing, RememberWritesTheListAndTheLoneKeyPerBase) {
    StickerSignature::remember(defaults, kBase, fakeKey(1));
    StickerSignature::remember(defaults, kBase, fakeKey(2));
    StickerSignature::remember(defaults, "https://staging-api.quillory.app", fakeKey(9));

    EXPECT_EQ(defaults.array(ringKey),
              (DefaultsValue::Array{Base64::encode(fakeKey(1)), Base64::encode(fakeKey(2))}));
    EXPECT_EQ(defaults.string(loneKey), Base64::encode(fakeKey(2)));
    EXPECT_EQ(StickerSignature::storedRing(defaults, kBase), fakeKeys({1, 2}));
    EXPECT_EQ(StickerSignature::storedRing(defaults, "https://staging-api.quillory.app"), fakeKeys({9}));
    EXPECT_TRUE(StickerSignature::storedRing(defaults, "https://quillory.app").empty());
}

TEST_F(StoredRing, ALoneKeyFromBeforeTheListIsTriedFirstAndKeptOnRemember) {
    defaults.set(ringKey, DefaultsValue::Array{Base64::encode(fakeKey(1)), "not base64!", 5, Base64::encode(fakeKey(2))});
    defaults.set(loneKey, Base64::encode(fakeKey(7)));
    EXPECT_EQ(StickerSignature::storedRing(defaults, kBase), fakeKeys({7, 1, 2}));

    StickerSignature::remember(defaults, kBase, fakeKey(3));
    EXPECT_EQ(StickerSignature::storedRing(defaults, kBase), fakeKeys({7, 1, 2, 3}));
    EXPECT_EQ(defaults.array(ringKey)->size(), 4u);

    // Already in the list: not a second time.
    defaults.set(loneKey, Base64::encode(fakeKey(2)));
    EXPECT_EQ(StickerSignature::storedRing(defaults, kBase), fakeKeys({7, 1, 2, 3}));
}

TEST_F(StoredRing, ElevenReadBackAreTenAfterTheNextRemember) {
    DefaultsValue::Array ten;
    for (int n = 1; n <= 10; ++n) ten.emplace_back(Base64::encode(fakeKey(n)));
    defaults.set(ringKey, ten);
    defaults.set(loneKey, Base64::encode(fakeKey(0)));
    EXPECT_EQ(StickerSignature::storedRing(defaults, kBase).size(), 11u);

    StickerSignature::remember(defaults, kBase, fakeKey(11));
    EXPECT_EQ(StickerSignature::storedRing(defaults, kBase), fakeKeys({2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST(StickerSignature, PublicKeyMustBe32BytesOfBase64) {
    SystemLog::setSink([](std::string_view) {});
    EXPECT_EQ(StickerSignature::publicKey({Base64::encode(fakeKey(4))}), fakeKey(4));
    for (const std::string& text : {Base64::encode(Bytes(31, 1)), Base64::encode(Bytes(33, 1)), std::string("not base64"),
                                    Base64::encode(fakeKey(4)).substr(0, 43), std::string()}) {
        try {
            StickerSignature::publicKey({text});
            ADD_FAILURE() << text;
        } catch (const ApiError& error) {
            EXPECT_EQ(error.code, "bad_response") << text;
        }
    }
    SystemLog::setSink({});
}

TEST(Base64, IsStrict) {
    struct Case { std::string text; std::optional<Bytes> decoded; };
    const Case cases[] = {
        {"", Bytes{}},
        {"YQ==", bytes("a")},
        {"YWI=", bytes("ab")},
        {"YWJj", bytes("abc")},
        {"YQ", std::nullopt},        // without its fill
        {"YW\nJj", std::nullopt},    // a line break
        {" YWJj", std::nullopt},
        {"YW-j", std::nullopt},      // the URL alphabet
    };
    for (const auto& [text, decoded] : cases) EXPECT_EQ(Base64::decode(text), decoded) << text;
    EXPECT_EQ(Base64::encode(bytes("ab")), "YWI=");
}

// One spelling per value: a character outside the alphabet and its fill is refused wherever it stands.
TEST(Base64, RefusesEveryCharacterOutsideTheAlphabet) {
    const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        const bool inAlphabet = alphabet.find(c) != std::string_view::npos;
        // "QUI?" is "AB" and one more byte's bits; "QUI=" is "AB" with its fill.
        const auto decoded = Base64::decode(std::string("QUI") + c);
        EXPECT_EQ(decoded.has_value(), inAlphabet || c == '=') << "byte " << byte;
        if (decoded) {
            EXPECT_EQ(Base64::encode(*decoded), std::string("QUI") + c) << "byte " << byte;
        }
        EXPECT_EQ(Base64::decode(std::string(1, c) + "UJD").has_value(), inAlphabet) << "byte " << byte;
    }
    struct Case { std::string name, text; };
    const Case cases[] = {
        {"a high byte where / would stand", "QUJ\xff"},
        {"0x80", "QUJ\x80"},
        {"a high byte in the middle", "QU\xaf" "D"},
        {"a high byte after the fill", "YQ==\xff"},
        {"a zero byte", std::string("QUJ\0", 4)},
        {"a zero byte after the text", std::string("QUJD\0", 5)},
        {"fill in the middle", "YQ==YQ=="},
        {"fill too short", "YQ="},
        {"fill too long", "YWI=="},
        {"a tab", "QUJ\tD"},
        {"URL alphabet underscore", "QUJ_"},
        {"a Latin-1 letter", "QUJ\xe9"},
        {"a UTF-8 letter", "QU\xc3\xa9"},
    };
    for (const auto& [name, text] : cases) EXPECT_EQ(Base64::decode(text), std::nullopt) << name;
}
}
