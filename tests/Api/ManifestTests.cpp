#include "Base/core/Decode.h"
#include "Api/core/Manifest.h"

#include <gtest/gtest.h>

namespace {
using nlohmann::json;

Manifest decoded(const json& manifest) { return Manifest::decode(manifest.dump()); }

TEST(Manifest, DefaultsForEverythingButVAndId) {
    const auto m = decoded({{"v", 1}, {"id", "st_a"}, {"recipe", {{"key", "k"}, {"ingredients", {"a", "b"}}}}});
    EXPECT_EQ(m.v, 1);
    EXPECT_EQ(m.id, "st_a");
    EXPECT_EQ(m.title, "Sticker");
    EXPECT_EQ(m.style, "vinyl");
    EXPECT_EQ(m.finish, "gloss");
    EXPECT_EQ(m.maker, "Quillory");
    EXPECT_EQ(m.createdAt, "");
    EXPECT_FALSE(m.isTravel);
    EXPECT_EQ(m.recipe, (ManifestRecipe{"k", {"a", "b"}, std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_FALSE(m.link || m.edition || m.seller || m.living || m.isPrivate || m.paid);
}

TEST(Manifest, VAndIdAreRequiredAndTyped) {
    const json cases[] = {
        {{"id", "st_a"}},
        {{"v", 1}},
        {{"v", "1"}, {"id", "st_a"}},
        {{"v", 1.5}, {"id", "st_a"}},
        {{"v", 1}, {"id", 7}},
        {{"v", nullptr}, {"id", "st_a"}},
        json::array({1}),
    };
    for (const auto& manifest : cases) EXPECT_THROW(decoded(manifest), DecodeError) << manifest.dump();
    EXPECT_THROW(Manifest::decode("{\"v\":1,"), DecodeError);
}

TEST(Manifest, LenientMembersFallBackOneByOne) {
    const json base = {{"v", 1}, {"id", "st_a"}};
    struct Case { std::string name; json members; std::function<bool(const Manifest&)> holds; };
    const Case cases[] = {
        {"null title", {{"title", nullptr}}, [](const Manifest& m) { return m.title == "Sticker"; }},
        {"number title", {{"title", 5}}, [](const Manifest& m) { return m.title == "Sticker"; }},
        {"title", {{"title", "Boo"}}, [](const Manifest& m) { return m.title == "Boo"; }},
        {"travel object", {{"travel", {{"x", 1}}}}, [](const Manifest& m) { return m.isTravel; }},
        {"travel true", {{"travel", true}}, [](const Manifest& m) { return m.isTravel; }},
        {"travel false", {{"travel", false}}, [](const Manifest& m) { return m.isTravel; }},
        {"travel null", {{"travel", nullptr}}, [](const Manifest& m) { return !m.isTravel; }},
        {"private", {{"private", true}}, [](const Manifest& m) { return m.isPrivate == true; }},
        {"private as text", {{"private", "yes"}}, [](const Manifest& m) { return !m.isPrivate; }},
        {"edition without n", {{"edition", {{"of", 10}}}, {"title", "Kept"}},
         [](const Manifest& m) { return !m.edition && m.title == "Kept"; }},
        {"edition", {{"edition", {{"n", 3}, {"of", 10}}}},
         [](const Manifest& m) { return m.edition == ManifestEdition{3, 10}; }},
        {"recipe with a wrongly typed optional", {{"recipe", {{"key", "k"}, {"ingredients", {"a"}}, {"number", "7"}}}},
         [](const Manifest& m) { return !m.recipe; }},
        {"recipe with every member",
         {{"recipe", {{"key", "k"}, {"ingredients", {"a"}}, {"number", 7}, {"discovered", true},
                      {"firstCookedAt", "t"}, {"recooked", false}}}},
         [](const Manifest& m) { return m.recipe == ManifestRecipe{"k", {"a"}, 7, true, "t", false}; }},
        {"seller trimmed", {{"seller", {{"name", " Acme\n"}, {"domain", "\u00a0acme.example"}}}},
         [](const Manifest& m) { return m.seller == SellerMark{"Acme", "acme.example", std::nullopt}; }},
        {"seller without a domain", {{"seller", {{"name", "Acme"}, {"domain", "  "}}}},
         [](const Manifest& m) { return !m.seller; }},
        {"link as a number", {{"link", 1}, {"linkDomain", "a.example"}},
         [](const Manifest& m) { return !m.link && m.linkDomain == "a.example"; }},
    };
    for (const auto& [name, members, holds] : cases) {
        json manifest = base;
        manifest.update(members);
        EXPECT_TRUE(holds(decoded(manifest))) << name;
    }
}

TEST(Manifest, LivingMembersAreEachLenient) {
    const auto m = decoded({{"v", 1},
                            {"id", "st_pet"},
                            {"living",
                             {{"frameSide", 1024},
                              {"frames", 3},
                              {"frameInner", 0.875},
                              {"moods", {"calm", 2}},
                              {"behaviour", "pet"},
                              {"personal", "no"},
                              {"habit", {{"states", json::array()}}},
                              {"source", "starter"},
                              {"sourceKind", "pet"},
                              {"starter", true}}}});
    ASSERT_TRUE(m.living);
    const ManifestLiving expected{"pet", std::nullopt, std::nullopt, std::nullopt, 1024.0, 0.875, std::nullopt,
                                  json{{"states", json::array()}}};
    EXPECT_EQ(*m.living, expected);
    EXPECT_FALSE(decoded({{"v", 1}, {"id", "a"}, {"living", {{"habit", 1}}}}).living->habit);
    EXPECT_FALSE(decoded({{"v", 1}, {"id", "a"}, {"living", "pet"}}).living);
}
}
