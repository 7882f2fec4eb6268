// The art cache: keys, reuse, forgetting, and the start-up prewarm.
#include <gtest/gtest.h>

#include <QPainter>

#include "Desk/services/ArtCache.h"
#include "support/AwaitTask.h"

namespace {
Sticker withArt(const std::string& id, const std::string& finish = "gloss") {
    QImage art(64, 64, QImage::Format_ARGB32_Premultiplied);
    art.fill(Qt::transparent);
    QPainter(&art).fillRect(16, 16, 32, 32, Qt::red);
    return Sticker(id, id, id, finish, std::nullopt, art);
}

TEST(ArtCache, KeysNameIdFinishGlowSizeAndScale) {
    EXPECT_EQ(ArtCache::key(withArt("st_a"), 60, 2), "st_a|gloss|-|60.0|2.0");
    EXPECT_EQ(ArtCache::key(withArt("st_a", "glow"), 44.5, 1), "st_a|glow|paid|44.5|1.0");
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
