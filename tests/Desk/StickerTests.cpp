// The sticker value and the emoji stickers.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QUrl>

#include "Desk/render/EmojiCatalog.h"
#include "Base/core/Localized.h"
#include "Desk/render/Sticker.h"

namespace {
QImage filled(QColor colour, int side = 4) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

Sticker plain(std::string id, std::string title = "Cat", std::string finish = "gloss", QImage art = filled(Qt::red)) {
    return Sticker(std::move(id), "cat", std::move(title), std::move(finish), std::nullopt, std::move(art));
}

bool hasGuiApp() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

int alphaAt(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)); }
}

TEST(Sticker, IsItsId) {
    const Sticker cat = plain("st_starter_cat");
    const Sticker restyled = plain("st_starter_cat", "Another title", "holo", filled(Qt::blue, 9));
    EXPECT_EQ(cat, restyled);
    EXPECT_EQ(std::hash<Sticker>{}(cat), std::hash<Sticker>{}(restyled));

    const Sticker twin = plain("st_starter_dog");
    EXPECT_NE(cat, twin);
}

TEST(Sticker, ConstructorLeavesTheOtherMarksEmpty) {
    const Sticker s("st_x", "x", "X", "gloss", QUrl("https://example.com"), filled(Qt::red), "🙂",
                    SeasonMark{"winter", "Winter", std::nullopt}, "animals", "Acme", "acme.com");
    EXPECT_EQ(s.givenLink, QUrl("https://example.com"));
    EXPECT_EQ(s.emoji, "🙂");
    EXPECT_EQ(s.season, (SeasonMark{"winter", "Winter", std::nullopt}));
    EXPECT_EQ(s.group, "animals");
    EXPECT_EQ(s.fan, "Acme");
    EXPECT_EQ(s.destinationDomain, "acme.com");
    EXPECT_FALSE(s.edition || s.seller || s.live || s.kitchen || s.recipe || s.receivedFrom || s.place || s.habitId);
    EXPECT_FALSE(s.yoursOnly || s.privateCutout);
    EXPECT_TRUE(s.labels.empty());
}

TEST(Sticker, GivenLinkDomain) {
    struct Case {
        const char* name;
        std::optional<QUrl> link;
        std::optional<std::string> destination;
        std::optional<std::string> domain;
    };
    const Case cases[] = {
        {"no link, destination set", std::nullopt, "shop.example", std::nullopt},
        {"link only", QUrl("https://www.example.com/a?b=c"), std::nullopt, "www.example.com"},
        {"both, destination differs", QUrl("https://bit.example/xyz"), "shop.example", "shop.example"},
        {"link without host", QUrl("mailto:someone@example.com"), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const Sticker s("st_x", "x", "X", "gloss", c.link, filled(Qt::red), std::nullopt, std::nullopt,
                        std::nullopt, std::nullopt, c.destination);
        EXPECT_EQ(s.givenLinkDomain(), c.domain) << c.name;
    }
}

TEST(Sticker, FanLineIsTranslatedWithTheCompanyInItsPlace) {
    EXPECT_EQ(Sticker::fanLine("Acme"), "Fan sticker · not made or endorsed by Acme");

    std::string askedFor;
    Localized::setTranslator([&](const char*, const char* source) {
        askedFor = source;
        return std::string("Von %1 weder gemacht noch gutgeheißen");
    });
    const std::string translated = Sticker::fanLine("Acme");
    Localized::setTranslator({});
    EXPECT_EQ(askedFor, "Fan sticker · not made or endorsed by %1");
    EXPECT_EQ(translated, "Von Acme weder gemacht noch gutgeheißen");
}

TEST(EmojiCatalog, IdIsTheScalarsWithoutTheEmojiSelector) {
    struct Case {
        const char* emoji;
        const char* id;
    };
    for (auto [emoji, id] : {Case{"😀", "emoji_1f600"},
                             Case{"❤️", "emoji_2764"},     // U+2764 U+FE0F
                             Case{"❤", "emoji_2764"},
                             Case{"👍🏽", "emoji_1f44d_1f3fd"},
                             Case{"👨‍👩‍👧", "emoji_1f468_200d_1f469_200d_1f467"},
                             Case{"1️⃣", "emoji_31_20e3"},
                             Case{"🇫🇷", "emoji_1f1eb_1f1f7"}})
        EXPECT_EQ(EmojiCatalog::id(emoji), id) << emoji;
}

TEST(EmojiCatalog, StickerCarriesTheEmoji) {
    const Sticker s = EmojiCatalog::sticker("❤️");
    EXPECT_EQ(s.id, "emoji_2764");
    EXPECT_EQ(s.slug, "emoji_2764");
    EXPECT_EQ(s.title, "Red heart");
    EXPECT_EQ(s.emoji, "❤️");
    EXPECT_EQ(s.finish, "gloss");
    EXPECT_FALSE(s.givenLink);
    ASSERT_FALSE(s.art.isNull());
    EXPECT_EQ(s.art.width(), s.art.height());
    EXPECT_TRUE(s.art.image().hasAlphaChannel());
}

// The die-cut outline is drawn into the art's margin, so nothing of the glyph may reach it.
TEST(EmojiCatalog, ArtIsDrawnLargeInsideAClearMargin) {
    if (!hasGuiApp()) GTEST_SKIP() << "drawing text needs a QGuiApplication";
    constexpr int kMargin = 60;
    for (const char* emoji : {"A", "😀", "👨‍👩‍👧", "W"}) {
        const QImage art = EmojiCatalog::sticker(emoji).art;
        const int side = art.width();
        ASSERT_GE(side, 256) << emoji;
        int minX = side, minY = side, maxX = -1, maxY = -1;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                if (alphaAt(art, x, y) > 0) {
                    minX = std::min(minX, x), maxX = std::max(maxX, x);
                    minY = std::min(minY, y), maxY = std::max(maxY, y);
                }
        if (std::string(emoji) == "A" || std::string(emoji) == "W") {
            ASSERT_GE(maxX, 0) << emoji << ": the default font draws letters";
            EXPECT_GE(std::max(maxX - minX, maxY - minY), side / 2) << emoji << ": drawn large";
        }
        if (maxX < 0) continue;   // no glyph in any font: an empty sticker is acceptable
        EXPECT_GE(minX, kMargin) << emoji;
        EXPECT_GE(minY, kMargin) << emoji;
        EXPECT_LT(maxX, side - kMargin) << emoji;
        EXPECT_LT(maxY, side - kMargin) << emoji;
    }
}
