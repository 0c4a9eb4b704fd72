/*
 * Checks how parsed SWF shape and morph records become renderer geometry, without a movie or a
 * player. Small builders make the move, line and curve records and the style tables, which each
 * test puts in a shape by hand and converts. The results are compared as edges with absolute
 * coordinates, style indices resolved against the table in force, and fills with their bitmaps
 * looked up through a callback.
 */
#include "display/shape_convert.h"

#include <gtest/gtest.h>

#include "swf/bit_reader.h"
#include "swf_builder.h"

namespace flash::display {
namespace {

// All three style flags are set, so an index of 0 selects no style rather than leaving the
// previous one in force. A newStyles of -1 keeps the current table; 0 or more is an index into the
// shape's styles.
swf::ShapeRecord move(int x, int y, uint32_t f0, uint32_t f1, uint32_t line, int newStyles = -1) {
    swf::ShapeRecord r;
    r.hasMove = true;
    r.x = x;
    r.y = y;
    r.hasFill0 = r.hasFill1 = r.hasLine = true;
    r.fill0 = f0;
    r.fill1 = f1;
    r.line = line;
    r.newStyles = newStyles;
    return r;
}
swf::ShapeRecord lineTo(int dx, int dy) {
    swf::ShapeRecord r;
    r.kind = swf::ShapeRecord::Kind::Straight;
    r.x = dx;
    r.y = dy;
    return r;
}
// The control point is relative to the pen and the end point to the control point: from (150,
// 200), curveTo(10, 10, 0, 20) has its control at (160, 210) and ends at (160, 230).
swf::ShapeRecord curveTo(int cx, int cy, int ax, int ay) {
    swf::ShapeRecord r;
    r.kind = swf::ShapeRecord::Kind::Curve;
    r.cx = cx;
    r.cy = cy;
    r.x = ax;
    r.y = ay;
    return r;
}

swf::StyleTable table(int fills, int lines) {
    swf::StyleTable t;
    for (int i = 0; i < fills; ++i) {
        swf::FillStyle f;
        f.color = {uint8_t(i * 10), 0, 0, 255};
        t.fills.push_back(f);
    }
    for (int i = 0; i < lines; ++i) t.lines.emplace_back();
    return t;
}

TEST(ShapeConvert, EdgesCarryAbsolutePositionsAndStyles) {
    swf::Shape s;
    s.styles = {table(2, 1)};
    s.records = {move(100, 200, 1, 2, 1), lineTo(50, 0), curveTo(10, 10, 0, 20)};
    auto g = convertShape(s, nullptr);
    ASSERT_EQ(g.size(), 1u);
    ASSERT_EQ(g[0].edges.size(), 2u);
    const render::Edge& e0 = g[0].edges[0];
    EXPECT_EQ(e0.x0, 100);
    EXPECT_EQ(e0.y0, 200);
    EXPECT_EQ(e0.x1, 150);
    EXPECT_FALSE(e0.curved);
    EXPECT_EQ(e0.fill0, 1);
    EXPECT_EQ(e0.fill1, 2);
    EXPECT_EQ(e0.line, 1);
    const render::Edge& e1 = g[0].edges[1];
    EXPECT_TRUE(e1.curved);
    EXPECT_EQ(e1.cx, 160);
    EXPECT_EQ(e1.cy, 210);
    EXPECT_EQ(e1.x1, 160);
    EXPECT_EQ(e1.y1, 230);
}

TEST(ShapeConvert, NewStyleTablesStartLayersAndBadIndicesAreDropped) {
    swf::Shape s;
    s.styles = {table(1, 0), table(3, 0)};
    s.records = {move(0, 0, 0, 1, 0), lineTo(10, 0), move(0, 0, 3, 9, 4, 1), lineTo(0, 10)};
    auto g = convertShape(s, nullptr);
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0].fills.size(), 1u);
    EXPECT_EQ(g[1].fills.size(), 3u);
    ASSERT_EQ(g[1].edges.size(), 1u);
    EXPECT_EQ(g[1].edges[0].fill0, 3);
    EXPECT_EQ(g[1].edges[0].fill1, 0);  // 9 is past the table
    EXPECT_EQ(g[1].edges[0].line, 0);
}

TEST(ShapeConvert, MorphInterpolatesEdgesColoursAndWidths) {
    swf::MorphShape m;
    swf::MorphFillStyle f;
    f.start.color = {0, 0, 0, 255};
    f.end.color = {200, 100, 50, 55};
    m.fills.push_back(f);
    swf::MorphLineStyle l;
    l.start.width = 20;
    l.end.width = 60;
    m.lines.push_back(l);
    m.startRecords = {move(0, 0, 1, 0, 1), lineTo(100, 0)};
    // The start edge is straight, so its control is taken at its midpoint (50, 0). The end edge
    // starts at (0, 100), has its control at (50, 150) and ends at (100, 100).
    m.endRecords = {move(0, 100, 0, 0, 0), curveTo(50, 50, 50, -50)};
    auto g = convertMorph(m, 0.5, nullptr);
    ASSERT_EQ(g.edges.size(), 1u);
    const render::Edge& e = g.edges[0];
    EXPECT_TRUE(e.curved);
    EXPECT_DOUBLE_EQ(e.y0, 50);
    EXPECT_DOUBLE_EQ(e.x1, 100);
    EXPECT_DOUBLE_EQ(e.y1, 50);
    EXPECT_DOUBLE_EQ(e.cx, 50);   // (50 + 50) / 2
    EXPECT_DOUBLE_EQ(e.cy, 75);   // (0 + 150) / 2
    // Alpha is interpolated like the colours: halfway from 255 to 55 is 155.
    EXPECT_EQ(g.fills[0].color, (render::Rgba{100, 50, 25, 155}));
    EXPECT_EQ(g.lines[0].width, 40);
    auto end = convertMorph(m, 1.0, nullptr);
    EXPECT_DOUBLE_EQ(end.edges[0].y0, 100);
}

TEST(ShapeConvert, BitmapFillsLookUpTheirBitmaps) {
    auto bmp = std::make_shared<render::Bitmap>();
    bmp->width = bmp->height = 1;
    bmp->pixels = {0xFFFFFFFF};
    swf::Shape s;
    swf::StyleTable t;
    swf::FillStyle f;
    f.type = swf::FillType::NonSmoothedRepeatingBitmap;
    f.bitmapId = 4;
    t.fills.push_back(f);
    f.type = swf::FillType::ClippedBitmap;
    f.bitmapId = 5;
    t.fills.push_back(f);
    s.styles = {t};
    // Bitmap 5 is not found, yet its fill stays in the list with a null bitmap, so the fill count
    // is unchanged.
    auto g = convertShape(s, [&](uint16_t id) { return id == 4 ? bmp : nullptr; });
    ASSERT_EQ(g[0].fills.size(), 2u);
    EXPECT_EQ(g[0].fills[0].bitmap, bmp);
    EXPECT_TRUE(g[0].fills[0].repeat);
    EXPECT_FALSE(g[0].fills[0].smooth);
    EXPECT_EQ(g[0].fills[1].bitmap, nullptr);
    EXPECT_FALSE(g[0].fills[1].repeat);
    EXPECT_TRUE(g[0].fills[1].smooth);
}

}  // namespace
}  // namespace flash::display
