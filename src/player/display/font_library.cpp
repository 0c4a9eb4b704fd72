/*
 * Turns a movie's embedded fonts into faces that text layout can measure and draw, and passes
 * other names on to the platform's device fonts. A lookup by name or id ends in byId, which builds
 * one face per font and keeps it, so the pointers handed out stay valid as long as the library
 * does. A face refers to the movie's font data instead of copying it, so the movie must outlive
 * both. Glyph outlines and anti-aliasing settings are worked out when first asked for.
 */
#include "display/font_library.h"

#include <algorithm>
#include <cctype>

#include "platform/fonts/device_fonts.h"
#include "swf/bit_reader.h"
#include "swf/tags.h"

namespace flash::display {

namespace {
// The casts matter because std::tolower is undefined for negative char values, which bytes above
// 127 can be.
bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}
}  // namespace

text::GlyphOutline convertGlyph(const std::vector<swf::ShapeRecord>& records) {
    text::GlyphOutline out;
    double x = 0, y = 0;
    bool fill0 = false, fill1 = false;
    for (const swf::ShapeRecord& r : records) {
        if (r.kind == swf::ShapeRecord::Kind::StyleChange) {
            if (r.hasMove) {
                x = r.x;
                y = r.y;
            }
            // Fills persist until a later record changes them; only filled or not filled is kept
            // of the style index.
            if (r.hasFill0) fill0 = r.fill0 != 0;
            if (r.hasFill1) fill1 = r.fill1 != 0;
            continue;
        }
        text::OutlineEdge e;
        e.x0 = x;
        e.y0 = y;
        if (r.kind == swf::ShapeRecord::Kind::Curve) {
            e.curved = true;
            // Deltas chain: from (10,10), control delta (5,0) and anchor delta (5,5) give control
            // (15,10) and end (20,15).
            e.cx = x + r.cx;
            e.cy = y + r.cy;
            e.x1 = e.cx + r.x;
            e.y1 = e.cy + r.y;
        } else {
            e.x1 = x + r.x;
            e.y1 = y + r.y;
            // A straight edge gets its midpoint as control point, so curve code run on it still
            // yields the line.
            e.cx = (e.x0 + e.x1) / 2;
            e.cy = (e.y0 + e.y1) / 2;
        }
        e.fillLeft = fill0;
        e.fillRight = fill1;
        x = e.x1;
        y = e.y1;
        // An edge with the same state on both sides bounds nothing and is dropped, but the pen has
        // already moved past it.
        if (fill0 != fill1) out.edges.push_back(e);
    }
    return out;
}

EmbeddedFace::EmbeddedFace(const swf::Font& font) : font_(font) {
    // emplace keeps the first glyph of a repeated code, whereas a repeated kerning pair below
    // keeps its last adjustment.
    for (size_t i = 0; i < font.codes.size() && i < font.glyphs.size(); ++i) byCode_.emplace(font.codes[i], static_cast<int>(i));
    for (const swf::KerningPair& k : font.kerning) kerning_[{k.left, k.right}] = k.adjustment;
    outlines_.resize(font.glyphs.size());
}

double EmbeddedFace::ascent() const {
    // Ascent and descent both zero count as missing layout data; a 1000-unit em then gets 900 here
    // and 200 in descent().
    if (font_.hasLayout && (font_.ascent || font_.descent)) return font_.ascent;
    return font_.emSquare() * 0.9;
}

double EmbeddedFace::descent() const {
    if (font_.hasLayout && (font_.ascent || font_.descent)) return font_.descent;
    return font_.emSquare() * 0.2;
}

int EmbeddedFace::glyphIndex(char16_t c) const {
    auto it = byCode_.find(c);
    return it == byCode_.end() ? -1 : it->second;
}

double EmbeddedFace::advance(int glyph) const {
    if (glyph < 0) return 0;
    if (static_cast<size_t>(glyph) < font_.advances.size()) return font_.advances[glyph];
    // Without layout data the glyph's own width stands in for its advance.
    const text::GlyphOutline* o = outline(glyph);
    // Starting at 0 leaves a glyph without edges, such as a space, an advance of a twentieth of
    // the em.
    double maxX = 0;
    if (o)
        for (const text::OutlineEdge& e : o->edges) maxX = std::max({maxX, e.x0, e.x1});
    return maxX + font_.emSquare() / 20;
}

double EmbeddedFace::kerning(char16_t left, char16_t right) const {
    auto it = kerning_.find({left, right});
    return it == kerning_.end() ? 0 : it->second;
}

const text::GlyphOutline* EmbeddedFace::outline(int glyph) const {
    if (glyph < 0 || static_cast<size_t>(glyph) >= outlines_.size()) return nullptr;
    auto& slot = outlines_[glyph];
    // The outlines sit behind unique_ptr and the vector keeps its size, so returned pointers stay
    // good.
    if (!slot) slot = std::make_unique<text::GlyphOutline>(convertGlyph(font_.glyphs[glyph]));
    return slot.get();
}

FontLibrary::FontLibrary(const swf::Movie& movie) : movie_(movie) {
    // The resolvers point back at this object, so it must stay at one address.
    embeddedResolver_.lib = this;
    deviceResolver_.lib = this;
}

const EmbeddedFace* FontLibrary::byId(uint16_t id) {
    auto it = faces_.find(id);
    if (it != faces_.end()) return it->second.get();
    const swf::Character* c = movie_.character(id);
    const swf::Font* f = c ? std::get_if<swf::Font>(c) : nullptr;
    std::unique_ptr<EmbeddedFace> face = f ? std::make_unique<EmbeddedFace>(*f) : nullptr;
    if (face && !face->hasGlyphs()) face.reset();
    // A failed lookup is stored as null too, so it isn't repeated.
    return (faces_[id] = std::move(face)).get();
}

const EmbeddedFace* FontLibrary::embedded(const std::string& name, bool bold, bool italic) {
    const EmbeddedFace* sameFamily = nullptr;
    for (const auto& [id, c] : movie_.dictionary) {
        const swf::Font* f = std::get_if<swf::Font>(&c);
        if (!f || f->glyphs.empty() || !sameName(f->name, name)) continue;
        const EmbeddedFace* face = byId(id);
        if (!face) continue;
        if (f->bold == bold && f->italic == italic) return face;
        // The first face of the right family but another style is the fallback, and it wins over
        // linked names, which ignore style.
        if (!sameFamily) sameFamily = face;
    }
    if (sameFamily) return sameFamily;
    // A font shared between movies is also known by the name it is exported or imported under.
    auto linked = [&](const swf::AssetLink& link) -> const EmbeddedFace* {
        return sameName(link.name, name) ? byId(link.id) : nullptr;
    };
    for (const swf::ImportAssets& imp : movie_.imports)
        for (const swf::AssetLink& link : imp.assets)
            if (const EmbeddedFace* face = linked(link)) return face;
    for (const swf::AssetLink& link : movie_.exports)
        if (const EmbeddedFace* face = linked(link)) return face;
    return nullptr;
}

const FontLibrary::TextSettings* FontLibrary::textSettings(uint16_t id) {
    if (!settingsRead_) {
        // Set before the scan, so a movie without such tags is also scanned just once.
        settingsRead_ = true;
        for (const swf::Frame& f : movie_.timeline.frames)
            for (const swf::FrameTag& t : f.tags) {
                const auto* raw = std::get_if<swf::RawTag>(&t);
                if (!raw || raw->code != swf::tag::CSMTextSettings) continue;
                swf::BitReader r(raw->body.data(), raw->body.size());
                uint16_t textId = r.u16();
                TextSettings s;
                s.advanced = r.ub(2) == 1;
                s.gridFit = static_cast<uint8_t>(std::min<uint32_t>(r.ub(3), 2));
                // These three bits complete the byte (2 + 3 + 3) before the floats.
                r.ub(3);
                s.thickness = r.f32();
                s.sharpness = r.f32();
                // A tag cut short is ignored, and the first one for a text id wins.
                if (r.ok()) settings_.emplace(textId, s);
            }
    }
    auto it = settings_.find(id);
    return it == settings_.end() ? nullptr : &it->second;
}

const text::FontFace* FontLibrary::device(const std::string& name, bool bold, bool italic) {
    return platform::deviceFont(platform::familyFor(name), bold, italic);
}

}  // namespace flash::display
