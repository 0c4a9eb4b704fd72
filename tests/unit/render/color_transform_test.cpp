// Colour transforms on every kind of paint.
#include <memory>

#include "canvas.h"
#include "render/color_math.h"

namespace flash::render::test {
namespace {

// Each channel becomes value * mult / 256 + add, cut to 0..255. Here red is 200 * 128 / 256 = 100,
// green 400 cuts to 255, blue 30 - 50 cuts to 0 and alpha 10 + 255 cuts to 255.
TEST(ColorTransform, ApplyMultipliesThenAddsAndClamps) {
    ColorTransform cx;
    cx.rMult = 128;   // half
    cx.gMult = 512;   // double, clamps
    cx.bAdd = -50;
    cx.aAdd = 255;
    Rgba out = cx.apply({200, 200, 30, 10});
    EXPECT_EQ(out, (Rgba{100, 255, 0, 255}));
    EXPECT_TRUE(ColorTransform().isIdentity());
}

TEST(ColorTransform, ConcatAppliesInnerFirst) {
    ColorTransform inner, outer;
    inner.rMult = 128;
    inner.rAdd = 20;
    outer.rMult = 512;
    outer.rAdd = -10;
    // Combined, red is scaled by 0.5 * 2 = 1 and shifted by 20 * 2 - 10 = 30. The inner add must
    // pass through the outer multiplier.
    ColorTransform both = concat(outer, inner);
    for (int r : {0, 50, 100, 127}) {
        Rgba c{static_cast<uint8_t>(r), 0, 0, 255};
        // One step of slack: 127 * 0.5 is not whole, and the outer transform doubles whatever
        // rounding the inner step makes.
        EXPECT_NEAR(both.apply(c).r, outer.apply(inner.apply(c)).r, 1) << r;
    }
}

TEST(ColorTransform, SolidFillGetsTransformedBeforeCompositing) {
    Canvas c(64, 64, {255, 255, 255, 255});
    ColorTransform half;
    half.aMult = 128;  // 50% alpha
    c.draw(solidRect(0, 0, 32, 64, {255, 0, 0, 255}), pixelsMatrix(), half);
    EXPECT_TRUE(near(c.at(10, 10), argb(255, 255, 127, 127), 1));
    ColorTransform tint;
    tint.rMult = 0;
    tint.gAdd = 255;  // red becomes green
    c.draw(solidRect(32, 0, 64, 64, {255, 0, 0, 255}), pixelsMatrix(), tint);
    EXPECT_EQ(c.at(40, 10), argb(255, 0, 255, 0));
}

TEST(ColorTransform, GradientStopsAreTransformed) {
    FillStyle f;
    f.kind = PaintKind::LinearGradient;
    f.gradient.stops = {{0, {0, 0, 0, 255}}, {255, {0, 0, 0, 255}}, };
    f.gradient.stops[1].color = {255, 255, 255, 255};
    // Maps 32768 gradient units onto 64 px, centred on x = 32, so the ramp spans the whole canvas.
    f.matrix = {64 * kTwips / 32768, 0, 0, 1, 32 * kTwips, 0};
    ShapeGeometry g;
    g.fills.push_back(f);
    addRect(g, 0, 0, 64, 64, 0, 1);
    ColorTransform invert;  // 255 - c
    invert.rMult = invert.gMult = invert.bMult = -256;
    invert.rAdd = invert.gAdd = invert.bAdd = 255;
    Canvas c;
    c.draw(g, pixelsMatrix(), invert);
    // Colour is sampled at pixel centres: x = 0 lies 0.5 / 64 along the ramp, about 2 before
    // inversion and 253 after.
    EXPECT_NEAR(pixelR(c.at(0, 5)), 255 - 0.5 / 64 * 255, 1);
    EXPECT_NEAR(pixelR(c.at(63, 5)), 255 - 63.5 / 64 * 255, 1);
}

TEST(ColorTransform, BitmapPixelsAreTransformedStraightNotPremultiplied) {
    auto bm = std::make_shared<Bitmap>();
    bm->width = bm->height = 1;
    // Stored red is about 100 here, so halving the premultiplied value would end near 50 instead
    // of the expected 100.
    bm->pixels = {premultiply({200, 100, 0, 128})};
    FillStyle f;
    f.kind = PaintKind::Bitmap;
    f.bitmap = bm;
    f.matrix = {kTwips, 0, 0, kTwips, 0, 0};
    ShapeGeometry g;
    g.fills.push_back(f);
    addRect(g, 0, 0, 16, 16, 0, 1);
    ColorTransform cx;
    cx.rMult = 128;  // straight red 200 -> 100
    cx.bAdd = 50;    // straight blue 0 -> 50
    cx.aMult = 512;  // alpha 128 -> 255
    Canvas c;
    c.draw(g, pixelsMatrix(), cx);
    Rgba s = c.straight(5, 5);
    EXPECT_NEAR(s.r, 100, 1);
    EXPECT_NEAR(s.g, 100, 1);
    EXPECT_NEAR(s.b, 50, 1);
    EXPECT_EQ(s.a, 255);
    // The alpha-only fade keeps colours and scales alpha.
    ColorTransform fade;
    fade.aMult = 64;
    Pixel p = premultiply({200, 100, 0, 255});
    applyColorTransform(&p, 1, fade);
    EXPECT_NEAR(pixelA(p), 64, 1);
    // Premultiplied red falls along with alpha, 200 * 64 / 256 = 50, which leaves the straight
    // colour about 200.
    EXPECT_NEAR(pixelR(p), 50, 1);
}

TEST(ColorTransform, StrokeColourIsTransformed) {
    ShapeGeometry g;
    LineStyle l;
    l.width = 100;
    l.color = {0, 0, 0, 255};
    g.lines.push_back(l);
    // The 5 px stroke covers y 17.5 to 22.5, so row 20 is fully covered and can be compared
    // exactly.
    addPath(g, {{0, 20}, {64, 20}}, 1);
    ColorTransform cx;
    cx.rAdd = 255;
    Canvas c;
    c.draw(g, pixelsMatrix(), cx);
    EXPECT_EQ(c.at(30, 20), argb(255, 255, 0, 0));
}

}  // namespace
}  // namespace flash::render::test
