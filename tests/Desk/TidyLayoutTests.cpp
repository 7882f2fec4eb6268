// The grid arithmetic of Tidy Up and Snap to Grid.
#include <cmath>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "Desk/core/TidyLayout.h"

namespace {
using TidyLayout::Item;

std::vector<std::string> ids(const std::vector<Item>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.id);
    return out;
}

TEST(TidyLayout, GridsComeNearestToSquareWithTiesToFewerColumns) {
    struct Case { int count; Size area; TidyLayout::Grid grid; };
    for (const auto& [count, area, expected] : {
             Case{1, {1560, 860}, {1, 1}}, Case{2, {1560, 860}, {2, 1}}, Case{3, {1560, 860}, {3, 1}},
             Case{4, {1560, 860}, {3, 2}}, Case{5, {1560, 860}, {4, 2}}, Case{7, {1560, 860}, {4, 2}},
             Case{9, {1560, 860}, {4, 3}}, Case{12, {1560, 860}, {5, 3}}, Case{2, {800, 800}, {1, 2}},
             Case{0, {1560, 860}, {1, 1}}, Case{3, {0, 860}, {3, 1}},
         })
        EXPECT_EQ(TidyLayout::grid(count, area), expected) << count << " in " << area.width << "×" << area.height;
}

TEST(TidyLayout, ReadingOrderComparesWithTheRowsFirstSticker) {
    struct Case { std::vector<Item> items; std::vector<std::string> order; };
    for (const auto& [items, order] : {
             // 75 apart with size 150 share a row (left to right); 76 apart are two rows.
             Case{{{"b", {300, 500}, 150}, {"a", {100, 425}, 150}}, {"a", "b"}},
             Case{{{"b", {300, 500}, 150}, {"a", {100, 424}, 150}}, {"b", "a"}},
             // 100, 60, 20: the third is 80 from the row's first, so it starts a row of its own.
             Case{{{"c", {50, 20}, 100}, {"b", {10, 60}, 100}, {"a", {90, 100}, 100}}, {"b", "a", "c"}},
             // A neat row keeps its order.
             Case{{{"x", {100, 300}, 80}, {"y", {200, 300}, 80}, {"z", {300, 300}, 80}}, {"x", "y", "z"}},
         })
        EXPECT_EQ(ids(TidyLayout::readingOrder(items)), order);
}

TEST(TidyLayout, OneStickerGoesToTheMiddleAndFourFillThreeColumnsFromTheLeft) {
    const Rect frame{0, 0, 1600, 900};
    auto one = TidyLayout::layout({{"a", {10, 10}, 150}}, frame);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].center, (Point{800, 450}));
    EXPECT_EQ(one[0].size, 150) << "a sticker that fits is not enlarged";

    auto four = TidyLayout::layout({{"a", {100, 800}, 150}, {"b", {400, 800}, 150}, {"c", {700, 800}, 150},
                                    {"d", {100, 300}, 150}},
                                   frame);
    ASSERT_EQ(four.size(), 4u);
    const double cellW = 1560.0 / 3, cellH = 860.0 / 2;
    EXPECT_EQ(four[2].center, (Point{20 + 2.5 * cellW, 880 - 0.5 * cellH}));
    EXPECT_EQ(four[3].id, "d");
    EXPECT_EQ(four[3].center, (Point{20 + 0.5 * cellW, 880 - 1.5 * cellH})) << "alone at the left of the bottom row";
}

TEST(TidyLayout, StickersThatMustShrinkKeepTheirRelativeSizes) {
    std::vector<Item> items;
    for (int i = 0; i < 12; ++i) items.push_back({std::to_string(i), {100.0 * i, 500}, i % 2 ? 110.0 : 210.0});
    auto places = TidyLayout::layout(items, {0, 0, 1000, 600});
    // 12 in 960 × 560 → 5 × 3 cells of 192 × 186.67; target 166.67; scale 166.67 / 210.
    const double scale = (560.0 / 3 - 20) / 210;
    for (const auto& place : places) {
        const double original = std::stoi(place.id) % 2 ? 110.0 : 210.0;
        EXPECT_EQ(place.size, std::round(original * scale)) << place.id;
    }
}

TEST(TidyLayout, MoreStickersThanFitStayInsideTheAreaAndNoneIsLost) {
    const Rect frame{1440, -200, 1920, 1080};
    for (int count : {200, 5000}) {
        std::vector<Item> items;
        for (int i = 0; i < count; ++i)
            items.push_back({std::to_string(i), {1440.0 + (i * 37) % 1920, -200.0 + (i * 91) % 1080}, 210});
        auto places = TidyLayout::layout(items, frame);
        ASSERT_EQ(places.size(), items.size());
        std::set<std::string> seen;
        for (const auto& place : places) {
            seen.insert(place.id);
            EXPECT_TRUE(frame.contains(place.center)) << place.id << " at " << place.center.x << "," << place.center.y;
            EXPECT_GE(place.size, TidyLayout::kSmallest);
        }
        EXPECT_EQ(seen.size(), items.size());
    }
}

TEST(TidyLayout, SnapTakesTheNearestFreeCellEvenWhenDroppedOnATakenOne) {
    const Rect frame{0, 0, 840, 440};   // inset 800 × 400: two cells of 400 × 400 side by side
    const Point left{220, 220}, right{620, 220};
    EXPECT_EQ(TidyLayout::snap({230, 200}, 2, {left}, frame), right);
    EXPECT_EQ(TidyLayout::snap({600, 200}, 2, {}, frame), right);
    EXPECT_EQ(TidyLayout::snap({420, 220}, 2, {}, frame), left) << "a tie goes to the earlier cell";
    EXPECT_FALSE(TidyLayout::snap({230, 200}, 2, {left, right}, frame)) << "every cell taken";
    // Just outside half a cell does not take it.
    EXPECT_EQ(TidyLayout::snap({230, 200}, 2, {{20, 220}}, frame), left);
}
}
