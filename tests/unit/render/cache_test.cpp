// The coverage cache must never change what is drawn.
#include <vector>

#include "canvas.h"

namespace flash::render::test {
namespace {

ShapeGeometry scene() {
    ShapeGeometry g;
    g.fills.push_back(FillStyle::solid({255, 0, 0, 255}));
    g.fills.push_back(FillStyle::solid({0, 0, 255, 200}));
    addPolygon(g, {{5, 5}, {50.3, 8}, {40, 44.7}}, 0, 1);
    addRect(g, 20.5, 20.5, 60, 60, 0, 2);
    LineStyle l;
    l.width = 50;
    l.color = {0, 255, 0, 255};
    g.lines.push_back(l);
    addPath(g, {{3, 60}, {60, 3}}, 1);
    return g;
}

std::vector<Pixel> render(Renderer& r, PixelBuffer& pb, const ShapeGeometry& g, const Matrix& m) {
    r.begin(pb.view(), {255, 255, 255, 255});
    r.drawShape(g, m);
    r.end();
    return pb.pixels();
}

TEST(CoverageCache, RepeatedFramesMatchUncachedDrawing) {
    ShapeGeometry g = scene();
    PixelBuffer a(64, 64), b(64, 64);
    Renderer cached, plain;
    plain.setCoverageCacheBytes(0);
    for (int frame = 0; frame < 5; ++frame) {
        ASSERT_EQ(render(cached, a, g, pixelsMatrix()), render(plain, b, g, pixelsMatrix())) << frame;
    }
    EXPECT_EQ(a.view().at(10, 8), argb(255, 255, 0, 0));
}

TEST(CoverageCache, GeometryChangedInPlaceIsDrawnAnew) {
    ShapeGeometry g = scene();
    PixelBuffer a(64, 64), b(64, 64);
    Renderer cached, plain;
    plain.setCoverageCacheBytes(0);
    for (int frame = 0; frame < 4; ++frame) render(cached, a, g, pixelsMatrix());
    // Same object, same matrix, moved edges and a different stroke width.
    for (Edge& e : g.edges) e.x0 += 40, e.x1 += 40, e.cx += 40;
    g.lines[0].width = 120;
    for (int frame = 0; frame < 3; ++frame)
        ASSERT_EQ(render(cached, a, g, pixelsMatrix()), render(plain, b, g, pixelsMatrix())) << frame;
    // A moved matrix too.
    Matrix moved = Matrix::translate(-3, 2) * pixelsMatrix();
    for (int frame = 0; frame < 3; ++frame)
        ASSERT_EQ(render(cached, a, g, moved), render(plain, b, g, moved)) << frame;
}

TEST(CoverageCache, ShapesMovedByWholePixelsMatchUncachedDrawing) {
    // The cached coverage of a shape serves it wherever it moves by whole pixels, unless the
    // canvas edge cuts it there or where it was cached: a path in and out of the canvas, a
    // fractional step, a stay at a cut place, and a stretch (outlined strokes in the shape's
    // own space).
    ShapeGeometry g = scene();
    // An outline that does not close: its coverage runs on to the canvas's right edge, wherever
    // the shape is.
    ShapeGeometry open;
    open.fills.push_back(FillStyle::solid({0, 0, 0, 160}));
    open.edges.push_back(Edge::straight(10 * kTwips, 70 * kTwips, 14.5 * kTwips, 80.25 * kTwips, 0, 1, 0));
    struct Step {
        double dx, dy;
    } path[] = {{0, 0}, {0, 0}, {3, 1}, {7, -2}, {-30, 0}, {-31, 0}, {-31, 0}, {-31, 0}, {2, 0}, {2.5, 0}, {3.5, 1}, {12, 30}, {4, 4}};
    for (const Matrix& shape : {Matrix(), Matrix::scale(1.4, 0.8)}) {
        for (Quality q : {Quality::High, Quality::Low}) {
            PixelBuffer a(96, 96), b(96, 96);
            Renderer cached, plain;
            plain.setCoverageCacheBytes(0);
            cached.setQuality(q);
            plain.setQuality(q);
            for (const Step& s : path) {
                Matrix m = Matrix::translate(s.dx, s.dy) * pixelsMatrix() * shape;
                // Twice a frame: the second draw reuses the first one's coverage, moved.
                Matrix again = Matrix::translate(20, 20) * m;
                auto frame = [&](Renderer& r, PixelBuffer& pb) {
                    r.begin(pb.view(), {255, 255, 255, 255});
                    r.drawShape(g, m);
                    r.drawShape(g, again);
                    r.drawShape(open, m);
                    r.end();
                    return pb.pixels();
                };
                ASSERT_EQ(frame(cached, a), frame(plain, b)) << s.dx << "," << s.dy;
            }
        }
    }
}

TEST(CoverageCache, CachedMaskShapesStillClip) {
    ShapeGeometry mask = solidRect(0, 0, 20.5, 64, {0, 0, 0, 255});
    ShapeGeometry content = solidRect(0, 0, 64, 64, {255, 0, 0, 255});
    PixelBuffer pb(64, 64);
    Renderer r;
    for (int frame = 0; frame < 4; ++frame) {
        r.begin(pb.view(), {0, 0, 0, 0});
        r.pushMask();
        r.drawShape(mask, pixelsMatrix());
        r.applyMask();
        r.drawShape(content, pixelsMatrix());
        r.popMask();
        r.end();
        EXPECT_EQ(pb.view().at(5, 5), argb(255, 255, 0, 0)) << frame;
        EXPECT_TRUE(near(pb.view().at(20, 5), argb(128, 128, 0, 0))) << frame;
        EXPECT_EQ(pb.view().at(40, 5), 0u) << frame;
    }
}

}  // namespace
}  // namespace flash::render::test
