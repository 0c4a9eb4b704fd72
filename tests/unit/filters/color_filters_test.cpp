#include <gtest/gtest.h>

#include <random>

#include "render/filters/filters.h"
#include "test_pixels.h"

namespace flash::render {
namespace {

using testing::pixelNear;

PixelBuffer randomLayer(int w, int h, unsigned seed) {
    PixelBuffer b(w, h);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t a = rng() % 256;
            b.view().row(y)[x] = packPixel(a, rng() % (a + 1), rng() % (a + 1), rng() % (a + 1));
        }
    return b;
}

TEST(ColorMatrix, IdentityKeepsEveryPixelExactly) {
    PixelBuffer src = randomLayer(17, 9, 3);
    EXPECT_EQ(applyFilter(src.view(), ColorMatrixFilter{}).image.pixels(), src.pixels());
    // The same through the arithmetic path (an identity that is not bit-identical to the default).
    ColorMatrixFilter almost;
    almost.matrix[4] = 0.0001f;
    EXPECT_EQ(applyFilter(src.view(), almost).image.pixels(), src.pixels());
}

TEST(ColorMatrix, GreyscaleAndOffsetWorkOnStraightColour) {
    const float lr = 0.3086f, lg = 0.6094f, lb = 0.0820f;
    ColorMatrixFilter grey;
    float m[20] = {lr, lg, lb, 0, 0, lr, lg, lb, 0, 0, lr, lg, lb, 0, 0, 0, 0, 0, 1, 0};
    std::copy(m, m + 20, grey.matrix);
    PixelBuffer src(3, 1);
    src.view().row(0)[0] = premultiply({255, 0, 0, 255});
    src.view().row(0)[1] = premultiply({0, 255, 0, 255});
    src.view().row(0)[2] = premultiply({255, 0, 0, 128});  // half transparent red
    FilterResult r = applyFilter(src.view(), grey);
    EXPECT_EQ(r.image.view().at(0, 0), premultiply({79, 79, 79, 255}));
    EXPECT_EQ(r.image.view().at(1, 0), premultiply({155, 155, 155, 255}));
    EXPECT_TRUE(pixelNear(r.image.view().at(2, 0), premultiply({79, 79, 79, 128}), 1));
    // Offsets are in 0..255 units, and alpha can be driven from colour.
    ColorMatrixFilter shiftAlpha;
    shiftAlpha.matrix[4] = 100;     // red + 100
    shiftAlpha.matrix[18] = 0.5f;   // alpha halved
    FilterResult s = applyFilter(src.view(), shiftAlpha);
    EXPECT_TRUE(pixelNear(s.image.view().at(1, 0), premultiply({100, 255, 0, 128}), 1));
}

ConvolutionFilter kernel3(std::initializer_list<float> m) {
    ConvolutionFilter c;
    c.matrixX = 3;
    c.matrixY = 3;
    c.matrix = m;
    return c;
}

TEST(Convolution, IdentityAndShift) {
    PixelBuffer src(5, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            src.view().row(y)[x] = premultiply({static_cast<uint8_t>(x * 50), static_cast<uint8_t>(y * 60), 7, 255});
    ConvolutionFilter id = kernel3({0, 0, 0, 0, 1, 0, 0, 0, 0});
    FilterResult r = applyFilter(src.view(), id);
    EXPECT_EQ(r.image.pixels(), src.pixels());
    EXPECT_EQ(r.offsetX, 0);

    // Weight on the left neighbour: every pixel takes the colour of the one to its left; the
    // first column repeats the edge when clamping, and takes the default colour otherwise.
    ConvolutionFilter left = kernel3({0, 0, 0, 1, 0, 0, 0, 0, 0});
    FilterResult l = applyFilter(src.view(), left);
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(l.image.view().at(0, y), src.view().at(0, y));
        for (int x = 1; x < 5; ++x) EXPECT_EQ(l.image.view().at(x, y), src.view().at(x - 1, y));
    }
    left.clamp = false;
    left.defaultColor = {0, 0, 255, 255};
    FilterResult d = applyFilter(src.view(), left);
    EXPECT_EQ(d.image.view().at(0, 2), premultiply({0, 0, 255, 255}));
    EXPECT_EQ(d.image.view().at(3, 2), src.view().at(2, 2));
}

TEST(Convolution, DivisorBiasAndAlpha) {
    PixelBuffer src(3, 3);
    for (int i = 0; i < 9; ++i) src.view().pixels[i] = premultiply({90, 30, 0, 255});
    src.view().row(1)[1] = premultiply({90, 30, 0, 100});
    ConvolutionFilter box = kernel3({1, 1, 1, 1, 1, 1, 1, 1, 1});
    box.divisor = 9;
    box.bias = 10;
    FilterResult r = applyFilter(src.view(), box);
    // Colour averages to itself plus the bias; alpha is kept at the centre.
    EXPECT_TRUE(pixelNear(r.image.view().at(1, 1), premultiply({100, 40, 10, 100}), 1));
    box.preserveAlpha = false;
    box.bias = 0;
    FilterResult a = applyFilter(src.view(), box);
    // (8 * 255 + 100) / 9 = 237.8
    EXPECT_EQ(pixelA(a.image.view().at(1, 1)), 238u);
}

TEST(Convolution, MalformedMatrixLeavesTheImage) {
    PixelBuffer src = randomLayer(4, 4, 9);
    ConvolutionFilter bad = kernel3({1, 2, 3});  // 3 values for a 3 x 3 matrix
    EXPECT_EQ(applyFilter(src.view(), bad).image.pixels(), src.pixels());
}

}  // namespace
}  // namespace flash::render
