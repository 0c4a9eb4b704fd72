// Flash's two-fills-per-edge model: which pixels each fill style owns.
#include "canvas.h"

namespace flash::render::test {
namespace {

const Rgba kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255};
const Pixel kRedPx = argb(255, 255, 0, 0), kBluePx = argb(255, 0, 0, 255);

TEST(FillModel, EitherSideConventionFillsTheSameRegion) {
    // A square given with its fill on the left of its edges, then on the right, then reversed.
    ShapeGeometry left, right, reversed;
    for (ShapeGeometry* g : {&left, &right, &reversed}) g->fills.push_back(FillStyle::solid(kRed));
    addPolygon(left, {{10, 10}, {30, 10}, {30, 30}, {10, 30}}, 1, 0);
    addPolygon(right, {{10, 10}, {30, 10}, {30, 30}, {10, 30}}, 0, 1);
    addPolygon(reversed, {{10, 30}, {30, 30}, {30, 10}, {10, 10}}, 1, 0);
    for (const ShapeGeometry* g : {&left, &right, &reversed}) {
        Canvas c;
        c.draw(*g);
        EXPECT_EQ(c.at(20, 20), kRedPx);
        EXPECT_EQ(c.at(10, 10), kRedPx);
        EXPECT_EQ(c.at(9, 20), 0u);
        EXPECT_EQ(c.at(30, 20), 0u);
    }
}

TEST(FillModel, EdgesWithTheSameStyleOnBothSidesBoundNothing) {
    // The square is split by a middle edge carrying fill 1 on both sides: it stays one square.
    ShapeGeometry g;
    g.fills.push_back(FillStyle::solid(kRed));
    addRect(g, 10, 10, 30, 30, 0, 1);
    g.edges.push_back(Edge::straight(20.5 * kTwips, 10 * kTwips, 20.5 * kTwips, 30 * kTwips, 1, 1, 0));
    Canvas c;
    c.draw(g);
    EXPECT_EQ(c.at(20, 20), kRedPx);  // the pixel the middle edge crosses is still full
    // A shape made only of such edges draws nothing.
    ShapeGeometry only;
    only.fills.push_back(FillStyle::solid(kRed));
    addRect(only, 10, 10, 30, 30, 1, 1);
    Canvas d;
    d.draw(only);
    EXPECT_EQ(d.at(20, 20), 0u);
    EXPECT_EQ(d.at(10, 10), 0u);
}

TEST(FillModel, OverlappingLoopsOfOneStyleLeaveAHole) {
    // Two overlapping squares, both with fill 1 on the same side: even-odd leaves the overlap
    // empty; with the nonzero winding flag the overlap is filled.
    ShapeGeometry g;
    g.fills.push_back(FillStyle::solid(kRed));
    addRect(g, 10, 10, 30, 30, 1, 0);
    addRect(g, 20, 20, 40, 40, 1, 0);
    Canvas c;
    c.draw(g);
    EXPECT_EQ(c.at(15, 15), kRedPx);
    EXPECT_EQ(c.at(35, 35), kRedPx);
    EXPECT_EQ(c.at(25, 25), 0u);
    g.nonZeroWinding = true;
    Canvas d;
    d.draw(g);
    EXPECT_EQ(d.at(25, 25), kRedPx);
    EXPECT_EQ(d.at(15, 15), kRedPx);
}

TEST(FillModel, InnerLoopCutsAHoleAndAnotherStyleCanFillIt) {
    // Outer square fill 1; inner square edges carry fill 1 outside and fill 2 inside (the way
    // the authoring tool writes a shape inside a shape), or fill 1 alone (a plain hole).
    for (uint16_t inner : {uint16_t(0), uint16_t(2)}) {
        ShapeGeometry g;
        g.fills.push_back(FillStyle::solid(kRed));
        g.fills.push_back(FillStyle::solid(kBlue));
        addRect(g, 5, 5, 45, 45, 0, 1);
        // Inner square drawn clockwise on screen, like the outer one: fill 1 on its left (outside).
        addRect(g, 15, 15, 35, 35, 1, inner);
        Canvas c;
        c.draw(g);
        EXPECT_EQ(c.at(8, 8), kRedPx);
        EXPECT_EQ(c.at(25, 25), inner ? kBluePx : 0u);
        EXPECT_EQ(c.at(50, 50), 0u);
    }
}

TEST(FillModel, NeighbouringFillsShareAnEdgeWithoutSeam) {
    // Red and blue meet at x = 20.5 on a white background: the shared pixel is half red, half
    // blue and fully opaque; no white shows through (green stays 0).
    ShapeGeometry g;
    g.fills.push_back(FillStyle::solid(kRed));
    g.fills.push_back(FillStyle::solid(kBlue));
    g.edges.push_back(Edge::straight(10 * kTwips, 10 * kTwips, 20.5 * kTwips, 10 * kTwips, 0, 1, 0));
    g.edges.push_back(Edge::straight(20.5 * kTwips, 10 * kTwips, 20.5 * kTwips, 30 * kTwips, 2, 1, 0));
    g.edges.push_back(Edge::straight(20.5 * kTwips, 30 * kTwips, 10 * kTwips, 30 * kTwips, 0, 1, 0));
    g.edges.push_back(Edge::straight(10 * kTwips, 30 * kTwips, 10 * kTwips, 10 * kTwips, 0, 1, 0));
    g.edges.push_back(Edge::straight(20.5 * kTwips, 10 * kTwips, 31 * kTwips, 10 * kTwips, 0, 2, 0));
    g.edges.push_back(Edge::straight(31 * kTwips, 10 * kTwips, 31 * kTwips, 30 * kTwips, 0, 2, 0));
    g.edges.push_back(Edge::straight(31 * kTwips, 30 * kTwips, 20.5 * kTwips, 30 * kTwips, 0, 2, 0));
    Canvas c(64, 64, {255, 255, 255, 255});
    c.draw(g);
    EXPECT_TRUE(near(c.at(20, 20), argb(255, 128, 0, 128), 1));
    EXPECT_EQ(c.at(15, 20), kRedPx);
    EXPECT_EQ(c.at(25, 20), kBluePx);
    // The same along a horizontal shared edge at y = 20.5 with a diagonal elsewhere.
    ShapeGeometry h;
    h.fills.push_back(FillStyle::solid(kRed));
    h.fills.push_back(FillStyle::solid(kBlue));
    addPolygon(h, {{10, 10}, {40, 10}, {40, 20.5}, {10, 20.5}}, 0, 1);
    addPolygon(h, {{10, 20.5}, {40, 20.5}, {40, 35}, {10, 35}}, 0, 2);
    // Remove the double-listed shared edge: one edge with both fills instead.
    h.edges.erase(h.edges.begin() + 2);  // red's bottom edge (40,20.5)->(10,20.5)
    h.edges[3 + 0].fill0 = 1;            // blue's top edge (10,20.5)->(40,20.5): red on its other side
    Canvas d(64, 64, {255, 255, 255, 255});
    d.draw(h);
    for (int x = 11; x < 40; x += 7) EXPECT_TRUE(near(d.at(x, 20), argb(255, 128, 0, 128), 1)) << x;
}

TEST(FillModel, RowThroughManyRegionsGivesEachItsPixels) {
    // A planar map of 150 strips, each its own fill, 1.5 px wide (odd strips start mid-pixel):
    // like a traced picture, a row crosses every region once. Every strip keeps its colour and
    // the shared pixels mix the two neighbours half and half.
    const int strips = 150;
    ShapeGeometry g;
    for (int i = 0; i < strips; ++i)
        g.fills.push_back(FillStyle::solid({static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 7, 255}));
    auto at = [](int i) { return 1.5 * i; };
    for (int i = 0; i <= strips; ++i) {
        // The vertical edge between strip i - 1 (left) and strip i (right), going down.
        uint16_t leftFill = i > 0 ? static_cast<uint16_t>(i) : 0, rightFill = i < strips ? static_cast<uint16_t>(i + 1) : 0;
        g.edges.push_back(Edge::straight(at(i) * kTwips, 2 * kTwips, at(i) * kTwips, 6 * kTwips, rightFill, leftFill, 0));
    }
    for (int i = 0; i < strips; ++i) {  // tops and bottoms
        g.edges.push_back(Edge::straight(at(i) * kTwips, 2 * kTwips, at(i + 1) * kTwips, 2 * kTwips, 0, static_cast<uint16_t>(i + 1), 0));
        g.edges.push_back(Edge::straight(at(i + 1) * kTwips, 6 * kTwips, at(i) * kTwips, 6 * kTwips, 0, static_cast<uint16_t>(i + 1), 0));
    }
    Canvas c(240, 8);
    c.draw(g);
    for (int i = 0; i < strips; i += 2) {
        // Strip i covers pixel 1.5 i (whole) and half of pixel 1.5 i + 1, shared with strip i + 1.
        const int x = static_cast<int>(at(i));
        EXPECT_EQ(c.at(x, 4), argb(255, i, 255 - i, 7)) << i;
        Pixel shared = c.at(x + 1, 4);
        // Half of (i, 255 - i) and half of (i + 1, 254 - i), fully covered.
        EXPECT_TRUE(near(shared, argb(255, i, 255 - i, 7), 1)) << i;
        EXPECT_EQ(pixelA(shared), 255u) << i;
    }
    EXPECT_EQ(pixelA(c.at(226, 4)), 0u);  // right of the map
}

TEST(FillModel, OverlappingStylesPaintInStyleOrder) {
    // Style 2 (translucent blue) overlaps style 1 (red): the overlap shows blue over red; the
    // lower-numbered style never covers the higher one.
    ShapeGeometry g;
    g.fills.push_back(FillStyle::solid(kRed));
    g.fills.push_back(FillStyle::solid({0, 0, 255, 128}));
    addRect(g, 20, 20, 40, 40, 0, 2);
    addRect(g, 10, 10, 30, 30, 0, 1);
    Canvas c(64, 64, {255, 255, 255, 255});
    c.draw(g);
    EXPECT_EQ(c.at(15, 15), kRedPx);
    // blue 50% over red: (127, 0, 128); blue over white: (127, 127, 255)
    EXPECT_TRUE(near(c.at(25, 25), argb(255, 127, 0, 128), 1));
    EXPECT_TRUE(near(c.at(35, 35), argb(255, 127, 127, 255), 1));
    // Half-covered pixel of the translucent square over full red (x = 20 edge at 20.0: use 20.5)
    ShapeGeometry h;
    h.fills.push_back(FillStyle::solid(kRed));
    h.fills.push_back(FillStyle::solid({0, 0, 255, 255}));
    addRect(h, 10, 10, 30, 30, 0, 1);
    addRect(h, 20.5, 12, 40, 28, 0, 2);
    Canvas d(64, 64, {255, 255, 255, 255});
    d.draw(h);
    EXPECT_TRUE(near(d.at(20, 20), argb(255, 128, 0, 128), 1));  // half blue over red
    EXPECT_EQ(d.at(25, 20), kBluePx);
}

TEST(FillModel, EdgeOrderDoesNotMatter) {
    ShapeGeometry g;
    g.fills.push_back(FillStyle::solid(kRed));
    addPolygon(g, {{10, 10}, {50, 14}, {30, 50}}, 0, 1);
    ShapeGeometry shuffled = g;
    std::swap(shuffled.edges[0], shuffled.edges[2]);
    Canvas a, b;
    a.draw(g);
    b.draw(shuffled);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_EQ(a.at(x, y), b.at(x, y));
    EXPECT_EQ(a.at(30, 25), kRedPx);
}

}  // namespace
}  // namespace flash::render::test
