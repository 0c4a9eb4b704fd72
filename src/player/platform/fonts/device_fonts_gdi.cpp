// Device fonts on Windows: glyph outlines from GDI (GetGlyphOutline, unhinted, at the font's
// EM size so that the values are in font units).
#include <windows.h>

#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/fonts/device_fonts.h"
#include "platform/fonts/outline_builder.h"

namespace flash::platform {

namespace {

// The fraction is unsigned and counts upward from the whole part, also for negatives: -1.25 is
// value -2 with fract 49152, that is -2 + 0.75.
double fixedToDouble(const FIXED& f) { return f.value + f.fract / 65536.0; }

// Owns a memory DC and the font that open() left selected in it; every glyph query depends on that
// selection. As the font is created at its EM size, GDI's values are already font units.
class GdiFace : public text::FontFace {
public:
    GdiFace(HDC dc, HFONT font, double em, double ascent, double descent, double leading, bool synthItalic)
        : dc_(dc), font_(font), em_(em), ascent_(ascent), descent_(descent), leading_(leading),
          shear_(synthItalic ? 0.2 : 0) {}
    ~GdiFace() override {
        DeleteObject(font_);
        DeleteDC(dc_);
    }
    double unitsPerEm() const override { return em_; }
    double ascent() const override { return ascent_; }
    double descent() const override { return descent_; }
    double leading() const override { return leading_; }
    int glyphIndex(char16_t c) const override {
        if (c < 0x20 && c != '\t') return -1;
        // With GGI_MARK_NONEXISTING_GLYPHS, GDI writes 0xFFFF for a character the font lacks.
        WORD index = 0xFFFF;
        WCHAR ch = static_cast<WCHAR>(c);
        if (GetGlyphIndicesW(dc_, &ch, 1, &index, GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR || index == 0xFFFF)
            return -1;
        return static_cast<int>(c);  // the character itself names the glyph
    }
    double advance(int glyph) const override { return load(glyph).advance; }
    bool wholePixelAdvances() const override { return true; }
    // Points into the cache, so it holds until a load empties the cache.
    const text::GlyphOutline* outline(int glyph) const override { return &load(glyph).outline; }

private:
    struct Entry {
        double advance = 0;
        text::GlyphOutline outline;
    };
    // Returns the cached glyph or asks GDI for it. Failures are cached too, as advance 0 with no
    // edges.
    const Entry& load(int glyph) const {
        auto it = cache_.find(glyph);
        if (it != cache_.end()) return it->second;
        Entry e;
        GLYPHMETRICS gm{};
        // FIXED stores the fraction first, so {0, 1} is 1.0 and this is the identity matrix that
        // GetGlyphOutlineW needs even when nothing is transformed.
        MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
        // GGO_GLYPH_INDEX is not passed below, so GDI reads this as a character code, which is
        // what glyphIndex hands out.
        UINT ch = static_cast<UINT>(glyph);
        // The first call, without a buffer, returns the byte count and fills the metrics; the
        // second fetches the data.
        DWORD size = GetGlyphOutlineW(dc_, ch, GGO_NATIVE | GGO_UNHINTED, &gm, 0, nullptr, &identity);
        if (size != GDI_ERROR) {
            e.advance = gm.gmCellIncX;
            // Size 0 is a glyph without contours, such as a space: it keeps its advance and an
            // empty outline. Data of 1 MiB or more is not read.
            if (size > 0 && size < (1u << 20)) {
                std::vector<char> buf(size);
                if (GetGlyphOutlineW(dc_, ch, GGO_NATIVE | GGO_UNHINTED, &gm, size, buf.data(), &identity) != GDI_ERROR)
                    decode(buf, e.outline);
            }
        }
        if (cache_.size() > 20000) cache_.clear();
        return cache_.emplace(glyph, std::move(e)).first->second;
    }
    // The buffer holds one block per contour: a TTPOLYGONHEADER with the start point, then
    // TTPOLYCURVE records up to the block's cb bytes. Each record continues from the last point of
    // the one before.
    void decode(const std::vector<char>& buf, text::GlyphOutline& out) const {
        OutlineBuilder b(out, shear_);
        size_t pos = 0;
        while (pos + sizeof(TTPOLYGONHEADER) <= buf.size()) {
            const auto* h = reinterpret_cast<const TTPOLYGONHEADER*>(buf.data() + pos);
            size_t end = pos + h->cb;
            // A cb below the header size would stall the loop (cb 0 would never advance pos), and
            // an end past the buffer would read beyond it.
            if (h->cb < sizeof(TTPOLYGONHEADER) || end > buf.size()) break;
            double x = fixedToDouble(h->pfxStart.x), y = fixedToDouble(h->pfxStart.y);
            b.moveTo(x, y);
            size_t p = pos + sizeof(TTPOLYGONHEADER);
            // TTPOLYCURVE already includes one point; taking it off leaves the 4 bytes of wType
            // and cpfx that must be present before they are read.
            while (p + sizeof(TTPOLYCURVE) - sizeof(POINTFX) <= end) {
                const auto* c = reinterpret_cast<const TTPOLYCURVE*>(buf.data() + p);
                size_t n = c->cpfx;
                // Records vary in length: 3 points take 4 + 3 * 8 = 28 bytes.
                size_t next = p + sizeof(WORD) * 2 + n * sizeof(POINTFX);
                if (next > end) break;
                if (c->wType == TT_PRIM_LINE) {
                    for (size_t k = 0; k < n; ++k) b.lineTo(fixedToDouble(c->apfx[k].x), fixedToDouble(c->apfx[k].y));
                } else if (c->wType == TT_PRIM_QSPLINE) {
                    // B-spline: on-curve points lie halfway between consecutive off-curve points.
                    for (size_t k = 0; k + 1 < n; ++k) {
                        double cx = fixedToDouble(c->apfx[k].x), cy = fixedToDouble(c->apfx[k].y);
                        double nx = fixedToDouble(c->apfx[k + 1].x), ny = fixedToDouble(c->apfx[k + 1].y);
                        // The last point of the record is on the curve and is used as it is. With
                        // points A, B, C the curves are A to the midpoint of A and B, then B to C.
                        if (k + 2 < n) {
                            nx = (cx + nx) / 2;
                            ny = (cy + ny) / 2;
                        }
                        b.quadTo(cx, cy, nx, ny);
                    }
                } else if (c->wType == TT_PRIM_CSPLINE) {
                    // Cubic points come in threes, two controls and an end point; an incomplete
                    // group is left out.
                    for (size_t k = 0; k + 2 < n; k += 3)
                        b.cubicTo(fixedToDouble(c->apfx[k].x), fixedToDouble(c->apfx[k].y),
                                  fixedToDouble(c->apfx[k + 1].x), fixedToDouble(c->apfx[k + 1].y),
                                  fixedToDouble(c->apfx[k + 2].x), fixedToDouble(c->apfx[k + 2].y));
                }
                p = next;
            }
            // The format leaves the edge back to the start point implicit; close() adds it when
            // the pen is elsewhere.
            b.close();
            // Continues from cb, not from p, so a record that broke the inner loop does not
            // misplace the next contour.
            pos = end;
        }
    }

    HDC dc_;
    HFONT font_;
    double em_, ascent_, descent_, leading_, shear_;
    mutable std::unordered_map<int, Entry> cache_;
};

// The fonts of each family, best first. GDI substitutes a missing face silently, so each
// candidate is checked by the name of the face it gave.
std::vector<const wchar_t*> candidates(FontFamily f) {
    switch (f) {
    case FontFamily::Sans: return {L"Arial", L"Liberation Sans", L"DejaVu Sans", L"Tahoma"};
    case FontFamily::Mono: return {L"Courier New", L"Liberation Mono", L"DejaVu Sans Mono", L"Lucida Console"};
    default: return {L"Times New Roman", L"Liberation Serif", L"DejaVu Serif"};
    }
}

// Returns the first candidate that GDI really provides, or the first name when none matches. The
// names are string literals, so the pointer outlives the vector. Checked at normal weight for
// every style.
const wchar_t* faceName(FontFamily f) {
    std::vector<const wchar_t*> names = candidates(f);
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return names.front();
    const wchar_t* chosen = names.front();
    for (const wchar_t* n : names) {
        // The negative height asks for a character height, without internal leading; the size
        // itself does not matter for the name check.
        HFONT font = CreateFontW(-64, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_ONLY_PRECIS,
                                 CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, n);
        if (!font) continue;
        HGDIOBJ old = SelectObject(dc, font);
        wchar_t got[LF_FACESIZE] = {};
        GetTextFaceW(dc, LF_FACESIZE, got);
        // GDI does not delete an object that is selected into a DC, so the old font goes back in
        // first.
        SelectObject(dc, old);
        DeleteObject(font);
        if (lstrcmpiW(got, n) == 0) {
            chosen = n;
            break;
        }
    }
    DeleteDC(dc);
    return chosen;
}

// Each failure path releases the DC and returns null; on success the DC and the font pass to the
// GdiFace.
GdiFace* open(FontFamily family, bool bold, bool italic) {
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return nullptr;
    const wchar_t* name = faceName(family);
    // First at any size to learn the EM square, then again at the EM size.
    HFONT probe = CreateFontW(-1024, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, italic, 0, 0, DEFAULT_CHARSET, OUT_TT_ONLY_PRECIS,
                              CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, name);
    if (!probe) {
        DeleteDC(dc);
        return nullptr;
    }
    HGDIOBJ old = SelectObject(dc, probe);
    OUTLINETEXTMETRICW otm{};
    otm.otmSize = sizeof otm;
    UINT em = GetOutlineTextMetricsW(dc, sizeof otm, &otm) ? otm.otmEMSquare : 0;
    SelectObject(dc, old);
    DeleteObject(probe);
    // 0 means that the outline metrics could not be read; 16384 is the largest EM square TrueType
    // allows.
    if (em == 0 || em > 16384) {
        DeleteDC(dc);
        return nullptr;
    }
    // At height -em one logical unit equals one font unit: with an EM of 2048, a point at 2048
    // lies one EM above the baseline.
    HFONT font = CreateFontW(-static_cast<int>(em), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, italic, 0, 0, DEFAULT_CHARSET,
                             OUT_TT_ONLY_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, name);
    if (!font) {
        DeleteDC(dc);
        return nullptr;
    }
    // Left selected on purpose: the metrics below and all later glyph queries of the face read it
    // from this DC.
    SelectObject(dc, font);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    // GDI draws italics itself when asked for them, so no shear is added here.
    return new GdiFace(dc, font, em, tm.tmAscent, tm.tmDescent, tm.tmExternalLeading, false);
}

}  // namespace

const text::FontFace* deviceFont(FontFamily family, bool bold, bool italic) {
    static std::map<int, std::unique_ptr<GdiFace>> faces;
    // Two low bits for the style, the family above them: Serif bold is 1 * 4 + 2 = 6.
    int key = static_cast<int>(family) * 4 + (bold ? 2 : 0) + (italic ? 1 : 0);
    auto it = faces.find(key);
    if (it != faces.end()) return it->second.get();
    GdiFace* out = open(family, bold, italic);
    // A null result is kept as well, so open() runs once per key.
    faces[key].reset(out);
    return out;
}

bool useDeviceFontFile(const std::string&) { return false; }

}  // namespace flash::platform
