/*
 * Holds the filters' fast pixel routines to the plain ones, which serve as the reference: a
 * reusable unpremultiplier over every alpha, and SSE2 versions that take four pixels at once over
 * random ones. Results must be equal with no tolerance, so a change of rounding on one side needs
 * the same change on the other. The SSE2 half is built only where FLASH_RENDER_SSE2 is defined.
 */
#include <gtest/gtest.h>

#include <random>

#include "render/composite.h"
#include "render/filters/filter_pixels.h"

namespace flash::render {
namespace {

TEST(Unpremultiplier, AgreesWithUnpremultiplyForEveryAlphaAndChannel) {
    const filter_pixels::Unpremultiplier un;
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t c = 0; c < 256; ++c) {
            // Colour above alpha too: such pixels are not premultiplied, but must not differ.
            const Pixel p = packPixel(a, c, 255 - c, c / 3);
            const Rgba want = unpremultiply(p), got = un(p);
            ASSERT_TRUE(want.r == got.r && want.g == got.g && want.b == got.b && want.a == got.a)
                << "alpha " << a << " colour " << c;
        }
}

#ifdef FLASH_RENDER_SSE2
// Random premultiplied pixels, with the extremes (transparent, opaque, colour at alpha) often.
Pixel randomPixel(std::mt19937& rng) {
    uint32_t a;
    switch (rng() % 4) {
    case 0: a = 0; break;
    case 1: a = 255; break;
    default: a = rng() % 256;
    }
    // One time in five the channel equals alpha, otherwise it lies in 0..a, so it never exceeds
    // alpha. With a = 0 the modulus is 1, which gives 0.
    auto ch = [&] { return rng() % 5 == 0 ? a : rng() % (a + 1); };
    const uint32_t r = ch(), g = ch(), b = ch();
    return packPixel(a, r, g, b);
}

TEST(FilterPixelsSse2, FourAtATimeGiveThePixelByPixelResults) {
    namespace x4 = filter_pixels::x4;
    // The fixed seed brings a failing pair back on each run.
    std::mt19937 rng(21);
    for (int i = 0; i < 20000; ++i) {
        Pixel s[4], e[4];
        for (int k = 0; k < 4; ++k) s[k] = randomPixel(rng), e[k] = randomPixel(rng);
        const __m128i sv = simd::load(s), ev = simd::load(e);
        Pixel atop[4], over[4], scaled[4], scaledInverse[4];
        simd::store(atop, x4::atop(sv, ev));
        simd::store(over, x4::over(sv, ev));
        // The second argument supplies the alphas: each pixel of ev is scaled by its neighbour's
        // alpha in sv, or by 255 minus it with <true>.
        simd::store(scaled, x4::scaleByAlpha<false>(ev, sv));
        simd::store(scaledInverse, x4::scaleByAlpha<true>(ev, sv));
        for (int k = 0; k < 4; ++k) {
            ASSERT_EQ(atop[k], filter_pixels::atop(s[k], e[k])) << std::hex << s[k] << " " << e[k];
            ASSERT_EQ(over[k], render::over(s[k], e[k])) << std::hex << s[k] << " " << e[k];
            ASSERT_EQ(scaled[k], scalePixel(e[k], pixelA(s[k])));
            ASSERT_EQ(scaledInverse[k], scalePixel(e[k], 255 - pixelA(s[k])));
        }
    }
    const Pixel table[4] = {1, 22, 333, 4444};
    // Out of order and with a repeat, so that mixed-up lanes show: reversed ones would give 333
    // before 1.
    const uint8_t idx[4] = {3, 0, 2, 3};
    Pixel got[4];
    simd::store(got, x4::gather(table, idx));
    EXPECT_EQ(got[0], 4444u);
    EXPECT_EQ(got[1], 1u);
    EXPECT_EQ(got[2], 333u);
    EXPECT_EQ(got[3], 4444u);
}
#endif

}  // namespace
}  // namespace flash::render
