#include <gtest/gtest.h>

#include "swf/bit_reader.h"
#include "swf/button.h"
#include "swf/movie.h"
#include "swf/text.h"
#include "swf_builder.h"

namespace flash::swf {
namespace {

using test::BitWriter;

// A glyph SHAPE: fill1 = 1, a 512-unit square.
std::vector<uint8_t> squareGlyph() {
    BitWriter s;
    s.ub(1, 4).ub(0, 4);
    s.ub(0, 1).ub(0, 1).ub(0, 1).ub(1, 1).ub(0, 1).ub(1, 1).ub(1, 5).sb(0, 1).sb(0, 1).ub(1, 1);
    for (auto [dx, dy] : {std::pair{512, 0}, {0, 512}, {-512, 0}, {0, -512}}) {
        s.ub(1, 1).ub(1, 1).ub(11 - 2, 4);
        if (dy == 0) s.ub(0, 1).ub(0, 1).sb(dx, 11);
        else s.ub(0, 1).ub(1, 1).sb(dy, 11);
    }
    s.ub(0, 6);
    return s.bytes();
}

TEST(Text, DefineFont2GlyphsCodesAndLayout) {
    auto glyph = squareGlyph();
    BitWriter f;
    f.u16(3).u8(0x80).u8(0).u8(4).raw({'A', 'r', 'i', 0}).u16(2);
    f.u16(6).u16(uint16_t(6 + glyph.size()));            // offsets from the table start
    f.u16(uint16_t(6 + 2 * glyph.size()));                 // code table offset
    f.raw(glyph).raw(glyph);
    f.u8('a').u8('b');
    f.u16(900).u16(200).u16(10).u16(700).u16(650);
    auto b = f.bytes();
    BitReader r(b.data(), b.size());
    Font font;
    ASSERT_TRUE(parseFont(r, 2, font));
    EXPECT_EQ(font.name, "Ari");
    ASSERT_EQ(font.glyphs.size(), 2u);
    EXPECT_EQ(font.glyphs[1].size(), 5u);
    EXPECT_EQ(font.codes, (std::vector<uint16_t>{'a', 'b'}));
    EXPECT_EQ(font.ascent, 900);
    EXPECT_EQ(font.advances, (std::vector<int16_t>{700, 650}));
}

TEST(Text, DefineTextRecordsWithFontColourOffsetsAndAdvances) {
    BitWriter t;
    t.u16(8).rect(0, 1000, 0, 1000).matrix(1, 1, 0, 0, 20, 40).u8(2).u8(12);
    t.u8(0x80 | 0x08 | 0x04 | 0x01 | 0x02).u16(3).u8(255).u8(0).u8(0).u8(128).u16(100).u16(400).u16(240);
    t.u8(2).ub(1, 2).sb(300, 12).ub(0, 2).sb(-5, 12);
    t.u8(0x80 | 0x01).u16(7).u8(1).ub(1, 2).sb(1, 12);
    t.u8(0);
    auto b = t.bytes();
    BitReader r(b.data(), b.size());
    StaticText st;
    ASSERT_TRUE(parseStaticText(r, 2, st));
    ASSERT_EQ(st.records.size(), 2u);
    EXPECT_EQ(st.records[0].fontId, 3);
    EXPECT_EQ(st.records[0].color, (Rgba{255, 0, 0, 128}));
    EXPECT_EQ(st.records[0].height, 240);
    EXPECT_EQ(st.records[0].yOffset, 400);
    ASSERT_EQ(st.records[0].glyphs.size(), 2u);
    EXPECT_EQ(st.records[0].glyphs[0].advance, 300);
    EXPECT_EQ(st.records[0].glyphs[1].advance, -5);
    EXPECT_FALSE(st.records[1].fontId);
    EXPECT_EQ(st.records[1].xOffset, 7);
}

TEST(Button, DefineButton2StatesAndConditionActions) {
    BitWriter w;
    w.u16(4).u8(0);
    BitWriter recs;
    recs.u8(0x01).u16(1).u16(1).matrix().ub(0, 1).ub(0, 1).ub(1, 4);
    recs.u8(0x02 | 0x04 | 0x08).u16(2).u16(2).matrix(1, 1, 0, 0, 20, 20).ub(0, 1).ub(0, 1).ub(1, 4);
    recs.u8(0);
    auto rb = recs.bytes();
    w.u16(uint16_t(2 + rb.size())).raw(rb).raw({0, 0, 0x08, 0x00, 0x07, 0x00});
    auto b = w.bytes();
    BitReader r(b.data(), b.size());
    Button btn;
    ASSERT_TRUE(parseButton(r, 2, btn));
    ASSERT_EQ(btn.records.size(), 2u);
    EXPECT_TRUE(btn.records[0].up);
    EXPECT_FALSE(btn.records[0].over);
    EXPECT_TRUE(btn.records[1].hitTest);
    EXPECT_EQ(btn.records[1].matrix.tx, 20);
    EXPECT_EQ(btn.actions.size(), 6u);
}

}  // namespace
}  // namespace flash::swf
