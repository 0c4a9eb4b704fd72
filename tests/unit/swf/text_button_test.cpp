/*
 * Hand-builds the binary bodies of font, text, edit-field and button tags with BitWriter, then
 * checks what the parsers read back. Most tests pass the bytes through a BitReader to a single
 * parse function; the font info test wraps its bodies in a whole movie, because there later tags
 * must find an earlier font by its id. The writer calls follow the order in which the fields are
 * read, so a field added, dropped or resized shifts everything after it. The font tests share
 * squareGlyph for their outlines.
 */
#include <gtest/gtest.h>

#include "swf/bit_reader.h"
#include "swf/button.h"
#include "swf/movie.h"
#include "swf/text.h"
#include "swf/tags.h"
#include "swf_builder.h"

namespace flash::swf {
namespace {

using test::BitWriter;

// A glyph SHAPE: fill1 = 1, a 512-unit square.
std::vector<uint8_t> squareGlyph() {
    // One style change, four edges and an end record take 8 + 14 + 76 + 6 = 104 bits, exactly 13
    // bytes, so glyphs can lie end to end and offset tables can count whole bytes.
    BitWriter s;
    s.ub(1, 4).ub(0, 4);
    s.ub(0, 1).ub(0, 1).ub(0, 1).ub(1, 1).ub(0, 1).ub(1, 1).ub(1, 5).sb(0, 1).sb(0, 1).ub(1, 1);
    for (auto [dx, dy] : {std::pair{512, 0}, {0, 512}, {-512, 0}, {0, -512}}) {
        // The edge width is stored minus two. 11 bits are the fewest that hold +512 as a signed
        // number, since 10 bits stop at 511.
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
    // Two glyph offsets and the code table offset take 2 bytes each, so the glyphs start at 6 and
    // 6 + 13 = 19, and the codes at 32.
    f.u16(6).u16(uint16_t(6 + glyph.size()));            // offsets from the table start
    f.u16(uint16_t(6 + 2 * glyph.size()));                 // code table offset
    f.raw(glyph).raw(glyph);
    f.u8('a').u8('b');
    f.u16(900).u16(200).u16(10).u16(700).u16(650);
    auto b = f.bytes();
    BitReader r(b.data(), b.size());
    Font font;
    ASSERT_TRUE(parseFont(r, 2, font));
    // The stored length of 4 counts the closing zero, which must not end up in the name.
    EXPECT_EQ(font.name, "Ari");
    ASSERT_EQ(font.glyphs.size(), 2u);
    EXPECT_EQ(font.glyphs[1].size(), 5u);
    EXPECT_EQ(font.codes, (std::vector<uint16_t>{'a', 'b'}));
    EXPECT_EQ(font.ascent, 900);
    EXPECT_EQ(font.advances, (std::vector<uint16_t>{700, 650}));
}

TEST(Text, DefineFont2KerningAndUnsignedAdvances) {
    auto glyph = squareGlyph();
    BitWriter f;
    f.u16(3).u8(0x80 | 0x04).u8(0).u8(1).raw({'K'}).u16(1);  // layout, wide codes
    f.u16(4).u16(uint16_t(4 + glyph.size()));
    f.raw(glyph);
    f.u16('V');
    f.u16(900).u16(200).u16(0).u16(40000);  // an advance above 32767
    f.rect(0, 0, 0, 0);
    // Adjustments are signed but advances are not: -80 is written as 65456 and must come back
    // negative, while 40000 must not turn into -25536.
    f.u16(2).u16('A').u16('V').u16(uint16_t(-80)).u16('V').u16('A').u16(uint16_t(-60));
    auto b = f.bytes();
    BitReader r(b.data(), b.size());
    Font font;
    ASSERT_TRUE(parseFont(r, 2, font));
    EXPECT_EQ(font.advances, (std::vector<uint16_t>{40000}));
    ASSERT_EQ(font.kerning.size(), 2u);
    EXPECT_EQ(font.kerning[0].left, 'A');
    EXPECT_EQ(font.kerning[0].right, 'V');
    EXPECT_EQ(font.kerning[0].adjustment, -80);
    EXPECT_EQ(font.glyphBounds.size(), 1u);
}

TEST(Text, FontInfoAndFontNameCompleteAFont) {
    auto glyph = squareGlyph();
    // DefineFont 1 with two glyphs, then DefineFontInfo2 (wide codes, bold) and DefineFontName.
    BitWriter f1;
    // DefineFont stores no glyph count. It follows from the first offset: 4 bytes of table at 2
    // bytes per entry make two glyphs.
    f1.u16(5).u16(4).u16(uint16_t(4 + glyph.size())).raw(glyph).raw(glyph);
    BitWriter info;
    info.u16(5).u8(5).raw({'V', 'e', 'r', 'd', 'a'}).u8(0x02 | 0x01).u8(1).u16(0x263A).u16('b');
    BitWriter name;
    name.u16(5).str("Verda Bold").str("(c) nobody");
    auto bytes = test::movie({test::tag(tag::DefineFont, f1.bytes()), test::tag(tag::DefineFontInfo2, info.bytes()),
                              test::tag(tag::DefineFontName, name.bytes()), test::showFrame()});
    std::string err;
    auto m = parseMovie(bytes.data(), bytes.size(), err);
    ASSERT_TRUE(m);
    const Font& font = std::get<Font>(*m->character(5));
    EXPECT_EQ(font.glyphs.size(), 2u);
    EXPECT_EQ(font.name, "Verda");  // the family name stays; the full name is kept beside it
    EXPECT_EQ(font.fullName, "Verda Bold");
    EXPECT_TRUE(font.bold);
    EXPECT_FALSE(font.italic);
    EXPECT_EQ(font.codes, (std::vector<uint16_t>{0x263A, 'b'}));
}

struct EditTextCase {
    const char* name;
    std::vector<uint8_t> body;
    bool ok;
};

TEST(Text, DefineEditTextFieldsAndDamagedBodies) {
    BitWriter full;
    full.u16(7).rect(-40, 2040, -40, 440);
    // The first byte leaves out just 0x08, the read-only bit. In the second, 0x20 announces the
    // alignment, margins, indent and leading written further down.
    full.u8(0x80 | 0x40 | 0x20 | 0x10 | 0x04 | 0x02 | 0x01).u8(0x40 | 0x20 | 0x08 | 0x02 | 0x01);
    full.u16(3).u16(240).u8(1).u8(2).u8(3).u8(4).u16(99);
    full.u8(2).u16(20).u16(40).u16(uint16_t(-60)).u16(uint16_t(-20));
    full.str("_root.v").str("<b>hi</b>");
    auto b = full.bytes();
    BitReader r(b.data(), b.size());
    EditText e;
    ASSERT_TRUE(parseEditText(r, e));
    EXPECT_EQ(e.id, 7);
    EXPECT_EQ(e.bounds.xMin, -40);
    EXPECT_TRUE(e.wordWrap && e.multiline && e.password && e.autoSize && e.border && e.html && e.useOutlines);
    EXPECT_FALSE(e.readOnly);
    EXPECT_EQ(e.fontId, 3);
    EXPECT_EQ(e.fontHeight, 240);
    EXPECT_EQ(e.color, (Rgba{1, 2, 3, 4}));
    EXPECT_EQ(e.maxLength, 99);
    EXPECT_EQ(e.align, 2);
    EXPECT_EQ(e.rightMargin, 40);
    EXPECT_EQ(e.indent, -60);  // signed
    EXPECT_EQ(e.leading, -20);
    EXPECT_EQ(e.variableName, "_root.v");
    EXPECT_EQ(e.initialText, "<b>hi</b>");
    // Truncated bodies: without the flags the tag is unusable; a missing text is empty.
    BitWriter cut;
    cut.u16(7).rect(0, 100, 0, 100);
    auto c = cut.bytes();
    BitReader rc(c.data(), c.size());
    EditText ec;
    EXPECT_FALSE(parseEditText(rc, ec));
    BitWriter noText;
    // Flag 0x80 promises a text, but the one string here is read as the variable name, so the body
    // ends where the text should start.
    noText.u16(8).rect(0, 100, 0, 100).u8(0x80).u8(0).str("");
    auto n = noText.bytes();
    BitReader rn(n.data(), n.size());
    EditText en;
    EXPECT_TRUE(parseEditText(rn, en));
    EXPECT_EQ(en.initialText, "");
}

TEST(Text, DefineTextRecordsWithFontColourOffsetsAndAdvances) {
    BitWriter t;
    t.u16(8).rect(0, 1000, 0, 1000).matrix(1, 1, 0, 0, 20, 40).u8(2).u8(12);
    t.u8(0x80 | 0x08 | 0x04 | 0x01 | 0x02).u16(3).u8(255).u8(0).u8(0).u8(128).u16(100).u16(400).u16(240);
    // Each entry is a 2-bit glyph index and a 12-bit signed advance, the widths given in the
    // header. Two entries fill 28 bits, and the next record starts on a byte boundary.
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
    // The second record sets only an x offset, so it reports no font of its own instead of a copy
    // of font 3.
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
    // The action offset counts from its own first byte, hence the 2 added to the size of the
    // records. All six bytes after them, size and condition words included, are what the actions
    // check expects.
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
