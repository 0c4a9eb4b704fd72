// Drawing quality: aliased sampling at pixel centres (Low), bitmap smoothing by quality.
#include <cmath>

#include "canvas.h"

namespace flash::render::test {
namespace {

const Rgba kRed{255, 0, 0, 255};

// Columns (or rows) whose centre lies in [lo, hi): the pixels an aliased span covers.
std::pair<int, int> centresIn(double lo, double hi) {
    int first = static_cast<int>(std::ceil(lo - 0.5)), end = static_cast<int>(std::ceil(hi - 0.5));
    return {first, end};
}

TEST(Aliased, PixelIsInWhenItsCentreIs) {
    // Edges between, near and exactly on pixel centres: a centre on a left or top edge is in,
    // on a right or bottom edge out.
    struct Case {
        double x0, y0, x1, y1;
    } cases[] = {{10.2, 5.2, 20.2, 9.8}, {10.5, 5.5, 20.5, 9.5}, {10.7, 5.49, 20.51, 9.51}, {3, 3, 3.4, 30}};
    for (const Case& k : cases) {
        Canvas c(40, 40);
        c.renderer.setQuality(Quality::Low);
        c.draw(solidRect(k.x0, k.y0, k.x1, k.y1, kRed));
        auto [cx0, cx1] = centresIn(k.x0, k.x1);
        auto [cy0, cy1] = centresIn(k.y0, k.y1);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                bool in = x >= cx0 && x < cx1 && y >= cy0 && y < cy1;
                ASSERT_EQ(c.at(x, y), in ? argb(255, 255, 0, 0) : 0u) << k.x0 << "," << k.y0 << " at " << x << "," << y;
            }
    }
}

TEST(Aliased, CurvesAndStrokesHaveNoPartialPixels) {
    ShapeGeometry g;
    g.fills.push_back(FillStyle::solid(kRed));
    LineStyle l;
    l.width = static_cast<uint16_t>(3 * kTwips);
    l.color = {0, 0, 255, 255};
    g.lines.push_back(l);
    // A quadratic "lens" with an outline.
    g.edges.push_back(Edge::curve(8 * kTwips, 32 * kTwips, 32 * kTwips, 2 * kTwips, 56 * kTwips, 32 * kTwips, 0, 1, 1));
    g.edges.push_back(Edge::curve(56 * kTwips, 32 * kTwips, 32 * kTwips, 62 * kTwips, 8 * kTwips, 32 * kTwips, 0, 1, 1));
    Canvas c(64, 64);
    c.renderer.setQuality(Quality::Low);
    c.draw(g);
    int red = 0, blue = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            Pixel p = c.at(x, y);
            ASSERT_TRUE(p == 0 || p == argb(255, 255, 0, 0) || p == argb(255, 0, 0, 255)) << x << "," << y;
            red += p == argb(255, 255, 0, 0);
            blue += p == argb(255, 0, 0, 255);
        }
    // The lens inside the curves: area 2/3 * 48 * 30 = 960, less what the 3 px outline covers.
    EXPECT_GT(red, 500);
    EXPECT_LT(red, 960);
    EXPECT_GT(blue, 250);
    // Anti-aliased, the same shape has partial pixels along its edges.
    Canvas a(64, 64);
    a.draw(g);
    int partial = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) partial += pixelA(a.at(x, y)) > 0 && pixelA(a.at(x, y)) < 255;
    EXPECT_GT(partial, 20);
}

TEST(Aliased, CachedCoverageFollowsTheQuality) {
    // The same shape at the same place over frames, switching quality: the cache must not hand
    // the anti-aliased coverage to the aliased drawing or back.
    ShapeGeometry g = solidRect(10.5, 10.5, 30.25, 30.25, kRed);
    PixelBuffer buffer(40, 40);
    Renderer r;
    const Quality order[] = {Quality::High, Quality::High, Quality::High, Quality::Low, Quality::Low, Quality::High};
    for (Quality q : order) {
        r.setQuality(q);
        r.begin(buffer.view(), {0, 0, 0, 0});
        r.drawShape(g, pixelsMatrix());
        r.end();
        Pixel edge = buffer.view().at(30, 20);  // a quarter covered; its centre is outside
        EXPECT_EQ(pixelA(edge), q == Quality::Low ? 0u : 64u) << int(q);
    }
}

TEST(Quality, BitmapsAreSmoothedOnlyAtHighQuality) {
    // A 2 x 2 bitmap drawn 10 px per texel, smoothing asked for: between texel centres a
    // smoothed pixel mixes red and green, an unsmoothed one is one of them.
    auto bm = std::make_shared<Bitmap>();
    bm->width = 2;
    bm->height = 2;
    bm->pixels = {argb(255, 255, 0, 0), argb(255, 0, 255, 0), argb(255, 255, 0, 0), argb(255, 0, 255, 0)};
    FillStyle f;
    f.kind = PaintKind::Bitmap;
    f.bitmap = bm;
    f.smooth = true;
    f.matrix = {10 * kTwips, 0, 0, 10 * kTwips, 0, 0};
    ShapeGeometry g;
    g.fills.push_back(f);
    addRect(g, 0, 0, 20, 20, 0, 1);
    for (Quality q : {Quality::Low, Quality::Medium, Quality::High, Quality::Best}) {
        Canvas c(20, 20);
        c.renderer.setQuality(q);
        c.draw(g);
        Pixel p = c.at(9, 5);  // u = 0.95: 0.45 of the way from the red centre to the green one
        if (q >= Quality::High) {
            EXPECT_NEAR(pixelR(p), 0.55 * 255, 2) << int(q);
            EXPECT_NEAR(pixelG(p), 0.45 * 255, 2) << int(q);
        } else {
            EXPECT_EQ(p, argb(255, 255, 0, 0)) << int(q);
        }
    }
}

}  // namespace
}  // namespace flash::render::test
