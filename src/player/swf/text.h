// Fonts with embedded glyph outlines (DefineFont 1-3) and static text (DefineText 1-2).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records.h"
#include "shape.h"

namespace flash::swf {

class BitReader;

struct Font {
    uint16_t id = 0;
    int version = 1;  // DefineFont, DefineFont2 or DefineFont3
    std::string name;
    bool bold = false, italic = false, hasLayout = false;
    // Glyph outlines in EM units: 1024 per EM (DefineFont3: 20480). Style 1 is the glyph fill.
    std::vector<std::vector<ShapeRecord>> glyphs;
    std::vector<uint16_t> codes;      // character code of each glyph (DefineFont2/3)
    int16_t ascent = 0, descent = 0, leading = 0;
    std::vector<int16_t> advances;    // with layout
    double emSquare() const { return version >= 3 ? 20480.0 : 1024.0; }
};

struct GlyphEntry {
    uint32_t index = 0;
    int32_t advance = 0;  // twips
};

struct TextRecord {
    std::optional<uint16_t> fontId;
    std::optional<Rgba> color;
    std::optional<int16_t> xOffset, yOffset;
    uint16_t height = 0;  // twips, set with the font
    std::vector<GlyphEntry> glyphs;
};

struct StaticText {
    uint16_t id = 0;
    int version = 1;  // DefineText or DefineText2
    Rect bounds;
    Matrix matrix;
    std::vector<TextRecord> records;
};

bool parseFont(BitReader& r, int version, Font& out);            // whole DefineFont/2/3 body
bool parseStaticText(BitReader& r, int version, StaticText& out);  // whole DefineText/2 body

}  // namespace flash::swf
