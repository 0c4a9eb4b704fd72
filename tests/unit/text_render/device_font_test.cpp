// Device fonts: the same checks run natively (FreeType and DejaVu) and on Windows (GDI).
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/fonts/device_fonts.h"

namespace flash::platform {
namespace {

TEST(DeviceFonts, NamesMapToFamilies) {
    // Unknown and empty names fall back to the serif family, and letter case is ignored.
    const std::pair<const char*, FontFamily> cases[] = {
        {"_sans", FontFamily::Sans},           {"_serif", FontFamily::Serif},
        {"_typewriter", FontFamily::Mono},     {"Arial", FontFamily::Sans},
        {"Verdana", FontFamily::Sans},         {"Times New Roman", FontFamily::Serif},
        {"Courier New", FontFamily::Mono},     {"Noto Sans", FontFamily::Sans},
        {"Some Unknown Font", FontFamily::Serif}, {"", FontFamily::Serif},
        {"_SANS", FontFamily::Sans},
    };
    for (auto [name, family] : cases) EXPECT_EQ(familyFor(name), family) << name;
}

TEST(DeviceFonts, EveryFamilyAndStyleHasOutlinedGlyphs) {
    for (FontFamily family : {FontFamily::Sans, FontFamily::Serif, FontFamily::Mono}) {
        // Bit 0 of style asks for bold and bit 1 for italic, so 0 is regular and 3 is both.
        for (int style = 0; style < 4; ++style) {
            const text::FontFace* face = deviceFont(family, style & 1, style & 2);
            ASSERT_NE(face, nullptr) << int(family) << " " << style;
            double em = face->unitsPerEm();
            // The limits below are fractions of the EM, so a zero here would make them
            // meaningless.
            ASSERT_GT(em, 0);
            EXPECT_GT(face->ascent(), em / 2);
            EXPECT_GT(face->descent(), 0);
            int g = face->glyphIndex(u'A');
            ASSERT_GE(g, 0);
            EXPECT_GT(face->advance(g), em / 4);
            EXPECT_LT(face->advance(g), em * 1.5);
            const text::GlyphOutline* o = face->outline(g);
            ASSERT_NE(o, nullptr);
            // Three edges are the fewest straight ones that can enclose an area.
            ASSERT_GE(o->edges.size(), 3u);
            // Ink above the baseline (y points down), within the EM box.
            double top = 0, bottom = -em;
            // Only the edges' end points are measured. With an EM of 1000 units, an 'A' 700 high
            // standing on the baseline gives top -700, beyond the -500 required, and bottom 0,
            // within the 50 allowed below the baseline.
            for (const text::OutlineEdge& e : o->edges) {
                top = std::min({top, e.y0, e.y1});
                bottom = std::max({bottom, e.y0, e.y1});
            }
            EXPECT_LT(top, -em / 2);
            EXPECT_LE(bottom, em / 20);
            // The same face comes back: faces are opened once.
            EXPECT_EQ(deviceFont(family, style & 1, style & 2), face);
        }
    }
}

// A narrow and a wide letter stand in for the whole face: equal advances for both show a fixed
// pitch. A carriage return must give -1, the index that means no glyph, so that nothing is drawn
// for it.
TEST(DeviceFonts, MonoAdvancesAreEqualAndControlCharactersHaveNoGlyph) {
    const text::FontFace* mono = deviceFont(FontFamily::Mono, false, false);
    ASSERT_NE(mono, nullptr);
    EXPECT_EQ(mono->advance(mono->glyphIndex(u'i')), mono->advance(mono->glyphIndex(u'W')));
    EXPECT_EQ(mono->glyphIndex(u'\r'), -1);
}

}  // namespace
}  // namespace flash::platform
