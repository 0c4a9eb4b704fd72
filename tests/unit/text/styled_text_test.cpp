/*
 * Checks that styled text keeps the right format on each range of characters through appends,
 * replacements and format changes, within its size limits, and that UTF-8 and Latin-1 bytes
 * convert to UTF-16 as expected. Each test builds its own text, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "text/styled_text.h"
#include "text/utf.h"

namespace flash::text {
namespace {

TEST(StyledText, FormatOfARangeKeepsOnlySharedProperties) {
    StyledText t;
    t.append(u"abcd", TextFormat::defaults());
    // Only bold and size are set here, so applying this format leaves the font of characters 2 and
    // 3 as it was.
    TextFormat bold;
    bold.bold = true;
    bold.size = 20;
    t.applyFormat(2, 4, bold);
    TextFormat all = t.formatOf(0, 4);
    EXPECT_FALSE(all.bold);  // mixed
    EXPECT_FALSE(all.size);
    EXPECT_EQ(all.font, "Times New Roman");  // shared
    EXPECT_EQ(t.formatOf(2, 4).bold, true);
    EXPECT_EQ(t.formatOf(3, 3).size, 20);  // an empty range gives the character's format
}

TEST(StyledText, ReplaceGivesNewTextItsFormat) {
    StyledText t;
    t.append(u"hello", TextFormat::defaults());
    TextFormat red = TextFormat::defaults();
    red.color = 0xFF0000;
    // Three characters give way to four, so the final 'o' moves from index 4 to 5 and must keep
    // its default colour.
    t.replace(1, 4, u"EYYY", red);
    EXPECT_EQ(toUtf8(t.text()), "hEYYYo");
    EXPECT_EQ(t.formatAt(0).color, 0u);
    EXPECT_EQ(t.formatAt(1).color, 0xFF0000u);
    EXPECT_EQ(t.formatAt(5).color, 0u);
    t.replace(100, 200, u"!", red);  // past the end: appends
    EXPECT_EQ(toUtf8(t.text()), "hEYYYo!");
}

TEST(StyledText, LengthAndFormatCountAreBounded) {
    StyledText t;
    std::u16string big(StyledText::kMaxLength + 10, u'x');
    t.append(big, TextFormat::defaults());
    EXPECT_EQ(t.size(), StyledText::kMaxLength);
    StyledText many;
    many.append(std::u16string(10000, u'y'), TextFormat::defaults());
    for (size_t i = 0; i < 10000; ++i) {
        // Neighbours get different sizes, so without a bound this would leave 10000 runs.
        TextFormat f;
        f.size = static_cast<double>(i);
        many.applyFormat(i, i + 1, f);
    }
    size_t runs = 0;
    many.forEachRun(0, many.size(), [&](size_t, size_t, const TextFormat&) { ++runs; });
    EXPECT_LE(runs, StyledText::kMaxFormats + 1);
}

TEST(Utf, RoundTripsAndReplacesBadBytes) {
    EXPECT_EQ(toUtf8(fromUtf8("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80")), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(fromUtf8("\xF0\x9F\x98\x80").size(), 2u);  // a surrogate pair
    EXPECT_EQ(fromUtf8("\xFF"), u"\xFFFD");
    // A two-byte lead with nothing after it becomes one replacement character.
    EXPECT_EQ(fromUtf8("\xC3"), u"\xFFFD");
    EXPECT_EQ(fromLatin1("\xE9"), u"\xE9");
}

}  // namespace
}  // namespace flash::text
