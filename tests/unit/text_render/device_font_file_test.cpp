// A font file standing for every device font (swfplay --device-font): its Windows metrics and
// whole-pixel advances give the reference player's measures of that font. Runs in a process
// of its own, as the choice holds for the process.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/fonts/device_fonts.h"
#include "text/layout.h"
#include "text/styled_text.h"

namespace flash::platform {
namespace {

const std::string kNotoSans = std::string(FLASHSCR_CORPUS_DIR) + "/visual/cache_as_bitmap/text/NotoSans.ttf";

class OneFace : public text::FontResolver {
public:
    const text::FontFace* resolve(const std::string& name, bool bold, bool italic) override {
        return deviceFont(familyFor(name), bold, italic);
    }
};

TEST(DeviceFontFile, NoFontNoChange) {
    EXPECT_FALSE(useDeviceFontFile(""));
    EXPECT_FALSE(useDeviceFontFile(std::string(FLASHSCR_CORPUS_DIR) + "/no such font.ttf"));
}

TEST(DeviceFontFile, MeasuresAsTheReferencePlayerDoes) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows opens no font files";
#endif
    if (!std::filesystem::exists(kNotoSans)) GTEST_SKIP() << "no corpus beside the repository";
    ASSERT_TRUE(useDeviceFontFile(kNotoSans));
    for (FontFamily family : {FontFamily::Sans, FontFamily::Serif, FontFamily::Mono}) {
        const text::FontFace* face = deviceFont(family, false, false);
        ASSERT_NE(face, nullptr);
        // This file's Windows ascent (784 units) differs from its typographic one (1024).
        EXPECT_EQ(face->ascent(), 784);
        EXPECT_TRUE(face->wholePixelExtents());
    }
    // textWidth of the reference player's log for this font: size, letter spacing, pixels.
    struct Case { double size, spacing, widthPx; } cases[] = {
        {2, -2, 51}, {2, -1, 43}, {3, -2, 74}, {3, -1, 45}, {4, 0, 95}, {9, -2, 154}, {10, 2, 336},
    };
    OneFace fonts;
    for (const Case& c : cases) {
        text::TextFormat f = text::TextFormat::defaults();
        f.font = "Noto Sans";
        f.size = c.size;
        f.letterSpacing = c.spacing;
        text::StyledText t;
        t.replace(0, 0, u"THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG", f);
        text::TextLayout l = text::layoutText(t, text::LayoutBox{}, fonts);
        EXPECT_EQ(l.textWidth, c.widthPx * 20) << c.size << " " << c.spacing;
    }
    // A 42 pixel line: ascent 32.2 px rounds up to 33.
    text::TextFormat f = text::TextFormat::defaults();
    f.font = "_sans";
    f.size = 42;
    text::StyledText t;
    t.replace(0, 0, u"A", f);
    EXPECT_EQ(text::layoutText(t, text::LayoutBox{}, fonts).lines.at(0).baseline, text::kGutter + 33 * 20);
}

}  // namespace
}  // namespace flash::platform
