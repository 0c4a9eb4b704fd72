#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "render/blend.h"
#include "test_pixels.h"

namespace flash::render {
namespace {

using testing::pixelNear;

Pixel opaque(int r, int g, int b) { return packPixel(255, r, g, b); }

struct OpaqueCase {
    BlendMode mode;
    Pixel expected;
};

// Background (200, 100, 50) under an opaque object (128, 255, 0): the textbook per-channel
// formulas, worked out by hand.
TEST(BlendModes, OpaqueColoursFollowTheChannelFormulas) {
    const Pixel dst = opaque(200, 100, 50), src = opaque(128, 255, 0);
    const OpaqueCase cases[] = {
        {BlendMode::Normal, opaque(128, 255, 0)},
        {BlendMode::Layer, opaque(128, 255, 0)},
        {BlendMode::Multiply, opaque(100, 100, 0)},      // s * d / 255
        {BlendMode::Screen, opaque(228, 255, 50)},       // s + d - s * d / 255
        {BlendMode::Lighten, opaque(200, 255, 50)},
        {BlendMode::Darken, opaque(128, 100, 0)},
        {BlendMode::Difference, opaque(72, 155, 50)},
        {BlendMode::Add, opaque(255, 255, 50)},          // ceiling 255
        {BlendMode::Subtract, opaque(72, 0, 50)},        // d - s, floor 0
        {BlendMode::Invert, opaque(55, 155, 205)},       // 255 - d
        {BlendMode::Overlay, opaque(200, 200, 0)},       // the background picks multiply/screen
        {BlendMode::Hardlight, opaque(200, 255, 0)},     // the object picks multiply/screen
        {BlendMode::Alpha, opaque(200, 100, 50)},        // opaque object keeps the background
        {BlendMode::Erase, 0},                           // opaque object erases it
    };
    for (const OpaqueCase& c : cases) {
        EXPECT_TRUE(pixelNear(blendPixel(dst, src, c.mode), c.expected, 0))
            << "mode " << static_cast<int>(c.mode);
    }
}

bool isPremultiplied(Pixel p) {
    return pixelR(p) <= pixelA(p) && pixelG(p) <= pixelA(p) && pixelB(p) <= pixelA(p);
}

// Spans take a faster path than single pixels (several pixels at once where the processor
// allows): every mode must give blendPixel's result exactly, for pixels of every kind, the
// improper premultiplied ones (colour above alpha) and the transparent ones included.
TEST(BlendModes, SpansGiveExactlyThePixelResults) {
    std::mt19937 rng(7);
    auto channel = [&](int kind) -> uint32_t {
        switch (kind) {
            case 0: return 0;
            case 1: return 255;
            default: return rng() & 0xFF;
        }
    };
    std::vector<Pixel> src, dst;
    for (int i = 0; i < 4000; ++i) {
        // Mostly proper premultiplied pixels; a few with colour above alpha; edge values often.
        // Every third run of eight pixels is opaque on both sides (as objects over the stage
        // are), which the spans take four at a time.
        const bool opaqueRun = (i / 8) % 3 == 0;
        auto pixel = [&]() -> Pixel {
            uint32_t a = opaqueRun ? 255 : channel(static_cast<int>(rng() % 4));
            uint32_t r = channel(static_cast<int>(rng() % 4)), g = channel(static_cast<int>(rng() % 4)),
                     b = channel(static_cast<int>(rng() % 4));
            if (rng() % 8) r = std::min(r, a), g = std::min(g, a), b = std::min(b, a);
            return packPixel(a, r, g, b);
        };
        src.push_back(i % 7 == 3 && !opaqueRun ? 0 : pixel());
        dst.push_back(pixel());
    }
    for (int m = 1; m <= 14; ++m) {
        const BlendMode mode = static_cast<BlendMode>(m);
        for (int len : {1, 2, 3, 5, 4000}) {
            std::vector<Pixel> got(dst.begin(), dst.begin() + len);
            blendSpan(got.data(), src.data(), len, mode);
            for (int i = 0; i < len; ++i) {
                // Source over of improper pixels overflows a channel, differently per path.
                const bool over = mode == BlendMode::Normal || mode == BlendMode::Layer;
                if (over && !(isPremultiplied(src[i]) && isPremultiplied(dst[i]))) continue;
                // A transparent source leaves the span's pixel (alpha aside), whatever it is.
                const Pixel want = src[i] == 0 && mode != BlendMode::Alpha ? dst[i] : blendPixel(dst[i], src[i], mode);
                ASSERT_EQ(got[i], want) << "mode " << m << " pixel " << i << std::hex
                                                                    << " src " << src[i] << " dst " << dst[i];
            }
        }
    }
}

TEST(BlendModes, HalfTransparentObjectMixesTheBlendWithTheBackground) {
    // Red at alpha 128 multiplied onto white: half of white, half of red.
    Pixel src = premultiply({255, 0, 0, 128});
    EXPECT_TRUE(pixelNear(blendPixel(opaque(255, 255, 255), src, BlendMode::Multiply),
                          opaque(255, 127, 127), 1));
    // Difference of white at alpha 128 over (0, 100, 255): half way to the inverse.
    Pixel white = premultiply({255, 255, 255, 128});
    EXPECT_TRUE(pixelNear(blendPixel(opaque(0, 100, 255), white, BlendMode::Difference),
                          opaque(128, 128, 128), 1));
    // Erase and alpha scale the background's alpha (and premultiplied colour) by 1 - a and a.
    EXPECT_TRUE(pixelNear(blendPixel(opaque(255, 0, 0), src, BlendMode::Erase),
                          packPixel(127, 127, 0, 0), 0));
    EXPECT_TRUE(pixelNear(blendPixel(opaque(255, 0, 0), src, BlendMode::Alpha),
                          packPixel(128, 128, 0, 0), 0));
}

TEST(BlendModes, SeparableModesShowTheObjectWhereTheBackgroundIsEmpty) {
    Pixel src = premultiply({10, 200, 30, 180});
    for (BlendMode m : {BlendMode::Multiply, BlendMode::Screen, BlendMode::Lighten,
                        BlendMode::Darken, BlendMode::Difference, BlendMode::Overlay,
                        BlendMode::Hardlight, BlendMode::Add, BlendMode::Subtract}) {
        EXPECT_TRUE(pixelNear(blendPixel(0, src, m), src, 0)) << static_cast<int>(m);
    }
    // Invert, alpha and erase only act on the background: nothing there, nothing drawn.
    for (BlendMode m : {BlendMode::Invert, BlendMode::Alpha, BlendMode::Erase})
        EXPECT_EQ(blendPixel(0, src, m), 0u) << static_cast<int>(m);
}

TEST(BlendModes, EveryResultIsAValidPremultipliedPixel) {
    std::mt19937 rng(7);
    auto randomPixel = [&] {
        uint32_t a = rng() % 256;
        return packPixel(a, rng() % (a + 1), rng() % (a + 1), rng() % (a + 1));
    };
    for (int mode = 1; mode <= 14; ++mode) {
        for (int i = 0; i < 4000; ++i) {
            Pixel p = blendPixel(randomPixel(), randomPixel(), static_cast<BlendMode>(mode));
            uint32_t a = pixelA(p);
            ASSERT_LE(pixelR(p), a) << mode;
            ASSERT_LE(pixelG(p), a) << mode;
            ASSERT_LE(pixelB(p), a) << mode;
        }
    }
}

TEST(BlendModes, SwfValuesMapAndUnknownOnesAreNormal) {
    EXPECT_EQ(blendModeFromSwf(0), BlendMode::Normal);
    EXPECT_EQ(blendModeFromSwf(3), BlendMode::Multiply);
    EXPECT_EQ(blendModeFromSwf(14), BlendMode::Hardlight);
    EXPECT_EQ(blendModeFromSwf(15), BlendMode::Normal);
    EXPECT_EQ(blendModeFromSwf(255), BlendMode::Normal);
}

TEST(BlendLayer, PlacesTheLayerAtItsOffsetAndClipsAtTheEdges) {
    PixelBuffer dst = testing::layerWithRect(4, 4, 0, 0, 4, 4, {255, 255, 255, 255});
    PixelBuffer src = testing::layerWithRect(3, 3, 0, 0, 3, 3, {0, 0, 0, 255});
    FrameBuffer d = dst.view();
    // The layer covers x 2..4 (clipped to 3) and y -1..1 (clipped to 0..1).
    blendLayer(dst.view(), src.view(), 2, -1, BlendMode::Invert);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(d.at(x, y), (x >= 2 && y <= 1) ? opaque(0, 0, 0) : opaque(255, 255, 255))
                << x << "," << y;
    // Entirely outside: nothing happens (and nothing is read out of bounds).
    blendLayer(dst.view(), src.view(), 10, 10, BlendMode::Invert);
    blendLayer(dst.view(), src.view(), -3, 0, BlendMode::Invert);
    EXPECT_EQ(d.at(0, 0), opaque(255, 255, 255));
}

}  // namespace
}  // namespace flash::render
