// The fonts text fields draw with: the movie's embedded fonts (DefineFont 1-3 with their info
// tags) as text::FontFace, and the device fonts of the platform for everything else.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "swf/movie.h"
#include "swf/text.h"
#include "text/layout.h"

namespace flash::display {

// One embedded font. Glyph outlines are converted on first use.
class EmbeddedFace : public text::FontFace {
public:
    explicit EmbeddedFace(const swf::Font& font);
    const swf::Font& font() const { return font_; }
    bool hasGlyphs() const { return !font_.glyphs.empty(); }

    double unitsPerEm() const override { return font_.emSquare(); }
    double ascent() const override;
    double descent() const override;
    double leading() const override { return font_.leading; }
    int glyphIndex(char16_t c) const override;
    double advance(int glyph) const override;
    double kerning(char16_t left, char16_t right) const override;
    bool pixelAligned() const override { return font_.smallText; }
    const text::GlyphOutline* outline(int glyph) const override;

private:
    const swf::Font& font_;
    std::unordered_map<char16_t, int> byCode_;
    std::map<std::pair<char16_t, char16_t>, int16_t> kerning_;
    mutable std::vector<std::unique_ptr<text::GlyphOutline>> outlines_;
};

// Converts a SWF glyph shape (font units, y down) into outline edges.
text::GlyphOutline convertGlyph(const std::vector<swf::ShapeRecord>& records);

class FontLibrary {
public:
    explicit FontLibrary(const swf::Movie& movie);

    // The embedded font with that character id, or null (also for fonts without glyphs).
    const EmbeddedFace* byId(uint16_t id);
    // An embedded font by name (case-insensitive) and style; a font of that name in another
    // style is taken when the exact style is missing. Null when the movie has none.
    const EmbeddedFace* embedded(const std::string& name, bool bold, bool italic);
    // CSMTextSettings of a text character: the anti-aliasing a field starts with.
    struct TextSettings {
        bool advanced = false;
        uint8_t gridFit = 1;  // 0 none, 1 pixel, 2 subpixel
        float thickness = 0, sharpness = 0;
    };
    const TextSettings* textSettings(uint16_t textId);

    // The device font that stands for a name.
    const text::FontFace* device(const std::string& name, bool bold, bool italic);

    // Resolvers for layout: embedded fonts only, or device fonts only.
    text::FontResolver& embeddedResolver() { return embeddedResolver_; }
    text::FontResolver& deviceResolver() { return deviceResolver_; }

private:
    struct Embedded : text::FontResolver {
        FontLibrary* lib;
        const text::FontFace* resolve(const std::string& n, bool b, bool i) override { return lib->embedded(n, b, i); }
    };
    struct Device : text::FontResolver {
        FontLibrary* lib;
        const text::FontFace* resolve(const std::string& n, bool b, bool i) override { return lib->device(n, b, i); }
    };
    const swf::Movie& movie_;
    std::map<uint16_t, std::unique_ptr<EmbeddedFace>> faces_;
    std::map<uint16_t, TextSettings> settings_;
    bool settingsRead_ = false;
    Embedded embeddedResolver_;
    Device deviceResolver_;
};

}  // namespace flash::display
