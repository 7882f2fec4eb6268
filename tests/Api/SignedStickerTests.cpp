#include "Api/core/ApiError.h"
#include "Base/core/Decode.h"
#include "Api/services/SignedSticker.h"
#include "Base/core/SystemLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using nlohmann::json;

const QUrl kBase(QStringLiteral("https://127.0.0.1:8443"));

json sticker(json changes = json::object()) {
    json out = {{"manifest", {{"v", 1}, {"id", "st_a"}, {"title", "Boo"}}}, {"sig", "AAEC"}, {"artUrl", "/art/a.png"}};
    out.update(changes);
    return out;
}

class SignedStickerTest : public ::testing::Test {
protected:
    void SetUp() override { SystemLog::setSink([this](std::string_view line) { logged.emplace_back(line); }); }
    void TearDown() override { SystemLog::setSink({}); }

    // The code of the ApiError, and for a bad response the detail it logged.
    std::string refusal(const json& object) {
        logged.clear();
        try {
            SignedSticker::from(object, kBase);
        } catch (const ApiError& error) {
            return error.code == "bad_response" && !logged.empty() ? logged.back() : error.code;
        }
        return "accepted";
    }

    std::vector<std::string> logged;
};

TEST_F(SignedStickerTest, RefusesInItsFixedOrder) {
    struct Case { std::string name; json object; std::string refusal; };
    const Case cases[] = {
        {"neither manifest nor sig", json::object(), "Quillory: bad response: sticker without a manifest"},
        {"manifest not an object", sticker({{"manifest", json::array()}}), "Quillory: bad response: sticker without a manifest"},
        {"not an object at all", json::array(), "Quillory: bad response: sticker without a manifest"},
        {"no sig", json{{"manifest", {{"v", 1}, {"id", "a"}}}, {"artUrl", "/a.png"}}, "unsigned"},
        {"sig not text", sticker({{"sig", 5}}), "unsigned"},
        {"sig with a line break", sticker({{"sig", "AAEC\nAAEC"}}), "unsigned"},
        {"sig without its fill", sticker({{"sig", "AAE"}}), "unsigned"},
        {"no artUrl", sticker({{"artUrl", nullptr}}), "Quillory: bad response: sticker without an artUrl"},
        {"artUrl not an address", sticker({{"artUrl", "a b"}}), "Quillory: bad response: sticker without an artUrl"},
        {"empty sig is taken here", sticker({{"sig", ""}}), "accepted"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(c.object), c.refusal) << c.name;
}

TEST_F(SignedStickerTest, UnsignedErrorSaysSoToTheUser) {
    try {
        SignedSticker::from(sticker({{"sig", nullptr}}), kBase);
        FAIL();
    } catch (const ApiError& error) {
        EXPECT_EQ(error.message, "That sticker came without a signature, so it was not kept on this computer.");
        EXPECT_FALSE(error.status);
        EXPECT_FALSE(error.max || error.who || error.until || error.reason || error.reviewId || error.ref || error.manageUrl);
    }
}

TEST_F(SignedStickerTest, ABadManifestIsTheDecodersError) {
    EXPECT_THROW(SignedSticker::from(sticker({{"manifest", {{"v", "1"}, {"id", "a"}}}}), kBase), DecodeError);
}

TEST_F(SignedStickerTest, KeepsTheCanonicalBytesAndResolvesTheArt) {
    const auto made = SignedSticker::from(
        sticker({{"manifest", {{"title", "Boo"}, {"v", 1}, {"id", "st_a"}, {"link", "https://a.example/x"}}},
                 {"artUrl", "/art/a.png?v=2"},
                 {"place", {{"lat", 47.5}, {"lng", 8.5}, {"name", " Zürich "}}},
                 {"labels", json::array({{{"id", "l1"}, {"text", "Home"}}, {{"id", "l2"}}, {{"text", "no id"}}})}}),
        kBase);
    const std::string canonical(made.canonicalManifest.begin(), made.canonicalManifest.end());
    EXPECT_EQ(canonical, R"({"id":"st_a","link":"https://a.example/x","title":"Boo","v":1})");
    EXPECT_EQ(made.manifest.title, "Boo");
    EXPECT_EQ(made.sig, (Bytes{0, 1, 2}));
    EXPECT_EQ(made.artUrl, QUrl(QStringLiteral("https://127.0.0.1:8443/art/a.png?v=2")));
    EXPECT_EQ(made.place, (StickerPlace{47.5, 8.5, "Zürich", std::nullopt}));
    EXPECT_EQ(made.labels, (std::vector<StickerLabel>{{"l1", "Home"}, {"l2", "l2"}}));

    const auto elsewhere = SignedSticker::from(sticker({{"artUrl", "https://cdn.example/a.png"}, {"place", {{"lat", 91}, {"lng", 0}}}}), kBase);
    EXPECT_EQ(elsewhere.artUrl, QUrl(QStringLiteral("https://cdn.example/a.png")));
    EXPECT_FALSE(elsewhere.place);
    EXPECT_TRUE(elsewhere.labels.empty());
}
}
