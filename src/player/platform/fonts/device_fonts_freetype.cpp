// Device fonts on Linux: the DejaVu fonts through FreeType, unhinted outlines in font units.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/fonts/device_fonts.h"
#include "platform/fonts/outline_builder.h"

namespace flash::platform {

namespace {

// Set up on the first call; a failed start is remembered as null, so callers test for it. The
// handle is never released, because FT_Done_FreeType would also destroy the faces that the static
// map in deviceFont still owns.
FT_Library library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return lib;
}

// Owns its FT_Face and loads glyphs on demand. The const methods still write to the cache and to
// the face's single glyph slot, which is why one face must not serve two threads.
class FreeTypeFace : public text::FontFace {
public:
    // windowsMetrics: the ascent and descent Windows gives the font (its clipping metrics),
    // which place the reference player's lines of that very font. Otherwise the typographic
    // ones: with them DejaVu's lines sit where the reference player's default font puts them,
    // where DejaVu's larger clipping metrics would push every line down.
    FreeTypeFace(FT_Face face, bool synthItalic, bool windowsMetrics = false)
        : face_(face), shear_(synthItalic ? 0.2 : 0), windowsMetrics_(windowsMetrics) {
        ascent_ = face->ascender;
        // FreeType gives the descender as a negative number below the baseline; descent_ is kept
        // as a positive distance.
        descent_ = -face->descender;
        // FreeType reports version 0xFFFF for a font without an OS/2 table; the ascender and
        // descender set above then stay.
        if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF) {
            if (windowsMetrics && os2->usWinAscent > 0) {
                ascent_ = os2->usWinAscent;
                // Already a positive distance, unlike sTypoDescender below, so it is taken without
                // a sign change.
                descent_ = os2->usWinDescent;
            } else if (!windowsMetrics) {
                if (os2->sTypoAscender > 0) ascent_ = os2->sTypoAscender;
                if (os2->sTypoDescender < 0) descent_ = -os2->sTypoDescender;
            }
        }
    }
    ~FreeTypeFace() override { FT_Done_Face(face_); }

    double unitsPerEm() const override { return face_->units_per_EM; }
    double ascent() const override { return ascent_; }
    double descent() const override { return descent_; }
    double leading() const override {
        // The line gap is what the line height has beyond ascender plus depth: height 1200,
        // ascender 900 and descender -250 give 50. A negative gap becomes 0.
        return std::max(0, face_->height - (face_->ascender - face_->descender));
    }
    int glyphIndex(char16_t c) const override {
        if (c < 0x20 && c != '\t') return -1;
        FT_UInt g = FT_Get_Char_Index(face_, c);
        // Glyph 0 is the font's missing-glyph box, so it is reported as -1, no glyph.
        return g == 0 ? -1 : static_cast<int>(g);
    }
    double advance(int glyph) const override { return load(glyph).advance; }
    bool wholePixelAdvances() const override { return true; }
    bool wholePixelExtents() const override { return windowsMetrics_; }
    // The pointer leads into the cache. Adding glyphs leaves it valid, since unordered_map does
    // not move its elements, but a load that empties the cache ends its life.
    const text::GlyphOutline* outline(int glyph) const override { return &load(glyph).outline; }

private:
    struct Entry {
        double advance = 0;
        text::GlyphOutline outline;
    };
    // Returns the cached glyph or loads it. A negative or unloadable glyph is cached as well, with
    // advance 0 and no edges, so it is not tried again.
    const Entry& load(int glyph) const {
        auto it = cache_.find(glyph);
        if (it != cache_.end()) return it->second;
        Entry e;
        // FT_LOAD_NO_SCALE keeps advances and points in font units, so one entry serves every text
        // size.
        if (glyph >= 0 && FT_Load_Glyph(face_, static_cast<FT_UInt>(glyph), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING |
                                                                                 FT_LOAD_NO_BITMAP) == 0) {
            e.advance = face_->glyph->metrics.horiAdvance;
            // A glyph in another format keeps its advance but has an empty outline.
            if (face_->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
                OutlineBuilder b(e.outline, shear_);
                // Zeroed so that shift and delta are 0 and the points arrive unchanged. The
                // callbacks capture nothing, as C function pointers require; the builder reaches
                // them through the user pointer, and returning 0 lets the walk go on.
                FT_Outline_Funcs funcs{};
                funcs.move_to = [](const FT_Vector* to, void* u) {
                    static_cast<OutlineBuilder*>(u)->moveTo(to->x, to->y);
                    return 0;
                };
                funcs.line_to = [](const FT_Vector* to, void* u) {
                    static_cast<OutlineBuilder*>(u)->lineTo(to->x, to->y);
                    return 0;
                };
                funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* u) {
                    static_cast<OutlineBuilder*>(u)->quadTo(c->x, c->y, to->x, to->y);
                    return 0;
                };
                funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
                    static_cast<OutlineBuilder*>(u)->cubicTo(c1->x, c1->y, c2->x, c2->y, to->x, to->y);
                    return 0;
                };
                FT_Outline_Decompose(&face_->glyph->outline, &funcs, &b);
                // FreeType has no callback for the end of a contour. moveTo closes the one before
                // it, so the last contour needs this call, which adds nothing when the pen is
                // already back at the start.
                b.close();
            }
        }
        if (cache_.size() > 20000) cache_.clear();  // bounded: a movie may ask for every glyph
        // Inserted after the possible clear, so the returned reference is to a live entry.
        return cache_.emplace(glyph, std::move(e)).first->second;
    }

    FT_Face face_;
    // Share of a point's height that is added to its x: with 0.2, a point 1000 units above the
    // baseline moves 200 units right.
    double shear_;
    bool windowsMetrics_;
    double ascent_ = 0, descent_ = 0;
    mutable std::unordered_map<int, Entry> cache_;
};

// Candidate files per family, best first. DejaVu Sans Condensed has about the widths of
// Arial and the other common sans fonts; plain DejaVu Sans is the fallback when only the
// core DejaVu package is installed.
std::vector<std::string> filesFor(FontFamily f, bool bold) {
    switch (f) {
    case FontFamily::Sans:
        return bold ? std::vector<std::string>{"DejaVuSansCondensed-Bold.ttf", "DejaVuSans-Bold.ttf"}
                    : std::vector<std::string>{"DejaVuSansCondensed.ttf", "DejaVuSans.ttf"};
    case FontFamily::Mono: return {bold ? "DejaVuSansMono-Bold.ttf" : "DejaVuSansMono.ttf"};
    default: return {bold ? "DejaVuSerif-Bold.ttf" : "DejaVuSerif.ttf"};
    }
}

// Path set by useDeviceFontFile; empty means that the DejaVu files are used.
std::string& fontFileOverride() {
    static std::string path;
    return path;
}

}  // namespace

// Opens the file just to test it and closes it again; deviceFont opens its own faces from the
// stored path. A failure leaves an earlier override in place.
bool useDeviceFontFile(const std::string& path) {
    FT_Library lib = library();
    FT_Face face = nullptr;
    if (!lib || path.empty() || FT_New_Face(lib, path.c_str(), 0, &face) != 0) return false;
    // Must be read before FT_Done_Face frees the face.
    const bool scalable = FT_IS_SCALABLE(face);
    FT_Done_Face(face);
    if (!scalable) return false;
    fontFileOverride() = path;
    return true;
}

const text::FontFace* deviceFont(FontFamily family, bool bold, bool italic) {
    static std::map<int, std::unique_ptr<FreeTypeFace>> faces;
    // The family takes the bits above the two style bits, so no two combinations share a key: Mono
    // bold italic is 2 * 4 + 2 + 1 = 11.
    int key = static_cast<int>(family) * 4 + (bold ? 2 : 0) + (italic ? 1 : 0);
    auto it = faces.find(key);
    if (it != faces.end()) return it->second.get();
    FreeTypeFace* out = nullptr;
    if (FT_Library lib = library(); lib && !fontFileOverride().empty()) {
        // One face for every family and style; italics are slanted as for DejaVu.
        FT_Face face = nullptr;
        // Bold has no effect here, and the face uses its Windows metrics. If the file no longer
        // opens, the result is null, without a fall back to DejaVu.
        if (FT_New_Face(lib, fontFileOverride().c_str(), 0, &face) == 0) out = new FreeTypeFace(face, italic, true);
    } else if (FT_Library lib = library()) {
        // Files outside, directories inside: the preferred file in the last directory still wins
        // over the second choice in the first.
        for (const std::string& file : filesFor(family, bold)) {
            for (const char* dir : {"/usr/share/fonts/truetype/dejavu/", "/usr/share/fonts/dejavu/", "/usr/share/fonts/TTF/"}) {
                std::string path = dir + file;
                FT_Face face = nullptr;
                if (FT_New_Face(lib, path.c_str(), 0, &face) == 0) {
                    // The listed files are all upright, so italic comes from the shear.
                    out = new FreeTypeFace(face, italic);
                    break;
                }
            }
            // The inner break leaves just the directory loop; this one ends the search.
            if (out) break;
        }
    }
    // Null is stored too, so a failed search is not repeated in this process.
    faces[key].reset(out);
    return out;
}

}  // namespace flash::platform
