// Clip layers: masks, nesting, anti-aliased mask edges.
#include "canvas.h"

namespace flash::render::test {
namespace {

const Rgba kRed{255, 0, 0, 255};
const Pixel kRedPx = argb(255, 255, 0, 0);

TEST(Mask, ContentShowsOnlyInsideTheMask) {
    Canvas c;
    c.renderer.pushMask();
    c.draw(solidRect(0, 0, 32, 64, {0, 255, 0, 255}));  // the mask: left half (colour ignored)
    c.renderer.applyMask();
    c.draw(solidRect(0, 0, 64, 64, kRed));
    c.renderer.popMask();
    EXPECT_EQ(c.at(10, 10), kRedPx);
    EXPECT_EQ(c.at(40, 10), 0u);
    // After the mask ends, drawing is unclipped again.
    c.draw(solidRect(40, 0, 50, 10, kRed));
    EXPECT_EQ(c.at(45, 5), kRedPx);
    EXPECT_EQ(c.renderer.maskDepth(), 0);
}

TEST(Mask, NestedMasksIntersect) {
    Canvas c;
    c.renderer.pushMask();
    c.draw(solidRect(0, 0, 32, 64, kRed));  // left half
    c.renderer.applyMask();
    c.renderer.pushMask();
    c.draw(solidRect(0, 0, 64, 32, kRed));  // top half
    c.renderer.applyMask();
    EXPECT_EQ(c.renderer.maskDepth(), 2);
    c.draw(solidRect(0, 0, 64, 64, {0, 0, 255, 255}));
    c.renderer.popMask();
    // Back to the outer mask only.
    c.draw(solidRect(0, 48, 64, 64, kRed));
    c.renderer.popMask();
    EXPECT_EQ(c.at(10, 10), argb(255, 0, 0, 255));  // top-left: both masks
    EXPECT_EQ(c.at(40, 10), 0u);                     // top-right: outside the outer mask
    EXPECT_EQ(c.at(10, 40), 0u);                     // bottom-left: outside the inner mask
    EXPECT_EQ(c.at(10, 56), kRedPx);                 // drawn under the outer mask only
    EXPECT_EQ(c.at(40, 56), 0u);
}

TEST(Mask, MaskIgnoresPaintAlphaAndColourTransform) {
    Canvas c;
    c.renderer.pushMask();
    c.draw(solidRect(0, 0, 32, 64, {0, 0, 0, 0}));  // fully transparent fill still masks
    ColorTransform invisible;
    invisible.aMult = 0;
    c.draw(solidRect(32, 0, 48, 64, kRed), pixelsMatrix(), invisible);
    c.renderer.applyMask();
    c.draw(solidRect(0, 0, 64, 64, kRed));
    c.renderer.popMask();
    EXPECT_EQ(c.at(10, 10), kRedPx);
    EXPECT_EQ(c.at(40, 10), kRedPx);
    EXPECT_EQ(c.at(50, 10), 0u);
}

TEST(Mask, AntiAliasedMaskEdgeScalesCoverage) {
    Canvas c;
    c.renderer.pushMask();
    c.draw(solidRect(0, 0, 20.5, 64, kRed));
    c.renderer.applyMask();
    c.draw(solidRect(0, 0, 64, 64, kRed));
    c.renderer.popMask();
    EXPECT_TRUE(near(c.at(20, 10), argb(128, 128, 0, 0)));
    // A half-covered content pixel inside a half-covered mask pixel: a quarter.
    Canvas d;
    d.renderer.pushMask();
    d.draw(solidRect(0, 0, 20.5, 64, kRed));
    d.renderer.applyMask();
    d.draw(solidRect(0, 10.5, 64, 64, kRed));
    d.renderer.popMask();
    EXPECT_TRUE(near(d.at(20, 10), argb(64, 64, 0, 0)));
}

TEST(Mask, OverlappingMaskShapesUnite) {
    Canvas c;
    c.renderer.pushMask();
    c.draw(solidRect(0, 0, 20.5, 64, kRed));
    c.draw(solidRect(20.5, 0, 40, 64, kRed));  // abuts the first at a half pixel
    c.renderer.applyMask();
    c.draw(solidRect(0, 0, 64, 64, kRed));
    c.renderer.popMask();
    // Two half coverages united: 1 - (1 - 0.5)^2 = 0.75 (union of independent coverage).
    EXPECT_NEAR(pixelA(c.at(20, 10)), 191, 2);
    EXPECT_EQ(c.at(30, 10), kRedPx);
    EXPECT_EQ(c.at(45, 10), 0u);
}

TEST(Mask, EmptyMaskHidesEverythingAndUnbalancedCallsAreHarmless) {
    Canvas c;
    c.renderer.pushMask();
    c.renderer.applyMask();
    c.draw(solidRect(0, 0, 64, 64, kRed));
    c.renderer.popMask();
    EXPECT_EQ(c.at(30, 30), 0u);
    c.renderer.popMask();  // nothing to pop
    c.renderer.applyMask();  // nothing recording
    c.draw(solidRect(0, 0, 10, 10, kRed));
    EXPECT_EQ(c.at(5, 5), kRedPx);
    // A frame left with open masks: the next frame starts clean.
    c.renderer.pushMask();
    c.renderer.pushMask();
    c.renderer.begin(c.buffer.view(), {0, 0, 0, 0});
    EXPECT_EQ(c.renderer.maskDepth(), 0);
    c.draw(solidRect(0, 0, 64, 64, kRed));
    EXPECT_EQ(c.at(60, 60), kRedPx);
}

TEST(Mask, MaskedGradientAndStrokeRespectTheClip) {
    Canvas c;
    c.renderer.pushMask();
    c.draw(solidRect(10, 10, 30, 30, kRed));
    c.renderer.applyMask();
    ShapeGeometry g;
    LineStyle l;
    l.width = 200;
    l.color = {0, 0, 255, 255};
    g.lines.push_back(l);
    addPath(g, {{0, 20}, {64, 20}}, 1);
    c.draw(g);
    c.renderer.popMask();
    EXPECT_EQ(c.at(20, 20), argb(255, 0, 0, 255));
    EXPECT_EQ(c.at(5, 20), 0u);
    EXPECT_EQ(c.at(40, 20), 0u);
}

TEST(Mask, MaskShapeStrokesOnlyWhenAsked) {
    ShapeGeometry outline;
    LineStyle l;
    l.width = 200;  // 10 px
    outline.lines.push_back(l);
    addPath(outline, {{0, 20}, {64, 20}}, 1);
    for (bool strokes : {false, true}) {
        Canvas c;
        c.renderer.pushMask();
        c.renderer.drawMaskShape(outline, pixelsMatrix(), strokes);
        c.renderer.applyMask();
        c.draw(solidRect(0, 0, 64, 64, kRed));
        c.renderer.popMask();
        EXPECT_EQ(c.at(30, 20), strokes ? kRedPx : 0u);
    }
}

}  // namespace
}  // namespace flash::render::test
