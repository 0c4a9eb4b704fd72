// Anti-aliasing accuracy: covered fractions of pixels against their exact areas.
#include <array>
#include <cmath>
#include <vector>

#include "canvas.h"
#include "render/rasterizer.h"

namespace flash::render::test {
namespace {

const Rgba kRed{255, 0, 0, 255};

TEST(Coverage, HalfCoveredPixelGetsHalfAlpha) {
    Canvas c;
    c.draw(solidRect(10.5, 10, 20, 20, kRed));
    EXPECT_TRUE(near(c.at(10, 15), argb(128, 128, 0, 0)));
    EXPECT_TRUE(near(c.at(11, 15), argb(255, 255, 0, 0), 0));
    EXPECT_EQ(c.at(9, 15), 0u);
    EXPECT_EQ(c.at(20, 15), 0u);  // the right edge lies exactly on a pixel boundary
    EXPECT_TRUE(near(c.at(19, 15), argb(255, 255, 0, 0), 0));
}

TEST(Coverage, PartialPixelsMatchTheirAreas) {
    struct Case {
        double x0, y0, x1, y1;
        int px, py;
        double area;
    } cases[] = {
        {10.5, 10.5, 20, 20, 10, 10, 0.25},   // corner: quarter pixel
        {10.25, 10, 20, 20, 10, 12, 0.75},    // left edge at a quarter
        {10.2, 10.3, 10.7, 10.9, 10, 10, 0.3},  // tiny rectangle inside one pixel: 0.5 x 0.6
        {3.9, 5, 4.1, 9, 3, 6, 0.1},          // sliver across two columns
        {3.9, 5, 4.1, 9, 4, 6, 0.1},
    };
    for (const Case& k : cases) {
        Canvas c;
        c.draw(solidRect(k.x0, k.y0, k.x1, k.y1, {0, 0, 0, 255}));
        EXPECT_NEAR(pixelA(c.at(k.px, k.py)), k.area * 255, 1.0) << k.x0 << "," << k.y0;
    }
}

TEST(Coverage, DiagonalEdgeCutsPixelsInHalf) {
    // The triangle below the diagonal y = x halves every pixel the diagonal crosses.
    Canvas c;
    ShapeGeometry g;
    g.fills.push_back(FillStyle::solid({0, 0, 0, 255}));
    addPolygon(g, {{0, 0}, {40, 40}, {0, 40}}, 1, 0);
    c.draw(g);
    for (int i = 0; i < 40; ++i) EXPECT_NEAR(pixelA(c.at(i, i)), 128, 1) << i;
    EXPECT_EQ(pixelA(c.at(5, 20)), 255u);
    EXPECT_EQ(pixelA(c.at(20, 5)), 0u);
}

TEST(Coverage, TotalCoverageEqualsPolygonArea) {
    // A rotated square and a 64-gon circle, far from pixel alignment.
    const double cx = 31.37, cy = 29.81;
    for (int shape = 0; shape < 2; ++shape) {
        Canvas c;
        ShapeGeometry g;
        g.fills.push_back(FillStyle::solid({0, 0, 0, 255}));
        const int n = shape == 0 ? 4 : 64;
        const double r = 20.3;
        double area = 0;
        // Unit vectors by repeated rotation (exact enough for the test's purpose).
        double step = 2 * 3.14159265358979323846 / n;
        for (int i = 0; i < n; ++i) {
            double a0 = 0.3 + i * step, a1 = 0.3 + (i + 1) * step;
            Pt p{cx + r * std::cos(a0), cy + r * std::sin(a0)}, q{cx + r * std::cos(a1), cy + r * std::sin(a1)};
            g.edges.push_back(Edge::straight(p.x * kTwips, p.y * kTwips, q.x * kTwips, q.y * kTwips, 0, 1, 0));
            area += (p.x * q.y - q.x * p.y) / 2;
        }
        c.draw(g);
        double sum = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) sum += pixelA(c.at(x, y)) / 255.0;
        EXPECT_NEAR(sum, std::fabs(area), std::fabs(area) * 0.002) << n;
    }
}

TEST(Coverage, GeometryFarOutsideTheBufferIsClippedCorrectly) {
    // A huge rectangle whose only visible part is the lower-right quarter region beyond (32.5, 32.5).
    Canvas c;
    c.draw(solidRect(32.5, 32.5, 1e7, 1e7, kRed));
    EXPECT_TRUE(near(c.at(40, 40), argb(255, 255, 0, 0), 0));
    EXPECT_TRUE(near(c.at(63, 63), argb(255, 255, 0, 0), 0));
    EXPECT_TRUE(near(c.at(32, 40), argb(128, 128, 0, 0)));
    EXPECT_EQ(c.at(31, 40), 0u);
    // And one that covers everything from far to the left and above.
    Canvas d;
    d.draw(solidRect(-1e6, -1e6, 10, 1e6, kRed));
    EXPECT_TRUE(near(d.at(0, 0), argb(255, 255, 0, 0), 0));
    EXPECT_TRUE(near(d.at(9, 63), argb(255, 255, 0, 0), 0));
    EXPECT_EQ(d.at(10, 30), 0u);
}

TEST(Coverage, NonFiniteAndDegenerateInputDrawsNothingAndDoesNotCrash) {
    Canvas c;
    ShapeGeometry g;
    g.fills.push_back(FillStyle::solid(kRed));
    g.edges.push_back(Edge::straight(NAN, 0, 100, 100, 0, 1, 0));
    g.edges.push_back(Edge::curve(0, 0, INFINITY, 5, 100, 100, 0, 1, 0));
    g.edges.push_back(Edge::straight(0, 0, 0, 0, 0, 1, 0));
    g.edges.push_back(Edge::straight(0, 0, 1, 1, 7, 9, 0));  // style indices out of range
    c.draw(g);
    c.draw(solidRect(1, 1, 30, 30, kRed), Matrix::scale(0, 0));
    c.draw(solidRect(1, 1, 30, 30, kRed), Matrix::scale(1e300, 1e300));
    // Every edge above was dropped or lies far outside: nothing is drawn.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_EQ(c.at(x, y), 0u) << x << "," << y;
}

TEST(Coverage, CurveFlatteningStaysWithinAFractionOfAPixel) {
    // A parabola segment: control point such that the curve peaks at y = 10 between x 0..60.
    // Quadratic from (0,40) ctrl (30,-20) to (60,40): y(t) = 40(1-t)^2 - 40 t(1-t) + 40 t^2.
    Canvas c;
    ShapeGeometry g;
    g.fills.push_back(FillStyle::solid({0, 0, 0, 255}));
    g.edges.push_back(Edge::curve(0, 40 * kTwips, 30 * kTwips, -20 * kTwips, 60 * kTwips, 40 * kTwips, 0, 1, 0));
    g.edges.push_back(Edge::straight(60 * kTwips, 40 * kTwips, 0, 40 * kTwips, 0, 1, 0));
    c.draw(g);
    // At x = 30 (t = 0.5) the curve peaks at y = 10: row 9 is empty, and row 10 is covered
    // 0.989 (the curve rises 0.033 px across the column), less at most the flattening
    // tolerance of 1/16 px.
    EXPECT_EQ(pixelA(c.at(30, 9)), 0u);
    EXPECT_GE(pixelA(c.at(30, 10)), static_cast<uint32_t>((0.989 - 1.0 / 16) * 255));
    EXPECT_LE(pixelA(c.at(30, 10)), 253u);
    // Column sums equal the exact area under the curve, 60 * 30 * 2/3 = 1200 px.
    double sum = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) sum += pixelA(c.at(x, y)) / 255.0;
    EXPECT_NEAR(sum, 1200, 3);
}

TEST(Coverage, EvenOddFoldsAndNonZeroClampsCoverage) {
    EXPECT_EQ(coverageAlpha(2 * 65536, FillRule::NonZero), 255);
    EXPECT_EQ(coverageAlpha(4 * 65536, FillRule::NonZero), 255);
    EXPECT_EQ(coverageAlpha(-2 * 65536, FillRule::NonZero), 255);
    EXPECT_EQ(coverageAlpha(4 * 65536, FillRule::EvenOdd), 0);
    EXPECT_EQ(coverageAlpha(3 * 65536, FillRule::EvenOdd), 128);
    EXPECT_EQ(coverageAlpha(65536, FillRule::EvenOdd), 128);
    EXPECT_EQ(coverageAlpha(6 * 65536, FillRule::EvenOdd), 255);
}


// Sums each style's coverage over everything a sweep gives it.
struct AlphaSums {
    std::vector<double> sum = std::vector<double>(512, 0.0);
    void spans(uint32_t style, int, const CoverageSpan* s, int n, const uint8_t* covers) {
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < s[i].len; ++k) sum[style] += (s[i].alpha >= 0 ? s[i].alpha : covers[s[i].coverOffset + k]) / 255.0;
    }
    void mixed(int, int, int len, const StyleAlpha* list, int n) {
        for (int k = 0; k < n; ++k) sum[list[k].style] += len * list[k].alpha / 255.0;
    }
};

TEST(Coverage, RowsOfManyCellsComeOutSortedAndMerged) {
    // 300 stripes of their own styles, 1.25 px wide and 1.5 px apart (neighbours often share a
    // pixel), added in scrambled order: every row holds hundreds of cells, sorted within the
    // row by x and then style.
    CellRasterizer r;
    r.reset({0, 0, 1000, 8});
    for (int k = 0; k < 300; ++k) {
        const int i = (k * 137) % 300;
        const double x = 2 + i * 1.5;
        r.setStyles(static_cast<uint32_t>(i + 1), 0);
        r.addLine(x, 0, x, 8);
        r.addLine(x + 1.25, 8, x + 1.25, 0);
    }
    r.finish();
    CellRasterizer::Sorted sorted;
    r.exportSorted(sorted);
    ASSERT_EQ(sorted.rows, 8);
    for (int row = 0; row < sorted.rows; ++row) {
        ASSERT_GE(sorted.rowStart[row + 1] - sorted.rowStart[row], 300u);
        for (uint32_t c = sorted.rowStart[row] + 1; c < sorted.rowStart[row + 1]; ++c)
            ASSERT_LT(sorted.cells[c - 1].key, sorted.cells[c].key) << "row " << row;
    }
    AlphaSums sums;
    r.sweepSorted(FillRule::NonZero, sums, sorted);
    for (int i = 1; i <= 300; ++i) EXPECT_NEAR(sums.sum[i], 1.25 * 8, 0.05) << i;
}

TEST(Coverage, SortedCellsAreHandedOverOnlyWhenTheyFillHalfTheBuffer) {
    CellRasterizer r;
    auto square = [&](double size) {
        r.reset({0, 0, 800, 800});
        r.setStyles(1, 0);
        // A diamond: every row crosses two slanted edges, so cells grow with the size.
        const double c = 400;
        r.addLine(c, c - size, c + size, c);
        r.addLine(c + size, c, c, c + size);
        r.addLine(c, c + size, c - size, c);
        r.addLine(c - size, c, c, c - size);
        r.finish();
    };
    square(300);
    CellRasterizer::Sorted copy, taken;
    r.exportSorted(copy);
    ASSERT_TRUE(r.takeSorted(taken));
    EXPECT_TRUE(r.empty());
    AlphaSums a, b;
    r.sweepSorted(FillRule::NonZero, a, copy);
    r.sweepSorted(FillRule::NonZero, b, taken);
    EXPECT_EQ(a.sum, b.sum);
    EXPECT_NEAR(a.sum[1], 2 * 300.0 * 300.0, 5);  // the area of the diamond
    // A small shape after a large one leaves the (large) buffer mostly empty: it is copied,
    // never handed on, so no buffer ends up far larger than what it holds.
    square(300);
    square(20);
    CellRasterizer::Sorted small;
    EXPECT_FALSE(r.takeSorted(small));
    EXPECT_EQ(small.rows, 0);
}

// Records every span a sweep gives, pixel by pixel: (x, y, style) -> coverage.
struct PixelLog {
    std::vector<std::array<int, 4>> pixels;
    void spans(uint32_t style, int y, const CoverageSpan* s, int n, const uint8_t* covers) {
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < s[i].len; ++k)
                pixels.push_back({s[i].x + k, y, int(style), s[i].alpha >= 0 ? s[i].alpha : covers[s[i].coverOffset + k]});
    }
    void mixed(int y, int x, int len, const StyleAlpha* list, int n) {
        for (int k = 0; k < len; ++k)
            for (int j = 0; j < n; ++j) pixels.push_back({x + k, y, int(list[j].style) + 1000, list[j].alpha});
    }
};

TEST(Coverage, LinesAtAnotherWholePixelOriginGiveTheSameCellsMoved) {
    // Two styles sharing a curved edge, at sub-pixel positions, fed relative to an origin.
    auto feed = [](CellRasterizer& r, int ox, int oy, bool aliased) {
        r.setAliased(aliased);
        r.reset({0, 0, 200, 150});
        r.setOrigin(ox, oy);
        r.setStyles(1, 0);
        r.addLine(3.3, 2.7, 40.1, 5.2);
        r.addQuad(40.1, 5.2, 52.6, 30.9, 20.45, 41.3, 1.0 / 16);
        r.addLine(20.45, 41.3, 3.3, 2.7);
        r.setStyles(2, 1);
        r.addLine(20.45, 41.3, 30.8, 12.05);
        r.setStyles(2, 0);
        r.addLine(30.8, 12.05, 40.1, 5.2);
        r.addQuad(40.1, 5.2, 52.6, 30.9, 20.45, 41.3, 1.0 / 16);  // back the other way round
        r.finish();
    };
    struct Case {
        int fromX, fromY, toX, toY;
        bool fits;  // inside the clip with a pixel to spare at the new origin
    } cases[] = {
        {10, 20, 13, 25, true},
        {10, 20, 130, 90, true},
        {10, 20, -2, -1, true},    // a pixel from the clip's top left corner
        {10, 20, -3, 20, false},   // the shape's left edge would be cut (3.3 - 3 < 1)
        {10, 20, 10, 108, false},  // the bottom (41.3 + 108 > 149)
        {10, 20, 160, 20, false},  // the right
    };
    for (bool aliased : {false, true}) {
        for (const Case& k : cases) {
            CellRasterizer a, b;
            feed(a, k.fromX, k.fromY, aliased);
            feed(b, k.toX, k.toY, aliased);
            CellRasterizer::Sorted made;
            a.exportSorted(made);
            ASSERT_TRUE(made.movable);
            ASSERT_NEAR(made.bx0, 3.3, 1e-9);
            ASSERT_NEAR(made.by0, 2.7, 1e-9);
            ASSERT_NEAR(made.by1, 41.3, 1e-9);
            EXPECT_EQ(made.fitsAt(k.toX, k.toY, {0, 0, 200, 150}), k.fits) << k.toX << "," << k.toY;
            if (!k.fits) continue;
            PixelLog moved, fresh;
            a.sweepSorted(FillRule::NonZero, moved, made, k.toX - k.fromX, k.toY - k.fromY);
            b.sweep(FillRule::NonZero, fresh);
            ASSERT_FALSE(fresh.pixels.empty());
            EXPECT_EQ(moved.pixels, fresh.pixels) << k.toX << "," << k.toY << (aliased ? " aliased" : "");
        }
    }
    // Cut by the clip where they were made, the cells say they cannot move.
    CellRasterizer c;
    feed(c, -5, 20, false);
    CellRasterizer::Sorted cut;
    c.exportSorted(cut);
    EXPECT_FALSE(cut.movable);
    EXPECT_FALSE(cut.fitsAt(10, 20, {0, 0, 200, 150}));
}

}  // namespace
}  // namespace flash::render::test
