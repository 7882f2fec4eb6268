// The float raster operations on tiny images whose right answers can be worked out by hand.
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "Base/render/FloatImage.h"
#include "Base/render/ImageFilters.h"
#include "Desk/render/PageCurl.h"

namespace {

AlphaImage dot(int size, int x, int y) {
    AlphaImage image({0, 0, size, size});
    image.ref(x, y) = 1;
    return image;
}

FloatImage filled(PixelRect extent, Rgba colour) {
    FloatImage image(extent);
    image.fill(colour);
    return image;
}

float total(const AlphaImage& image) {
    double sum = 0;
    for (float v : image.pixels()) sum += v;
    return static_cast<float>(sum);
}

void expectPixel(const Rgba& got, const Rgba& want, float tolerance = 1e-5f) {
    EXPECT_NEAR(got.r, want.r, tolerance);
    EXPECT_NEAR(got.g, want.g, tolerance);
    EXPECT_NEAR(got.b, want.b, tolerance);
    EXPECT_NEAR(got.a, want.a, tolerance);
}

}

TEST(FloatImage, QImageRoundTripKeepsPixelsAndPutsTheTopRowHighest) {
    QImage image(3, 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setPixel(0, 0, qRgba(255, 0, 0, 255));       // top-left
    image.setPixel(2, 1, qRgba(0, 64, 0, 128));        // bottom-right, premultiplied
    const FloatImage raster = FloatImages::fromQImage(image, 10, 20);
    EXPECT_EQ(raster.extent(), (PixelRect{10, 20, 3, 2}));
    expectPixel(raster.at(10, 21), {1, 0, 0, 1});
    expectPixel(raster.at(12, 20), {0, 64 / 255.0f, 0, 128 / 255.0f});
    expectPixel(raster.at(9, 20), {});
    EXPECT_EQ(FloatImages::toQImage(raster), image);
    EXPECT_TRUE(FloatImages::toQImage(FloatImage()).isNull());
}

TEST(ImageFilters, MorphologyGrowsAPixelIntoADiscOfTheRadius) {
    struct Case { double radius; int pixels; int grow; };
    for (auto [radius, pixels, grow] : {Case{1, 5, 1}, Case{1.5, 9, 2}, Case{2, 13, 2}, Case{0, 1, 0}}) {
        const AlphaImage out = ImageFilters::morphologyMaximum(dot(5, 2, 2), radius);
        EXPECT_EQ(out.extent(), PixelRect({0, 0, 5, 5}).grown(grow)) << radius;
        EXPECT_FLOAT_EQ(total(out), static_cast<float>(pixels)) << radius;
        EXPECT_EQ(out.at(2 + static_cast<int>(radius), 2), 1.0f) << radius;
        EXPECT_EQ(out.at(3 + static_cast<int>(radius), 2), 0.0f) << radius;
    }
    // Colour channels take their maxima one by one.
    FloatImage two({0, 0, 2, 1});
    two.ref(0, 0) = {0.5f, 0, 0, 0.5f};
    two.ref(1, 0) = {0, 0.25f, 0, 0.25f};
    expectPixel(ImageFilters::morphologyMaximum(two, 1).at(0, 0), {0.5f, 0.25f, 0, 0.5f});
}

TEST(ImageFilters, BlurKeepsTheEnergyAndSpreadsEvenly) {
    for (double sigma : {1.0, 1.4, 2.4, 6.0}) {
        const AlphaImage out = ImageFilters::gaussianBlur(dot(5, 2, 2), sigma);
        const int grow = static_cast<int>(std::ceil(3 * sigma));
        EXPECT_EQ(out.extent(), PixelRect({0, 0, 5, 5}).grown(grow)) << sigma;
        EXPECT_NEAR(total(out), 1.0f, 2e-3f) << sigma;
        const float centre = out.at(2, 2);
        EXPECT_NEAR(out.at(3, 2), out.at(1, 2), 1e-5f) << sigma;
        EXPECT_NEAR(out.at(2, 3), out.at(3, 2), 1e-5f) << sigma;
        EXPECT_GT(centre, out.at(3, 2)) << sigma;
        // A true Gaussian of this spread puts 1 / (2π sigma²) in the centre pixel; allow the boxes' error.
        EXPECT_NEAR(centre, 1 / (2 * std::numbers::pi * sigma * sigma), 0.25 / (2 * std::numbers::pi * sigma * sigma)) << sigma;
    }
}

TEST(ImageFilters, ColorMatrixWorksOnStraightColour) {
    FloatImage red({0, 0, 1, 1});
    red.ref(0, 0) = {0.5f, 0, 0, 0.5f};   // half-transparent pure red
    ColorMatrix white;
    white.r = white.g = white.b = {0, 0, 0, 0};
    white.bias = {1, 1, 1, 0};
    expectPixel(ImageFilters::colorMatrix(red, white).at(0, 0), {0.5f, 0.5f, 0.5f, 0.5f});
    ColorMatrix swap;
    swap.r = {0, 0, 1, 0};
    swap.b = {1, 0, 0, 0};
    swap.a = {0, 0, 0, 0.5f};
    expectPixel(ImageFilters::colorMatrix(red, swap).at(0, 0), {0, 0, 0.25f, 0.25f});
    expectPixel(ImageFilters::opacity(red, 0.5f).at(0, 0), {0.25f, 0, 0, 0.25f});
}

TEST(ImageFilters, CompositingOverAndIn) {
    FloatImage top({0, 0, 2, 1});
    top.ref(0, 0) = {0.5f, 0, 0, 0.5f};
    top.ref(1, 0) = {0, 0, 1, 1};
    FloatImage bottom({1, 0, 2, 1});
    bottom.ref(1, 0) = {0, 1, 0, 1};
    bottom.ref(2, 0) = {0, 0.5f, 0, 0.5f};

    const FloatImage over = ImageFilters::sourceOver(top, bottom);
    EXPECT_EQ(over.extent(), (PixelRect{0, 0, 3, 1}));
    expectPixel(over.at(0, 0), {0.5f, 0, 0, 0.5f});
    expectPixel(over.at(1, 0), {0, 0, 1, 1});
    expectPixel(over.at(2, 0), {0, 0.5f, 0, 0.5f});

    const FloatImage in = ImageFilters::sourceIn(top, bottom);
    EXPECT_EQ(in.extent(), (PixelRect{1, 0, 1, 1}));
    expectPixel(in.at(1, 0), {0, 0, 1, 1});
    expectPixel(ImageFilters::sourceIn(bottom, top).at(1, 0), {0, 1, 0, 1});
    expectPixel(ImageFilters::sourceIn(bottom, top).at(2, 0), {});
}

TEST(ImageFilters, LanczosKeepsAConstantAndAveragesACheckerboard) {
    const Rgba grey{0.4f, 0.4f, 0.4f, 0.8f};
    for (double scale : {0.5, 0.3, 2.0}) {
        const FloatImage out = ImageFilters::lanczosScale(filled({0, 0, 40, 40}, grey), scale);
        const int side = static_cast<int>(std::ceil(40 * scale));
        EXPECT_EQ(out.extent(), (PixelRect{0, 0, side, side})) << scale;
        expectPixel(out.at(side / 2, side / 2), grey, 1e-4f);   // away from the clear surroundings
    }
    FloatImage board({0, 0, 16, 16});
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) board.ref(x, y) = (x + y) % 2 ? Rgba{1, 1, 1, 1} : Rgba{0, 0, 0, 1};
    const FloatImage half = ImageFilters::lanczosScale(board, 0.5);
    EXPECT_EQ(half.extent(), (PixelRect{0, 0, 8, 8}));
    for (int x = 3; x < 5; ++x) expectPixel(half.at(x, 4), {0.5f, 0.5f, 0.5f, 1}, 2e-3f);
    // Squeezed sideways only.
    EXPECT_EQ(ImageFilters::lanczosScale(board, 1, 0.5).extent(), (PixelRect{0, 0, 8, 16}));
}

TEST(ImageFilters, DissolveMixesLinearlyOverBothExtents) {
    const FloatImage a = filled({0, 0, 1, 1}, {1, 0, 0, 1});
    const FloatImage b = filled({1, 0, 1, 1}, {0, 0, 1, 1});
    const FloatImage mid = ImageFilters::dissolve(a, b, 0.5);
    EXPECT_EQ(mid.extent(), (PixelRect{0, 0, 2, 1}));
    expectPixel(mid.at(0, 0), {0.5f, 0, 0, 0.5f});
    expectPixel(mid.at(1, 0), {0, 0, 0.5f, 0.5f});
    expectPixel(ImageFilters::dissolve(a, a, 0.25).at(0, 0), {1, 0, 0, 1});
}

TEST(ImageFilters, RadialGradientRunsFromCentreToEdge) {
    const Rgba inner{0.5f, 0.5f, 0.5f, 0.5f}, outer{0, 0, 0, 0.2f};
    const FloatImage g = ImageFilters::radialGradient(10.5, 10.5, 0, 10, inner, outer, {0, 0, 21, 21});
    expectPixel(g.at(10, 10), inner);
    expectPixel(g.at(15, 10), {0.25f, 0.25f, 0.25f, 0.35f});   // 5 of 10 from the centre
    expectPixel(g.at(10, 0), outer);
    expectPixel(g.at(20, 20), outer);
}

TEST(ImageFilters, CropTranslateAndClamp) {
    FloatImage image({0, 0, 2, 2});
    image.ref(0, 0) = {1, 0, 0, 1};
    image.ref(1, 1) = {0, 1, 0, 1};
    const FloatImage part = ImageFilters::crop(image, {1, 1, 5, 5});
    EXPECT_EQ(part.extent(), (PixelRect{1, 1, 1, 1}));
    expectPixel(part.at(1, 1), {0, 1, 0, 1});
    EXPECT_TRUE(ImageFilters::crop(image, {5, 5, 2, 2}).isEmpty());

    const FloatImage moved = ImageFilters::translated(image, 3, -1);
    EXPECT_EQ(moved.extent(), (PixelRect{3, -1, 2, 2}));
    expectPixel(moved.at(3, -1), {1, 0, 0, 1});
    const FloatImage halfMoved = ImageFilters::translated(image, 0.5, 0.0);
    EXPECT_EQ(halfMoved.extent(), (PixelRect{0, 0, 3, 2}));
    expectPixel(halfMoved.at(0, 0), {0.5f, 0, 0, 0.5f});
    expectPixel(halfMoved.at(1, 0), {0.5f, 0, 0, 0.5f});

    const FloatImage wide = ImageFilters::clampToExtent(image, {-2, -2, 6, 6});
    expectPixel(wide.at(-2, -2), {1, 0, 0, 1});
    expectPixel(wide.at(3, 3), {0, 1, 0, 1});
    expectPixel(wide.at(-1, 3), {});   // the clear top-left pixel repeated
}

TEST(ImageFilters, AffineTransformRotatesAboutTheOrigin) {
    FloatImage bar({0, 0, 2, 1});
    bar.ref(0, 0) = {1, 0, 0, 1};
    bar.ref(1, 0) = {0, 0, 1, 1};
    // A quarter turn anticlockwise takes x to y: the bar stands up at x in -1…0.
    const FloatImage up =
        ImageFilters::affineTransform(bar, Affine::rotation(std::numbers::pi / 2), {-1, 0, 1, 2});
    expectPixel(up.at(-1, 0), {1, 0, 0, 1}, 1e-5f);
    expectPixel(up.at(-1, 1), {0, 0, 1, 1}, 1e-5f);
    // A clamped one-row strip repeats up and down.
    const FloatImage tall = ImageFilters::affineTransform(bar, Affine{}, {0, -3, 2, 7}, Edge::clamp);
    expectPixel(tall.at(1, 3), {0, 0, 1, 1});
    const Affine there = Affine::translation(1, 2).then(Affine::scaling(2, 3));
    const Affine back = there.inverted();
    double x = 0, y = 0, bx = 0, by = 0;
    there.map(1, 1, x, y);
    EXPECT_DOUBLE_EQ(x, 4);
    EXPECT_DOUBLE_EQ(y, 9);
    back.map(x, y, bx, by);
    EXPECT_NEAR(bx, 1, 1e-12);
    EXPECT_NEAR(by, 1, 1e-12);
}

class PageCurlTest : public ::testing::Test {
protected:
    PixelRect extent{0, 0, 40, 30};
    FloatImage page = filled(extent, {1, 0, 0, 1});
    FloatImage back = filled(extent, {0, 0, 0.5f, 0.5f});
    FloatImage target = filled(extent.grown(2), {0, 0.2f, 0, 0.2f});

    FloatImage curl(double time, PixelRect out) const {
        PageCurlInput in;
        in.image = &page;
        in.target = &target;
        in.backside = &back;
        in.extent = extent;
        in.time = time;
        in.angle = -std::numbers::pi / 4;   // from the top-left corner toward the bottom right
        in.radius = 3;
        return PageCurl::render(in, out);
    }
};

TEST_F(PageCurlTest, TimeZeroIsThePageAndTimeOneTheTarget) {
    const PixelRect out = extent.grown(2);
    const FloatImage start = curl(0, out);
    const FloatImage end = curl(1, out);
    EXPECT_EQ(start.extent(), out);
    for (int y = out.y; y < out.top(); ++y)
        for (int x = out.x; x < out.right(); ++x) {
            const Rgba onPage = extent.contains(x, y) ? Rgba{1, 0, 0, 1} : Rgba{0, 0.2f, 0, 0.2f};
            expectPixel(start.at(x, y), onPage);
            expectPixel(end.at(x, y), {0, 0.2f, 0, 0.2f});
        }
}

TEST_F(PageCurlTest, HalfWayTheStartCornerIsBareAndTheBackLiesOverThePage) {
    const FloatImage half = curl(0.5, extent);
    expectPixel(half.at(0, 29), {0, 0.2f, 0, 0.2f});    // the corner it left: the target
    expectPixel(half.at(39, 0), {1, 0, 0, 1}, 1e-3f);   // the far corner: untouched
    // Just past the fold along the diagonal the flap shows the back (blue), not the red front.
    const Rgba flap = half.at(22, 13);
    EXPECT_GT(flap.b, 0.3f);
    EXPECT_LT(flap.r, 0.6f);
    EXPECT_NEAR(flap.a, 1, 1e-5f);
}
