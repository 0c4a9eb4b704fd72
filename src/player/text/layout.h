// Line layout of styled text in a box: paragraphs, word wrap, alignment, margins, indents,
// leading, letter spacing, kerning, tab stops and bullets. Plain data in (styled text, the
// box, the fonts through FontFace), positioned glyph runs out. Coordinates are twips in the
// field's own space, y down, with (0, 0) at the top left of the field's box.
//
// The work is linear in the length of the text and every size is clamped, so any text (a
// megabyte of characters, a 2000-pixel font) lays out in bounded time and memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "text/styled_text.h"

namespace flash::text {

// One edge of a glyph outline in font units, y down, baseline at y = 0. fillLeft/fillRight
// say on which side the glyph's ink lies (SWF glyphs name their fill per edge).
struct OutlineEdge {
    double x0 = 0, y0 = 0, cx = 0, cy = 0, x1 = 0, y1 = 0;
    bool curved = false;
    bool fillLeft = false, fillRight = true;
};
struct GlyphOutline {
    std::vector<OutlineEdge> edges;
};

// What layout and drawing need of a font (embedded or device).
class FontFace {
public:
    virtual ~FontFace() = default;
    virtual double unitsPerEm() const = 0;
    virtual double ascent() const = 0;   // font units, positive
    virtual double descent() const = 0;  // font units, positive
    virtual double leading() const { return 0; }
    virtual int glyphIndex(char16_t c) const = 0;  // -1 when the font has no such glyph
    virtual double advance(int glyph) const = 0;   // font units
    virtual double kerning(char16_t left, char16_t right) const { (void)left; (void)right; return 0; }
    // Fonts made for small sizes place every glyph on whole pixels: each advance is rounded
    // up to a whole pixel.
    virtual bool pixelAligned() const { return false; }
    // Device fonts advance by whole pixels, each glyph's advance rounded to the nearest one;
    // a glyph that letter spacing would stop or move backwards keeps its plain advance.
    virtual bool wholePixelAdvances() const { return false; }
    // Fonts as Windows measures them: ascent and descent rounded up to whole pixels.
    virtual bool wholePixelExtents() const { return false; }
    virtual const GlyphOutline* outline(int glyph) const = 0;  // null: nothing to draw
};

// Finds the face for a format's font name and style; null when none fits (nothing is drawn,
// nothing is advanced).
class FontResolver {
public:
    virtual ~FontResolver() = default;
    virtual const FontFace* resolve(const std::string& name, bool bold, bool italic) = 0;
};

struct LayoutBox {
    double width = 2000, height = 2000;  // twips, the field's bounds
    bool wordWrap = false;
    bool multiline = false;
    bool password = false;
};

struct PlacedGlyph {
    int glyph = -1;
    double x = 0;        // of the glyph origin, twips
    double advance = 0;  // twips, including letter spacing and kerning
    uint32_t charIndex = 0;
};

struct GlyphRun {
    const FontFace* face = nullptr;
    double size = 0;  // twips per em
    uint32_t color = 0;
    bool underline = false;
    std::string url;
    double x0 = 0, x1 = 0;  // extent of the run, twips
    std::vector<PlacedGlyph> glyphs;
};

struct LayoutLine {
    uint32_t begin = 0, end = 0;  // characters [begin, end) of the text, newline excluded
    double x = 0;                 // left edge of the first glyph
    double width = 0;             // without trailing spaces
    double top = 0, baseline = 0;
    double ascent = 0, descent = 0, leading = 0;
    std::vector<GlyphRun> runs;
};

struct TextLayout {
    std::vector<LayoutLine> lines;
    // Twips, as TextField.textWidth/textHeight: trailing spaces count in the width; the last
    // line's leading counts in the height only when there is one line.
    double textWidth = 0, textHeight = 0;
};

constexpr double kGutter = 40;  // twips between the box and the text on every side
constexpr size_t kMaxLines = 100000;

TextLayout layoutText(const StyledText& text, const LayoutBox& box, FontResolver& fonts);

// Lines [first, ...) fit from the top: the number of lines whose bottom lies within the box
// when the layout is scrolled to line `first` (at least 1 when any line is left).
size_t linesThatFit(const TextLayout& layout, size_t first, double boxHeight);
// The highest scroll position (1-based, as TextField.maxscroll) that still shows the last line.
size_t maxScroll(const TextLayout& layout, double boxHeight);

}  // namespace flash::text
