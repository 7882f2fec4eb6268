// The glow finish: its level through the day, the day and night faces, the halo, and the box blur
// the finishes share.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "Desk/core/Glow.h"
#include "Desk/core/Weathering.h"

namespace {
// One row of premultiplied RGBA pixels.
Glow::Picture row(std::vector<std::array<std::uint8_t, 4>> pixels) {
    Glow::Picture picture{static_cast<int>(pixels.size()), 1, {}};
    for (const auto& p : pixels) picture.rgba.insert(picture.rgba.end(), p.begin(), p.end());
    return picture;
}

std::array<std::uint8_t, 4> pixel(const Glow::Picture& picture, int i) {
    const auto at = static_cast<std::size_t>(4 * i);
    return {picture.rgba[at], picture.rgba[at + 1], picture.rgba[at + 2], picture.rgba[at + 3]};
}
}

TEST(Glow, LevelByMinuteOfTheDay) {
    struct Case { double minutes, level; };
    for (auto [minutes, level] : {Case{0, 1}, Case{355, 0.84375}, Case{360, 0.5}, Case{370, 0}, Case{720, 0},
                                  Case{1315, 0.15625}, Case{1320, 0.5}, Case{1330, 1}, Case{1439.5, 1}})
        EXPECT_NEAR(Glow::level(minutes), level, 1e-12) << minutes;
}

TEST(Glow, DayTintsTheWhiteVinylMoreThanThePrint) {
    const auto face = row({{255, 255, 255, 255}, {128, 128, 128, 255}, {0, 0, 0, 0}});
    const auto day = Glow::day(face, std::vector<std::uint8_t>{0, 255, 0});
    EXPECT_EQ(pixel(day, 0), (std::array<std::uint8_t, 4>{249, 253, 247, 255}));   // 0.4 of the tint
    EXPECT_EQ(pixel(day, 1), (std::array<std::uint8_t, 4>{131, 132, 131, 255}));   // 0.03 of it
    EXPECT_EQ(pixel(day, 2), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
}

TEST(Glow, NightLightsTheVinylGreenAndLeavesClearPixelsClear) {
    const auto face = row({{0, 0, 0, 0}, {255, 255, 255, 255}, {255, 255, 255, 255}, {0, 0, 0, 0}});
    const auto night = Glow::night(face, std::vector<std::uint8_t>{0, 0, 0, 0});
    for (int i : {1, 2}) {
        const auto [r, g, b, a] = pixel(night, i);
        EXPECT_EQ(a, 255);
        EXPECT_GE(g, 250) << i;
        EXPECT_LT(r, 220) << i;   // the phosphor's green, not white paper any more
        EXPECT_LT(b, g) << i;
    }
    for (int i : {0, 3}) EXPECT_EQ(pixel(night, i), (std::array<std::uint8_t, 4>{0, 0, 0, 0})) << i;
}

TEST(Glow, HaloMarginIsAFifthOfTheLongSideAndAtLeastTwo) {
    struct Case { int side, margin; };
    for (auto [side, margin] : {Case{440, 88}, Case{10, 2}, Case{4, 2}, Case{1, 2}}) {
        Glow::Picture face{side, 1, std::vector<std::uint8_t>(static_cast<std::size_t>(4 * side), 255)};
        const auto halo = Glow::halo(face);
        EXPECT_EQ(halo.margin, margin) << side;
        EXPECT_EQ(halo.image.width, side + 2 * margin) << side;
        EXPECT_EQ(halo.image.height, 1 + 2 * margin) << side;
    }
}

TEST(Glow, HaloIsGreenNextToTheCutAndFadesAway) {
    Glow::Picture face{100, 100, std::vector<std::uint8_t>(4 * 100 * 100, 255)};
    const auto halo = Glow::halo(face);
    ASSERT_EQ(halo.margin, 20);
    const auto at = [&](int x, int y) { return pixel(halo.image, y * halo.image.width + x); };
    const auto next = at(halo.margin - 1, 70), far = at(0, 0);
    EXPECT_GT(next[3], 128);
    EXPECT_GT(next[1], next[0]);
    EXPECT_LT(far[3], next[3]);
}

TEST(Weathering, Blur3DividesByTheFullWindowEvenAtTheBorders) {
    EXPECT_FLOAT_EQ(Weathering::blur3({1}, 1, 1, 1)[0], 1.0f / 729);
    const std::vector<float> plane{0.25f, 1, 0.5f, 0};
    EXPECT_EQ(Weathering::blur3(plane, 2, 2, 0), plane);
    // Blurring keeps what lies far from every border.
    const std::vector<float> flat(15 * 15, 1);
    EXPECT_FLOAT_EQ(Weathering::blur3(flat, 15, 15, 1)[7 * 15 + 7], 1);
}
