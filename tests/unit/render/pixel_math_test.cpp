/*
 * Exercises the pixel arithmetic from the bottom up: the rounded byte product first, then pixel
 * scaling, source-over and premultiplying, and last the span functions. Later tests lean on
 * earlier ones, since mul255 supplies the expected values for scalePixel and maskCovers, while
 * over and scalePixel serve as the reference for the span blenders. A failure in the byte product
 * is therefore the one to look at first. The matrix test stands apart and covers composition and
 * inversion.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/composite.h"
#include "render/types.h"

namespace flash::render {
namespace {

// The product is at most 65025 and 255 is odd, so x * y / 255 never lands exactly on a half and
// the rounding has no ties. For example 128 * 128 / 255 = 64.25 gives 64.
TEST(PixelMath, Mul255IsRoundedProductForEveryPair) {
    for (uint32_t x = 0; x < 256; ++x)
        for (uint32_t y = 0; y < 256; ++y)
            ASSERT_EQ(mul255(x, y), static_cast<uint32_t>(std::floor(x * y / 255.0 + 0.5))) << x << " " << y;
}

TEST(PixelMath, ScalePixelScalesEachChannelExactly) {
    // Four different channel values, so a swapped or leaking channel shows up.
    const Pixel p = packPixel(200, 150, 100, 7);
    for (uint32_t a = 0; a < 256; ++a) {
        Pixel s = scalePixel(p, a);
        EXPECT_EQ(pixelA(s), mul255(200, a));
        EXPECT_EQ(pixelR(s), mul255(150, a));
        EXPECT_EQ(pixelG(s), mul255(100, a));
        EXPECT_EQ(pixelB(s), mul255(7, a));
    }
}

TEST(PixelMath, OverMatchesPremultipliedSourceOver) {
    // Source-over with premultiplied colour: d' = s + d * (1 - as).
    const Pixel dsts[] = {packPixel(255, 255, 255, 255), packPixel(128, 10, 64, 128), packPixel(0, 0, 0, 0)};
    const Pixel srcs[] = {packPixel(128, 128, 0, 0), packPixel(255, 1, 2, 3), packPixel(1, 1, 0, 1),
                          packPixel(0, 0, 0, 0)};
    for (Pixel d : dsts)
        for (Pixel s : srcs) {
            Pixel o = over(d, s);
            double ia = 1 - pixelA(s) / 255.0;
            // Alpha follows the same formula as the colours, so the loop needs no channel order.
            // Alpha 128 over alpha 128 wants 128 + 128 * 127 / 255 = 191.75, stored as 192.
            for (int sh = 0; sh < 32; sh += 8) {
                double want = ((s >> sh) & 0xFF) + ((d >> sh) & 0xFF) * ia;
                // Half a unit is the most that rounding to nearest may cost; the 1e-9 absorbs
                // floating-point error in the expected value.
                EXPECT_NEAR(static_cast<double>((o >> sh) & 0xFF), want, 0.5 + 1e-9);
            }
        }
}

TEST(PixelMath, PremultiplyRoundTripsOpaqueAndKeepsHalfAlpha) {
    EXPECT_EQ(premultiply({255, 0, 0, 128}), packPixel(128, 128, 0, 0));
    Rgba c = unpremultiply(packPixel(128, 128, 0, 0));
    EXPECT_EQ(c, (Rgba{255, 0, 0, 128}));
    for (int v = 0; v < 256; ++v) {
        Rgba s{static_cast<uint8_t>(v), static_cast<uint8_t>(255 - v), 3, 255};
        EXPECT_EQ(unpremultiply(premultiply(s)), s);
    }
    // With alpha 0 there is no colour to recover and nothing to divide by; the result must be all
    // zero.
    EXPECT_EQ(unpremultiply(0), (Rgba{0, 0, 0, 0}));
}

TEST(PixelMath, MatrixProductAppliesInnerFirstAndInverts) {
    Matrix inner{2, 0.5, -0.25, 3, 10, -4};
    Matrix outer{0.5, 0, 0, 0.25, 7, 9};
    Matrix both = outer * inner;
    double x = 3, y = -5;
    double ix = inner.applyX(x, y), iy = inner.applyY(x, y);
    EXPECT_DOUBLE_EQ(both.applyX(x, y), outer.applyX(ix, iy));
    EXPECT_DOUBLE_EQ(both.applyY(x, y), outer.applyY(ix, iy));
    Matrix inv;
    ASSERT_TRUE(both.invert(&inv));
    Matrix id = inv * both;
    EXPECT_NEAR(id.a, 1, 1e-12);
    EXPECT_NEAR(id.b, 0, 1e-12);
    EXPECT_NEAR(id.c, 0, 1e-12);
    EXPECT_NEAR(id.d, 1, 1e-12);
    EXPECT_NEAR(id.tx, 0, 1e-12);
    EXPECT_NEAR(id.ty, 0, 1e-12);
    // The determinant is 1 * 4 - 2 * 2 = 0, so invert must report failure.
    EXPECT_FALSE((Matrix{1, 2, 2, 4, 0, 0}).invert(&inv));
}

}  // namespace
}  // namespace flash::render

namespace flash::render {
namespace {

// The span blenders run four pixels at a time where SSE2 exists and one at a time in their
// tails; both must give exactly the pixels of the one-pixel formulas, on every length.
struct Lcg {
    // The fixed seed makes a failing run repeat exactly.
    uint32_t s = 99;
    uint32_t next() { return s = s * 1103515245u + 12345u; }
    Pixel pixel() {  // a valid premultiplied pixel
        // The top byte is used because the low bits of a generator modulo 2^32 repeat after short
        // periods.
        uint32_t a = next() >> 24;
        // The modulo keeps colour at or below alpha, as premultiplied pixels require.
        auto ch = [&] { return a ? (next() >> 8) % (a + 1) : 0u; };
        uint32_t r = ch(), g = ch(), b = ch();
        return packPixel(a, r, g, b);
    }
    uint8_t cover() {
        uint32_t v = next() >> 24;
        // Widens the shares of 0 and 255, the two extremes of coverage, which plain random bytes
        // would rarely hit.
        return static_cast<uint8_t>(v < 40 ? 0 : (v > 200 ? 255 : v));
    }
};

TEST(PixelMath, SpanBlendersMatchThePerPixelFormula) {
    Lcg rng;
    // Lengths 0 to 37 take in the empty span and tails of one, two and three pixels after the
    // groups of four.
    for (int len = 0; len < 38; ++len) {
        std::vector<Pixel> dst(len), src(len);
        std::vector<uint8_t> cov(len);
        for (int i = 0; i < len; ++i) dst[i] = rng.pixel(), src[i] = rng.pixel(), cov[i] = rng.cover();
        const Pixel color = rng.pixel();
        const uint32_t alpha = rng.next() >> 24;
        // Builds the expected span from a fresh copy of dst, which stays unmodified so that each
        // blender starts from the same pixels.
        auto ref = [&](auto f) {
            std::vector<Pixel> out = dst;
            for (int i = 0; i < len; ++i) out[i] = f(i, out[i]);
            return out;
        };
        std::vector<Pixel> got = dst;
        blendSolid(got.data(), len, color, alpha);
        EXPECT_EQ(got, ref([&](int, Pixel d) { return over(d, scalePixel(color, alpha)); })) << len;
        got = dst;
        blendSolidCovers(got.data(), len, color, cov.data());
        EXPECT_EQ(got, ref([&](int i, Pixel d) { return over(d, scalePixel(color, cov[i])); })) << len;
        got = dst;
        blendPixels(got.data(), src.data(), len, alpha);
        EXPECT_EQ(got, ref([&](int i, Pixel d) { return over(d, scalePixel(src[i], alpha)); })) << len;
        got = dst;
        blendPixels(got.data(), src.data(), len, 255);
        // Scaling by 255 changes nothing, so the reference leaves scalePixel out.
        EXPECT_EQ(got, ref([&](int i, Pixel d) { return over(d, src[i]); })) << len;
        got = dst;
        blendPixelsCovers(got.data(), src.data(), len, cov.data());
        EXPECT_EQ(got, ref([&](int i, Pixel d) { return over(d, scalePixel(src[i], cov[i])); })) << len;
    }
}

TEST(PixelMath, MaskCoversIsTheRoundedProductForEveryPair) {
    // Every (coverage, mask) pair, laid out in runs whose lengths reach both the sixteen-wide
    // loop and its scalar tail.
    std::vector<uint8_t> covers, mask;
    for (int c = 0; c < 256; ++c)
        for (int m = 0; m < 256; ++m) covers.push_back(static_cast<uint8_t>(c)), mask.push_back(static_cast<uint8_t>(m));
    std::vector<uint8_t> got = covers;
    size_t at = 0;
    // Run lengths cycle from 1 to 37 and start again; the last run is cut to the 4 pairs that
    // remain.
    for (int len = 1; at < got.size(); len = len % 37 + 1) {
        int n = static_cast<int>(std::min<size_t>(len, got.size() - at));
        maskCovers(got.data() + at, mask.data() + at, n);
        at += n;
    }
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], mul255(covers[i], mask[i])) << int(covers[i]) << " x " << int(mask[i]);
}

}  // namespace
}  // namespace flash::render
