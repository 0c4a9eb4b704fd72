// Pixel clip rectangles (pushClipRect): the same pixels as a mask of that rectangle.
#include "canvas.h"

namespace flash::render::test {
namespace {

const Rgba kRed{255, 0, 0, 255};
const Pixel kRedPx = argb(255, 255, 0, 0);

// A shape that crosses every side of the clip with slanted, anti-aliased edges and a hole
// (its winding left of the clip must still count), plus a stroked outline.
ShapeGeometry crossingShape() {
    ShapeGeometry g;
    g.fills.push_back(FillStyle::solid(kRed));
    addPolygon(g, {{-5, 3.3}, {50.6, 1.2}, {60.2, 57.9}, {2.4, 61.1}}, 0, 1);
    addPolygon(g, {{20.5, 20.5}, {20.5, 40.2}, {40.7, 40.2}, {40.7, 20.5}}, 0, 1);  // the hole, turning back
    LineStyle ls;
    ls.width = 3 * kTwips;
    ls.color = {0, 0, 255, 200};
    g.lines.push_back(ls);
    addPath(g, {{-3, 30.3}, {70, 33.7}}, 1);
    return g;
}

TEST(ClipRect, ClipsLikeAMaskOfTheSameRectangle) {
    struct Case {
        IntRect r;
    };
    for (const Case& k : {Case{{10, 12, 44, 50}}, Case{{0, 0, 64, 64}}, Case{{30, 25, 31, 60}}, Case{{50, 5, 90, 20}}}) {
        Canvas masked, clipped;
        masked.renderer.pushMask();
        masked.draw(solidRect(k.r.x0, k.r.y0, k.r.x1, k.r.y1, kRed));
        masked.renderer.applyMask();
        masked.draw(crossingShape());
        masked.renderer.popMask();
        clipped.renderer.pushClipRect(k.r);
        clipped.draw(crossingShape());
        clipped.renderer.popClipRect();
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ(clipped.at(x, y), masked.at(x, y)) << "clip " << k.r.x0 << "," << k.r.y0 << " at " << x << "," << y;
    }
}

TEST(ClipRect, NestsWithinRectanglesAndMasksAndEnds) {
    Canvas c;
    c.renderer.pushMask();
    c.draw(solidRect(0, 0, 32, 64, kRed));  // a mask: the left half
    c.renderer.applyMask();
    c.renderer.pushClipRect({0, 0, 64, 40});
    c.renderer.pushClipRect({8, 8, 64, 64});  // intersects with the enclosing rectangle
    c.draw(solidRect(0, 0, 64, 64, kRed));
    c.renderer.popClipRect();
    c.draw(solidRect(0, 0, 4, 4, kRed));  // the outer rectangle only
    c.renderer.popClipRect();
    c.renderer.popClipRect();  // one too many: ignored
    c.renderer.popMask();
    c.draw(solidRect(60, 60, 64, 64, kRed));  // unclipped again
    EXPECT_EQ(c.at(10, 10), kRedPx);
    EXPECT_EQ(c.at(2, 2), kRedPx);
    EXPECT_EQ(c.at(5, 20), 0u);   // left of the inner rectangle
    EXPECT_EQ(c.at(10, 45), 0u);  // below the outer one
    EXPECT_EQ(c.at(40, 10), 0u);  // outside the mask
    EXPECT_EQ(c.at(62, 62), kRedPx);
}

TEST(ClipRect, ANewFrameStartsUnclipped) {
    Canvas c;
    c.renderer.pushClipRect({0, 0, 1, 1});
    c.renderer.end();
    c.renderer.begin(c.buffer.view(), {0, 0, 0, 0});
    c.draw(solidRect(0, 0, 64, 64, kRed));
    EXPECT_EQ(c.at(40, 40), kRedPx);
}

}  // namespace
}  // namespace flash::render::test
