#include <gtest/gtest.h>

#include "render/filters/box_blur.h"
#include "render/filters/filters.h"
#include "test_pixels.h"

namespace flash::render {
namespace {

using testing::layerWithRect;

TEST(BoxKernel, WidthSplitsIntoWholeTapsAndPartialEdges) {
    struct Case { double blur; int radius; uint32_t edge; int grow; } cases[] = {
        {0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 128, 1}, {3, 1, 0, 1},
        {4, 1, 128, 2}, {5, 2, 0, 2}, {1000, 127, 0, 127},
    };
    for (const Case& c : cases) {
        BoxKernel k = boxKernel(c.blur);
        EXPECT_EQ(k.radius, c.radius) << c.blur;
        EXPECT_EQ(k.edgeWeight, c.edge) << c.blur;
        EXPECT_EQ(k.grow, c.grow) << c.blur;
    }
}

long long alphaSum(const FrameBuffer& f) {
    long long s = 0;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) s += pixelA(f.at(x, y));
    return s;
}

TEST(BlurFilter, SingleWhitePixelSpreadsItsWeightOverTheBox) {
    PixelBuffer one = layerWithRect(1, 1, 0, 0, 1, 1, {255, 255, 255, 255});
    FilterResult r = applyFilter(one.view(), BlurFilter{5, 5, 1});
    FrameBuffer f = r.image.view();
    // A 5 x 5 box: the image grows by 2 on each side, every pixel holds 255 / 25.
    ASSERT_EQ(f.width, 5);
    ASSERT_EQ(f.height, 5);
    EXPECT_EQ(r.offsetX, -2);
    EXPECT_EQ(r.offsetY, -2);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(f.at(x, y), packPixel(10, 10, 10, 10)) << x << "," << y;
}

TEST(BlurFilter, ThreePassesKeepTheTotalAndPeakAtTheCentre) {
    PixelBuffer dot = layerWithRect(3, 3, 1, 1, 2, 2, {255, 255, 255, 255});
    // Nine times the weight in a 3 x 3 block so that rounding stays small next to the total.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) dot.view().row(y)[x] = premultiply({255, 255, 255, 255});
    FilterResult r = applyFilter(dot.view(), BlurFilter{4, 4, 3});
    FrameBuffer f = r.image.view();
    // Width 4 grows 2 per pass: 6 on each side.
    ASSERT_EQ(f.width, 3 + 12);
    EXPECT_EQ(r.offsetX, -6);
    EXPECT_NEAR(static_cast<double>(alphaSum(f)), 9 * 255.0, 9 * 255.0 * 0.03);
    const int c = f.width / 2;
    for (int i = 0; i < c; ++i) {
        EXPECT_LE(pixelA(f.at(i, c)), pixelA(f.at(i + 1, c))) << i;          // rises to the centre
        EXPECT_EQ(f.at(i, c), f.at(f.width - 1 - i, c)) << i;                // symmetric
        // Same on both axes, but for rounding: x passes round before y passes do.
        EXPECT_TRUE(testing::pixelNear(f.at(c, i), f.at(i, c), 1)) << i;
    }
}

TEST(BlurFilter, InteriorOfALargeSolidAreaIsUnchangedAndEdgesFade) {
    PixelBuffer sq = layerWithRect(40, 40, 0, 0, 40, 40, {0, 128, 255, 255});
    FilterResult r = applyFilter(sq.view(), BlurFilter{9, 3, 2});
    FrameBuffer f = r.image.view();
    ASSERT_EQ(r.offsetX, -8);
    ASSERT_EQ(r.offsetY, -2);
    EXPECT_EQ(f.at(20 + 8, 20 + 2), premultiply({0, 128, 255, 255}));
    // Two passes of a 9-wide box: the outermost pixel gets (1/9)^2 of the colour, the old edge
    // column 45/81 of it.
    EXPECT_NEAR(pixelA(f.at(0, 22)), 255.0 / 81, 1);
    EXPECT_NEAR(pixelA(f.at(8, 22)), 255.0 * 45 / 81, 1);
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) ASSERT_LE(pixelB(f.at(x, y)), pixelA(f.at(x, y)));
}

TEST(BlurFilter, WidthOneOrNoPassesLeaveTheImageAlone) {
    PixelBuffer sq = layerWithRect(6, 6, 2, 2, 4, 4, {255, 0, 0, 255});
    for (BlurFilter b : {BlurFilter{1, 1, 3}, BlurFilter{8, 8, 0}, BlurFilter{0.5, 0, 1}}) {
        FilterResult r = applyFilter(sq.view(), b);
        ASSERT_EQ(r.image.width(), 6);
        EXPECT_EQ(r.image.pixels(), sq.pixels());
    }
}

TEST(BlurFilter, StageScaleKeepsWidthOneSharpAndScalesTheRest) {
    PixelBuffer one = layerWithRect(1, 1, 0, 0, 1, 1, {255, 255, 255, 255});
    FilterOptions twice;
    twice.scale = 2;
    // (3 - 1) * 2 + 1 = 5 wide: grows by 2.
    EXPECT_EQ(applyFilter(one.view(), BlurFilter{3, 1, 1}, twice).offsetX, -2);
    EXPECT_EQ(applyFilter(one.view(), BlurFilter{1, 1, 1}, twice).offsetX, 0);
}

TEST(BlurFilter, ResultsBeyondTheSizeLimitSkipTheFilter) {
    PixelBuffer wide = layerWithRect(8100, 1, 0, 0, 8100, 1, {255, 255, 255, 255});
    FilterResult r = applyFilter(wide.view(), BlurFilter{255, 1, 1});
    EXPECT_EQ(r.image.width(), 8100);
    EXPECT_EQ(r.offsetX, 0);
}

TEST(FilterList, OffsetsAccumulateAndBoundsPredictTheResult) {
    PixelBuffer sq = layerWithRect(10, 10, 0, 0, 10, 10, {255, 255, 255, 255});
    std::vector<Filter> list{BlurFilter{3, 3, 1}, DropShadowFilter{}, GlowFilter{}};
    FilterRunner runner;
    FilterResult r = runner.applyList(sq.view(), list);
    IntRect b = filterListBounds(list, {0, 0, 10, 10});
    EXPECT_EQ(r.offsetX, b.x0);
    EXPECT_EQ(r.offsetY, b.y0);
    EXPECT_EQ(r.image.width(), b.width());
    EXPECT_EQ(r.image.height(), b.height());
}

}  // namespace
}  // namespace flash::render
