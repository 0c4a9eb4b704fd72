#include <gtest/gtest.h>

#include <cmath>

#include "fake_font.h"
#include "text/layout.h"
#include "text/utf.h"

namespace flash::text {
namespace {

using test::FakeResolver;

// Text in the fake font at 10 px (200 twips per EM): a character is 100 twips wide, a line
// 200 twips high.
StyledText styled(const std::string& s, TextFormat extra = {}) {
    TextFormat f = TextFormat::defaults();
    f.font = "fake";
    f.size = 10;
    f.merge(extra);
    StyledText t;
    t.append(fromUtf8(s), f);
    return t;
}

std::vector<std::string> lineTexts(const StyledText& t, const TextLayout& l) {
    std::vector<std::string> out;
    for (const LayoutLine& line : l.lines) out.push_back(toUtf8(t.text().substr(line.begin, line.end - line.begin)));
    return out;
}

struct WrapCase {
    const char* name;
    std::string text;
    double widthPx;  // the field's width, gutters included
    bool wordWrap;
    std::vector<std::string> lines;
};

TEST(Layout, BreaksLinesAsTheFieldAsks) {
    // Inner width = width - 4 px of gutters; a character is 5 px.
    const WrapCase cases[] = {
        {"fits on one line", "abc def", 104, true, {"abc def"}},
        {"wraps at the last space that fits", "abc def ghi", 54, true, {"abc def ", "ghi"}},
        {"a space may hang past the edge", "abcd efgh", 24, true, {"abcd ", "efgh"}},
        {"a long word breaks between characters", "abcdefghij", 29, true, {"abcde", "fghij"}},
        {"no wrap keeps one long line", "abc def ghi", 24, false, {"abc def ghi"}},
        {"carriage return ends a paragraph", "ab\rcd", 200, false, {"ab", "cd"}},
        {"newline ends a paragraph too", "ab\ncd", 200, true, {"ab", "cd"}},
        {"an empty paragraph is a line", "ab\r\rcd", 200, true, {"ab", "", "cd"}},
        {"a trailing newline adds an empty line", "ab\r", 200, true, {"ab", ""}},
        {"every line takes at least one character", "abc", 8, true, {"a", "b", "c"}},
        {"a box with no room at all is not wrapped", "abc def", 1, true, {"abc def"}},
    };
    FakeResolver fonts;
    for (const WrapCase& c : cases) {
        StyledText t = styled(c.text);
        LayoutBox box;
        box.width = c.widthPx * 20;
        box.wordWrap = c.wordWrap;
        box.multiline = true;
        TextLayout l = layoutText(t, box, fonts);
        EXPECT_EQ(lineTexts(t, l), c.lines) << c.name;
    }
}

struct AlignCase {
    Align align;
    double firstGlyphX;  // twips from the field's left edge
};

TEST(Layout, AlignsEachLineInTheInnerWidth) {
    // Width 100 px: inner 96 px = 1920 twips; "abcd" is 400 twips wide.
    const AlignCase cases[] = {
        {Align::Left, 40},
        {Align::Right, 40 + 1920 - 400},
        {Align::Center, 40 + (1920 - 400) / 2},
        {Align::Justify, 40},  // the last line of a paragraph is not stretched
    };
    FakeResolver fonts;
    for (const AlignCase& c : cases) {
        TextFormat f;
        f.align = c.align;
        StyledText t = styled("abcd", f);
        LayoutBox box;
        box.width = 2000;
        TextLayout l = layoutText(t, box, fonts);
        ASSERT_EQ(l.lines.size(), 1u);
        ASSERT_FALSE(l.lines[0].runs.empty());
        EXPECT_DOUBLE_EQ(l.lines[0].runs[0].glyphs[0].x, c.firstGlyphX) << int(c.align);
        EXPECT_DOUBLE_EQ(l.textWidth, 400);
    }
}

TEST(Layout, JustifySpreadsTheSpacesOfWrappedLines) {
    TextFormat f;
    f.align = Align::Justify;
    StyledText t = styled("ab cd efgh", f);
    LayoutBox box;
    box.width = (6 * 5 + 4 + 1) * 20;  // "ab cd " fits, "efgh" goes to the next line
    box.wordWrap = true;
    FakeResolver fonts;
    TextLayout l = layoutText(t, box, fonts);
    ASSERT_EQ(l.lines.size(), 2u);
    const auto& g = l.lines[0].runs[0].glyphs;
    ASSERT_EQ(g.size(), 6u);
    // "cd" ends at the right edge of the inner box (620 twips wide).
    EXPECT_DOUBLE_EQ(g[4].x + g[4].advance, 40 + 620);
}

TEST(Layout, MarginsIndentAndLeadingMoveLines) {
    TextFormat f;
    f.leftMargin = 3;
    f.indent = 2;
    f.leading = 4;
    StyledText t = styled("ab\rcd", f);
    LayoutBox box;
    FakeResolver fonts;
    TextLayout l = layoutText(t, box, fonts);
    ASSERT_EQ(l.lines.size(), 2u);
    EXPECT_DOUBLE_EQ(l.lines[0].x, 40 + 60 + 40);  // gutter, margin, first-line indent
    EXPECT_DOUBLE_EQ(l.lines[1].x, 40 + 60 + 40);  // every paragraph's first line is indented
    EXPECT_DOUBLE_EQ(l.lines[0].baseline, 40 + 160);
    EXPECT_DOUBLE_EQ(l.lines[1].top, 40 + 200 + 80);
    EXPECT_DOUBLE_EQ(l.textHeight, 2 * 200 + 80);  // the last line's leading does not count...
    TextLayout one = layoutText(styled("ab", f), box, fonts);
    EXPECT_DOUBLE_EQ(one.textHeight, 200 + 80);  // ... unless it is the only line
    EXPECT_DOUBLE_EQ(l.textWidth, 200);  // margins and indents are not text
}

TEST(Layout, FractionalLeadingSpacesLinesInTwips) {
    // A field's tag may give 533 twips of leading: 26.65 px, not 27.
    TextFormat f;
    f.leading = 26.65;
    FakeResolver fonts;
    TextLayout l = layoutText(styled("a\rb\rc", f), LayoutBox{}, fonts);
    ASSERT_EQ(l.lines.size(), 3u);
    EXPECT_DOUBLE_EQ(l.lines[2].top, 40 + 2 * (200 + 533));
    EXPECT_DOUBLE_EQ(l.lines[2].baseline, std::round((40 + 2 * 733 + 160) / 20.0) * 20);
}

TEST(Layout, EmptyTextKeepsALineButMeasuresNothing) {
    FakeResolver fonts;
    StyledText empty = styled("");
    TextLayout l = layoutText(empty, LayoutBox{}, fonts);
    EXPECT_EQ(l.lines.size(), 1u);
    EXPECT_DOUBLE_EQ(l.textHeight, 0);
    EXPECT_DOUBLE_EQ(l.textWidth, 0);
    EXPECT_DOUBLE_EQ(layoutText(styled(" "), LayoutBox{}, fonts).textHeight, 200);
}

// A font made for small sizes: every advance is rounded up to a whole pixel.
class PixelFace : public test::FakeFace {
public:
    bool pixelAligned() const override { return true; }
};
class PixelResolver : public FontResolver {
public:
    const FontFace* resolve(const std::string&, bool, bool) override { return &face; }
    PixelFace face;
};

TEST(Layout, PixelAlignedFontsAdvanceByWholePixels) {
    struct Case {
        double sizePx;
        const char* text;
        double plainTwips, pixelTwips;  // textWidth without and with pixel alignment
    };
    // 'a' is half an EM, 'i' a quarter.
    const Case cases[] = {
        {10, "aa", 200, 200},     // 5 px each: already whole
        {11, "aa", 220, 240},     // 5.5 px -> 6 px
        {13, "ai", 195, 220},    // 6.5 -> 7 px and 3.25 -> 4 px
    };
    FakeResolver plain;
    PixelResolver pixel;
    for (const Case& c : cases) {
        TextFormat f;
        f.size = c.sizePx;
        EXPECT_DOUBLE_EQ(layoutText(styled(c.text, f), LayoutBox{}, plain).textWidth, c.plainTwips) << c.text;
        EXPECT_DOUBLE_EQ(layoutText(styled(c.text, f), LayoutBox{}, pixel).textWidth, c.pixelTwips) << c.text;
    }
}

// A device font: advances rounded to the nearest pixel, and letter spacing that would leave a
// glyph no advance (or a negative one) is dropped for that glyph.
class DeviceFace : public test::FakeFace {
public:
    bool wholePixelAdvances() const override { return true; }
};
class DeviceResolver : public FontResolver {
public:
    const FontFace* resolve(const std::string&, bool, bool) override { return &face; }
    DeviceFace face;
};

TEST(Layout, DeviceFontsAdvanceByRoundedPixels) {
    struct Case {
        double sizePx, letterSpacing;
        const char* text;
        double widthPx;
    };
    // 'a' is half an EM, 'i' a quarter, 'W' a whole one.
    const Case cases[] = {
        {11, 0, "aa", 12},    // 5.5 px rounds up to 6
        {9, 0, "ai", 7},      // 4.5 -> 5, 2.25 -> 2
        {5, -1, "ai", 3},     // 2.5 -> 3 - 1 = 2; 1.25 -> 1 - 1 = 0 keeps its 1
        {5, -3, "aW", 5},     // 3 - 3 = 0 keeps 3; 5 - 3 = 2
        {5, 2, "ai", 8},      // 3 + 2 and 1 + 2
        {2, -1, "aaW", 3},    // 1, 1 kept whole; 2 - 1 = 1
    };
    DeviceResolver fonts;
    for (const Case& c : cases) {
        TextFormat f;
        f.size = c.sizePx;
        f.letterSpacing = c.letterSpacing;
        EXPECT_DOUBLE_EQ(layoutText(styled(c.text, f), LayoutBox{}, fonts).textWidth, c.widthPx * 20)
            << c.sizePx << " " << c.letterSpacing << " " << c.text;
    }
}

TEST(Layout, NegativeIndentStopsAtTheBoxEdge) {
    // Left margin 3 px; margin plus indent never goes below zero.
    const std::pair<double, double> cases[] = {{-10, 40}, {-3, 40}, {-2, 40 + 20}, {3, 40 + 60 + 60}};
    FakeResolver fonts;
    for (auto [indent, x] : cases) {
        TextFormat f;
        f.leftMargin = 3;
        f.indent = indent;
        TextLayout l = layoutText(styled("ab", f), LayoutBox{}, fonts);
        EXPECT_DOUBLE_EQ(l.lines.at(0).x, x) << indent;
    }
}

TEST(Layout, LetterSpacingKerningAndMissingGlyphs) {
    FakeResolver fonts;
    LayoutBox box;
    TextFormat spaced;
    spaced.letterSpacing = 2;
    EXPECT_DOUBLE_EQ(layoutText(styled("abc", spaced), box, fonts).textWidth, 3 * (100 + 40));
    TextFormat kern;
    kern.kerning = true;
    EXPECT_DOUBLE_EQ(layoutText(styled("AV", kern), box, fonts).textWidth, 200 - 20);
    EXPECT_DOUBLE_EQ(layoutText(styled("AV"), box, fonts).textWidth, 200);  // kerning off by default
    EXPECT_DOUBLE_EQ(layoutText(styled("a#b"), box, fonts).textWidth, 200);  // no glyph, no advance
    TextFormat noFont;
    noFont.font = "none";
    TextLayout l = layoutText(styled("abc", noFont), box, fonts);
    EXPECT_DOUBLE_EQ(l.textWidth, 0);
    EXPECT_DOUBLE_EQ(l.textHeight, 0);  // without a font the text takes no room at all
    EXPECT_TRUE(l.lines.at(0).runs.at(0).glyphs.empty());
}

TEST(Layout, TabsJumpToStops) {
    FakeResolver fonts;
    LayoutBox box;
    box.width = 40000;
    TextFormat stops;
    stops.tabStops = std::vector<double>{30, 60};
    TextLayout l = layoutText(styled("a\tb\tc\td", stops), box, fonts);
    const auto& g = l.lines.at(0).runs.at(0).glyphs;
    ASSERT_EQ(g.size(), 4u);
    EXPECT_DOUBLE_EQ(g[1].x, 40 + 600);
    EXPECT_DOUBLE_EQ(g[2].x, 40 + 1200);
    EXPECT_DOUBLE_EQ(g[3].x, 40 + 1300);  // past the last stop a tab does not move the pen
    // Without stops, every 32 pixels.
    TextLayout d = layoutText(styled("a\tb"), box, fonts);
    EXPECT_DOUBLE_EQ(d.lines.at(0).runs.at(0).glyphs.at(1).x, 40 + 640);
}

TEST(Layout, PasswordShowsStarsOfTheSameCount) {
    FakeResolver fonts;
    LayoutBox box;
    box.password = true;
    TextLayout l = layoutText(styled("Wi"), box, fonts);
    const auto& g = l.lines.at(0).runs.at(0).glyphs;
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0].glyph, '*');
    EXPECT_DOUBLE_EQ(l.textWidth, 200);  // the stars' widths, not 'W' and 'i'
}

TEST(Layout, RunsSplitWhereTheFormatChanges) {
    FakeResolver fonts;
    StyledText t = styled("abcd");
    TextFormat red;
    red.color = 0xFF0000;
    t.applyFormat(1, 3, red);
    TextLayout l = layoutText(t, LayoutBox{}, fonts);
    ASSERT_EQ(l.lines.at(0).runs.size(), 3u);
    EXPECT_EQ(l.lines[0].runs[1].color, 0xFF0000u);
    EXPECT_EQ(l.lines[0].runs[1].glyphs.size(), 2u);
}

TEST(Layout, ScrollLimitsFollowTheBoxHeight) {
    FakeResolver fonts;
    StyledText t = styled("a\rb\rc\rd\re");
    TextLayout l = layoutText(t, LayoutBox{}, fonts);
    ASSERT_EQ(l.lines.size(), 5u);
    double twoLines = 2 * 200 + 2 * kGutter;
    EXPECT_EQ(linesThatFit(l, 0, twoLines), 2u);
    EXPECT_EQ(maxScroll(l, twoLines), 4u);
    EXPECT_EQ(maxScroll(l, 100000), 1u);
    EXPECT_EQ(linesThatFit(l, 0, 10), 1u);  // the first line always shows
}

TEST(Layout, HugeTextsAndSizesStayBounded) {
    FakeResolver fonts;
    // A megabyte of one-character paragraphs: the line count is capped.
    std::string many;
    for (int i = 0; i < 300000; ++i) many += "a\r";
    StyledText t = styled(many);
    TextLayout l = layoutText(t, LayoutBox{}, fonts);
    EXPECT_LE(l.lines.size(), kMaxLines);
    // An absurd size is clamped.
    TextFormat huge;
    huge.size = 1e12;
    TextLayout h = layoutText(styled("a", huge), LayoutBox{}, fonts);
    EXPECT_LE(h.textHeight, 2000 * 20 + 1);
}

}  // namespace
}  // namespace flash::text
