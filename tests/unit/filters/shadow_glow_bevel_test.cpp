#include <gtest/gtest.h>

#include <algorithm>

#include "render/filters/filters.h"
#include "test_pixels.h"

namespace flash::render {
namespace {

using testing::layerWithRect;
using testing::pixelNear;

const double kPi = 3.14159265358979323846;
const Rgba kWhite{255, 255, 255, 255};
const Pixel kOpaqueWhite = 0xFFFFFFFF, kOpaqueBlack = 0xFF000000;

// The result's pixel at (x, y) in the source's coordinates; transparent outside the result.
Pixel at(FilterResult r, int x, int y) {
    int ix = x - r.offsetX, iy = y - r.offsetY;
    if (ix < 0 || iy < 0 || ix >= r.image.width() || iy >= r.image.height()) return 0;
    return r.image.view().at(ix, iy);
}

DropShadowFilter sharpShadow(double angle, double distance) {
    DropShadowFilter d;
    d.blurX = d.blurY = 0;
    d.angle = angle;
    d.distance = distance;
    return d;
}

TEST(DropShadow, LiesAtDistanceAlongTheAngle) {
    PixelBuffer sq = layerWithRect(4, 4, 0, 0, 4, 4, kWhite);
    struct Case { double angle, distance; int dx, dy; } cases[] = {
        {0, 10, 10, 0}, {kPi / 2, 10, 0, 10}, {kPi, 6, -6, 0}, {kPi / 4, 4, 3, 3}, {-kPi / 2, 5, 0, -5},
    };
    for (const Case& c : cases) {
        FilterResult r = applyFilter(sq.view(), sharpShadow(c.angle, c.distance));
        // Bounds: the square and its copy at the offset.
        EXPECT_EQ(r.offsetX, std::min(0, c.dx)) << c.angle;
        EXPECT_EQ(r.offsetY, std::min(0, c.dy)) << c.angle;
        EXPECT_EQ(r.image.width(), 4 + std::abs(c.dx)) << c.angle;
        EXPECT_EQ(r.image.height(), 4 + std::abs(c.dy)) << c.angle;
        // The object stays on top; its shadow shows beyond it, and nothing on the far side.
        EXPECT_EQ(at(r, 1, 1), kOpaqueWhite) << c.angle;
        EXPECT_EQ(at(r, 1 + c.dx, 1 + c.dy), kOpaqueBlack) << c.angle;
        EXPECT_EQ(at(r, 1 - c.dx, 1 - c.dy), 0u) << c.angle;
    }
}

TEST(DropShadow, ColourAlphaAndStrengthSetTheShadowsAlpha) {
    PixelBuffer sq = layerWithRect(4, 4, 0, 0, 4, 4, {255, 255, 255, 128});
    DropShadowFilter d = sharpShadow(0, 8);
    d.color = {255, 0, 0, 255};
    // Half-covered source: the shadow is half red.
    EXPECT_TRUE(pixelNear(at(applyFilter(sq.view(), d), 9, 1), packPixel(128, 128, 0, 0), 0));
    // Strength 2 doubles it up to full; colour alpha 0.5 halves again.
    d.strength = 2;
    EXPECT_TRUE(pixelNear(at(applyFilter(sq.view(), d), 9, 1), packPixel(255, 255, 0, 0), 1));
    d.color.a = 128;
    EXPECT_TRUE(pixelNear(at(applyFilter(sq.view(), d), 9, 1), packPixel(128, 128, 0, 0), 0));
}

TEST(DropShadow, KnockoutAndHideObject) {
    PixelBuffer sq = layerWithRect(4, 4, 0, 0, 4, 4, kWhite);
    DropShadowFilter d = sharpShadow(0, 2);
    d.knockout = true;  // the shadow only, and not where the object is
    FilterResult k = applyFilter(sq.view(), d);
    EXPECT_EQ(at(k, 3, 1), 0u);
    EXPECT_EQ(at(k, 5, 1), kOpaqueBlack);
    d.knockout = false;
    d.compositeSource = false;  // hideObject: the whole shadow, without the object
    FilterResult h = applyFilter(sq.view(), d);
    EXPECT_EQ(at(h, 0, 1), 0u);
    EXPECT_EQ(at(h, 3, 1), kOpaqueBlack);
    EXPECT_EQ(at(h, 5, 1), kOpaqueBlack);
}

TEST(DropShadow, InnerShadowDarkensTheInsideEdgeFacingAwayFromTheLight) {
    PixelBuffer sq = layerWithRect(10, 10, 0, 0, 10, 10, kWhite);
    DropShadowFilter d = sharpShadow(0, 3);
    d.innerShadow = true;
    FilterResult r = applyFilter(sq.view(), d);
    // Inner effects do not grow the image.
    EXPECT_EQ(r.offsetX, 0);
    EXPECT_EQ(r.image.width(), 10);
    // The shadow falls 3 pixels to the right: the left band inside is dark, the rest white.
    EXPECT_EQ(at(r, 0, 5), kOpaqueBlack);
    EXPECT_EQ(at(r, 2, 5), kOpaqueBlack);
    EXPECT_EQ(at(r, 3, 5), kOpaqueWhite);
    EXPECT_EQ(at(r, 9, 5), kOpaqueWhite);
    d.knockout = true;  // only the inner shadow
    FilterResult k = applyFilter(sq.view(), d);
    EXPECT_EQ(at(k, 1, 5), kOpaqueBlack);
    EXPECT_EQ(at(k, 5, 5), 0u);
}

TEST(Glow, SurroundsTheObjectAndFadesOutward) {
    PixelBuffer sq = layerWithRect(10, 10, 0, 0, 10, 10, kWhite);
    GlowFilter g;
    g.color = {0, 0, 255, 255};
    g.blurX = g.blurY = 5;  // grows 2 per pass
    g.strength = 1;
    g.passes = 1;
    FilterResult r = applyFilter(sq.view(), g);
    EXPECT_EQ(r.offsetX, -2);
    EXPECT_EQ(r.image.width(), 14);
    EXPECT_EQ(at(r, 5, 5), kOpaqueWhite);
    // Beside the middle of an edge the box covers 5 x 2 of the object's 5 x 5: 2/5 of the blue.
    EXPECT_TRUE(pixelNear(at(r, -1, 5), premultiply({0, 0, 255, 102}), 1));
    EXPECT_TRUE(pixelNear(at(r, -2, 5), premultiply({0, 0, 255, 51}), 1));
    // Equal on every side.
    EXPECT_EQ(at(r, -1, 5), at(r, 10, 5));
    EXPECT_EQ(at(r, 5, -1), at(r, 5, 10));
}

TEST(Glow, InnerGlowLightsTheInsideEdges) {
    PixelBuffer sq = layerWithRect(10, 10, 0, 0, 10, 10, {0, 0, 0, 255});
    GlowFilter g;
    g.color = {255, 255, 255, 255};
    g.blurX = g.blurY = 5;
    g.strength = 1;
    g.innerGlow = true;
    FilterResult r = applyFilter(sq.view(), g);
    EXPECT_EQ(r.image.width(), 10);
    // At the edge's middle the box reaches 2 columns out of 5 outside: 2/5 white.
    EXPECT_TRUE(pixelNear(at(r, 0, 5), packPixel(255, 102, 102, 102), 1));
    EXPECT_EQ(at(r, 5, 5), kOpaqueBlack);
}

BevelFilter sharpBevel() {
    BevelFilter b;
    b.blurX = b.blurY = 0;
    b.distance = 2;
    b.angle = kPi / 4;
    b.shadowColor = {0, 0, 255, 255};
    b.highlightColor = {255, 0, 0, 255};
    return b;
}

TEST(Bevel, InnerHighlightFacesTheLightAndShadowTheOtherWay) {
    PixelBuffer sq = layerWithRect(20, 20, 0, 0, 20, 20, kWhite);
    FilterResult r = applyFilter(sq.view(), sharpBevel());
    EXPECT_EQ(r.image.width(), 20);
    // Angle 45 degrees: the shadow lies down-right, the light comes from the top-left.
    EXPECT_EQ(at(r, 0, 0), packPixel(255, 255, 0, 0));
    EXPECT_EQ(at(r, 19, 19), packPixel(255, 0, 0, 255));
    EXPECT_EQ(at(r, 10, 10), kOpaqueWhite);
}

TEST(Bevel, OuterAndFullTypesDrawOutsideTheObject) {
    PixelBuffer sq = layerWithRect(20, 20, 0, 0, 20, 20, kWhite);
    BevelFilter b = sharpBevel();
    b.innerShadow = false;  // outer
    FilterResult outer = applyFilter(sq.view(), b);
    EXPECT_EQ(outer.offsetX, -1);  // 2 * cos 45 degrees rounds to 1 px each way
    // Outside the bottom-right corner: the shadow; outside the top-left: the highlight.
    EXPECT_EQ(at(outer, 20, 20), packPixel(255, 0, 0, 255));
    EXPECT_EQ(at(outer, -1, -1), packPixel(255, 255, 0, 0));
    EXPECT_EQ(at(outer, 19, 19), kOpaqueWhite);  // the object covers the inside
    b.onTop = true;  // full: both, on top of the object
    FilterResult full = applyFilter(sq.view(), b);
    EXPECT_EQ(at(full, 19, 19), packPixel(255, 0, 0, 255));
    EXPECT_EQ(at(full, 20, 20), packPixel(255, 0, 0, 255));
    EXPECT_EQ(at(full, 10, 10), kOpaqueWhite);
}

TEST(GradientGlowAndBevel, ColoursComeFromTheGradient) {
    GradientGlowFilter g;
    g.colors = {{0, 255, 0, 0}, {0, 255, 0, 255}};
    g.ratios = {0, 255};
    Pixel lut[256];
    gradientLookup(g, lut);
    EXPECT_EQ(lut[0], 0u);
    EXPECT_EQ(lut[255], premultiply({0, 255, 0, 255}));
    EXPECT_TRUE(pixelNear(lut[128], premultiply({0, 255, 0, 128}), 1));

    // A sharp gradient glow offset by 3: the glow's alpha (255 behind the object) picks green.
    PixelBuffer sq = layerWithRect(6, 6, 0, 0, 6, 6, kWhite);
    g.blurX = g.blurY = 0;
    g.distance = 3;
    g.angle = 0;
    FilterResult r = applyFilter(sq.view(), g);
    EXPECT_EQ(at(r, 7, 2), premultiply({0, 255, 0, 255}));
    EXPECT_EQ(at(r, 2, 2), kOpaqueWhite);

    // Gradient bevel: highlight end red, flat transparent, shadow end blue.
    GradientBevelFilter b;
    b.colors = {{255, 0, 0, 255}, {0, 0, 0, 0}, {0, 0, 255, 255}};
    b.ratios = {0, 128, 255};
    b.blurX = b.blurY = 0;
    b.distance = 2;
    b.angle = kPi / 4;
    b.innerShadow = true;
    PixelBuffer big = layerWithRect(20, 20, 0, 0, 20, 20, kWhite);
    FilterResult gb = applyFilter(big.view(), b);
    EXPECT_EQ(at(gb, 0, 0), packPixel(255, 255, 0, 0));
    EXPECT_EQ(at(gb, 19, 19), packPixel(255, 0, 0, 255));
    EXPECT_EQ(at(gb, 10, 10), kOpaqueWhite);
}

TEST(FilterBounds, MatchWhatEachFilterDraws) {
    PixelBuffer sq = layerWithRect(12, 7, 0, 0, 12, 7, kWhite);
    GradientGlowFilter gg;
    gg.colors = {{0, 0, 0, 0}, {255, 255, 255, 255}};
    gg.ratios = {0, 255};
    GradientBevelFilter gb;
    gb.colors = gg.colors;
    gb.ratios = gg.ratios;
    BevelFilter outerBevel;
    outerBevel.innerShadow = false;
    DropShadowFilter far;
    far.distance = 17;
    far.angle = 2.5;
    far.blurX = 7.5;
    far.passes = 3;
    std::vector<Filter> filters{DropShadowFilter{}, far, BlurFilter{6, 2, 2}, GlowFilter{},
                                BevelFilter{}, outerBevel, gg, gb, ConvolutionFilter{},
                                ColorMatrixFilter{}};
    FilterOptions zoom;
    zoom.scale = 1.5;
    for (size_t i = 0; i < filters.size(); ++i) {
        FilterResult r = applyFilter(sq.view(), filters[i], zoom);
        IntRect b = filterBounds(filters[i], {0, 0, 12, 7}, zoom);
        EXPECT_EQ(b.x0, r.offsetX) << i;
        EXPECT_EQ(b.y0, r.offsetY) << i;
        EXPECT_EQ(b.width(), r.image.width()) << i;
        EXPECT_EQ(b.height(), r.image.height()) << i;
    }
}

}  // namespace
}  // namespace flash::render
