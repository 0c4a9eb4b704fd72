/*
 * Checks both directions between HTML markup and StyledText: parseHtml turns tags into text plus a
 * format for each character, and toHtml writes such text back as markup. Markup enters through
 * fromUtf8 and results leave through toUtf8, so expectations are plain UTF-8 strings. Parsing
 * starts from a base TextFormat, which shows through wherever no tag changes it. Options select
 * single-line, white-space-condensing and older-movie behaviour. Formats are looked up by
 * character index, and the carriage return that ends a paragraph takes an index too.
 */
#include <gtest/gtest.h>

#include "text/html.h"
#include "text/utf.h"

namespace flash::text {
namespace {

// One row of the parsing table: the markup, the options to parse it with and the plain text
// expected. The legacy flag comes last with a default, so only rows about older movies have to
// name it.
struct ParseCase {
    const char* html;
    bool multiline;
    bool condenseWhite;
    std::string text;
    bool legacy = false;  // a movie before version 8
};

TEST(Html, TextAndBreaks) {
    // Breaks come out as "\r" whether they stem from a tag or a source newline, and the two add
    // up: "<p>\ntest\n</p>" gives one before the word and two after it, the last from the closing
    // tag. Condensing drops leading white space and shrinks later runs to one space, so "  a   b
    // " keeps a single space at its end.
    const ParseCase cases[] = {
        {"plain", true, false, "plain"},
        {"<p>a</p><p>b</p>", true, false, "a\rb\r"},  // every paragraph ends with a break
        {"<p>a</p><p>b</p>", false, false, "ab"},  // single-line fields: no breaks from tags
        {"<p>a</p>\n", false, false, "a\r"},      // ... but source newlines still break
        {"a<br>b<br/>c", true, false, "a\rb\rc"},
        {"a\nb", true, false, "a\rb"},
        {"\n", true, false, "\r"},
        {"<li>one</li><li>two</li>", true, false, "one\rtwo\r"},
        {"&lt;&gt;&amp;&quot;&apos;&#65;&#x42;&nbsp;", true, false, "<>&\"'AB\xC2\xA0"},
        {"&bogus; &amp", true, false, "&bogus; &amp"},
        {"<unknown attr='1'>kept</unknown>", true, false, "kept"},
        {"a<font color=#00FF00>b</font>", true, false, "a"},  // a value without quotes ends the text
        {"  a   b  ", true, true, "a b "},
        {"a\n\n b", true, true, "a b"},
        {"cut <b", true, false, "cut "},  // an unterminated tag ends the text
        {"<P ALIGN='center'>x</P>", true, false, "x\r"},
        {"<p>\ntest\n</p>", true, false, "\rtest\r\r"},
        // A paragraph holding the end of another adds no newline; separate ones each do.
        {"<p>a<p>b</p>c<p>d</p>e</p>", true, false, "ab\rcd\re"},
        {"<p></p><p></p>x<p></p>", true, false, "\r\rx\r"},
        // Older movies drop text between tags that is only white space.
        {"<b>a</b> <b>b</b>", true, false, "a b"},
        {"<b>a</b> <b>b</b>", true, false, "ab", true},
        {" \n ", true, false, "", true},
        {" a ", true, false, " a ", true},
        {"\na\n", true, false, "\ra\r", true},
    };
    for (const ParseCase& c : cases) {
        StyledText t;
        HtmlOptions o;
        o.multiline = c.multiline;
        o.condenseWhite = c.condenseWhite;
        o.legacy = c.legacy;
        parseHtml(fromUtf8(c.html), TextFormat::defaults(), o, t);
        EXPECT_EQ(toUtf8(t.text()), c.text) << c.html << (c.legacy ? " (legacy)" : "");
    }
}

TEST(Html, TheReferencePlayersTagQuirks) {
    auto parse = [](const char* html) {
        StyledText t;
        parseHtml(fromUtf8(html), TextFormat::defaults(), HtmlOptions{}, t);
        return t;
    };
    // A closing tag that is not the innermost open one is ignored.
    StyledText mis = parse("<b>a<i>b</b>c</i>d</b>e");
    // The first </b> arrives while <i> is innermost, so it does nothing and "c" stays bold and
    // italic. </i> then closes the italics, "d" is still bold, and the second </b> ends that
    // before "e".
    ASSERT_EQ(toUtf8(mis.text()), "abcde");
    EXPECT_EQ(mis.formatAt(2).bold, true);
    EXPECT_EQ(mis.formatAt(2).italic, true);
    EXPECT_EQ(mis.formatAt(3).bold, true);
    EXPECT_EQ(mis.formatAt(3).italic, false);
    EXPECT_EQ(mis.formatAt(4).bold, false);
    // Sizes are 1 to 127.
    StyledText sizes = parse("<font size=\"0\">a</font><font size=\"300\">b</font>");
    EXPECT_EQ(sizes.formatAt(0).size, 1);
    EXPECT_EQ(sizes.formatAt(1).size, 127);
    // The newline of </p> takes the format of an empty <font> seen before it...
    StyledText empty = parse("<p>a<font color=\"#123456\"></font>b</p>");
    ASSERT_EQ(toUtf8(empty.text()), "ab\r");
    // Index 2 is the break made by </p>, not a visible letter.
    EXPECT_EQ(empty.formatAt(2).color, 0x123456u);
    // ... and on an empty line the styles around the paragraph do not reach it.
    StyledText bold = parse("<b><p align=\"right\"></p></b>");
    ASSERT_EQ(toUtf8(bold.text()), "\r");
    EXPECT_EQ(bold.formatAt(0).bold, false);
    EXPECT_EQ(bold.formatAt(0).align, Align::Right);
}

TEST(Html, RunsThatDifferOnlyInParagraphPropertiesAreWrittenAsOne) {
    TextFormat base = TextFormat::defaults();
    TextFormat bullet = base;
    bullet.bullet = true;
    StyledText t;
    t.append(u"a", base);
    t.append(u"b", bullet);
    // The bullet on "b" neither splits the FONT element nor shows up in the output.
    EXPECT_EQ(toUtf8(toHtml(t, true)),
              "<P ALIGN=\"LEFT\"><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
              "KERNING=\"0\">ab</FONT></P>");
}

TEST(Html, OlderMoviesReadNoSpacingFromFont) {
    HtmlOptions legacy;
    legacy.legacy = true;
    // The same markup is parsed in both modes. In the older one the two attributes are ignored, so
    // the defaults of no spacing and no kerning remain.
    for (bool old : {false, true}) {
        StyledText t;
        parseHtml(fromUtf8("<font letterSpacing=\"3\" kerning=\"1\">F</font>"), TextFormat::defaults(),
                  old ? legacy : HtmlOptions{}, t);
        EXPECT_EQ(t.formatAt(0).letterSpacing, old ? 0 : 3);
        EXPECT_EQ(t.formatAt(0).kerning, !old);
    }
}

TEST(Html, TagsSetTheFormatOfTheirText) {
    StyledText t;
    parseHtml(fromUtf8("<p align=\"right\"><font face=\"Arial\" size=\"20\" color=\"#FF0000\">A</font>"
                       "<b>B</b><i><u>C</u></i><a href=\"u\" target=\"_t\">D</a>"
                       "<font size=\"+2\">E</font><font size=\"-2\" letterSpacing=\"3\" kerning=\"1\">F</font></p>"
                       "<textformat leftmargin=\"5\" indent=\"-3\" leading=\"2\" tabstops=\"10,20\"><p>G</p></textformat>"),
              TextFormat::defaults(), HtmlOptions{}, t);
    // The break after the first paragraph sits at index 6, which is why "G" is looked up at 7. The
    // checks below depend on these positions, so a wrong text stops the test here.
    ASSERT_EQ(toUtf8(t.text()), "ABCDEF\rG\r");
    const TextFormat& a = t.formatAt(0);
    EXPECT_EQ(a.font, "Arial");
    EXPECT_EQ(a.size, 20);
    EXPECT_EQ(a.color, 0xFF0000u);
    EXPECT_EQ(a.align, Align::Right);
    EXPECT_EQ(t.formatAt(1).bold, true);
    EXPECT_EQ(t.formatAt(1).font, "Times New Roman");  // the font tag closed
    EXPECT_EQ(t.formatAt(2).italic, true);
    EXPECT_EQ(t.formatAt(2).underline, true);
    EXPECT_EQ(t.formatAt(3).url, "u");
    EXPECT_EQ(t.formatAt(3).target, "_t");
    // "+2" and "-2" both count from the surrounding size, giving 14 and 10. The second does not
    // build on the first, whose tag has closed.
    EXPECT_EQ(t.formatAt(4).size, 14);  // relative to the default 12
    EXPECT_EQ(t.formatAt(5).size, 10);
    EXPECT_EQ(t.formatAt(5).letterSpacing, 3);
    EXPECT_EQ(t.formatAt(5).kerning, true);
    const TextFormat& g = t.formatAt(7);
    EXPECT_EQ(g.leftMargin, 5);
    EXPECT_EQ(g.indent, -3);
    EXPECT_EQ(g.leading, 2);
    EXPECT_EQ(g.tabStops, (std::vector<double>{10, 20}));
    EXPECT_EQ(g.align, Align::Left);
}

TEST(Html, FontColoursReadAsTheReferencePlayerDoes) {
    // Short values are plain numbers, so "#abf" is 0x000ABF with no digit doubling. Reading stops
    // at the first character that is not a digit: "#2 34567" yields just 2.
    const std::pair<const char*, uint32_t> cases[] = {
        {"#234567", 0x234567},   {"#2345678", 0x345678},  // the last six digits count
        {"#abf", 0xABF},         {"# 234567", 0x234567},  // spaces after '#' are skipped
        {"#2 34567", 0x2},       {" #234567", 0x123456},  // ... but not before it: ignored
        {"0x00ff00", 0x00FF00},  {"red", 0x123456},
    };
    for (auto [attr, want] : cases) {
        StyledText t;
        TextFormat base = TextFormat::defaults();
        // The base colour marks an ignored attribute: rows that expect 0x123456 check that the
        // text kept the colour it had before the tag.
        base.color = 0x123456;
        parseHtml(fromUtf8(std::string("<font color=\"") + attr + "\">x</font>"), base, HtmlOptions{}, t);
        EXPECT_EQ(t.formatAt(0).color, want) << attr;
    }
}

TEST(Html, DeepNestingIsBounded) {
    std::string deep;
    // The tags are never closed, so all 100000 levels are open when "x" arrives. The text and its
    // bold style must survive whatever limit applies to the depth.
    for (int i = 0; i < 100000; ++i) deep += "<b>";
    deep += "x";
    StyledText t;
    parseHtml(fromUtf8(deep), TextFormat::defaults(), HtmlOptions{}, t);
    EXPECT_EQ(toUtf8(t.text()), "x");
    EXPECT_EQ(t.formatAt(0).bold, true);
}

struct OutCase {
    const char* name;
    std::string text;
    bool swf8;
    std::string html;
    double leadingPx = 0;
};

TEST(Html, HtmlTextOfStyledText) {
    TextFormat base = TextFormat::defaults();
    // The FONT tag is left open here because the newer form adds two more attributes before the
    // closing bracket, while the older form closes at once.
    const std::string p = "<P ALIGN=\"LEFT\"><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\"";
    const std::string p8 = p + " LETTERSPACING=\"0\" KERNING=\"0\">";
    // Each "\r" ends a paragraph, and only text after the last one starts another. So "a\r" gives
    // one paragraph, and "a\r\r" gives "a" and an empty one.
    const OutCase cases[] = {
        {"one paragraph", "hi", true, p8 + "hi</FONT></P>"},
        {"older movies leave out spacing", "hi", false, p + ">hi</FONT></P>"},
        {"paragraphs", "a\rb", true, p8 + "a</FONT></P>" + p8 + "b</FONT></P>"},
        {"a trailing newline adds no paragraph", "a\r", true, p8 + "a</FONT></P>"},
        {"empty text has no paragraphs", "", true, ""},
        {"a lone newline is one empty paragraph", "\r", true, p8 + "</FONT></P>"},
        {"empty paragraphs between breaks stay", "a\r\r", true, p8 + "a</FONT></P>" + p8 + "</FONT></P>"},
        {"escapes", "<&>", true, p8 + "&lt;&amp;&gt;</FONT></P>"},
        {"fractional leading shows in whole pixels", "x", true,
         "<TEXTFORMAT LEADING=\"27\">" + p8 + "x</FONT></P></TEXTFORMAT>", 26.65},
    };
    for (const OutCase& c : cases) {
        StyledText t;
        TextFormat f = base;
        // Rows without a leading value set 0, and their expected markup has no TEXTFORMAT wrapper;
        // 26.65 brings one that reads 27.
        f.leading = c.leadingPx;
        t.append(fromUtf8(c.text), f);
        EXPECT_EQ(toUtf8(toHtml(t, c.swf8)), c.html) << c.name;
    }
}

TEST(Html, RoundTripKeepsStyles) {
    StyledText t;
    parseHtml(fromUtf8("<textformat leftmargin=\"5\"><p align=\"center\">a<b>b</b><font color=\"#00ff00\">c</font></p></textformat>"),
              TextFormat::defaults(), HtmlOptions{}, t);
    // The result matches in style, not letter for letter. The outer FONT spells out the defaults
    // the source left unsaid, the inner one names only the colour that differs, and the break from
    // </p> adds no second paragraph.
    EXPECT_EQ(toUtf8(toHtml(t, true)),
              "<TEXTFORMAT LEFTMARGIN=\"5\"><P ALIGN=\"CENTER\"><FONT FACE=\"Times New Roman\" SIZE=\"12\" "
              "COLOR=\"#000000\" LETTERSPACING=\"0\" KERNING=\"0\">a<B>b</B><FONT COLOR=\"#00FF00\">c</FONT></FONT>"
              "</P></TEXTFORMAT>");
}

}  // namespace
}  // namespace flash::text
