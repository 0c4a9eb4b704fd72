#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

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

namespace flash::render {
namespace {

// The box blur written out directly: each output is the window's sum (whole taps, and the two
// partial taps weighted edge / 256) divided once, samples outside being 0. The moving sums
// (and the several-bytes-at-a-time paths) must give exactly these bytes.
std::vector<uint8_t> directBlur(const std::vector<uint8_t>& in, int w, int h, int ch, const BoxKernel& kx,
                                const BoxKernel& ky) {
    auto divide = [](const BoxKernel& k, uint32_t n) {
        const float inv = 1.0f / static_cast<float>((2 * k.radius + 1) * 256 + 2 * k.edgeWeight);
        int v = static_cast<int>(static_cast<float>(static_cast<int32_t>(n)) * inv + 0.5f);
        return static_cast<uint8_t>(v > 255 ? 255 : v);
    };
    auto pass = [&](const std::vector<uint8_t>& src, const BoxKernel& k, bool alongX) {
        std::vector<uint8_t> out(src.size());
        auto at = [&](int x, int y, int c) -> uint32_t {
            if (x < 0 || x >= w || y < 0 || y >= h) return 0;
            return src[(static_cast<size_t>(y) * w + x) * ch + c];
        };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < ch; ++c) {
                    const int dx = alongX, dy = !alongX;
                    uint32_t n = 0;
                    for (int i = -k.radius; i <= k.radius; ++i) n += at(x + i * dx, y + i * dy, c);
                    n = n * 256 + k.edgeWeight * (at(x - (k.radius + 1) * dx, y - (k.radius + 1) * dy, c) +
                                                  at(x + (k.radius + 1) * dx, y + (k.radius + 1) * dy, c));
                    out[(static_cast<size_t>(y) * w + x) * ch + c] = divide(k, n);
                }
        return out;
    };
    std::vector<uint8_t> img = in;
    if (!kx.identity()) img = pass(img, kx, true);
    if (!ky.identity()) img = pass(img, ky, false);
    return img;
}

TEST(BoxBlur, MovingSumsGiveTheDirectWindowSums) {
    std::mt19937 rng(11);
    struct Case {
        int w, h, channels;
        double blurX, blurY;
        int passes = 1;
    };
    // Widths around the 8- and 16-byte steps, both partial-tap kinds, the widest box (whose
    // window sums reach 255 * 255), several passes.
    const Case cases[] = {
        {37, 23, 4, 5.5, 7.25},  {40, 9, 4, 1, 12.75},  {17, 31, 1, 3.3, 2.5},  {64, 20, 1, 9, 1},
        {5, 40, 4, 2.1, 30},     {1, 5, 1, 4, 4},       {7, 3, 1, 2, 3},        {9, 17, 1, 6.6, 6.6},
        {2, 9, 4, 3, 3},         {3, 4, 4, 40, 40},     {300, 4, 1, 255, 1},    {4, 300, 4, 1, 255},
        {33, 33, 1, 4.5, 4.5, 3}, {19, 21, 4, 3.75, 2, 2},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> img(static_cast<size_t>(c.w) * c.h * c.channels);
        for (uint8_t& b : img) b = static_cast<uint8_t>(rng() % 3 == 0 ? 255 : rng() & 0xFF);
        if (c.blurX == 255) std::fill(img.begin(), img.end(), 255);  // the largest sums
        const BoxKernel kx = boxKernel(c.blurX), ky = boxKernel(c.blurY), none;
        std::vector<uint8_t> want = img;
        for (int p = 0; p < c.passes; ++p) want = directBlur(want, c.w, c.h, c.channels, kx, none);
        for (int p = 0; p < c.passes; ++p) want = directBlur(want, c.w, c.h, c.channels, none, ky);
        BlurScratch scratch;
        boxBlur(img.data(), c.w, c.h, c.w * c.channels, c.channels, kx, ky, c.passes, scratch);
        ASSERT_EQ(img, want) << c.w << "x" << c.h << " channels " << c.channels << " passes " << c.passes;
    }
}

TEST(BoxBlur, RowsSaidToBeEmptyAndRowStridesChangeNothing) {
    // A 4-channel image in a wider buffer, with zero rows above and below its content: told
    // which rows hold something, the blur gives the same bytes, and the bytes beyond each
    // row's width stay as they were.
    const int w = 21, h = 30, ch = 4, stride = (w + 3) * ch;
    std::mt19937 rng(5);
    std::vector<uint8_t> img(static_cast<size_t>(stride) * h, 0);
    for (int y = 8; y < 19; ++y)
        for (int i = 0; i < w * ch; ++i) img[static_cast<size_t>(y) * stride + i] = static_cast<uint8_t>(rng());
    for (int y = 0; y < h; ++y)
        for (int i = w * ch; i < stride; ++i) img[static_cast<size_t>(y) * stride + i] = 0xAB;
    const BoxKernel kx = boxKernel(5.5), ky = boxKernel(4);
    std::vector<uint8_t> packed(static_cast<size_t>(w) * h * ch);
    for (int y = 0; y < h; ++y)
        std::copy_n(img.begin() + static_cast<std::ptrdiff_t>(y) * stride, w * ch, packed.begin() + y * w * ch);
    const std::vector<uint8_t> want = directBlur(packed, w, h, ch, kx, ky);
    BlurScratch scratch;
    boxBlur(img.data(), w, h, stride, ch, kx, ky, 1, scratch, 8, 19);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = img.data() + static_cast<size_t>(y) * stride;
        ASSERT_TRUE(std::equal(row, row + w * ch, want.begin() + y * w * ch)) << "row " << y;
        for (int i = w * ch; i < stride; ++i) ASSERT_EQ(row[i], 0xAB) << "row " << y;
    }
}

}  // namespace
}  // namespace flash::render
