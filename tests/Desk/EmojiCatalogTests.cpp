// The emoji catalogue: emoji-test.txt read into groups and names, the everyday order, labels, and
// the catalogue the application offers checked against the real file unicode-data installs.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <QCoreApplication>
#include <QGuiApplication>

#include "Desk/core/EmojiList.h"
#include "Desk/render/EmojiCatalog.h"
#include "support/SystemLogRecorder.h"

namespace {
constexpr std::string_view kSmallTest = R"(# emoji-test.txt
# group: Smileys & Emotion
# subgroup: face-smiling
1F600                                                  ; fully-qualified     # 😀 E1.0 grinning face
263A FE0F                                              ; fully-qualified     # ☺️ E0.6 smiling face
263A                                                   ; unqualified         # ☺ E0.6 smiling face
# group: Component
1F3FB                                                  ; component           # 🏻 E1.0 light skin tone
# group: Symbols
2764 FE0F                                              ; fully-qualified     # ❤️ E0.6 red heart
2764                                                   ; unqualified         # ❤ E0.6 red heart
not a line at all ; fully-qualified
# group: Made Up
1F984                                                  ; fully-qualified     # 🦄 E1.0 unicorn
#EOF
)";

std::string readWhole(std::string_view path) {
    std::ifstream in{std::string(path)};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool hasGuiApp() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

std::vector<EmojiList::FileGroup> generated(std::size_t count) {
    EmojiList::FileGroup group{"Objects", {}};
    for (std::size_t i = 0; i < count; ++i) group.entries.push_back({"e" + std::to_string(i), std::nullopt});
    return {group};
}
}

TEST(EmojiList, ReadsFullyQualifiedEntriesByGroup) {
    const auto file = EmojiList::parseEmojiTest(kSmallTest);
    ASSERT_EQ(file.size(), 3u) << "the component group holds no fully-qualified emoji";
    EXPECT_EQ(file[0].name, "Smileys & Emotion");
    ASSERT_EQ(file[0].entries.size(), 2u) << "the unqualified ☺ is a spelling, not an emoji to offer";
    EXPECT_EQ(file[0].entries[0].emoji, "😀");
    EXPECT_EQ(file[0].entries[0].name, "grinning face");
    EXPECT_EQ(file[0].entries[1].emoji, "☺️");
    EXPECT_EQ(file[1].name, "Symbols");
    ASSERT_EQ(file[1].entries.size(), 1u);
    EXPECT_EQ(file[1].entries[0].name, "red heart");
    EXPECT_EQ(file[2].name, "Made Up");
}

// A label is searched for in the text rather than read from records of the whole list; it must be
// the name those records give, for every emoji of the real list and for the spellings that trip a
// search: an emoji whose bytes begin a longer one, a line before any group, a repeated entry.
TEST(EmojiList, NameInIsTheNameOfTheParsedList) {
    const std::string real = readWhole(EmojiList::kEmojiTestPath);
    const auto names = EmojiList::namesOf(EmojiList::parseEmojiTest(real));
    ASSERT_GT(names.size(), 3000u) << "unicode-data must be installed";
    for (const auto& [emoji, name] : names) EXPECT_EQ(EmojiList::nameIn(real, emoji), name) << emoji;

    constexpr std::string_view kTricky = R"(1F47B ; fully-qualified # 👻 E0.6 ghost before any group
# group: People & Body
1F44D 1F3FB ; fully-qualified # 👍🏻 E1.0 thumbs up: light skin tone
1F44D       ; fully-qualified # 👍 E0.6 thumbs up
1F47B ; fully-qualified # 👻 E0.6 ghost
263A  ; unqualified     # ☺ E0.6 smiling face
1F984 ; fully-qualified # 🦄 E1.0 unicorn
1F984 ; fully-qualified # 🦄 E1.0 unicorn face
1F985 ; fully-qualified # 🦅 E3.0
# group: 🐝 honeybee ; fully-qualified # 🐝 E1.0 honeybee)";
    const auto parsed = EmojiList::namesOf(EmojiList::parseEmojiTest(kTricky));
    for (std::string_view emoji : {"👍🏻", "👍", "👻", "☺", "🦄", "🦅", "🐝", "🍕", ""}) {
        const auto found = parsed.find(emoji);
        const auto expected = found == parsed.end() ? std::nullopt : std::optional<std::string>(found->second);
        EXPECT_EQ(EmojiList::nameIn(kTricky, emoji), expected) << emoji;
    }
    EXPECT_EQ(EmojiList::nameIn(kTricky, "👍"), "thumbs up");
    EXPECT_EQ(EmojiList::nameIn(kTricky, "👻"), "ghost") << "only the entry under a group counts";
    EXPECT_EQ(EmojiList::nameIn(kTricky, "🦄"), "unicorn face") << "the later entry wins";
}

TEST(EmojiList, GroupSymbols) {
    struct Case {
        std::string_view group, symbol;
    };
    for (auto [group, icon] : {Case{"Smileys & Emotion", "face.smiling"}, Case{"Flags", "flag"},
                               Case{"Food & Drink", "fork.knife"}, Case{"Made Up", "circle"}, Case{"", "circle"}})
        EXPECT_EQ(EmojiList::symbol(group), icon) << group;
    const auto catalogue = EmojiList::build(EmojiList::parseEmojiTest(kSmallTest), [](const auto&) { return true; });
    ASSERT_EQ(catalogue.groups.size(), 3u);
    EXPECT_EQ(catalogue.groups[2].symbol, "circle");
}

// The everyday emoji lead, each emoji once whatever its spelling, in the catalogue's own form.
TEST(EmojiList, AllPutsEverydayEmojiFirstAndEachOnce) {
    const std::vector<EmojiList::Group> groups = {
        {"Smileys & Emotion", "face.smiling", {"😀", "😂", "☺️"}},
        {"Symbols", "heart", {"❤", "💯"}},
        {"More", "circle", {"❤️", "🧪"}}};   // the same heart again, spelled with U+FE0F
    const auto all = EmojiList::allInOrder(groups);
    // 😂 ❤️ ☺️ 💯 lead in frequency order; the heart keeps the catalogue's first spelling (no U+FE0F).
    const std::vector<std::string> expected = {"😂", "❤", "☺️", "💯", "😀", "🧪"};
    EXPECT_EQ(all, expected);
}

TEST(EmojiList, EverydayEmojiMissingFromTheListAreNotOffered) {
    const auto all = EmojiList::allInOrder({{"Objects", "lightbulb", {"🧪", "🔭"}}});
    EXPECT_EQ(all, (std::vector<std::string>{"🧪", "🔭"}));
}

// A broken font check would hide almost every emoji; below half passing, every emoji is offered.
TEST(EmojiList, FontCheckBelowHalfOffersEverything) {
    struct Case {
        std::size_t passing, offered;
        bool logged;
    };
    for (auto [passing, offered, logged] : {Case{1400, 3000, true}, Case{1500, 1500, false}, Case{3000, 3000, false}}) {
        SystemLogRecorder log;
        std::size_t seen = 0;
        const auto catalogue = EmojiList::build(generated(3000), [&, passing = passing](const std::string&) {
            return seen++ < passing;
        });
        ASSERT_EQ(catalogue.groups.size(), 1u);
        EXPECT_EQ(catalogue.groups[0].emoji.size(), offered) << passing;
        EXPECT_EQ(catalogue.all.size(), offered) << passing;
        EXPECT_EQ(log.mentions("Quillory: the emoji font check passed 1400 of 3000; showing them all"), logged)
            << passing;
    }
}

TEST(EmojiList, DisplayNames) {
    const EmojiList::Names names = {{"😀", "grinning face"}, {"🧪", ""}};
    const auto unicode = [](std::string_view emoji) -> std::string {
        if (emoji == "😁") return "BEAMING  FACE WITH SMILING EYES";
        return {};
    };
    struct Case {
        std::string_view emoji, label;
    };
    for (auto [emoji, label] : {Case{"😀", "Grinning face"}, Case{"😁", "Beaming Face With Smiling Eyes"},
                                Case{"🫨", "🫨"}, Case{"", ""}, Case{"🧪", ""}})
        EXPECT_EQ(EmojiList::displayName(emoji, names, unicode), label) << emoji;
}

TEST(EmojiList, UnicodeNamesFromUnicodeData) {
    const std::string data = "0000;<control>;Cc;0;BN;;;;;N;NULL;;;;\n"
                             "1F600;GRINNING FACE;So;0;ON;;;;;N;;;;;\n"
                             "4E00;<CJK Ideograph, First>;Lo;0;L;;;;;N;;;;;\n";
    EXPECT_EQ(EmojiList::unicodeName(data, 0x1F600), "GRINNING FACE");
    EXPECT_EQ(EmojiList::unicodeName(data, 0x1F60), "");
    EXPECT_EQ(EmojiList::unicodeName(data, 0x0000), "");
    EXPECT_EQ(EmojiList::unicodeName(data, 0x4E00), "");
}

// What the application offers, against the file on this computer: every offered emoji is a
// fully-qualified emoji of the same group there, groups keep the file's order, and the colour font
// draws nearly all of them.
TEST(EmojiCatalog, OffersTheEmojiOfEmojiTestTxt) {
    if (!hasGuiApp()) GTEST_SKIP() << "the font check needs a QGuiApplication";
    const auto file = EmojiList::parseEmojiTest(readWhole(EmojiList::kEmojiTestPath));
    ASSERT_GT(file.size(), 8u) << "unicode-data must be installed";
    const auto& groups = EmojiCatalog::groups();
    ASSERT_EQ(groups.size(), file.size());
    std::size_t total = 0, offered = 0;
    for (std::size_t g = 0; g < file.size(); ++g) {
        EXPECT_EQ(groups[g].name, file[g].name);
        std::set<std::string> inFile;
        for (const auto& entry : file[g].entries) inFile.insert(entry.emoji);
        for (const auto& emoji : groups[g].emoji) EXPECT_TRUE(inFile.contains(emoji)) << emoji;
        total += inFile.size();
        offered += groups[g].emoji.size();
    }
    EXPECT_GE(offered * 10, total * 9) << offered << " of " << total;
    EXPECT_EQ(groups.front().symbol, "face.smiling");

    const auto& all = EmojiCatalog::all();
    EXPECT_EQ(all.size(), offered) << "the file lists each fully-qualified emoji once";
    std::set<std::string> keys;
    for (const auto& emoji : all) EXPECT_TRUE(keys.insert(EmojiList::withoutPresentationSelector(emoji)).second) << emoji;
    const auto popular = EmojiCatalog::popular();
    ASSERT_EQ(popular.size(), 112u);
    EXPECT_EQ(popular[0], "😂");
    EXPECT_EQ(popular[1], "❤️") << "the file's spelling of the red heart carries U+FE0F";
}

TEST(EmojiCatalog, NamesComeFromTheListThenFromUnicode) {
    EXPECT_EQ(EmojiCatalog::name("😀"), "Grinning face");
    EXPECT_EQ(EmojiCatalog::name("👍🏽"), "Thumbs up: medium skin tone");
    EXPECT_EQ(EmojiCatalog::name("A"), "Latin Capital Letter A");
    EXPECT_EQ(EmojiCatalog::name(""), "");
}

// The launch makes the kept emoji's stickers together, reading the list once for all their labels.
TEST(EmojiCatalog, StickersOfSeveralEmojiAreEachOnesSticker) {
    const std::vector<std::string> emoji = {"👍🏽", "😀", "A", "👍🏽", "🦄"};
    const auto made = EmojiCatalog::stickers(emoji);
    ASSERT_EQ(made.size(), emoji.size());
    for (std::size_t i = 0; i < emoji.size(); ++i) {
        const Sticker one = EmojiCatalog::sticker(emoji[i]);
        EXPECT_EQ(made[i].id, one.id) << emoji[i];
        EXPECT_EQ(made[i].title, one.title) << emoji[i];
        EXPECT_EQ(made[i].emoji, emoji[i]);
    }
    EXPECT_EQ(made[0].title, "Thumbs up: medium skin tone");
    EXPECT_EQ(made[2].title, "Latin Capital Letter A");
    EXPECT_TRUE(EmojiCatalog::stickers({}).empty());
}

TEST(EmojiCatalog, SkinTonedStickerKeepsItsScalarsInIdAndSlug) {
    const Sticker s = EmojiCatalog::sticker("👍🏽");
    EXPECT_EQ(s.id, "emoji_1f44d_1f3fd");
    EXPECT_EQ(s.slug, "emoji_1f44d_1f3fd");
    EXPECT_EQ(s.title, "Thumbs up: medium skin tone");
    EXPECT_EQ(s.art.size(), QSize(1024, 1024));
}

// Drawn with the colour font when first drawn from (not when the sticker is made, as the launch
// restores emoji stickers): the art holds colour, not a black outline glyph.
TEST(EmojiCatalog, ArtIsDrawnInColour) {
    if (!hasGuiApp()) GTEST_SKIP() << "drawing text needs a QGuiApplication";
    const Sticker sticker = EmojiCatalog::sticker("😀");
    EXPECT_FALSE(sticker.art.isDecoded());
    EXPECT_TRUE(sticker.art == EmojiCatalog::sticker("😀").art) << "one emoji, one art";
    const QImage art = sticker.art;
    int yellowish = 0;
    for (int y = 0; y < art.height(); y += 8)
        for (int x = 0; x < art.width(); x += 8) {
            const QColor c = QColor::fromRgba(art.pixel(x, y));
            if (c.alpha() == 255 && c.red() > 200 && c.green() > 150 && c.blue() < 120) ++yellowish;
        }
    EXPECT_GT(yellowish, 500) << "a grinning face is mostly yellow";
}
