// Pack entries and the built-in packs read from a resource folder made for each test.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <QImage>

#include "Desk/render/Catalog.h"
#include "Market/services/PopularBoard.h"
#include "Base/core/Decode.h"
#include "Market/render/PopularEntry.h"
#include "Base/core/Trace.h"
#include "support/SystemLogRecorder.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "support/TraceCapture.h"
#include "platform/MainBundle.h"
#include "platform/testing/MemoryBundle.h"

using nlohmann::json;

namespace {
const std::string kMissingStarter =
    "Quillory: the starter pack is missing from the bundle; build with scripts/build-app.sh";

Sticker stickerOf(const json& j) { return Decode::value<PopularEntry>(j).sticker(QImage(2, 2, QImage::Format_ARGB32)); }

// A bundle whose executable lies in a temporary folder, with "resources" beside it when asked.
class CatalogTest : public ::testing::Test {
public:   // the table of damaged packs builds its cases through these
    void SetUp() override {
        auto bundle = std::make_shared<MemoryBundle>();
        bundle->setExecutablePath((dir / "quillory").string());
        previous_ = MainBundle::install(bundle);
        std::filesystem::create_directories(starter());
    }
    void TearDown() override { MainBundle::install(previous_); }

    std::filesystem::path starter() const { return pack("starter"); }
    std::filesystem::path pack(const std::string& name) const { return dir / "resources" / name; }

    void writeList(const json& list, const std::string& name = "starter") {
        std::filesystem::create_directories(pack(name));
        writeFile(pack(name) / (name + ".json"), list.dump());
    }
    void writeArt(const std::string& slug, QColor colour = Qt::green, const std::string& name = "starter") {
        std::filesystem::create_directories(pack(name) / slug);
        QImage art(12, 8, QImage::Format_ARGB32);
        art.fill(colour);
        ASSERT_TRUE(art.save(QString::fromStdString((pack(name) / slug / "art.png").string()), "PNG"));
    }
    // cat has art, dog has a folder without art, ghost has art.png that is no picture.
    void writeThreeEntryPack() {
        writeList({{"stickers",
                    {{{"id", "st_starter_cat"}, {"slug", "cat"}, {"title", "Cat"}},
                     {{"id", "st_starter_dog"}, {"slug", "dog"}, {"title", "Dog"}, {"group", "animals"}},
                     {{"id", "st_starter_ghost"}, {"slug", "ghost"}, {"title", "Ghost"}}}}});
        writeArt("cat");
        std::filesystem::create_directories(starter() / "dog");
        std::filesystem::create_directories(starter() / "ghost");
        writeFile(starter() / "ghost" / "art.png", "not a picture");
    }

    TempDir dir;

private:
    std::shared_ptr<const BundleInfo> previous_;
};
}

TEST(PopularEntry, MinimalEntryGivesAGlossStickerWithoutExtras) {
    const Sticker s = stickerOf({{"id", "st_popular_duck"}, {"slug", "duck"}, {"title", "Duck"}});
    EXPECT_EQ(s.id, "st_popular_duck");
    EXPECT_EQ(s.slug, "duck");
    EXPECT_EQ(s.title, "Duck");
    EXPECT_EQ(s.finish, "gloss");
    EXPECT_FALSE(s.givenLink);
    EXPECT_FALSE(s.fan);
    EXPECT_FALSE(s.group);
    EXPECT_EQ(s.art.size(), QSize(2, 2));
}

TEST(PopularEntry, FullEntryFillsEveryField) {
    const Sticker s = stickerOf({{"id", "st_popular_duck"}, {"slug", "duck"}, {"title", "Duck"}, {"group", "toys"},
                                 {"finish", "holo"}, {"target", "https://duck.example/buy?x=1"}, {"fan", "Acme"},
                                 {"somethingNew", {1, 2}}});
    EXPECT_EQ(s.finish, "holo");
    EXPECT_EQ(s.group, "toys");
    EXPECT_EQ(s.givenLink, QUrl("https://duck.example/buy?x=1"));
    EXPECT_EQ(s.fan, "Acme");
    EXPECT_FALSE(s.emoji || s.season || s.destinationDomain);
}

TEST(PopularEntry, OnlyRealLinksAndNamedFans) {
    struct Case {
        json extra;
        bool link, fan;
    };
    const Case cases[] = {
        {{{"fan", ""}}, false, false},
        {{{"target", "duck.example/buy"}}, false, false},   // no scheme: not an address a click can open
        {{{"target", "not a url at all"}}, false, false},
        {{{"target", ""}}, false, false},
        {{{"target", "http://duck.example"}, {"fan", " "}}, true, true},
    };
    for (const auto& c : cases) {
        json j = {{"id", "st_popular_duck"}, {"slug", "duck"}, {"title", "Duck"}};
        j.update(c.extra);
        const Sticker s = stickerOf(j);
        EXPECT_EQ(s.givenLink.has_value(), c.link) << c.extra;
        EXPECT_EQ(s.fan.has_value(), c.fan) << c.extra;
    }
}

TEST(PopularEntry, RequiredKeysAndTypes) {
    const json good = {{"id", "a"}, {"slug", "b"}, {"title", "c"}};
    for (const char* key : {"id", "slug", "title"}) {
        json missing = good;
        missing.erase(key);
        EXPECT_THROW(Decode::value<PopularEntry>(missing), DecodeError) << key;
        json wrong = good;
        wrong[key] = 7;
        EXPECT_THROW(Decode::value<PopularEntry>(wrong), DecodeError) << key;
    }
    json badOptional = good;
    badOptional["fan"] = false;
    EXPECT_THROW(Decode::value<PopularEntry>(badOptional), DecodeError);
}

TEST(PopularEntry, EncodesWhatItDecodes) {
    const json full = {{"id", "a"}, {"slug", "b"}, {"title", "c"}, {"group", "g"}, {"target", "https://t.example"}};
    EXPECT_EQ(json(Decode::value<PopularEntry>(full)), full);
}

TEST_F(CatalogTest, LoadsEntriesInOrderAndStickersWithArt) {
    writeThreeEntryPack();
    SystemLogRecorder log;
    const auto pack = Catalog::load("starter", false);

    ASSERT_EQ(pack.entries.size(), 3u);
    EXPECT_EQ(pack.entries[0].slug, "cat");
    EXPECT_EQ(pack.entries[1].slug, "dog");
    EXPECT_EQ(pack.entries[2].slug, "ghost");
    ASSERT_EQ(pack.stickers.size(), 1u);
    EXPECT_EQ(pack.stickers[0].id, "st_starter_cat");
    EXPECT_EQ(pack.stickers[0].art.size(), QSize(12, 8));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Quillory: art missing for starter/dog",
                                                     "Quillory: art missing for starter/ghost"}));
}

// A pack's art is measured from its header at load and decoded only when something draws from it;
// letting it go and asking again reads the same picture.
TEST_F(CatalogTest, PackArtIsDecodedWhenFirstDrawnFrom) {
    writeArt("cat", QColor(10, 200, 30));
    writeList({{"stickers", {{{"id", "st_starter_cat"}, {"slug", "cat"}, {"title", "Cat"}}}}});
    const auto pack = Catalog::load("starter", false);
    ASSERT_EQ(pack.stickers.size(), 1u);
    const ArtImage& art = pack.stickers[0].art;
    EXPECT_FALSE(art.isDecoded());
    EXPECT_EQ(art.size(), QSize(12, 8));

    const QImage picture = art.image();
    EXPECT_TRUE(art.isDecoded());
    EXPECT_EQ(picture.pixelColor(3, 3), QColor(10, 200, 30));
    const Sticker copy = pack.stickers[0];
    copy.art.release();   // copies share one art
    EXPECT_FALSE(art.isDecoded());
    EXPECT_EQ(picture.pixelColor(3, 3), QColor(10, 200, 30));   // a picture handed out stays whole
    EXPECT_EQ(art.image(), picture);

    // A picture held in memory is never let go: nothing could read it again.
    const ArtImage held(picture);
    held.release();
    EXPECT_TRUE(held.isDecoded());

    // Telling arts apart never decodes: the same file is the same art, another picture is not.
    const auto again = Catalog::load("starter", false);
    copy.art.release();
    EXPECT_TRUE(again.stickers[0].art == art);
    EXPECT_FALSE(art.isDecoded());
    EXPECT_TRUE(held == ArtImage(held));
    EXPECT_TRUE(held == ArtImage(picture)) << "one image, held twice";
    QImage other = picture.copy();
    other.setPixelColor(0, 0, Qt::red);
    EXPECT_FALSE(held == ArtImage(other));
    EXPECT_FALSE(held == art);
    EXPECT_FALSE(ArtImage() == art);
}

// A kept popular copy comes back at launch with its art measured from the header, not decoded;
// art that is no picture gives the copy with no art (drawn as the placeholder), and art that is not
// there at all gives nothing yet.
TEST_F(CatalogTest, PopularCopiesReadOnlyTheHeaderOfTheirArt) {
    writeList({{"stickers",
                {{{"id", "st_popular_fox"}, {"slug", "fox"}, {"title", "Fox"}},
                 {{"id", "st_popular_owl"}, {"slug", "owl"}, {"title", "Owl"}}}}},
              "popular");
    writeArt("fox", QColor(200, 90, 10), "popular");
    std::filesystem::create_directories(pack("popular") / "owl");
    writeFile(pack("popular") / "owl" / "art.png", "not a picture");
    const PopularBoard board = PopularBoard::builtIn();

    const auto fox = board.localSticker("st_popular_fox");
    ASSERT_TRUE(fox);
    EXPECT_EQ(fox->art.size(), QSize(12, 8));
    EXPECT_FALSE(fox->art.isDecoded());
    EXPECT_EQ(fox->art.image().pixelColor(2, 2), QColor(200, 90, 10));
    const auto owl = board.localSticker("st_popular_owl");
    ASSERT_TRUE(owl);
    EXPECT_TRUE(owl->art.isNull());
    EXPECT_EQ(board.localSticker("st_popular_none"), std::nullopt);
}

// Art drawn in code is drawn by whoever asks first, once however many ask at the same time, drawn
// again after it was let go, and told apart by what it draws without drawing it.
TEST(ArtImage, DrawnArtIsDrawnOnFirstUseOnce) {
    std::atomic<int> draws = 0;
    const auto draw = [&draws] {
        ++draws;
        QImage image(6, 4, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(0, 0, 255));
        return image;
    };
    const ArtImage art = ArtImage::drawn("emoji_1f600", QSize(6, 4), draw);
    EXPECT_EQ(art.size(), QSize(6, 4));
    EXPECT_FALSE(art.isDecoded());
    EXPECT_EQ(draws, 0);

    std::vector<std::thread> askers;
    for (int i = 0; i < 4; ++i) askers.emplace_back([art] { EXPECT_EQ(art.image().pixelColor(1, 1), QColor(0, 0, 255)); });
    for (auto& asker : askers) asker.join();
    EXPECT_EQ(draws, 1);
    EXPECT_TRUE(art.isDecoded());

    art.release();
    EXPECT_FALSE(art.isDecoded());
    EXPECT_EQ(art.image().size(), QSize(6, 4));
    EXPECT_EQ(draws, 2);

    const ArtImage same = ArtImage::drawn("emoji_1f600", QSize(6, 4), draw);
    const ArtImage other = ArtImage::drawn("emoji_1f389", QSize(6, 4), draw);
    EXPECT_TRUE(same == art);
    EXPECT_FALSE(other == art);
    EXPECT_FALSE(ArtImage::drawn("emoji_1f600", QSize(8, 4), draw) == art);
    EXPECT_FALSE(ArtImage(art.image()) == art) << "a held picture is not the drawing";
    EXPECT_FALSE(same.isDecoded());
    EXPECT_EQ(draws, 2) << "comparing draws nothing";
}

TEST_F(CatalogTest, OptionalArtIsMissedQuietly) {
    writeThreeEntryPack();
    SystemLogRecorder log;
    const auto pack = Catalog::load("starter", true);
    EXPECT_EQ(pack.entries.size(), 3u);
    EXPECT_EQ(pack.stickers.size(), 1u);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(CatalogTest, AnUnusableListIsAMissingPack) {
    struct Case {
        const char* name;
        std::function<void(CatalogTest&)> make;
    };
    const Case cases[] = {
        {"no list file", [](CatalogTest&) {}},
        {"not JSON", [](CatalogTest& t) { writeFile(t.starter() / "starter.json", "{\"stickers\": ["); }},
        {"no stickers key", [](CatalogTest& t) { t.writeList({{"entries", json::array()}}); }},
        {"an entry without title",
         [](CatalogTest& t) {
             t.writeList({{"stickers",
                           {{{"id", "st_starter_cat"}, {"slug", "cat"}, {"title", "Cat"}},
                            {{"id", "st_starter_dog"}, {"slug", "dog"}}}}});
             t.writeArt("cat");
         }},
        {"no resource folder", [](CatalogTest& t) { std::filesystem::remove_all(t.dir / "resources"); }},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(dir / "resources");
        std::filesystem::create_directories(starter());
        c.make(*this);
        SystemLogRecorder log;
        const auto pack = Catalog::load("starter", false);
        EXPECT_TRUE(pack.entries.empty()) << c.name;
        EXPECT_TRUE(pack.stickers.empty()) << c.name;
        EXPECT_EQ(log.lines(), std::vector<std::string>{kMissingStarter}) << c.name;
    }
}

TEST_F(CatalogTest, NoBundleExecutableMeansNoResources) {
    auto bundle = std::make_shared<MemoryBundle>();
    auto previous = MainBundle::install(bundle);
    EXPECT_FALSE(MainBundle::resourceDir());
    SystemLogRecorder log;
    EXPECT_TRUE(Catalog::load("popular", true).entries.empty());
    EXPECT_TRUE(log.mentions("Quillory: the popular pack is missing from the bundle"));
    MainBundle::install(previous);
    EXPECT_EQ(MainBundle::resourceDir(), dir / "resources");
}

TEST_F(CatalogTest, BundledArtURLOnlyForAnExistingFile) {
    writeThreeEntryPack();
    EXPECT_EQ(Catalog::bundledArtURL("starter", "cat"), starter() / "cat" / "art.png");
    EXPECT_EQ(Catalog::bundledArtURL("starter", "dog"), std::nullopt);   // folder without art.png
    EXPECT_EQ(Catalog::bundledArtURL("starter", "owl"), std::nullopt);
    EXPECT_EQ(Catalog::bundledArtURL("popular", "cat"), std::nullopt);
}

// Art is judged by its header: a file that is no picture, or a picture far larger than any sticker
// shows, is left out with a trace line before anything is decoded.
TEST_F(CatalogTest, ArtTooLargeOrUnreadableIsRefusedFromItsHeader) {
    writeArt("cat");
    // A PPM header of 20,000 × 20,000 pixels with no pixels after it: decoding would fail only after
    // asking for 1.2 GB, reading the header costs nothing.
    writeFile(dir / "huge.ppm", "P6\n20000 20000\n255\n");
    writeFile(dir / "wide.ppm", "P6\n9000 10\n255\n");
    writeFile(dir / "broken.png", "not a picture");
    struct Case { std::filesystem::path file; const char* line; };
    for (const auto& [file, line] :
         {Case{dir / "huge.ppm", "art: huge.ppm is 20000 x 20000 pixels, larger than 8192 on a side, so it is left out"},
          Case{dir / "wide.ppm", "art: wide.ppm is 9000 x 10 pixels, larger than 8192 on a side, so it is left out"},
          Case{dir / "broken.png", "art: broken.png is not a picture that can be read, so it is left out"},
          Case{dir / "absent.png", "art: absent.png is not a picture that can be read, so it is left out"}}) {
        TraceCapture trace;
        EXPECT_EQ(Catalog::readArt(file), std::nullopt) << file;
        Trace::flush();
        EXPECT_EQ(trace.linesStartingWith("art: "), std::vector<std::string>{line}) << file;
    }
    TraceCapture trace;
    const auto cat = Catalog::readArt(starter() / "cat" / "art.png");
    ASSERT_TRUE(cat);
    EXPECT_EQ(cat->size(), QSize(12, 8));
    Trace::flush();
    EXPECT_TRUE(trace.linesStartingWith("art: ").empty());
}
