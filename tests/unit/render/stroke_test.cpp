// Strokes: widths, caps, joins, scale modes, hairlines, filled strokes.
#include <algorithm>
#include <cmath>
#include <vector>

#include "canvas.h"

namespace flash::render::test {
namespace {

const Rgba kBlack{0, 0, 0, 255};

LineStyle line(double widthPx, CapStyle cap = CapStyle::None, JoinStyle join = JoinStyle::Round) {
    LineStyle l;
    l.width = static_cast<uint16_t>(widthPx * kTwips);
    l.color = kBlack;
    l.startCap = l.endCap = cap;
    l.join = join;
    return l;
}

int alphaAt(Canvas& c, int x, int y) { return static_cast<int>(pixelA(c.at(x, y))); }

TEST(Stroke, WidthCoversHalfOnEachSide) {
    ShapeGeometry g;
    g.lines.push_back(line(4));
    addPath(g, {{10, 20}, {50, 20}}, 1);
    Canvas c;
    c.draw(g);
    EXPECT_EQ(alphaAt(c, 30, 18), 255);
    EXPECT_EQ(alphaAt(c, 30, 21), 255);
    EXPECT_EQ(alphaAt(c, 30, 17), 0);
    EXPECT_EQ(alphaAt(c, 30, 22), 0);
    EXPECT_EQ(alphaAt(c, 10, 20), 255);  // no cap: ends exactly at x = 10
    EXPECT_EQ(alphaAt(c, 9, 20), 0);
    EXPECT_EQ(alphaAt(c, 50, 20), 0);
}

TEST(Stroke, CapsExtendTheEnds) {
    // Width 6 (radius 3) from (20, 20) to (40, 20).
    for (CapStyle cap : {CapStyle::None, CapStyle::Square, CapStyle::Round}) {
        ShapeGeometry g;
        g.lines.push_back(line(6, cap));
        addPath(g, {{20, 20}, {40, 20}}, 1);
        Canvas c;
        c.draw(g);
        // Pixels left of the start: (17, 20) and the corner pixel (17, 17).
        for (Pt p : {Pt{17, 20}, Pt{17, 17}, Pt{18, 18}, Pt{16, 20}}) {
            int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
            double want = cap == CapStyle::None ? 0
                          : cap == CapStyle::Square ? (x >= 17 && y >= 17 ? 1 : 0)
                                                    : discPixelArea(20, 20, 3, x, y);
            EXPECT_NEAR(alphaAt(c, x, y), want * 255, 4) << int(cap) << " at " << x << "," << y;
        }
        EXPECT_EQ(alphaAt(c, 41, 20), cap == CapStyle::None ? 0 : 255);  // the end cap
    }
}

TEST(Stroke, JoinsShapeTheOuterCorner) {
    // An L: (10, 40) -> (40, 40) -> (40, 10), width 10. The outer corner is the square
    // 40..45 x 40..45, which a miter fills, a bevel cuts along x + y = 85 and a round join
    // rounds off with radius 5 around (40, 40). Pixels (44, 44) and (43, 42) are covered by the
    // join alone.
    for (JoinStyle join : {JoinStyle::Miter, JoinStyle::Bevel, JoinStyle::Round}) {
        ShapeGeometry g;
        g.lines.push_back(line(10, CapStyle::None, join));
        addPath(g, {{10, 40}, {40, 40}, {40, 10}}, 1);
        Canvas c(64, 64);
        c.draw(g);
        for (Pt p : {Pt{44, 44}, Pt{43, 42}, Pt{41, 43}}) {
            int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
            double want = join == JoinStyle::Miter ? 1
                          : join == JoinStyle::Bevel ? (x + y >= 85 ? 0 : (x + y == 84 ? 0.5 : 1))
                                                     : discPixelArea(40, 40, 5, x, y);
            EXPECT_NEAR(alphaAt(c, x, y), want * 255, 4) << int(join) << " at " << x << "," << y;
        }
        EXPECT_EQ(alphaAt(c, 30, 40), 255);
        EXPECT_EQ(alphaAt(c, 40, 30), 255);
        EXPECT_EQ(alphaAt(c, 46, 46), 0);
    }
}

TEST(Stroke, MiterLimitCutsOffSharpCorners) {
    // A sharp V pointing right: (10, 10) -> (50, 20) -> (10, 30). Half width 2; the miter tip lies
    // r / sin(half angle) = 2 / sin(14.04 deg) = 8.25 px beyond the corner along +x.
    for (double limit : {2.0, 10.0}) {
        ShapeGeometry g;
        LineStyle l = line(4, CapStyle::None, JoinStyle::Miter);
        l.miterLimit = limit;
        g.lines.push_back(l);
        addPath(g, {{10, 10}, {50, 20}, {10, 30}}, 1);
        Canvas c(80, 40);
        c.draw(g);
        // Beyond the corner the miter narrows to its tip: at x the half height is
        // (58.25 - x) * tan(14.04 deg) = (58.25 - x) / 4. Cut at 2 * 2 = 4 px (x = 54) or not.
        double wedge = 2 * 0.6875 * 255;  // pixels (55, 19) + (55, 20): mean half height 0.6875
        EXPECT_NEAR(alphaAt(c, 55, 19) + alphaAt(c, 55, 20), limit > 5 ? wedge : 0, 4) << limit;
        EXPECT_EQ(alphaAt(c, 53, 19), 255) << limit;  // half height above 1: full either way
        EXPECT_EQ(alphaAt(c, 59, 19), 0) << limit;    // beyond the tip
    }
}

TEST(Stroke, HairlineIsOnePixelWide) {
    // Width 0 draws one pixel wide at any scale: on a pixel centre line it fills one row.
    ShapeGeometry g;
    LineStyle l = line(0);
    g.lines.push_back(l);
    addPath(g, {{5, 20.5}, {50, 20.5}}, 1);
    for (double scale : {1.0, 4.0, 0.25}) {
        Canvas c(256, 128);
        Matrix m = Matrix::scale(scale / kTwips, 1 / kTwips);  // scale only along x
        c.draw(g, m);
        int x = static_cast<int>(20 * scale);
        EXPECT_EQ(alphaAt(c, x, 20), 255) << scale;
        EXPECT_EQ(alphaAt(c, x, 19), 0) << scale;
        EXPECT_EQ(alphaAt(c, x, 21), 0) << scale;
    }
    // On a pixel boundary it is drawn crisp in the row below, as the reference player draws
    // one-pixel lines along the pixel grid.
    ShapeGeometry h;
    h.lines.push_back(line(0));
    addPath(h, {{5, 20}, {50, 20}}, 1);
    Canvas c;
    c.draw(h);
    EXPECT_EQ(alphaAt(c, 20, 19), 0);
    EXPECT_EQ(alphaAt(c, 20, 20), 255);
}

TEST(Stroke, OnePixelLinesAlongTheGridAreCrisp) {
    // A hairline box with corners on pixel boundaries: every side fills one whole row or column
    // (the one below or right of the boundary), corners included. A diagonal one-pixel line and a
    // wider line keep their exact coverage.
    ShapeGeometry box;
    box.lines.push_back(line(1));
    addPolygon(box, {{10, 10}, {30, 10}, {30, 20}, {10, 20}}, 0, 0, 1);
    Canvas c;
    c.draw(box);
    struct Probe {
        int x, y, alpha;
    } probes[] = {{20, 10, 255}, {20, 9, 0}, {20, 11, 0}, {30, 15, 255}, {29, 15, 0}, {31, 15, 0},
                  {10, 15, 255}, {20, 20, 255}, {20, 19, 0}, {10, 10, 255}, {30, 20, 255}};
    for (const Probe& p : probes) EXPECT_EQ(alphaAt(c, p.x, p.y), p.alpha) << p.x << "," << p.y;

    ShapeGeometry diagonal, wide;
    diagonal.lines.push_back(line(1));
    addPath(diagonal, {{10, 40}, {40, 55}}, 1);
    wide.lines.push_back(line(1.5));
    addPath(wide, {{5, 30}, {50, 30}}, 1);
    Canvas d;
    d.draw(diagonal);
    d.draw(wide);
    int partial = 0;
    for (int x = 12; x < 38; ++x)
        for (int y = 40; y < 56; ++y) partial += alphaAt(d, x, y) > 0 && alphaAt(d, x, y) < 255;
    EXPECT_GT(partial, 20);
    EXPECT_NEAR(alphaAt(d, 20, 29), 0.75 * 255, 1);  // 1.5 px about y = 30: rows 29 and 30 at 3/4
    EXPECT_NEAR(alphaAt(d, 20, 30), 0.75 * 255, 1);
}

TEST(Stroke, ThinLinesAreWidenedToOnePixel) {
    ShapeGeometry g;
    g.lines.push_back(line(0.25));
    addPath(g, {{5, 20.5}, {50, 20.5}}, 1);
    Canvas c;
    c.draw(g);
    EXPECT_EQ(alphaAt(c, 20, 20), 255);
    EXPECT_EQ(alphaAt(c, 20, 21), 0);
}

TEST(Stroke, ScaleModesPickWhichScaleWidensTheLine) {
    // Width 2 px; the object is scaled 4x horizontally and 1x vertically (a horizontal line's
    // thickness runs vertically, so its on-screen width is the computed stroke width). A line
    // that scales both ways is stretched with the shape: its vertical thickness stays 2. With
    // only the no-horizontal flag the width follows the horizontal scale, with only the
    // no-vertical flag the vertical one.
    struct Case {
        bool noH, noV;
        double width;  // expected pixels
    } cases[] = {{false, false, 2 * 1}, {true, false, 2 * 4}, {false, true, 2 * 1}, {true, true, 2 * 1}};
    for (const Case& k : cases) {
        ShapeGeometry g;
        LineStyle l = line(2);
        l.noHScale = k.noH;
        l.noVScale = k.noV;
        g.lines.push_back(l);
        addPath(g, {{2, 30}, {14, 30}}, 1);  // at 4x: x 8..56
        Canvas c;
        c.draw(g, Matrix::scale(4 / kTwips, 1 / kTwips));
        // Count covered rows in column 30.
        double rows = 0;
        for (int y = 0; y < 64; ++y) rows += alphaAt(c, 30, y) / 255.0;
        EXPECT_NEAR(rows, k.width, 0.02) << k.noH << k.noV;
    }
}

// Under a stretching transform a stroke that scales with the object is outlined in the shape's
// space and stretched with it: a vertical and a horizontal arm of one path, scaled 4x along x,
// come out 8 and 2 pixels thick, and the corner's miter stays the stretched square.
TEST(Stroke, NonUniformScaleStretchesTheOutline) {
    ShapeGeometry g;
    g.lines.push_back(line(2, CapStyle::None, JoinStyle::Miter));
    addPath(g, {{5, 10}, {5, 40}, {14, 40}}, 1);  // at 4x: x = 20, then along y = 40 to x = 56
    Canvas c;
    c.draw(g, Matrix::scale(4 / kTwips, 1 / kTwips));
    double cols = 0, rows = 0;
    for (int x = 0; x < 64; ++x) cols += alphaAt(c, x, 25) / 255.0;
    for (int y = 0; y < 64; ++y) rows += alphaAt(c, 40, y) / 255.0;
    EXPECT_NEAR(cols, 8, 0.02);
    EXPECT_NEAR(rows, 2, 0.02);
    EXPECT_EQ(alphaAt(c, 16, 40), 255);  // the miter corner reaches x = 16, y = 41
    EXPECT_EQ(alphaAt(c, 16, 42), 0);
}

// A stroke that scales with neither axis is stretched the same way, as wide as asked across its
// thinnest direction: under a 4 x 2 scale a 2-pixel line is 2 pixels thick along x and 4 along y;
// one that scales with the object is 4 and 8.
TEST(Stroke, StretchedStrokesOfBothScaleModes) {
    struct Case {
        bool fixedWidth;
        double horizontalArm, verticalArm;  // thickness in pixels
    } cases[] = {{false, 4, 8}, {true, 2, 4}};
    for (const Case& k : cases) {
        ShapeGeometry g;
        LineStyle l = line(2, CapStyle::None, JoinStyle::Miter);
        l.noHScale = l.noVScale = k.fixedWidth;
        g.lines.push_back(l);
        addPath(g, {{5, 5}, {5, 25}, {14, 25}}, 1);  // at 4 x 2: x = 20 down to y = 50, then to x = 56
        Canvas c;
        c.draw(g, Matrix::scale(4 / kTwips, 2 / kTwips));
        double cols = 0, rows = 0;
        for (int x = 0; x < 64; ++x) cols += alphaAt(c, x, 30) / 255.0;
        for (int y = 0; y < 64; ++y) rows += alphaAt(c, 40, y) / 255.0;
        EXPECT_NEAR(rows, k.horizontalArm, 0.02) << k.fixedWidth;
        EXPECT_NEAR(cols, k.verticalArm, 0.02) << k.fixedWidth;
    }
}

TEST(Stroke, SelfCrossingTranslucentStrokeHasUniformColour) {
    // An X of one path: the crossing is not darker than the arms.
    ShapeGeometry g;
    LineStyle l = line(6);
    l.color = {0, 0, 0, 128};
    g.lines.push_back(l);
    addPath(g, {{10, 10}, {50, 50}, {50, 10}, {10, 50}}, 1);
    Canvas c;
    c.draw(g);
    EXPECT_EQ(c.at(30, 30), c.at(20, 20));
    EXPECT_NEAR(alphaAt(c, 30, 30), 128, 1);
}

TEST(Stroke, ClosedPathJoinsInsteadOfCapping) {
    // A closed square with square caps would stick out at the start corner; closed, it mitres.
    ShapeGeometry g;
    LineStyle l = line(4, CapStyle::Round, JoinStyle::Bevel);
    g.lines.push_back(l);
    addPolygon(g, {{20, 20}, {40, 20}, {40, 40}, {20, 40}}, 0, 0, 1);
    Canvas c;
    c.draw(g);
    // Bevelled corner at (20, 20): the outermost corner pixel (18, 18) stays empty; a round cap
    // would have touched it.
    EXPECT_EQ(alphaAt(c, 18, 18), 0);
    EXPECT_EQ(alphaAt(c, 18, 30), 255);
    // With noClose the start gets caps: the round caps at (20, 20) reach pixel (18, 19).
    g.lines[0].noClose = true;
    Canvas d;
    d.draw(g);
    EXPECT_GT(alphaAt(d, 18, 18), 0);
}

TEST(Stroke, ZeroLengthPathWithRoundCapsIsADot) {
    ShapeGeometry g;
    g.lines.push_back(line(8, CapStyle::Round));
    g.edges.push_back(Edge::straight(30 * kTwips, 30 * kTwips, 30 * kTwips, 30 * kTwips, 0, 0, 1));
    Canvas c;
    c.draw(g);
    EXPECT_EQ(alphaAt(c, 30, 30), 255);
    EXPECT_EQ(alphaAt(c, 27, 30), 255);
    EXPECT_EQ(alphaAt(c, 25, 30), 0);
    EXPECT_LT(alphaAt(c, 26, 26), 64);  // the square's corner is outside the dot
}

TEST(Stroke, CurvedStrokeFollowsTheCurve) {
    // A quarter-circle-like quadratic stroked 2 px wide: its midpoint (t = 0.5) lies at
    // 0.25 p0 + 0.5 c + 0.25 p1 = (35, 25) for p0 (20, 40), c (40, 20), p1 (40, 40)... use
    // p0 (10, 50), c (10, 10), p1 (50, 10): midpoint (20, 20).
    ShapeGeometry g;
    g.lines.push_back(line(2));
    g.edges.push_back(Edge::curve(10 * kTwips, 50 * kTwips, 10 * kTwips, 10 * kTwips, 50 * kTwips, 10 * kTwips, 0, 0, 1));
    Canvas c;
    c.draw(g);
    EXPECT_GT(alphaAt(c, 19, 19) + alphaAt(c, 20, 20) + alphaAt(c, 19, 20) + alphaAt(c, 20, 19), 400);
    EXPECT_EQ(alphaAt(c, 10, 10), 0);  // the control point is far from the curve
    EXPECT_EQ(alphaAt(c, 30, 30), 0);
}

TEST(Stroke, FilledStrokeUsesItsPaint) {
    // A gradient-filled stroke: black at the left end, white at the right.
    ShapeGeometry g;
    LineStyle l = line(6);
    l.hasFill = true;
    l.fill.kind = PaintKind::LinearGradient;
    l.fill.gradient.stops = {{0, {0, 0, 0, 255}}, {255, {255, 255, 255, 255}}};
    l.fill.matrix = {40 * kTwips / 32768, 0, 0, 40 * kTwips / 32768, 30 * kTwips, 0};  // x 10..50
    g.lines.push_back(l);
    addPath(g, {{10, 30}, {50, 30}}, 1);
    Canvas c;
    c.draw(g);
    EXPECT_NEAR(pixelR(c.at(12, 30)), (2.5 / 40) * 255, 1);
    EXPECT_NEAR(pixelR(c.at(47, 30)), (37.5 / 40) * 255, 1);
    EXPECT_EQ(pixelA(c.at(30, 30)), 255u);
}

TEST(Stroke, StrokesDrawOverFillsInStyleOrder) {
    ShapeGeometry g;
    g.fills.push_back(FillStyle::solid({255, 0, 0, 255}));
    LineStyle a = line(6), b = line(6);
    a.color = {0, 255, 0, 255};
    b.color = {0, 0, 255, 255};
    g.lines.push_back(a);
    g.lines.push_back(b);
    // Style 2 edges come first in the list, style 1 later: style 2 still draws on top.
    addPath(g, {{30, 5}, {30, 55}}, 2);
    addPath(g, {{5, 30}, {55, 30}}, 1);
    addRect(g, 10, 10, 50, 50, 0, 1);
    Canvas c;
    c.draw(g);
    EXPECT_EQ(c.at(30, 30), argb(255, 0, 0, 255));
    EXPECT_EQ(c.at(15, 30), argb(255, 0, 255, 0));
    EXPECT_EQ(c.at(15, 15), argb(255, 255, 0, 0));
}

}  // namespace
}  // namespace flash::render::test

namespace flash::render::test {
namespace {

// Distance from p to segment ab.
double segmentDistance(Pt p, Pt a, Pt b) {
    double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return std::sqrt(ex * ex + ey * ey);
}

TEST(Stroke, RoundStrokeCoversExactlyThePointsNearThePath) {
    // With round caps and joins a stroke is every point within half its width of the path,
    // whatever the path does: tight zigzags, turns sharper than the width, a circle smaller
    // than the pen, crossing itself. Each pixel's coverage is checked against 16 x 16 samples
    // of that definition. (Not covered: a path doubling back along itself, where an edge pixel
    // shared by both runs counts its covered part twice; areas add before they are clamped.)
    struct Case {
        const char* name;
        std::vector<Pt> path;
        bool closed;
        double width;
    } cases[] = {
        {"zigzag", {{6, 30}, {10, 20}, {14, 30}, {18, 20}, {22, 30}, {26, 20}, {30, 30}}, false, 6},
        {"sharp turn", {{8, 10}, {50, 12}, {20, 40}}, false, 5},
        {"small circle", {}, true, 14},
        {"self crossing", {{10, 10}, {54, 54}, {54, 10}, {10, 54}}, true, 4},
    };
    for (int i = 0; i < 12; ++i)  // a circle of radius 4 drawn with a pen of radius 7
        cases[2].path.push_back({32 + 4 * std::cos(i * 3.14159265358979 / 6), 32 + 4 * std::sin(i * 3.14159265358979 / 6)});
    for (const Case& k : cases) {
        ShapeGeometry g;
        g.lines.push_back(line(k.width, CapStyle::Round, JoinStyle::Round));
        const size_t n = k.path.size();
        for (size_t i = 0; i + 1 < n + (k.closed ? 1 : 0); ++i) {
            Pt a = k.path[i], b = k.path[(i + 1) % n];
            g.edges.push_back(Edge::straight(a.x * kTwips, a.y * kTwips, b.x * kTwips, b.y * kTwips, 0, 0, 1));
        }
        Canvas c;
        c.draw(g);
        const double r = k.width / 2;
        int worst = 0, wx = 0, wy = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                auto distance = [&](Pt p) {
                    double d = 1e9;
                    for (size_t i = 0; i + 1 < n + (k.closed ? 1 : 0); ++i)
                        d = std::min(d, segmentDistance(p, k.path[i], k.path[(i + 1) % n]));
                    return d;
                };
                // Pixels whose centre is more than half a diagonal from the boundary are all in or
                // all out; the others are sampled.
                const double centre = distance({x + 0.5, y + 0.5});
                int inside = centre <= r - 0.71 ? 256 : 0;
                if (centre > r - 0.71 && centre < r + 0.71)
                    for (int sy = 0; sy < 16; ++sy)
                        for (int sx = 0; sx < 16; ++sx) inside += distance({x + (sx + 0.5) / 16, y + (sy + 0.5) / 16}) <= r;
                int want = (inside * 255 + 128) / 256;
                int diff = std::abs(alphaAt(c, x, y) - want);
                if (diff > worst) worst = diff, wx = x, wy = y;
            }
        // Sampling and flattening of the round parts leave a few levels; a hole or a missing
        // piece would leave whole pixels.
        EXPECT_LE(worst, 12) << k.name << " at " << wx << "," << wy;
    }
}

}  // namespace
}  // namespace flash::render::test
