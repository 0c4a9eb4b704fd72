/*
 * Parses hand-written shape and morph shape bodies and checks their styles and edge records. Edge
 * coordinates are relative to the current point, and style changes refer to fills and lines by
 * 1-based index. The width of those indices is stored in the stream and can change halfway, so one
 * misread field shifts everything after it. Several bodies therefore place a known value late in
 * the data.
 */
#include "swf/shape.h"

#include <gtest/gtest.h>

#include "swf/bit_reader.h"
#include "swf_builder.h"

namespace flash::swf {
namespace {

using test::BitWriter;

// Expects a complete tag. The length bits sit in the low six bits of the first byte, as the header
// is little-endian; 0x3F there means that a 4-byte length follows the 2-byte header.
std::vector<uint8_t> body(const std::vector<uint8_t>& tagBytes) {
    // Strip the short tag header the builder put in front.
    size_t hdr = (tagBytes[0] & 0x3F) == 0x3F ? 6 : 2;
    return {tagBytes.begin() + hdr, tagBytes.end()};
}

TEST(Shape, RectangleShape3HasOneFillAndFourEdgesClosingThePath) {
    auto b = body(test::rectShape(7, 2000, 1000, 10, 20, 30, 128));
    BitReader r(b.data(), b.size());
    Shape s;
    ASSERT_TRUE(parseShape(r, 3, s));
    EXPECT_EQ(s.id, 7);
    EXPECT_EQ(s.bounds, (Rect{0, 2000, 0, 1000}));
    ASSERT_EQ(s.styles.size(), 1u);
    ASSERT_EQ(s.styles[0].fills.size(), 1u);
    EXPECT_EQ(s.styles[0].fills[0].color, (Rgba{10, 20, 30, 128}));
    ASSERT_EQ(s.records.size(), 5u);
    EXPECT_TRUE(s.records[0].hasMove);
    EXPECT_EQ(s.records[0].fill1, 1u);
    int x = 0, y = 0;
    // Record 0 is the move, and the four edges hold deltas, so a closed rectangle adds up to zero
    // on both axes.
    for (size_t i = 1; i < s.records.size(); ++i) {
        EXPECT_EQ(s.records[i].kind, ShapeRecord::Kind::Straight);
        x += s.records[i].x;
        y += s.records[i].y;
    }
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(s.records[2].y, 1000);
}

// DefineShape2 with a gradient fill, a line style, a curve and a second style table.
std::vector<uint8_t> twoTableShape(int version) {
    BitWriter s;
    s.u16(3).rect(0, 100, 0, 100);
    s.u8(1).u8(0x12).matrix(2, 2);                 // radial gradient
    // Spread 1, interpolation 0 and count 2 share one byte. The stops follow as a ratio and a
    // colour, which has no alpha byte in this version.
    s.ub(1, 2).ub(0, 2).ub(2, 4);                  // reflect, normal, 2 stops
    s.u8(0).u8(255).u8(0).u8(0);                   // RGB (version 2)
    s.u8(255).u8(0).u8(0).u8(255);
    s.u8(1).u16(40).u8(1).u8(2).u8(3);             // line 2px, RGB
    // Index widths for the first style table: one bit for fills and one for lines.
    s.ub(1, 4).ub(1, 4);
    // style change: fill0=1, line=1, moveTo(10, 20)
    s.ub(0, 1).ub(0, 1).ub(1, 1).ub(0, 1).ub(1, 1).ub(1, 1).ub(6, 5).sb(10, 6).sb(20, 6).ub(1, 1).ub(1, 1);
    // curve: control (5,-5), anchor (7, 8), 4+2 bits
    s.ub(1, 1).ub(0, 1).ub(3, 4).sb(5, 5).sb(-5, 5).sb(7, 5).sb(8, 5);
    // style change with new styles: one solid fill, no lines, then fill bits 2
    s.ub(0, 1).ub(1, 1).ub(0, 1).ub(0, 1).ub(0, 1).ub(0, 1);
    // The first u8 pads the open byte, because style arrays start on a byte boundary. New index
    // widths follow the arrays: 2 bits for fills and 0 for lines.
    s.u8(1).u8(0x00).u8(9).u8(9).u8(9).u8(0).ub(2, 4).ub(0, 4);
    // style change: fill1 = 1 (two bits now)
    s.ub(0, 1).ub(0, 1).ub(0, 1).ub(1, 1).ub(0, 1).ub(0, 1).ub(1, 2);
    // A non-edge record with all five flags clear ends the shape.
    s.ub(0, 6);
    (void)version;
    return s.bytes();
}

TEST(Shape, NewStyleArraysChangeTheStyleBitWidths) {
    auto b = twoTableShape(2);
    BitReader r(b.data(), b.size());
    Shape s;
    ASSERT_TRUE(parseShape(r, 2, s));
    ASSERT_EQ(s.styles.size(), 2u);
    const FillStyle& g = s.styles[0].fills.at(0);
    EXPECT_EQ(g.type, FillType::RadialGradient);
    EXPECT_EQ(g.gradient.spread, SpreadMode::Reflect);
    ASSERT_EQ(g.gradient.stops.size(), 2u);
    EXPECT_EQ(g.gradient.stops[1].ratio, 255);
    EXPECT_EQ(g.gradient.stops[1].color, (Rgba{0, 0, 255, 255}));
    EXPECT_DOUBLE_EQ(g.matrix.a, 2);
    EXPECT_EQ(s.styles[0].lines.at(0).width, 40);
    EXPECT_EQ(s.styles[0].lines.at(0).color, (Rgba{1, 2, 3, 255}));
    EXPECT_EQ(s.styles[1].fills.at(0).color, (Rgba{9, 9, 9, 255}));
    // The records are the first style change, the curve, the change that brings new styles, and
    // the last fill change. The end marker is not stored.
    ASSERT_EQ(s.records.size(), 4u);
    EXPECT_EQ(s.records[0].x, 10);
    EXPECT_EQ(s.records[0].y, 20);
    EXPECT_EQ(s.records[0].fill0, 1u);
    EXPECT_EQ(s.records[0].line, 1u);
    EXPECT_EQ(s.records[1].kind, ShapeRecord::Kind::Curve);
    EXPECT_EQ(s.records[1].cy, -5);
    EXPECT_EQ(s.records[1].y, 8);
    // The value is the index of the new table in Shape::styles.
    EXPECT_EQ(s.records[2].newStyles, 1);
    EXPECT_TRUE(s.records[3].hasFill1);
    // The index is written as the two bits 01. With the old width of one bit it would be read as
    // 0.
    EXPECT_EQ(s.records[3].fill1, 1u);
}

TEST(Shape, TruncatedRecordsKeepTheCompletePrefix) {
    auto b = twoTableShape(2);
    for (size_t cut = 0; cut < b.size(); ++cut) {
        BitReader r(b.data(), cut);
        Shape s;
        // The return value is ignored, since short cuts may legitimately fail. Reads beyond the
        // data yield zeros and six zero bits mean the end, so no cut should produce more than the
        // 4 records of the full shape.
        parseShape(r, 2, s);  // must not read out of bounds (checked under the sanitizers)
        EXPECT_LE(s.records.size(), 4u);
    }
}

TEST(Shape, LineStyle2WithFillAndMiterAndFocalGradient) {
    BitWriter s;
    s.u16(1).rect(0, 10, 0, 10).rect(0, 10, 0, 10).u8(0x04);  // edge bounds, fill winding
    // Spread 0, linear interpolation and one stop with RGBA colour. The focal point closes the
    // gradient as signed 8.8 fixed point: 0xFF80 is -128 / 256 = -0.5.
    s.u8(1).u8(0x13).matrix().ub(0, 2).ub(1, 2).ub(1, 4).u8(0).u8(1).u8(2).u8(3).u8(4).u16(0xFF80);  // focal -0.5
    s.u8(1).u16(20);
    // These bits make up the 16 flag bits of the line: start cap, join, fill flag, two scale
    // flags, pixel hinting, 5 reserved, no-close and end cap.
    s.ub(2, 2).ub(2, 2).ub(1, 1).ub(1, 1).ub(0, 1).ub(0, 1).ub(0, 5).ub(1, 1).ub(1, 2);
    // Present because the join is a miter; 0x0180 is 384 / 256 = 1.5.
    s.u16(0x0180);                                  // miter 1.5
    s.u8(0x00).u8(5).u8(6).u8(7).u8(8);             // fill: solid RGBA
    s.ub(0, 4).ub(0, 4).ub(0, 6);
    auto b = s.bytes();
    BitReader r(b.data(), b.size());
    Shape sh;
    ASSERT_TRUE(parseShape(r, 4, sh));
    EXPECT_TRUE(sh.usesFillWindingRule);
    const FillStyle& f = sh.styles[0].fills.at(0);
    EXPECT_EQ(f.type, FillType::FocalGradient);
    EXPECT_EQ(f.gradient.interpolation, InterpolationMode::Linear);
    EXPECT_DOUBLE_EQ(f.gradient.focalPoint, -0.5);
    const LineStyle& l = sh.styles[0].lines.at(0);
    EXPECT_EQ(l.startCap, CapStyle::Square);
    EXPECT_EQ(l.join, JoinStyle::Miter);
    EXPECT_TRUE(l.hasFill);
    EXPECT_TRUE(l.noHScale);
    EXPECT_TRUE(l.noClose);
    EXPECT_EQ(l.endCap, CapStyle::None);
    EXPECT_DOUBLE_EQ(l.miterLimit, 1.5);
    // With a fill flag the line has no colour field of its own, so its colour is taken from the
    // solid fill.
    EXPECT_EQ(l.color, (Rgba{5, 6, 7, 8}));
}

TEST(Shape, GradientKeepsAtMostFifteenStops) {
    BitWriter s;
    s.u16(1).rect(0, 10, 0, 10);
    // The stop count has four bits, so 15 is the largest it can express.
    s.u8(1).u8(0x10).matrix().ub(0, 2).ub(0, 2).ub(15, 4);
    for (int i = 0; i < 15; ++i) s.u8(uint8_t(i * 17)).u8(1).u8(2).u8(3).u8(255);
    s.u8(0).ub(0, 4).ub(0, 4).ub(0, 6);
    auto b = s.bytes();
    BitReader r(b.data(), b.size());
    Shape sh;
    ASSERT_TRUE(parseShape(r, 3, sh));
    EXPECT_EQ(sh.styles[0].fills.at(0).gradient.stops.size(), 15u);
    // Passing over too many or too few of the 75 stop bytes would misplace the line styles and
    // edges that follow.
    EXPECT_TRUE(r.ok());
}

TEST(MorphShape, StartAndEndEdgesAndStyles) {
    BitWriter e;  // end edges: move to (100, 0), line (50, 0)
    // End edges refer to no styles, so both index widths are 0 and the style change carries only a
    // move.
    e.ub(0, 4).ub(0, 4);
    e.ub(0, 1).ub(0, 1).ub(0, 1).ub(0, 1).ub(0, 1).ub(1, 1).ub(8, 5).sb(100, 8).sb(0, 8);
    // The stored width is two less than the real one, so 6 means 8 bits. The two zero flags choose
    // a horizontal line, which has a single delta.
    e.ub(1, 1).ub(1, 1).ub(6, 4).ub(0, 1).ub(0, 1).sb(50, 8);
    e.ub(0, 6);
    auto endEdges = e.bytes();

    BitWriter styles;
    // Start and end values alternate within a style: both colours of the fill, then both widths
    // and both colours of the line.
    styles.u8(1).u8(0x00).u8(255).u8(0).u8(0).u8(255).u8(0).u8(0).u8(255).u8(128);
    styles.u8(1).u16(20).u16(60).u8(1).u8(1).u8(1).u8(255).u8(2).u8(2).u8(2).u8(255);
    auto st = styles.bytes();
    BitWriter se;  // start edges: fill0 = 1, line = 1, move (0,0), line (10, 0)
    se.ub(1, 4).ub(1, 4);
    se.ub(0, 1).ub(0, 1).ub(1, 1).ub(0, 1).ub(1, 1).ub(1, 1).ub(1, 5).sb(0, 1).sb(0, 1).ub(1, 1).ub(1, 1);
    se.ub(1, 1).ub(1, 1).ub(4, 4).ub(0, 1).ub(0, 1).sb(10, 6);
    se.ub(0, 6);
    auto startEdges = se.bytes();

    BitWriter m;
    m.u16(9).rect(0, 10, 0, 10).rect(0, 200, 0, 10);
    // The offset is counted from the byte after this field to the end edges, so it covers the
    // styles and the start edges. Padding each part to whole bytes is what makes the sizes add up.
    m.u32(static_cast<uint32_t>(st.size() + startEdges.size()));
    m.raw(st).raw(startEdges).raw(endEdges);
    auto b = m.bytes();
    BitReader r(b.data(), b.size());
    MorphShape ms;
    ASSERT_TRUE(parseMorphShape(r, 1, ms));
    EXPECT_EQ(ms.id, 9);
    ASSERT_EQ(ms.fills.size(), 1u);
    EXPECT_EQ(ms.fills[0].end.color, (Rgba{0, 0, 255, 128}));
    ASSERT_EQ(ms.lines.size(), 1u);
    EXPECT_EQ(ms.lines[0].start.width, 20);
    EXPECT_EQ(ms.lines[0].end.width, 60);
    ASSERT_EQ(ms.startRecords.size(), 2u);
    EXPECT_EQ(ms.startRecords[1].x, 10);
    ASSERT_EQ(ms.endRecords.size(), 2u);
    EXPECT_EQ(ms.endRecords[0].x, 100);
    EXPECT_EQ(ms.endRecords[1].x, 50);
}

}  // namespace
}  // namespace flash::swf
