// Fonts with embedded glyph outlines (DefineFont 1-3) with their info tags (DefineFontInfo 1-2,
// DefineFontName, DefineFontAlignZones), static text (DefineText 1-2) and edit text fields
// (DefineEditText).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records.h"
#include "shape.h"

namespace flash::swf {

class BitReader;

struct KerningPair {
    uint16_t left = 0, right = 0;  // character codes
    int16_t adjustment = 0;        // EM units
};

// One glyph's alignment zones (DefineFontAlignZones); kept for completeness, hinting is off.
struct AlignZone {
    float xStart = 0, xRange = 0, yStart = 0, yRange = 0;
    bool hasX = false, hasY = false;
};

struct Font {
    uint16_t id = 0;
    int version = 1;  // DefineFont, DefineFont2 or DefineFont3
    std::string name;
    bool bold = false, italic = false, hasLayout = false;
    bool smallText = false, shiftJis = false, ansi = false, wideCodes = false;
    uint8_t language = 0;
    std::string fullName, copyright;   // DefineFontName
    std::vector<KerningPair> kerning;  // with layout
    std::vector<Rect> glyphBounds;     // with layout
    std::vector<AlignZone> zones;      // DefineFontAlignZones
    uint8_t csmTableHint = 0;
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

// An edit text field as defined (DefineEditText). Sizes in twips.
struct EditText {
    uint16_t id = 0;
    Rect bounds;
    bool hasText = false, wordWrap = false, multiline = false, password = false, readOnly = false;
    bool autoSize = false, noSelect = false, border = false, wasStatic = false, html = false;
    bool useOutlines = false;
    std::optional<uint16_t> fontId;
    std::string fontClass;
    uint16_t fontHeight = 240;
    std::optional<Rgba> color;
    std::optional<uint16_t> maxLength;
    bool hasLayout = false;
    uint8_t align = 0;  // 0 left, 1 right, 2 center, 3 justify
    uint16_t leftMargin = 0, rightMargin = 0;
    int16_t indent = 0;  // stored unsigned, read as signed as the reference player does
    int16_t leading = 0;
    std::string variableName;
    std::string initialText;
};

bool parseFont(BitReader& r, int version, Font& out);            // whole DefineFont/2/3 body
bool parseStaticText(BitReader& r, int version, StaticText& out);  // whole DefineText/2 body
bool parseEditText(BitReader& r, EditText& out);                   // whole DefineEditText body
// The info tags change a font defined before them; they return the font id they address
// (read from the body) through fontId and change `font` only when the ids match.
uint16_t infoTagFontId(const uint8_t* body, size_t size);
void applyFontInfo(BitReader& r, int version, Font& font);   // DefineFontInfo / DefineFontInfo2
void applyFontName(BitReader& r, Font& font);                // DefineFontName
void applyAlignZones(BitReader& r, Font& font);              // DefineFontAlignZones

}  // namespace flash::swf
