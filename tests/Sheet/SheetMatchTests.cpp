// The one matching rule of the sheet's searches, as a table.
#include <gtest/gtest.h>

#include "Sheet/render/SheetMatch.h"

namespace {
Sticker titled(const std::string& title) { return Sticker("st_" + title, "slug", title, "gloss", std::nullopt, QImage()); }
}

TEST(SheetMatch, TitlesByCaseFoldedContainment) {
    const std::string novel(10'000, 'a');
    struct Case { std::string title, query; bool found; };
    for (const auto& c : {Case{"Cat", "CAT", true}, Case{"Big Cat", "g c", true}, Case{"Café", "cafe", false},
                          Case{"Café", "CAFÉ", true}, Case{"Cafe\u0301", "café", false}, Case{"Cafe\u0301", "E\u0301", true},
                          Case{"Straße", "STRASSE", false}, Case{"ÖL", "öl", true}, Case{"Cat", "", false},
                          Case{"Rocket 🚀", "🚀", true}, Case{"👍🏽 thumbs", "👍🏾", false}, Case{"קפה טוב", "טוב", true},
                          Case{"مرحبا", "حب", true}, Case{"Cat", novel, false}, Case{novel, "aa", true},
                          Case{"Ω", "ω", true}})
        EXPECT_EQ(SheetMatch::matches(titled(c.title), c.query), c.found) << c.title << " / " << c.query.substr(0, 20);
}

TEST(SheetMatch, FindsBySeasonLabelAndPlaceWhenTheTitleMisses) {
    Sticker seasonal = titled("Pumpkin");
    seasonal.season = SeasonMark{"halloween", "Halloween 2026", 3};
    Sticker labelled = titled("Sign");
    labelled.labels = {StickerLabel{"brand-acme", "Acme Coffee"}};
    Sticker placed = titled("Photo");
    placed.place = StickerPlace{};
    placed.place->name = "Lisbon";
    Sticker emoji = titled("😀");
    emoji.emoji = "😀";
    const SheetMatch::EmojiNames names = [](std::string_view e) -> std::optional<std::string> {
        return e == "😀" ? std::optional<std::string>("grinning face") : std::nullopt;
    };
    struct Case { Sticker sticker; std::string query; bool found; };
    for (const auto& c : {Case{seasonal, "halloween", true}, Case{labelled, "coffee", true}, Case{labelled, "ACME", true},
                          Case{labelled, "brand-", true}, Case{placed, "lisbon", true}, Case{placed, "porto", false},
                          Case{emoji, "grinning", true}, Case{titled("Sign"), "acme", false}})
        EXPECT_EQ(SheetMatch::matches(c.sticker, c.query, names), c.found) << c.sticker.title << " / " << c.query;
}

TEST(SheetMatch, PopularEntriesByTitleOrGroup) {
    PopularEntry duck{"st_popular_duck", "duck", "Rubber Duck", "Animals", std::nullopt, std::nullopt, std::nullopt};
    PopularEntry cloud{"st_popular_cloud", "cloud", "Cloud", std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_TRUE(SheetMatch::matches(duck, "duck"));
    EXPECT_TRUE(SheetMatch::matches(duck, "animal"));
    EXPECT_FALSE(SheetMatch::matches(cloud, "animal"));
    EXPECT_FALSE(SheetMatch::matches(cloud, ""));
}
