// The art cache: keys, reuse, forgetting, and the start-up prewarm.
#include <gtest/gtest.h>

#include <QPainter>

#include "Desk/services/ArtCache.h"
#include "support/AwaitTask.h"
#include "support/TempDir.h"

namespace {
Sticker withArt(const std::string& id, const std::string& finish = "gloss") {
    QImage art(64, 64, QImage::Format_ARGB32_Premultiplied);
    art.fill(Qt::transparent);
    QPainter(&art).fillRect(16, 16, 32, 32, Qt::red);
    return Sticker(id, id, id, finish, std::nullopt, art);
}

// Art read from a file is let go once the sticker's pictures are built from it.
TEST(ArtCache, BuildingFromAnArtFileLetsTheFileGo) {
    TempDir dir;
    const auto file = dir.path() / "art.png";
    ASSERT_TRUE(withArt("st_a").art.image().save(QString::fromStdString(file.string())));
    const Sticker sticker("st_a", "a", "A", "gloss", std::nullopt, ArtImage::file(file, QSize(64, 64)));
    ArtCache cache;
    const auto built = cache.art(sticker, 60, 2);
    EXPECT_EQ(built->face, cache.art(withArt("st_b"), 60, 2)->face);   // the same picture as held in memory
    EXPECT_FALSE(sticker.art.isDecoded());
    EXPECT_EQ(cache.art(sticker, 90, 2)->face.width(), 180);   // a new size reads the file again
}

TEST(ArtCache, KeysNameIdFinishGlowSizeAndScale) {
    EXPECT_EQ(ArtCache::key(withArt("st_a"), 60, 2), "st_a|gloss|-|60.0|2.0");
    EXPECT_EQ(ArtCache::key(withArt("st_a", "glow"), 44.5, 1), "st_a|glow|paid|44.5|1.0");
}

// The art the desk shows glows for the glow finish and for the free glow stickers: its look holds a
// night face of the face's size, where the white vinyl lights up green, and a halo round it.
TEST(ArtCache, GlowingStickersGetTheirNightFaceAndHalo) {
    const std::string freeGlow = "st_season_halloween_2026_boo";
    struct Case {
        std::string id, finish;
        std::optional<Glow::Kind> kind;
    };
    for (const auto& c : {Case{"st_a", "glow", Glow::Kind::paid}, Case{freeGlow, "gloss", Glow::Kind::free},
                          Case{freeGlow, "glow", Glow::Kind::paid}, Case{"st_a", "gloss", std::nullopt},
                          Case{"st_a", "holo", std::nullopt}}) {
        ArtCache cache;
        const auto art = cache.art(withArt(c.id, c.finish), 60, 2);
        ASSERT_EQ(art->glow != nullptr, c.kind.has_value()) << c.id << " " << c.finish;
        if (!art->glow) continue;
        const GlowLook& look = *art->glow;
        EXPECT_EQ(look.kind, *c.kind) << c.id << " " << c.finish;
        EXPECT_EQ(look.night.size(), art->face.size());
        EXPECT_EQ(look.margin, 24);   // a fifth of the 120-pixel face
        EXPECT_EQ(look.halo.size(), art->face.size() + QSize(48, 48));
        const QColor paperByDay = art->face.pixelColor(15, 60), paperAtNight = look.night.pixelColor(15, 60);
        EXPECT_GT(paperByDay.red(), 230);
        EXPECT_GT(paperAtNight.green() - paperAtNight.red(), 30) << c.id << " " << c.finish;
        EXPECT_GT(qAlpha(look.halo.pixel(look.margin - 2, look.halo.height() / 2)), 100);
    }
}

TEST(ArtCache, OneArtPerKeyAndForgetDropsEverySizeOfOneIdOnly) {
    ArtCache cache;
    auto a = withArt("st_a");
    auto longer = withArt("st_ab");
    auto first = cache.art(a, 44, 1);
    EXPECT_EQ(cache.art(a, 44, 1), first);
    EXPECT_NE(cache.art(a, 60, 1), first);
    cache.art(longer, 44, 1);
    EXPECT_EQ(cache.size(), 3u);
    cache.forget("st_a");
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_NE(cache.art(a, 44, 1), first);
}

TEST(ArtCache, PrewarmRendersAheadButSkipsLivingStickers) {
    ArtCache cache;
    auto plain = withArt("st_plain");
    auto living = withArt("live_firefly");
    living.live = "firefly";
    auto unknownKind = withArt("live_nothing");
    unknownKind.live = "nothing";
    awaitTask(cache.prewarm({{plain, 60, 2}, {living, 60, 2}, {unknownKind, 60, 2}}));
    EXPECT_EQ(cache.size(), 1u);
    auto warmed = cache.art(plain, 60, 2);
    EXPECT_EQ(warmed->scale, 2);
    EXPECT_EQ(cache.size(), 1u);
    // A living kind the engine does not know is drawn as plain art when a view asks.
    cache.art(unknownKind, 60, 2);
    EXPECT_EQ(cache.size(), 2u);
}

TEST(ArtCache, AnEntryMadeMeanwhileWinsOverThePrewarm) {
    ArtCache cache;
    auto plain = withArt("st_plain");
    auto task = cache.prewarm({{plain, 60, 1}});
    auto asked = cache.art(plain, 60, 1);   // a view asked while the render ran
    awaitTask(std::move(task));
    EXPECT_EQ(cache.art(plain, 60, 1), asked);
}
}
