// Shapes are painted in batches, band by band, with rows cleared when first reached. Whatever
// the batching, the pixels must be those of painting each shape over the whole target in turn
// (here: a flush after every shape).
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "canvas.h"
#include "render/composite.h"

namespace flash::render::test {
namespace {

constexpr int kW = 90, kH = 150;  // several bands tall

ShapeGeometry translucentDiamond(double cx, double cy, double r, Rgba c) {
    ShapeGeometry g;
    g.fills.push_back(FillStyle::solid(c));
    addPolygon(g, {{cx, cy - r}, {cx + r, cy}, {cx, cy + r}, {cx - r, cy}}, 0, 1);
    return g;
}

ShapeGeometry gradientBand(double y0, double y1) {
    ShapeGeometry g;
    FillStyle f;
    f.kind = PaintKind::LinearGradient;
    f.gradient.stops = {{0, {255, 0, 0, 255}}, {255, {0, 0, 255, 255}}};
    double s = kW * kTwips / 32768;
    f.matrix = {s, 0, 0, s, kW * kTwips / 2, 0};
    g.fills.push_back(f);
    addRect(g, 0, y0, kW, y1, 0, 1);  // full width: it replaces its rows
    return g;
}

ShapeGeometry outlined(double x0, double y0, double x1, double y1) {
    ShapeGeometry g = solidRect(x0, y0, x1, y1, {20, 200, 20, 160});
    LineStyle l;
    l.width = 60;
    l.color = {0, 0, 0, 255};
    g.lines.push_back(l);
    for (Edge& e : g.edges) e.line = 1;
    return g;
}

// One frame's drawing, given a hook run after every draw call.
void drawFrame(Renderer& r, const std::function<void()>& afterEach) {
    static const ShapeGeometry band = gradientBand(40, 70);
    static const ShapeGeometry a = translucentDiamond(30, 50, 40, {0, 0, 255, 100});
    static const ShapeGeometry b = translucentDiamond(60, 100, 45, {255, 255, 0, 140});
    static const ShapeGeometry c = outlined(10, 90, 80, 140);
    static const ShapeGeometry mask = translucentDiamond(45, 75, 50, {0, 0, 0, 255});
    static const ShapeGeometry inside = solidRect(0, 0, kW, kH, {200, 0, 200, 200});
    static const ShapeGeometry veil = solidRect(0, 142, kW, 146, {0, 255, 0, 128});  // full rows, translucent
    r.drawShape(veil, pixelsMatrix());
    afterEach();
    r.drawShape(a, pixelsMatrix());
    afterEach();
    r.drawShape(band, pixelsMatrix());
    afterEach();
    r.drawShape(b, pixelsMatrix());
    afterEach();
    r.pushMask();
    r.drawShape(mask, pixelsMatrix());
    r.applyMask();
    r.drawShape(inside, pixelsMatrix());
    afterEach();
    r.popMask();
    r.drawShape(c, pixelsMatrix());
    afterEach();
}

TEST(BatchedPainting, EqualsPaintingEachShapeAtOnce) {
    for (bool clearFirst : {true, false}) {
        SCOPED_TRACE(clearFirst ? "begin" : "beginNoClear");
        PixelBuffer batched(kW, kH), single(kW, kH);
        Renderer rb, rs;
        for (int frame = 0; frame < 3; ++frame) {  // later frames come from the coverage cache
            for (auto* pb : {&batched, &single}) clear(pb->view(), {10, 20, 30, 255});
            if (clearFirst) {
                rb.begin(batched.view(), {250, 240, 230, 255});
                rs.begin(single.view(), {250, 240, 230, 255});
            } else {
                rb.beginNoClear(batched.view());
                rs.beginNoClear(single.view());
            }
            drawFrame(rb, [] {});
            drawFrame(rs, [&] { rs.flush(); });
            rb.end();
            rs.end();
            ASSERT_EQ(batched.pixels(), single.pixels()) << "frame " << frame;
        }
        // Untouched rows got the background (or kept what was there).
        Pixel want = clearFirst ? premultiply({250, 240, 230, 255}) : premultiply({10, 20, 30, 255});
        EXPECT_EQ(batched.view().at(kW - 1, 2), want);
        EXPECT_EQ(batched.view().at(2, kH - 2), want);
        // A translucent shape that reaches whole rows first lies over the background.
        EXPECT_EQ(batched.view().at(3, 144), over(want, premultiply({0, 255, 0, 128})));
    }
}

TEST(BatchedPainting, NothingReachesTheTargetBeforeFlush) {
    PixelBuffer pb(kW, kH);
    clear(pb.view(), {1, 2, 3, 255});
    Renderer r;
    r.begin(pb.view(), {255, 255, 255, 255});
    r.drawShape(solidRect(0, 0, kW, kH, {255, 0, 0, 255}), pixelsMatrix());
    EXPECT_EQ(pb.view().at(5, 5), premultiply({1, 2, 3, 255}));
    r.flush();
    EXPECT_EQ(pb.view().at(5, 5), premultiply({255, 0, 0, 255}));
    r.end();
}

}  // namespace
}  // namespace flash::render::test
