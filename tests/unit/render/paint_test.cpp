// Gradient and bitmap paints: the colour each pixel centre should get.
#include <cmath>
#include <memory>
#include <tuple>
#include <vector>

#include "canvas.h"
#include "render/color_math.h"
#include "render/paint.h"

namespace flash::render::test {
namespace {

constexpr double kSquare = 32768;  // the gradient square's side

FillStyle blackToWhite(PaintKind kind, SpreadMode spread = SpreadMode::Pad) {
    FillStyle f;
    f.kind = kind;
    f.gradient.spread = spread;
    f.gradient.stops = {{0, {0, 0, 0, 255}}, {255, {255, 255, 255, 255}}};
    return f;
}

// A full-canvas rectangle painted with `fill`.
ShapeGeometry fullRect(const FillStyle& fill, int size = 64) {
    ShapeGeometry g;
    g.fills.push_back(fill);
    addRect(g, 0, 0, size, size, 0, 1);
    return g;
}

int grey(Canvas& c, int x, int y) { return static_cast<int>(pixelR(c.at(x, y))); }

TEST(LinearGradient, RampFollowsThePixelCentresAndPadsBeyond) {
    // Gradient square mapped onto x = 10..50 px (800..1000 twips wide, centred at 30 px).
    FillStyle f = blackToWhite(PaintKind::LinearGradient);
    f.matrix = {40 * kTwips / kSquare, 0, 0, 40 * kTwips / kSquare, 30 * kTwips, 0};
    Canvas c;
    c.draw(fullRect(f));
    for (int x : {10, 15, 29, 30, 42, 49}) {
        double t = (x + 0.5 - 10) / 40;
        EXPECT_NEAR(grey(c, x, 5), t * 255, 1.0) << x;
    }
    EXPECT_EQ(grey(c, 2, 5), 0);
    EXPECT_EQ(grey(c, 60, 5), 255);
    EXPECT_EQ(pixelA(c.at(60, 5)), 255u);
}

TEST(LinearGradient, RampEntriesStandAtStepCentresAndBlendBetween) {
    // A hard step from black (ratio 127) to white (128), the square over x = -0.5 .. 63.5: pixel
    // 31's centre is at t = 0.5, halfway between entries 127 and 128, so it is the mean grey;
    // its neighbours are a whole 4 entries away on either side.
    FillStyle f = blackToWhite(PaintKind::LinearGradient);
    f.gradient.stops = {{127, {0, 0, 0, 255}}, {128, {255, 255, 255, 255}}};
    f.matrix = {64 * kTwips / kSquare, 0, 0, 64 * kTwips / kSquare, 31.5 * kTwips, 0};
    Canvas c;
    c.draw(fullRect(f));
    EXPECT_EQ(grey(c, 30, 5), 0);
    EXPECT_EQ(grey(c, 31, 5), 128);
    EXPECT_EQ(grey(c, 32, 5), 255);
}

TEST(LinearGradient, RotatedMatrixRunsAlongItsAxis) {
    // Rotated 90 degrees: the ramp runs down the y axis from y = 0 to y = 64.
    FillStyle f = blackToWhite(PaintKind::LinearGradient);
    double s = 64 * kTwips / kSquare;
    f.matrix = {0, s, -s, 0, 0, 32 * kTwips};
    Canvas c;
    c.draw(fullRect(f));
    EXPECT_NEAR(grey(c, 3, 16), (16.5 / 64) * 255, 1.0);
    EXPECT_NEAR(grey(c, 50, 16), (16.5 / 64) * 255, 1.0);
    EXPECT_NEAR(grey(c, 3, 48), (48.5 / 64) * 255, 1.0);
}

TEST(LinearGradient, SpreadModesBeyondTheSquare) {
    // Square over x = 0..20 px; pixel 30 has t = 1.525, pixel 45 has t = 2.275.
    struct Case {
        SpreadMode spread;
        double t30, t45;
    } cases[] = {{SpreadMode::Pad, 1, 1}, {SpreadMode::Repeat, 0.525, 0.275}, {SpreadMode::Reflect, 0.475, 0.275}};
    for (const Case& k : cases) {
        FillStyle f = blackToWhite(PaintKind::LinearGradient, k.spread);
        f.matrix = {20 * kTwips / kSquare, 0, 0, 20 * kTwips / kSquare, 10 * kTwips, 0};
        Canvas c;
        c.draw(fullRect(f));
        EXPECT_NEAR(grey(c, 30, 5), k.t30 * 255, 1.0) << int(k.spread);
        EXPECT_NEAR(grey(c, 45, 5), k.t45 * 255, 1.0) << int(k.spread);
        EXPECT_NEAR(grey(c, 5, 5), 0.275 * 255, 1.0) << int(k.spread);  // inside: same for all
    }
}

TEST(RadialGradient, RatioGrowsWithDistanceFromTheCentre) {
    // Centre (32, 32), radius 30 px.
    FillStyle f = blackToWhite(PaintKind::RadialGradient);
    double s = 60 * kTwips / kSquare;
    f.matrix = {s, 0, 0, s, 32 * kTwips, 32 * kTwips};
    Canvas c;
    c.draw(fullRect(f));
    auto expect = [&](int x, int y) {
        double d = std::sqrt((x + 0.5 - 32) * (x + 0.5 - 32) + (y + 0.5 - 32) * (y + 0.5 - 32)) / 30;
        EXPECT_NEAR(grey(c, x, y), std::min(1.0, d) * 255, 1.0) << x << "," << y;
    };
    expect(32, 32);
    expect(42, 32);
    expect(32, 12);
    expect(50, 50);
    expect(1, 1);  // outside the circle: padded to the last stop
}

TEST(RadialGradient, RepeatAndReflectRings) {
    for (SpreadMode spread : {SpreadMode::Repeat, SpreadMode::Reflect}) {
        FillStyle f = blackToWhite(PaintKind::RadialGradient, spread);
        double s = 20 * kTwips / kSquare;  // radius 10 px
        f.matrix = {s, 0, 0, s, 0, 0};
        Canvas c;
        c.draw(fullRect(f));
        // Pixel (14, 0): distance sqrt(14.5^2 + 0.5^2) / 10 = 1.4509
        double t = std::sqrt(14.5 * 14.5 + 0.25) / 10;
        double want = spread == SpreadMode::Repeat ? t - 1 : 2 - t;
        EXPECT_NEAR(grey(c, 14, 0), want * 255, 1.0);
    }
}

TEST(FocalGradient, StartsAtTheFocalPointAndEndsOnTheCircle) {
    // Radius 30 px centred at (32, 32); focal point 0.5 -> (47, 32).
    FillStyle f = blackToWhite(PaintKind::FocalGradient);
    f.gradient.focalPoint = 0.5;
    double s = 60 * kTwips / kSquare;
    f.matrix = {s, 0, 0, s, 32 * kTwips, 32 * kTwips};
    Canvas c;
    c.draw(fullRect(f));
    // Pixel centres on the axis row y = 31.5 are almost on the axis; use row 32 centre 32.5
    // and compute the exact t for a point at (u, v) in unit coordinates.
    auto focalT = [](double u, double v) {
        double fx = 0.5, dx = u - fx, dy = v, dd = dx * dx + dy * dy, fd = fx * dx;
        return dd / (-fd + std::sqrt(fd * fd + dd * (1 - fx * fx)));
    };
    for (int x : {47, 50, 58, 40, 30, 10}) {
        double u = (x + 0.5 - 32) / 30, v = (32.5 - 32) / 30;
        EXPECT_NEAR(grey(c, x, 32), std::min(1.0, focalT(u, v)) * 255, 1.0) << x;
    }
    // On the axis the closed forms: right of F, t = (u - f) / (1 - f); left, (f - u) / (1 + f).
    EXPECT_NEAR(focalT(0.75, 0), 0.5, 1e-12);
    EXPECT_NEAR(focalT(-0.25, 0), 0.5, 1e-12);
}

TEST(FocalGradient, FocalPointIsCutToEightBitFractions) {
    // A repeating focal gradient far outside its circle: the rings there move with the smallest
    // change of the focal point. 0.8 draws as 204 / 256 (cut towards zero), -0.8 as -204 / 256,
    // and 0.8 is not drawn as 205 / 256.
    auto draw = [](double focal) {
        FillStyle f = blackToWhite(PaintKind::FocalGradient, SpreadMode::Repeat);
        f.gradient.focalPoint = focal;
        double s = 10 * kTwips / kSquare;
        f.matrix = {s, 0, 0, s, 4 * kTwips, 4 * kTwips};
        Canvas c;
        c.draw(fullRect(f));
        std::vector<Pixel> px;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) px.push_back(c.at(x, y));
        return px;
    };
    EXPECT_EQ(draw(0.8), draw(204 / 256.0));
    EXPECT_EQ(draw(-0.8), draw(-204 / 256.0));
    EXPECT_NE(draw(0.8), draw(205 / 256.0));
}

TEST(Gradient, StopsInterpolateBetweenRatiosAndClampOutside) {
    Gradient g;
    g.stops = {{64, {255, 0, 0, 255}}, {192, {0, 0, 255, 128}}};
    Pixel ramp[256];
    buildGradientRamp(g, ColorTransform(), ramp);
    EXPECT_EQ(ramp[0], premultiply({255, 0, 0, 255}));
    EXPECT_EQ(ramp[64], premultiply({255, 0, 0, 255}));
    EXPECT_EQ(ramp[128], premultiply({128, 0, 128, 192}));  // halfway, straight colour mixed
    EXPECT_EQ(ramp[192], premultiply({0, 0, 255, 128}));
    EXPECT_EQ(ramp[255], premultiply({0, 0, 255, 128}));
}

TEST(Gradient, StopsOutOfOrderArePassedOver) {
    // Each pair of neighbouring stops colours the ratios above the highest reached so far, up
    // to its second stop, blending between the pair's own ratios; beyond the highest ratio the
    // last stop's colour. (The reference player draws these gradients so.)
    const Rgba R{255, 0, 0, 255}, G{0, 255, 0, 255}, C{0, 255, 255, 255}, M{255, 0, 255, 255}, B{0, 0, 255, 255},
        Y{255, 255, 0, 255}, W{255, 255, 255, 255}, K{0, 0, 0, 255};
    auto mix = [](Rgba a, Rgba b, int num, int den) {
        auto l = [&](int p, int q) { return static_cast<uint8_t>((p * den + (q - p) * num + den / 2) / den); };
        return Rgba{l(a.r, b.r), l(a.g, b.g), l(a.b, b.b), l(a.a, b.a)};
    };
    struct Case {
        std::vector<GradientStop> stops;
        std::vector<std::pair<int, Rgba>> want;  // ramp index, straight colour
    } cases[] = {
        // Falling ratios: cyan (50) after green (80) blends into magenta from 50, shown above 80;
        // yellow (150) after blue (200) only shows above 200.
        {{{31, R}, {80, G}, {50, C}, {100, M}, {200, B}, {150, Y}},
         {{20, R}, {31, R}, {80, G}, {81, mix(C, M, 31, 50)}, {100, M}, {150, mix(M, B, 50, 100)}, {200, B},
          {201, Y}, {255, Y}}},
        // Several stops at one ratio: the first ends the blend below, the next starts the one above.
        {{{70, W}, {70, K}, {140, R}, {140, B}},
         {{0, W}, {70, W}, {71, mix(K, R, 1, 70)}, {140, R}, {141, B}, {255, B}}},
        {{{0, W}, {0, K}, {255, R}, {255, B}}, {{0, W}, {1, mix(K, R, 1, 255)}, {255, R}}},
    };
    for (const Case& k : cases) {
        Gradient g;
        g.stops = k.stops;
        Pixel ramp[256];
        buildGradientRamp(g, ColorTransform(), ramp);
        for (auto [i, c] : k.want) EXPECT_EQ(ramp[i], premultiply(c)) << "index " << i << " of case " << (&k - cases);
    }
}

TEST(Gradient, AtMostFifteenStopsAreUsed) {
    Gradient g;
    for (int i = 0; i < 15; ++i) g.stops.push_back({static_cast<uint8_t>(i * 16), {0, static_cast<uint8_t>(i * 16), 0, 255}});
    g.stops.push_back({255, {255, 0, 0, 255}});  // a sixteenth stop: ignored
    Pixel ramp[256];
    buildGradientRamp(g, ColorTransform(), ramp);
    EXPECT_EQ(ramp[255], premultiply({0, 224, 0, 255}));
    EXPECT_EQ(ramp[40], premultiply({0, 40, 0, 255}));
}

TEST(Gradient, LinearRgbInterpolatesInLinearLight) {
    Gradient g;
    g.interpolation = InterpolationMode::LinearRgb;
    g.stops = {{0, {0, 0, 0, 255}}, {255, {255, 255, 255, 255}}};
    Pixel ramp[256];
    buildGradientRamp(g, ColorTransform(), ramp);
    // Halfway in linear light (0.5) is sRGB 188; plain RGB would give 128.
    double lin = 128 / 255.0;
    double srgb = 1.055 * std::pow(lin, 1 / 2.4) - 0.055;
    EXPECT_NEAR(static_cast<double>(pixelG(ramp[128])), srgb * 255, 0.51);
    EXPECT_EQ(pixelG(ramp[0]), 0u);
    EXPECT_EQ(pixelG(ramp[255]), 255u);
    // The blend runs on 8-bit linear values: dark channels lose precision (green 19 and 20 are
    // both linear 1, which comes back as 13), bright ones keep it.
    g.stops = {{0, {255, 19, 25, 255}}, {255, {14, 20, 255, 255}}};
    buildGradientRamp(g, ColorTransform(), ramp);
    EXPECT_EQ(pixelG(ramp[1]), 13u);
    EXPECT_EQ(pixelG(ramp[254]), 13u);
    EXPECT_EQ(pixelR(ramp[0]), 255u);
    EXPECT_EQ(pixelB(ramp[255]), 255u);
    // The padded ends and a stop's own colour take the same 8-bit round trip: a movie's solid
    // blue (14, 20, 255) comes out as (13, 13, 255), red (255, 18, 25) as (255, 13, 22).
    g.stops = {{50, {255, 18, 25, 255}}, {50, {14, 20, 255, 255}}};
    buildGradientRamp(g, ColorTransform(), ramp);
    EXPECT_EQ(ramp[0], premultiply({255, 13, 22, 255}));
    EXPECT_EQ(ramp[50], premultiply({255, 13, 22, 255}));
    EXPECT_EQ(ramp[51], premultiply({13, 13, 255, 255}));
    EXPECT_EQ(ramp[255], premultiply({13, 13, 255, 255}));
    // Translucent stops: the linear-light colour is scaled by the alpha before it goes back to
    // sRGB (the reference player's ramps darken towards translucent stops): white at alpha 128
    // comes out as the sRGB value of linear 128 / 255 (188), not white.
    g.stops = {{0, {255, 255, 255, 128}}, {255, {255, 255, 255, 255}}};
    buildGradientRamp(g, ColorTransform(), ramp);
    double dim = (1.055 * std::pow(128 / 255.0, 1 / 2.4) - 0.055) * 255;
    EXPECT_EQ(pixelA(ramp[0]), 128u);
    EXPECT_NEAR(static_cast<double>(unpremultiply(ramp[0]).r), dim, 1.0);
    EXPECT_EQ(ramp[255], premultiply({255, 255, 255, 255}));
    // And the portable pow agrees with the C library.
    for (double x : {0.001, 0.2, 0.5, 0.999})
        for (double y : {2.4, 1 / 2.4, 3.0}) EXPECT_NEAR(portablePow(x, y), std::pow(x, y), 1e-13);
}

// A 2x2 bitmap: red, green / blue, white; drawn 10 px per bitmap pixel from (10, 10).
std::shared_ptr<Bitmap> quad() {
    auto b = std::make_shared<Bitmap>();
    b->width = 2;
    b->height = 2;
    b->pixels = {argb(255, 255, 0, 0), argb(255, 0, 255, 0), argb(255, 0, 0, 255), argb(255, 255, 255, 255)};
    return b;
}
FillStyle quadFill(bool repeat, bool smooth) {
    FillStyle f;
    f.kind = PaintKind::Bitmap;
    f.bitmap = quad();
    f.repeat = repeat;
    f.smooth = smooth;
    f.matrix = {10 * kTwips, 0, 0, 10 * kTwips, 10 * kTwips, 10 * kTwips};
    return f;
}

TEST(BitmapFill, OpaqueBitmapsReplaceTheTargetOnlyWhileTheTransformKeepsThemOpaque) {
    // A bitmap marked opaque may be drawn straight into the target; over a red background that
    // must give the pixels the ordinary blend gives, whatever the colour transform does to alpha.
    struct Case {
        int16_t aMult, aAdd;
        bool opaque;
    };
    for (Case k : {Case{256, 0, true}, Case{128, 0, false}, Case{256, -10, false}, Case{300, 0, true},
                   Case{200, 60, true}, Case{200, 40, false}}) {
        ColorTransform cx;
        cx.aMult = k.aMult;
        cx.aAdd = k.aAdd;
        cx.rMult = 200;  // not a pure alpha scale
        std::vector<Pixel> got[2];
        for (bool flag : {false, true}) {
            FillStyle f = quadFill(true, true);
            auto b = std::make_shared<Bitmap>(*f.bitmap);
            b->opaque = flag;
            f.bitmap = b;
            PreparedPaint p;
            p.prepare(f, pixelsMatrix(), cx);
            EXPECT_EQ(p.opaque(), flag && k.opaque) << k.aMult << " " << k.aAdd;
            Canvas c(32, 32, {255, 0, 0, 255});
            c.draw(fullRect(f, 32), pixelsMatrix(), cx);
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x) got[flag].push_back(c.at(x, y));
        }
        EXPECT_EQ(got[0], got[1]) << k.aMult << " " << k.aAdd;
    }
}

TEST(BitmapFill, NearestClippedExtendsEdgePixels) {
    Canvas c;
    c.draw(fullRect(quadFill(false, false)));
    EXPECT_EQ(c.at(15, 15), argb(255, 255, 0, 0));
    EXPECT_EQ(c.at(25, 15), argb(255, 0, 255, 0));
    EXPECT_EQ(c.at(15, 25), argb(255, 0, 0, 255));
    EXPECT_EQ(c.at(29, 29), argb(255, 255, 255, 255));
    EXPECT_EQ(c.at(2, 2), argb(255, 255, 0, 0));       // above-left: the corner pixel
    EXPECT_EQ(c.at(60, 12), argb(255, 0, 255, 0));     // right: the right column
    EXPECT_EQ(c.at(60, 60), argb(255, 255, 255, 255));
}

TEST(BitmapFill, NearestRepeatingTiles) {
    Canvas c;
    c.draw(fullRect(quadFill(true, false)));
    EXPECT_EQ(c.at(35, 15), argb(255, 255, 0, 0));  // u = 2.55 -> column 0
    EXPECT_EQ(c.at(45, 15), argb(255, 0, 255, 0));  // u = 3.55 -> column 1
    EXPECT_EQ(c.at(5, 5), argb(255, 255, 255, 255));  // u = v = -0.45 -> column 1, row 1
    EXPECT_EQ(c.at(45, 35), argb(255, 0, 255, 0));      // u = 3.55, v = 2.55 -> column 1, row 0
    EXPECT_EQ(c.at(45, 45), argb(255, 255, 255, 255));
}

TEST(BitmapFill, SmoothedBlendsNeighbouringPixelCentres) {
    Canvas c;
    c.draw(fullRect(quadFill(false, true)));
    // Pixel 19: u = 0.95, 0.45 of the way from the red centre to the green one.
    Pixel p = c.at(19, 12);  // row 12: v = 0.25, clamped to row 0 (above the first centre)
    EXPECT_NEAR(pixelR(p), 0.55 * 255, 2);
    EXPECT_NEAR(pixelG(p), 0.45 * 255, 2);
    EXPECT_EQ(pixelB(p), 0u);
    // The middle of the four: equal parts.
    Pixel m = c.at(19, 19);  // u = v = 0.95: 0.45 in each direction
    EXPECT_NEAR(pixelR(m), 0.55 * 0.55 * 255 + 0.45 * 0.45 * 255, 2);
    EXPECT_NEAR(pixelG(m), 0.45 * 0.55 * 255 + 0.45 * 0.45 * 255, 2);
    EXPECT_NEAR(pixelB(m), 0.55 * 0.45 * 255 + 0.45 * 0.45 * 255, 2);
    // Far outside a clipped fill: pure edge colour, nothing from the opposite side.
    EXPECT_EQ(c.at(60, 12), argb(255, 0, 255, 0));
}

TEST(BitmapFill, SmoothedRepeatingWrapsAcrossTheSeam) {
    Canvas c;
    c.draw(fullRect(quadFill(true, true)));
    // Pixel 29: u = 1.95, between green (column 1) and the next tile's red (column 0).
    Pixel p = c.at(29, 12);  // v = 0.25: between row 1 (wrapped, 0.25) and row 0 (0.75)
    double wr = 0.45, wg = 0.55;     // horizontal weights: red (next tile), green
    double top = 0.75, bottom = 0.25;  // row 0 weight 0.75, wrapped row 1 weight 0.25
    // row 0: red, green; row 1: blue, white.
    EXPECT_NEAR(pixelR(p), (wr * top * 255 + wg * bottom * 255 + wr * 0 + 0), 2);
    EXPECT_NEAR(pixelG(p), (wg * top * 255 + wg * bottom * 255), 2);
    EXPECT_NEAR(pixelB(p), (wr * bottom * 255 + wg * bottom * 255), 2);
}

TEST(BitmapFill, SmoothedDownscaleAveragesEveryTexel) {
    // Columns repeat red 255, 0, 0, 0; drawn at a quarter size, each device pixel covers four
    // columns, so it shows their average (64) wherever it falls. A plain bilinear sample takes
    // two neighbouring columns out of the four and gives 0 or 128 by phase.
    auto b = std::make_shared<Bitmap>();
    b->width = b->height = 16;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) b->pixels.push_back(argb(255, x % 4 == 0 ? 255 : 0, 0, 0));
    for (bool repeat : {true, false}) {
        FillStyle f;
        f.kind = PaintKind::Bitmap;
        f.bitmap = b;
        f.repeat = repeat;
        f.smooth = true;
        f.matrix = {0.25 * kTwips, 0, 0, 0.25 * kTwips, 0.3 * kTwips, 0.1 * kTwips};
        Canvas c;
        c.draw(fullRect(f));
        for (int x : {0, 1, 2, 3})
            for (int y : {0, 3}) EXPECT_NEAR(static_cast<int>(pixelR(c.at(x, y))), 64, 2) << x << "," << y << " " << repeat;
        if (repeat)
            for (int x : {10, 21, 33}) EXPECT_NEAR(static_cast<int>(pixelR(c.at(x, 20))), 64, 2) << x;
    }
}

TEST(BitmapFill, RotatedAndScaledMatrixSamplesTheRightPixel) {
    // 90 degrees: bitmap x runs down the screen, bitmap y runs to the left.
    FillStyle f = quadFill(false, false);
    f.matrix = {0, 10 * kTwips, -10 * kTwips, 0, 40 * kTwips, 10 * kTwips};
    Canvas c;
    c.draw(fullRect(f));
    EXPECT_EQ(c.at(35, 15), argb(255, 255, 0, 0));  // bitmap (0.55, 0.45)
    EXPECT_EQ(c.at(35, 25), argb(255, 0, 255, 0));  // bitmap (1.55, 0.45)
    EXPECT_EQ(c.at(25, 15), argb(255, 0, 0, 255));  // bitmap (0.55, 1.45)
}

}  // namespace
}  // namespace flash::render::test

namespace flash::render::test {
namespace {

TEST(Gradient, FourWideAndOneWideSpanCodeAgree) {
    // Pixel i of a long span comes from the four-wide code; the last pixel of a span of length
    // i + 1 (when that length is not a multiple of four) from the one-wide code. Same start, so
    // they must be identical, for every gradient kind and spread.
    for (PaintKind kind : {PaintKind::LinearGradient, PaintKind::RadialGradient, PaintKind::FocalGradient})
        for (SpreadMode spread : {SpreadMode::Pad, SpreadMode::Reflect, SpreadMode::Repeat}) {
            FillStyle f = blackToWhite(kind, spread);
            f.gradient.stops.push_back({255, {0, 255, 0, 255}});
            f.gradient.stops[1].ratio = 128;
            f.gradient.focalPoint = -0.7;
            double s = 13 * kTwips / kSquare;
            f.matrix = {s * 0.8, s * 0.6, -s * 0.6, s * 0.8, 17 * kTwips, 9 * kTwips};
            PreparedPaint p;
            p.prepare(f, pixelsMatrix(), ColorTransform());
            const int n = 41;
            for (int y : {0, 7, 30}) {
                Pixel whole[n], part[n];
                p.generate(3, y, n, whole);
                for (int len = 1; len <= n; ++len) {
                    if (len % 4 == 0) continue;
                    p.generate(3, y, len, part);
                    ASSERT_EQ(part[len - 1], whole[len - 1]) << int(kind) << " " << int(spread) << " len " << len;
                }
            }
        }
}

}  // namespace
}  // namespace flash::render::test

namespace flash::render::test {
namespace {

TEST(RampCache, KeepsHalvedCopiesOfImmutableBitmapsWhileTheyAreDrawn) {
    auto photo = std::make_shared<Bitmap>();
    photo->width = 8;
    photo->height = 6;
    for (int i = 0; i < 48; ++i) photo->pixels.push_back(argb(255, i * 5, 0, 0));
    auto scratch = std::make_shared<Bitmap>(*photo);  // same pixels, but they may change
    photo->immutable = true;
    RampCache cache;
    std::shared_ptr<const Bitmap> half = cache.halved(photo);
    ASSERT_EQ(half->width, 4);
    ASSERT_EQ(half->height, 3);
    EXPECT_EQ(half->pixels[0], argb(255, (0 + 5 + 40 + 45 + 2) / 4, 0, 0));  // the 2 x 2 average
    EXPECT_EQ(cache.halved(photo), half);
    EXPECT_EQ(cache.halvedBytes(), 12 * sizeof(Pixel));
    // A bitmap that may change is halved anew each time, its copy not kept.
    std::shared_ptr<const Bitmap> s1 = cache.halved(scratch);
    EXPECT_EQ(s1->pixels, half->pixels);
    EXPECT_NE(cache.halved(scratch), s1);
    EXPECT_EQ(cache.halvedBytes(), 12 * sizeof(Pixel));
    // Used in a frame it stays; two frames unused it goes.
    cache.beginFrame();
    EXPECT_EQ(cache.halved(photo), half);
    cache.beginFrame();
    cache.beginFrame();
    EXPECT_EQ(cache.halvedBytes(), 0u);
    EXPECT_NE(cache.halved(photo), half);
}

TEST(RampCache, SharesRampsOfEqualGradientsAndTransforms) {
    Gradient a;
    a.interpolation = InterpolationMode::LinearRgb;
    a.stops = {{0, {255, 0, 0, 255}}, {255, {0, 0, 255, 255}}};
    Gradient b = a;  // equal content, another object
    Gradient c = a;
    c.stops[1].color.g = 1;
    ColorTransform half;
    half.aMult = 128;
    RampCache cache;
    const Pixel* ra = cache.ramp(a, {});
    EXPECT_EQ(cache.ramp(b, {}), ra);
    const Pixel* rc = cache.ramp(c, {});
    const Pixel* rh = cache.ramp(a, half);
    EXPECT_NE(rc, ra);
    EXPECT_NE(rh, ra);
    // Each is the ramp buildGradientRamp makes.
    for (auto [g, cx, r] : {std::make_tuple(&a, ColorTransform(), ra), std::make_tuple(&c, ColorTransform(), rc),
                            std::make_tuple(&a, half, rh)}) {
        Pixel want[256];
        buildGradientRamp(*g, cx, want);
        for (int i = 0; i < 256; ++i) ASSERT_EQ(r[i], want[i]) << i;
    }
    // Unused for two frames, entries go; used ones stay.
    cache.beginFrame();
    EXPECT_EQ(cache.ramp(a, {}), ra);
    cache.beginFrame();
    EXPECT_EQ(cache.entries(), 1u);
}

}  // namespace
}  // namespace flash::render::test
