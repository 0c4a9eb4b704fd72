/*
 * Pins down the byte and text formats of the package layout code. The trailer is encoded, checked
 * at offsets counted back from its end, then decoded again. Info text is composed and split back
 * into lines, with a table of line-end variants for the splitter alone. GUIDs go from bytes to
 * registry text and back.
 */
#include "screensaver/package_layout.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace package {
namespace {

using Lines = std::vector<std::string>;

TEST(Trailer, FieldsLieAtTheirOffsets) {
  Trailer t;
  t.reserved0 = 0x11223344;
  t.movieOffset = 600;
  t.movieSize = 300;
  t.infoSize = -40;
  // The bytes run from 0xA0 to 0xAF, all different, so the comparison after decoding would show
  // any that were swapped or lost.
  for (int i = 0; i < 16; ++i) t.guid.bytes[i] = static_cast<std::uint8_t>(0xA0 + i);
  const auto bytes = EncodeTrailer(t);
  // Offsets counted from the end of a 44-byte record.
  EXPECT_EQ(bytes[kTrailerSize - kMovieOffsetFromEnd], 600 & 0xFF);
  // 600 is 0x0258, so 0x58 is stored first and 0x02 after it.
  EXPECT_EQ(bytes[kTrailerSize - kMovieOffsetFromEnd + 1], 600 >> 8);
  EXPECT_EQ(bytes[kTrailerSize - kMovieSizeFromEnd], 300 & 0xFF);
  EXPECT_EQ(bytes[kTrailerSize - kInfoSizeFromEnd], 0xD8);  // -40, little-endian two's complement
  EXPECT_EQ(bytes[kTrailerSize - kInfoSizeFromEnd + 3], 0xFF);
  EXPECT_EQ(bytes[kTrailerSize - kGuidFromEnd], 0xA0);
  EXPECT_EQ(bytes[0], 0x44);

  const Trailer back = DecodeTrailer(bytes.data());
  EXPECT_EQ(back.movieOffset, 600);
  EXPECT_EQ(back.movieSize, 300);
  EXPECT_EQ(back.infoSize, -40);
  EXPECT_EQ(back.guid, t.guid);
  EXPECT_EQ(back.reserved0, 0x11223344u);
}

TEST(InfoText, ComposedAsSevenLinesEachEndingInCrLf) {
  const std::string text = ComposeInfoText({"Title", "Author", "", "me@example.org"});
  EXPECT_EQ(text, "Title\r\nAuthor\r\n\r\nme@example.org\r\n\r\n\r\n\r\n");
  // The empty third line keeps its place, and the final CR LF ends the seventh line without
  // opening an eighth.
  EXPECT_EQ(SplitInfoLines(text), (Lines{"Title", "Author", "", "me@example.org", "", "", ""}));
}

struct SplitCase {
  std::string text;
  Lines lines;
};

class InfoLineSplitTest : public testing::TestWithParam<SplitCase> {};

TEST_P(InfoLineSplitTest, LineEndsAsTheReaderSeesThem) { EXPECT_EQ(SplitInfoLines(GetParam().text), GetParam().lines); }

// Texts with an embedded NUL are built with an explicit length, since a plain literal would
// already be cut at the NUL before reaching SplitInfoLines.
INSTANTIATE_TEST_SUITE_P(
    Texts, InfoLineSplitTest,
    testing::Values(
        SplitCase{"a\r\nb\r\n", {"a", "b"}},
        SplitCase{"a\nb\n", {"a", "b"}},                    // LF only
        SplitCase{"a\rb\r", {"a", "b"}},                    // CR only
        SplitCase{"a\n\rb", {"a", "", "b"}},                // LF CR ends two lines
        SplitCase{"a\r\rb", {"a", "", "b"}},                // CR CR too
        SplitCase{"a\r\n\r\nb", {"a", "", "b"}},
        SplitCase{"a\r\nb", {"a", "b"}},                    // last line without a line end
        SplitCase{std::string("a\r\nb\0c\r\nd", 9), {"a", "b"}},  // text ends at the first NUL
        SplitCase{std::string("\0a", 2), {}},
        SplitCase{"", {}},
        SplitCase{"\r\n", {""}},
        SplitCase{"  a  \r\n\tb", {"  a  ", "\tb"}},        // no trimming
        SplitCase{"\xEF\xBB\xBFtitle\n", {"\xEF\xBB\xBFtitle"}}));  // a byte-order mark stays

TEST(Guid, RegistryTextIsUpperCaseWithLittleEndianGroups) {
  Guid g;
  // The first three groups print with their bytes reversed: 6E DB 7C D2 gives D27CDB6E, 6D AE
  // gives AE6D and CF 11 gives 11CF. The last eight bytes print in stored order.
  const std::uint8_t bytes[16] = {0x6E, 0xDB, 0x7C, 0xD2, 0x6D, 0xAE, 0xCF, 0x11,
                                  0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00};
  std::copy(bytes, bytes + 16, g.bytes.begin());
  EXPECT_EQ(GuidToRegistryText(g), "{D27CDB6E-AE6D-11CF-96B8-444553540000}");
  EXPECT_EQ(GuidToRegistryText(Guid{}), "{00000000-0000-0000-0000-000000000000}");

  Guid parsed;
  ASSERT_TRUE(ParseGuid("{d27cdb6e-ae6d-11cf-96b8-444553540000}", &parsed));
  EXPECT_EQ(parsed, g);
  ASSERT_TRUE(ParseGuid("D27CDB6E-AE6D-11CF-96B8-444553540000", &parsed));
  EXPECT_EQ(parsed, g);
  // Rejected in turn: a last group one digit short, a plus sign where a hyphen belongs, and a G
  // among the hex digits.
  EXPECT_FALSE(ParseGuid("{D27CDB6E-AE6D-11CF-96B8-44455354000}", &parsed));
  EXPECT_FALSE(ParseGuid("{D27CDB6E+AE6D-11CF-96B8-444553540000}", &parsed));
  EXPECT_FALSE(ParseGuid("{D27CDB6E-AE6D-11CF-96B8-44455354000G}", &parsed));
}

}  // namespace
}  // namespace package
