/*
 * Turns a premultiplied image into its filtered copy, one filter or a whole list at a time, and
 * predicts the rectangle that copy will cover. FilterRunner::apply picks the routine for the
 * filter kind and hands it a spare pixel buffer, which becomes the result's memory. The shadow and
 * bevel families share one path: makeSpread fixes blur sizes and offset, blurredAlpha builds a
 * blurred alpha plane in the scratch, a colour table is prepared, and row templates mix it with
 * the source. applyList feeds each result to the next filter and adds up the offsets. filterBounds
 * repeats the same growth arithmetic without touching pixels, so the two must change together.
 */
#include "render/filters/filters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "render/composite.h"
#include "render/filters/filter_pixels.h"
#include "render/filters/trig.h"

namespace flash::render {

namespace {

using filter_pixels::atop;

// Merges several lambdas into one callable, so std::visit picks the one whose parameter is the
// variant's current alternative. An alternative without a lambda fails to compile, which shows
// where a new filter kind still has to be handled.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Lets the lambda types be deduced from the braces, since they have no names that could be written
// out.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Rounds halves upwards (2.5 gives 3, -2.5 gives -2) and turns NaN into 0. The limit of a million
// either way keeps the cast to int defined for infinities and huge distances.
int roundToInt(double v) {
    if (!(v == v)) return 0;
    v = std::max(-1e6, std::min(1e6, v));
    return static_cast<int>(std::floor(v + 0.5));
}

IntRect expand(const IntRect& r, int gx, int gy) { return {r.x0 - gx, r.y0 - gy, r.x1 + gx, r.y1 + gy}; }
IntRect shift(const IntRect& r, int dx, int dy) { return {r.x0 + dx, r.y0 + dy, r.x1 + dx, r.y1 + dy}; }
// An empty rectangle adds nothing to the union. Without the two tests its corner coordinates would
// still stretch the result.
IntRect unite(const IntRect& a, const IntRect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// What every blurred-alpha filter needs: the blur on each axis, the passes and the offset.
struct Spread {
    // Left at their defaults when passes is 0; the growth below is multiplied by passes and so
    // comes to 0 as well.
    BoxKernel kx, ky;
    int passes = 0;
    int gx = 0, gy = 0;  // total growth on each side
    int dx = 0, dy = 0;  // the offset of the shadow (the highlight lies at -dx, -dy)
};

// Converts filter parameters in the object's pixels to device pixels. Whatever bounds or draws a
// filter must get its Spread here with the same options, or the predicted area and the drawn image
// drift apart.
Spread makeSpread(double blurX, double blurY, int passes, double angle, double distance,
                  const FilterOptions& o) {
    Spread s;
    // A zero, negative, huge or NaN scale fails the comparison and counts as 1.
    double scale = (o.scale > 0 && o.scale < 1e4) ? o.scale : 1;
    // Scales the part of the box width beyond 1, so an axis that is sharp stays sharp at any zoom.
    // A blur of 4 at scale 2 becomes (4 - 1) * 2 + 1 = 7.
    auto scaled = [&](double b) { return b > 1 ? (b - 1) * scale + 1 : b; };
    s.passes = clampInt(passes, 0, 15);
    if (s.passes > 0) {
        s.kx = boxKernel(scaled(blurX));
        s.ky = boxKernel(scaled(blurY));
    }
    // Each pass widens the image by the kernel's growth, so 3 passes growing 2 pixels each need a
    // margin of 6 on both sides.
    s.gx = s.passes * s.kx.grow;
    s.gy = s.passes * s.ky.grow;
    // The offset is rounded to whole pixels, so the shadow can be read from the alpha plane by
    // shifting coordinates, without interpolation. The default 45 degrees and distance 4 give 2.83
    // on each axis, hence 3 and 3. Blur and glow pass a distance of 0 and skip this.
    if (distance != 0) {
        double sine, cosine;
        portableSinCos(angle, &sine, &cosine);
        s.dx = roundToInt(cosine * distance * scale);
        s.dy = roundToInt(sine * distance * scale);
    }
    return s;
}

// The area of an outer effect: the object plus its blurred copy at +offset (and at -offset too
// for bevels, whose highlight lies opposite the shadow).
IntRect outerBounds(const IntRect& r, const Spread& s, bool bothSides) {
    // For a span 0..10 with growth 2 and offset 3, the grown copy is -2..12, shifted 1..15, and
    // the union is 0..15. A bevel adds the opposite copy -5..9, giving -5..15. The object's own
    // rectangle is part of the union even in modes that do not show the source.
    IntRect grown = expand(r, s.gx, s.gy);
    IntRect out = unite(r, shift(grown, s.dx, s.dy));
    if (bothSides) out = unite(out, shift(grown, -s.dx, -s.dy));
    return out;
}

// Strength as a fixed-point factor where 256 means 1, so 1.5 becomes 384. Negative values and NaN
// give 0. The ceiling of 255 * 256 already lifts an alpha of 1 to 255, and it keeps the product in
// applyStrength well inside 32 bits.
uint32_t strength256(double strength) {
    if (!(strength > 0)) return 0;
    return static_cast<uint32_t>(std::min(255.0 * 256, std::floor(strength * 256 + 0.5)));
}
// Rounded multiplication, saturating at 255: alpha 100 with factor 384 gives (38400 + 128) >> 8 =
// 150. A factor of 256 returns the alpha unchanged.
inline uint32_t applyStrength(uint32_t a, uint32_t s256) {
    uint32_t v = (a * s256 + 128) >> 8;
    return v > 255 ? 255 : v;
}

// The area is computed in 64 bits, since the product of two large sides could overflow an int. The
// filters that grow the image test this before they allocate, and fall back to an unfiltered copy.
bool tooLarge(const IntRect& r) {
    return r.width() > kMaxFilterSide || r.height() > kMaxFilterSide ||
           static_cast<long long>(r.width()) * r.height() > kMaxFilterPixels;
}

// A result of w x h pixels in the recycled buffer's memory, for a filter that writes every
// one of them (its content starts unspecified).
FilterResult resultOf(int w, int h, PixelBuffer& recycled) {
    FilterResult res;
    res.image = std::move(recycled);
    // A moved-from buffer may be left in any valid state; assigning a fresh one leaves the caller
    // with a known empty buffer, whose memory now belongs to the result.
    recycled = PixelBuffer();
    res.image.reshape(w, h);
    return res;
}

// The fallback for filters that cannot or need not run: same size and same pixels. Rows are copied
// one by one because the source may have a stride wider than its width.
FilterResult copyOf(const FrameBuffer& src, PixelBuffer& recycled) {
    FilterResult res = resultOf(src.width, src.height, recycled);
    FrameBuffer out = res.image.view();
    for (int y = 0; y < src.height; ++y)
        std::memcpy(out.row(y), src.row(y), sizeof(Pixel) * static_cast<size_t>(src.width));
    return res;
}

// The source pixel at (x, y) in source coordinates, transparent outside.
inline Pixel sourceAt(const FrameBuffer& src, int x, int y) {
    if (x < 0 || y < 0 || x >= src.width || y >= src.height) return 0;
    return src.at(x, y);
}

// The source's alpha (or 255 - alpha) over the source grown by the blur spread, blurred. Outside
// this plane the blurred value is the constant `outside`.
struct AlphaPlane {
    // Borrowed from FilterScratch::plane, not owned. The next blurredAlpha call with the same
    // scratch overwrites or moves that memory, so one plane must be used up before another is
    // built.
    const uint8_t* data = nullptr;
    // In source coordinates: x0 and y0 are negative by the blur's growth, and (0, 0) is the
    // source's first pixel.
    IntRect rect;
    uint8_t outside = 0;
    int width = 0;
    // n values from (x, y) rightwards.
    void sampleRow(int y, int x, int n, uint8_t* out) const {
        // The requested row may lie wholly above or below the plane, because the shadow's offset
        // shifts the reading position away from it.
        if (y < rect.y0 || y >= rect.y1) {
            std::memset(out, outside, static_cast<size_t>(n));
            return;
        }
        const uint8_t* row = data + static_cast<size_t>(y - rect.y0) * width;
        // [x, x + n) is outside before rect.x0, inside up to rect.x1, outside after.
        const int in0 = std::min(std::max(rect.x0, x), x + n), in1 = std::max(std::min(rect.x1, x + n), in0);
        // With the plane at -2..12 and 20 values asked for from x = -5, this fills 3, copies 14
        // and fills 3. The clamping of in0 and in1 makes the three lengths add up to n even when
        // the run misses the plane entirely: one fill then takes all of it and the others are
        // empty.
        std::memset(out, outside, static_cast<size_t>(in0 - x));
        if (in1 > in0) std::memcpy(out + (in0 - x), row + (in0 - rect.x0), static_cast<size_t>(in1 - in0));
        std::memset(out + (in1 - x), outside, static_cast<size_t>(x + n - in1));
    }
    uint8_t at(int x, int y) const {
        if (x < rect.x0 || y < rect.y0 || x >= rect.x1 || y >= rect.y1) return outside;
        return data[static_cast<size_t>(y - rect.y0) * width + (x - rect.x0)];
    }
};

// Copies the source's alpha into the middle of a plane with a margin of gx and gy, blurs it in
// place and inverts it if asked. Inner shadows use the inverted form, because their shade falls
// inside the object from where the object is missing.
AlphaPlane blurredAlpha(const FrameBuffer& src, const Spread& s, bool inverted, FilterScratch& scratch) {
    std::vector<uint8_t>& plane = scratch.plane;
    AlphaPlane p;
    p.rect = expand(IntRect{0, 0, src.width, src.height}, s.gx, s.gy);
    p.width = p.rect.width();
    // Resizing keeps the previous filter's values in the reused memory, so every byte has to be
    // written below before the blur reads it.
    plane.resize(static_cast<size_t>(p.width) * p.rect.height());
    // Only the margin the blur spreads into starts at zero; the rest takes the source's alpha.
    const size_t marginRows = static_cast<size_t>(s.gy) * p.width;
    // The gy rows above and the gy rows below the source; the side margins are cleared row by row
    // in the loop.
    std::memset(plane.data(), 0, marginRows);
    std::memset(plane.data() + plane.size() - marginRows, 0, marginRows);
    for (int y = 0; y < src.height; ++y) {
        uint8_t* line = plane.data() + static_cast<size_t>(y + s.gy) * p.width;
        std::memset(line, 0, static_cast<size_t>(s.gx));
        std::memset(line + s.gx + src.width, 0, static_cast<size_t>(s.gx));
        uint8_t* row = line + s.gx;
        const Pixel* in = src.row(y);
        int x = 0;
#ifdef FLASH_RENDER_SSE2
        for (; x + 16 <= src.width; x += 16) {
            // After the shift each lane holds 0..255, so neither of the saturating packs that
            // narrow it to 16 and then 8 bits can change a value.
            auto alphas = [&](int i) { return _mm_srli_epi32(simd::load(in + x + i), 24); };
            const __m128i lo = _mm_packs_epi32(alphas(0), alphas(4)), hi = _mm_packs_epi32(alphas(8), alphas(12));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_packus_epi16(lo, hi));
        }
#endif
        for (; x < src.width; ++x) row[x] = static_cast<uint8_t>(in[x] >> 24);
    }
    // One channel per pixel, so the stride in bytes equals the width. The last two arguments are
    // the rows that hold the source, the others being zero at this point.
    boxBlur(plane.data(), p.width, p.rect.height(), p.width, 1, s.kx, s.ky, s.passes, scratch.blur, s.gy,
            s.gy + src.height);
    if (inverted) {
        // The blur of the inverted alpha is the inverted blur of the alpha (the weights sum to
        // one), and far outside the object the inverted alpha is 255.
        for (auto& v : plane) v = static_cast<uint8_t>(255 - v);
        // Must change together with the inversion above: reads beyond the plane then see a full
        // 255, as they would far away from the object.
        p.outside = 255;
    }
    p.data = plane.data();
    return p;
}

// What shadowFilter needs beyond the geometry, so that drop shadow, glow and gradient glow can
// share it.
struct ShadowParams {
    Pixel color = 0;               // premultiplied, used when lut is null
    // Points to 256 premultiplied colours owned by the caller, which must stay alive during the
    // call. The index is the alpha after strength has been applied.
    const Pixel* lut = nullptr;    // gradient glow: colour by alpha
    uint32_t strength = 256;
    bool inner = false, knockout = false, composite = true;
};

// Outer draws the source over the shadow, OuterKnockout keeps the shadow only where the source is
// transparent, and OuterAlone shows the whole shadow without the source. Inner lays the shadow on
// the source within its alpha, and InnerAlone shows that clipped shadow by itself. The mode is a
// template argument, so the inner loops carry no run-time choice.
enum class ShadowMode { Outer, OuterKnockout, OuterAlone, Inner, InnerAlone };

// One row of a shadow: alphas are the blurred (and offset) alpha, shade the shadow colour by
// that alpha, src the source row (null: transparent).
template <ShadowMode M>
void shadeRow(Pixel* o, const uint8_t* alphas, const Pixel* shade, const Pixel* src, int n) {
    constexpr bool inner = M == ShadowMode::Inner || M == ShadowMode::InnerAlone;
    if (!src) {
        // Over nothing every outer mode shows the shadow alone; inside nothing, nothing.
        if (inner) {
            // The length is held at zero or above because a negative n would turn into an enormous
            // size_t; the loops below simply do not run in that case.
            std::memset(o, 0, sizeof(Pixel) * static_cast<size_t>(std::max(n, 0)));
            return;
        }
        int i = 0;
#ifdef FLASH_RENDER_SSE2
        for (; i + 4 <= n; i += 4) simd::store(o + i, filter_pixels::x4::gather(shade, alphas + i));
#endif
        for (; i < n; ++i) o[i] = shade[alphas[i]];
        return;
    }
    int i = 0;
#ifdef FLASH_RENDER_SSE2
    namespace x4 = filter_pixels::x4;
    // Where the shadow has no alpha it has no colour: the source as it is, or nothing where
    // the source is not shown. Outside, an opaque source hides the shadow.
    const bool noneIsClear = shade[0] == 0;
    constexpr bool sourceShows = M == ShadowMode::Outer || M == ShadowMode::Inner;
    for (; i + 4 <= n; i += 4) {
        const __m128i sp = simd::load(src + i);
        int32_t four;
        // Reads four alphas as one integer, without any alignment demand, so one comparison tells
        // whether all of them are zero.
        std::memcpy(&four, alphas + i, 4);
        // An inner gradient glow can have a colour at alpha 0, which makes noneIsClear false and
        // sends such pixels through the full mixing. For outer shadows entry 0 is transparent, as
        // shadowFilter builds the table that way.
        if ((four == 0 && noneIsClear) || (M == ShadowMode::Outer && simd::opaqueMask(sp) == 0xFFFF)) {
            simd::store(o + i, sourceShows ? sp : _mm_setzero_si128());
            continue;
        }
        const __m128i sh = x4::gather(shade, alphas + i);
        __m128i v;
        if (M == ShadowMode::Outer) v = x4::over(sh, sp);
        else if (M == ShadowMode::OuterKnockout) v = x4::scaleByAlpha<true>(sh, sp);
        else if (M == ShadowMode::OuterAlone) v = sh;
        else if (M == ShadowMode::Inner) v = x4::atop(sp, sh);
        else v = x4::scaleByAlpha<false>(sh, sp);
        simd::store(o + i, v);
    }
#endif
    // Finishes the last one to three pixels of a run, or does the whole run without SSE2. The
    // formulas must stay in step with the vector branch, or the ends of rows would differ from the
    // rest.
    for (; i < n; ++i) {
        Pixel sp = src[i];
        uint32_t spa = sp >> 24;
        Pixel sh = shade[alphas[i]];
        Pixel v;
        if (M == ShadowMode::Outer) v = over(sh, sp);
        else if (M == ShadowMode::OuterKnockout) v = scalePixel(sh, 255 - spa);
        else if (M == ShadowMode::OuterAlone) v = sh;
        else if (M == ShadowMode::Inner) v = atop(sp, sh);
        else v = scalePixel(sh, spa);
        o[i] = v;
    }
}

// Drop shadow, glow and gradient glow: a blurred, offset, coloured copy of the alpha.
FilterResult shadowFilter(const FrameBuffer& src, const Spread& s, const ShadowParams& p,
                          FilterScratch& scratch, PixelBuffer& recycled) {
    const IntRect srcRect{0, 0, src.width, src.height};
    // An inner shadow cannot leave the object, so its result has the source's size; an outer one
    // gets room for the blurred, shifted copy.
    const IntRect r = p.inner ? srcRect : outerBounds(srcRect, s, false);
    if (tooLarge(r)) return copyOf(src, recycled);
    AlphaPlane a = blurredAlpha(src, s, p.inner, scratch);
    FilterResult res = resultOf(r.width(), r.height(), recycled);
    res.offsetX = r.x0;
    res.offsetY = r.y0;
    FrameBuffer out = res.image.view();
    // The shadow colour for each blurred alpha, strength applied. Outside the object a shadow
    // whose alpha comes to nothing leaves the source as it is, so it is transparent here.
    Pixel shade[256];
    // Precomputing all 256 alphas leaves one table read per pixel. With strength 2, a blurred
    // alpha of 100 becomes 200 and selects the colour for 200. For inner shadows alpha 0 still
    // goes through the gradient, whose first entry may be visible.
    for (uint32_t v = 0; v < 256; ++v) {
        uint32_t sa = applyStrength(v, p.strength);
        shade[v] = (sa == 0 && !p.inner) ? 0 : (p.lut ? p.lut[sa] : scalePixel(p.color, sa));
    }
    // For inner shadows knockout and a hidden source come to the same picture. For outer ones
    // knockout is tested first, so it wins over compositeSource.
    const ShadowMode mode = p.inner ? ((p.knockout || !p.composite) ? ShadowMode::InnerAlone : ShadowMode::Inner)
                            : p.knockout  ? ShadowMode::OuterKnockout
                            : p.composite ? ShadowMode::Outer
                                          : ShadowMode::OuterAlone;
    // The switch runs once per run of pixels rather than once per pixel.
    auto row = [mode](Pixel* o, const uint8_t* al, const Pixel* sh, const Pixel* sr, int n) {
        switch (mode) {
        case ShadowMode::Outer: shadeRow<ShadowMode::Outer>(o, al, sh, sr, n); break;
        case ShadowMode::OuterKnockout: shadeRow<ShadowMode::OuterKnockout>(o, al, sh, sr, n); break;
        case ShadowMode::OuterAlone: shadeRow<ShadowMode::OuterAlone>(o, al, sh, sr, n); break;
        case ShadowMode::Inner: shadeRow<ShadowMode::Inner>(o, al, sh, sr, n); break;
        case ShadowMode::InnerAlone: shadeRow<ShadowMode::InnerAlone>(o, al, sh, sr, n); break;
        }
    };
    const int w = r.width();
    // The part of each row over the source.
    const int sx0 = std::max(r.x0, 0), sx1 = std::min(r.x1, src.width);
    scratch.rowSamples.resize(static_cast<size_t>(w));
    uint8_t* alphas = scratch.rowSamples.data();
    for (int y = r.y0; y < r.y1; ++y) {
        Pixel* o = out.row(y - r.y0);
        // Subtracting the offset moves the shadow forwards: with dx = 3, output column 3 reads the
        // alpha of column 0.
        a.sampleRow(y - s.dy, r.x0 - s.dx, w, alphas);
        const Pixel* srcRow = (y >= 0 && y < src.height) ? src.row(y) : nullptr;
        if (!srcRow || sx1 <= sx0) {
            row(o, alphas, shade, nullptr, w);
            continue;
        }
        // Three runs: left of the source, over it, and right of it. A source 10 wide in a result
        // spanning 0..15 gives runs of 0, 10 and 5 pixels; empty runs are harmless.
        row(o, alphas, shade, nullptr, sx0 - r.x0);
        row(o + (sx0 - r.x0), alphas + (sx0 - r.x0), shade, srcRow + sx0, sx1 - sx0);
        row(o + (sx1 - r.x0), alphas + (sx1 - r.x0), shade, nullptr, r.x1 - sx1);
    }
    return res;
}

struct BevelParams {
    Pixel shadow = 0, highlight = 0;  // premultiplied, used when lut is null
    const Pixel* lut = nullptr;       // gradient bevel: colour by light, 0 highlight .. 255 shadow
    uint32_t strength = 256;
    // When onTop is set, inner makes no difference: the bevel covers both sides of the edge.
    bool inner = true, onTop = false, knockout = false, composite = true;
};

// Inner keeps the bevel within the source's alpha, Outer keeps it outside, and Full lays it over
// everything. The variants ending in Alone leave the source itself out.
enum class BevelMode { Inner, InnerAlone, Full, FullAlone, Outer, OuterAlone };

// One row of a bevel: lit and away are the blurred alpha at -offset and +offset, colorByLight
// the bevel colour by lit - away + 255, src the source row (transparent pixels where there is
// none).
template <BevelMode M>
void bevelRowOf(Pixel* o, const uint8_t* lit, const uint8_t* away, const Pixel* colorByLight, const Pixel* src,
                int n) {
    int i = 0;
#ifdef FLASH_RENDER_SSE2
    namespace x4 = filter_pixels::x4;
    // Four flat pixels (no light either way) in a bevel without a gradient take no colour:
    // the source as it is, or nothing where the source is not shown.
    const bool flatIsClear = colorByLight[255] == 0;
    constexpr bool sourceShows = M == BevelMode::Inner || M == BevelMode::Full || M == BevelMode::Outer;
    for (; i + 4 <= n; i += 4) {
        const __m128i sp = simd::load(src + i);
        // Equal bytes mean a light of 0 in all four pixels, which is table entry 255.
        if (flatIsClear && std::memcmp(lit + i, away + i, 4) == 0) {
            simd::store(o + i, sourceShows ? sp : _mm_setzero_si128());
            continue;
        }
        // The index runs from 0 to 510, as two bytes differ by at most 255 either way. The
        // intrinsic takes its highest lane first, so pixel i + 3 is listed first and pixel i lands
        // in the lowest lane, matching the order of load and store.
        const __m128i bv = _mm_set_epi32(static_cast<int>(colorByLight[lit[i + 3] - away[i + 3] + 255]),
                                         static_cast<int>(colorByLight[lit[i + 2] - away[i + 2] + 255]),
                                         static_cast<int>(colorByLight[lit[i + 1] - away[i + 1] + 255]),
                                         static_cast<int>(colorByLight[lit[i] - away[i] + 255]));
        __m128i v;
        if (M == BevelMode::InnerAlone) v = x4::scaleByAlpha<false>(bv, sp);
        else if (M == BevelMode::Inner) v = x4::atop(sp, bv);
        else if (M == BevelMode::FullAlone) v = bv;
        else if (M == BevelMode::Full) v = x4::over(sp, bv);
        else if (M == BevelMode::OuterAlone) v = x4::scaleByAlpha<true>(bv, sp);
        else v = x4::over(x4::scaleByAlpha<true>(bv, sp), sp);
        simd::store(o + i, v);
    }
#endif
    // The remainder of the run, or all of it without SSE2, with the same six cases as above. In
    // Outer the bevel is first cut by 255 - alpha and then the source goes over it, so the object
    // covers its own area.
    for (; i < n; ++i) {
        const Pixel sp = src[i], bv = colorByLight[lit[i] - away[i] + 255];
        const uint32_t spa = sp >> 24;
        Pixel v;
        if (M == BevelMode::InnerAlone) v = scalePixel(bv, spa);
        else if (M == BevelMode::Inner) v = atop(sp, bv);
        else if (M == BevelMode::FullAlone) v = bv;
        else if (M == BevelMode::Full) v = over(sp, bv);
        else if (M == BevelMode::OuterAlone) v = scalePixel(bv, 255 - spa);
        else v = over(scalePixel(bv, 255 - spa), sp);
        o[i] = v;
    }
}

void bevelRow(BevelMode mode, Pixel* o, const uint8_t* lit, const uint8_t* away, const Pixel* colorByLight,
              const Pixel* src, int n) {
    switch (mode) {
    case BevelMode::Inner: return bevelRowOf<BevelMode::Inner>(o, lit, away, colorByLight, src, n);
    case BevelMode::InnerAlone: return bevelRowOf<BevelMode::InnerAlone>(o, lit, away, colorByLight, src, n);
    case BevelMode::Full: return bevelRowOf<BevelMode::Full>(o, lit, away, colorByLight, src, n);
    case BevelMode::FullAlone: return bevelRowOf<BevelMode::FullAlone>(o, lit, away, colorByLight, src, n);
    case BevelMode::Outer: return bevelRowOf<BevelMode::Outer>(o, lit, away, colorByLight, src, n);
    case BevelMode::OuterAlone: return bevelRowOf<BevelMode::OuterAlone>(o, lit, away, colorByLight, src, n);
    }
}

// Bevel and gradient bevel: the difference of the blurred alpha at -offset and +offset says on
// which side of an edge a pixel lies: towards the light (highlight) or away from it (shadow).
FilterResult bevelFilter(const FrameBuffer& src, const Spread& s, const BevelParams& p,
                         FilterScratch& scratch, PixelBuffer& recycled) {
    const IntRect srcRect{0, 0, src.width, src.height};
    // An inner bevel stays within the source; the full and outer kinds need room on both sides,
    // since highlight and shadow move in opposite directions.
    const bool innerOnly = p.inner && !p.onTop;
    const IntRect r = innerOnly ? srcRect : outerBounds(srcRect, s, true);
    if (tooLarge(r)) return copyOf(src, recycled);
    // Not inverted even for an inner bevel: only the difference of two samples counts, and
    // inverting both would merely flip its sign.
    AlphaPlane a = blurredAlpha(src, s, false, scratch);
    FilterResult res = resultOf(r.width(), r.height(), recycled);
    res.offsetX = r.x0;
    res.offsetY = r.y0;
    FrameBuffer out = res.image.view();
    const int w = r.width();
    // The bevel colour for each light - 255 (light = lit - away, -255..255), strength applied.
    // Flat pixels (light 0) take no colour, which in every mode leaves the source alone (or
    // nothing): premultiplied colours never exceed their alpha.
    Pixel colorByLight[511];
    for (int light = -255; light <= 255; ++light) {
        Pixel bv = 0;
        // Without a gradient, light 0 stays transparent. With one, even flat pixels take a colour,
        // the entry at 128.
        if (light != 0 || p.lut) {
            int mag = static_cast<int>(applyStrength(static_cast<uint32_t>(std::abs(light)), p.strength));
            if (p.lut) {
                // applyStrength works on unsigned magnitudes, so the sign is put back afterwards.
                int signedMag = light < 0 ? -mag : mag;
                // Maps -255..255 to 0..255 with rounding: -255 gives 0, 0 gives 65280 / 510 = 128,
                // and 255 gives 255.
                bv = p.lut[((signedMag + 255) * 255 + 255) / 510];
            } else {
                // Positive light means more alpha at -offset than at +offset, which is the shadow
                // side. Without blur, for an object 10 wide and dx = 3, pixel 11 reads columns 8
                // (inside) and 14 (outside), so it is shadowed.
                bv = light > 0 ? scalePixel(p.shadow, static_cast<uint32_t>(mag))
                               : scalePixel(p.highlight, static_cast<uint32_t>(mag));
            }
        }
        colorByLight[light + 255] = bv;
    }
    const BevelMode mode = innerOnly ? ((p.knockout || !p.composite) ? BevelMode::InnerAlone : BevelMode::Inner)
                           : p.onTop ? ((p.knockout || !p.composite) ? BevelMode::FullAlone : BevelMode::Full)
                                     : ((p.knockout || !p.composite) ? BevelMode::OuterAlone : BevelMode::Outer);
    // One buffer holds both sample rows, lit in the first half and away in the second. The
    // pointers are taken after the resize, which may move the memory.
    scratch.rowSamples.resize(static_cast<size_t>(w) * 2);
    uint8_t* lit = scratch.rowSamples.data();
    uint8_t* away = lit + w;
    // A row of transparent pixels stands in where there is no source, because the bevel rows read
    // src without a null test, unlike shadeRow.
    scratch.zeroPixels.assign(static_cast<size_t>(w), 0);
    const Pixel* none = scratch.zeroPixels.data();
    const int sx0 = std::max(r.x0, 0), sx1 = std::min(r.x1, src.width);
    for (int y = r.y0; y < r.y1; ++y) {
        Pixel* o = out.row(y - r.y0);
        // The two samples lie at opposite offsets from the same output pixel; swapping them would
        // exchange highlight and shadow.
        a.sampleRow(y - s.dy, r.x0 - s.dx, w, lit);
        a.sampleRow(y + s.dy, r.x0 + s.dx, w, away);
        const Pixel* srcRow = (y >= 0 && y < src.height) ? src.row(y) : nullptr;
        if (!srcRow || sx1 <= sx0) {
            bevelRow(mode, o, lit, away, colorByLight, none, w);
            continue;
        }
        const int left = sx0 - r.x0, mid = sx1 - sx0;
        bevelRow(mode, o, lit, away, colorByLight, none, left);
        bevelRow(mode, o + left, lit + left, away + left, colorByLight, srcRow + sx0, mid);
        bevelRow(mode, o + left + mid, lit + left + mid, away + left + mid, colorByLight, none, r.x1 - sx1);
    }
    return res;
}

// Works directly in the result: the source is placed in the middle of the grown image and all four
// channels are blurred there, so no separate plane is needed.
FilterResult blurFilter(const FrameBuffer& src, const Spread& s, BlurScratch& scratch, PixelBuffer& recycled) {
    const IntRect r = expand(IntRect{0, 0, src.width, src.height}, s.gx, s.gy);
    if (tooLarge(r)) return copyOf(src, recycled);
    FilterResult res = resultOf(r.width(), r.height(), recycled);
    res.offsetX = r.x0;
    res.offsetY = r.y0;
    FrameBuffer out = res.image.view();
    // The source in the middle, the margin the blur spreads into transparent.
    const size_t marginRows = static_cast<size_t>(s.gy) * out.width;
    // The recycled memory may hold an older image, so margins must be cleared before the blur
    // reads them. Each call clears gy whole rows in one go, which counts on the result's rows
    // following each other without gaps.
    std::memset(out.row(0), 0, sizeof(Pixel) * marginRows);
    std::memset(out.row(s.gy + src.height), 0, sizeof(Pixel) * marginRows);
    for (int y = 0; y < src.height; ++y) {
        Pixel* row = out.row(y + s.gy);
        std::memset(row, 0, sizeof(Pixel) * static_cast<size_t>(s.gx));
        std::memcpy(row + s.gx, src.row(y), sizeof(Pixel) * static_cast<size_t>(src.width));
        std::memset(row + s.gx + src.width, 0, sizeof(Pixel) * static_cast<size_t>(s.gx));
    }
    // Premultiplied channels blur independently with the same weights, so colour stays <= alpha.
    boxBlur(reinterpret_cast<uint8_t*>(out.pixels), out.width, out.height,
            out.stride * static_cast<int>(sizeof(Pixel)), 4, s.kx, s.ky, s.passes, scratch, s.gy, s.gy + src.height);
    return res;
}

// Rounds to nearest and limits to 0..255: 2.4 gives 2 and 254.6 gives 255. The limits come before
// the cast, which is undefined for a float outside the byte's range.
inline uint8_t toByte(float v) {
    if (!(v > 0)) return 0;  // also NaN
    if (v >= 255) return 255;
    return static_cast<uint8_t>(v + 0.5f);
}

FilterResult colorMatrixFilter(const FrameBuffer& src, const ColorMatrixFilter& f, PixelBuffer& recycled) {
    // The result starts as a copy of the source and is then transformed in place, which works
    // because each output pixel depends on its own input alone.
    FilterResult res = copyOf(src, recycled);
    const ColorMatrixFilter identity;
    // An identity matrix returns the exact copy. Going through straight colour and back could
    // round translucent pixels to slightly different values.
    if (std::memcmp(f.matrix, identity.matrix, sizeof f.matrix) == 0) return res;
    const float* m = f.matrix;
    const filter_pixels::Unpremultiplier unpremultiplied;
    // One pixel: rows of the matrix times the straight colour, each sum taken left to right.
    auto transform = [&](Pixel p) {
        Rgba c = unpremultiplied(p);
#ifdef FLASH_RENDER_SSE2
        // The four rows at once, lane k holding row k: the same products summed in the same
        // order as one row at a time.
        auto column = [&](int k) { return _mm_setr_ps(m[k], m[5 + k], m[10 + k], m[15 + k]); };
        __m128 v = _mm_mul_ps(column(0), _mm_set1_ps(c.r));
        v = _mm_add_ps(v, _mm_mul_ps(column(1), _mm_set1_ps(c.g)));
        v = _mm_add_ps(v, _mm_mul_ps(column(2), _mm_set1_ps(c.b)));
        v = _mm_add_ps(v, _mm_mul_ps(column(3), _mm_set1_ps(c.a)));
        v = _mm_add_ps(v, column(4));
        // toByte: max gives 0 for NaN (its second operand), then the ceiling, then rounding.
        v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
        // The conversion truncates, so adding a half rounds to nearest as toByte does. The largest
        // sum, 255.5, still truncates to 255, so the narrowing to bytes cannot wrap.
        __m128i q = _mm_cvttps_epi32(_mm_add_ps(v, _mm_set1_ps(0.5f)));
        alignas(16) int32_t o[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(o), q);
        // Premultiplied with the alpha the matrix has just produced, not with the pixel's old one.
        return premultiply(Rgba{static_cast<uint8_t>(o[0]), static_cast<uint8_t>(o[1]), static_cast<uint8_t>(o[2]),
                                static_cast<uint8_t>(o[3])});
#else
        float r = c.r, g = c.g, b = c.b, a = c.a;
        Rgba o;
        o.r = toByte(m[0] * r + m[1] * g + m[2] * b + m[3] * a + m[4]);
        o.g = toByte(m[5] * r + m[6] * g + m[7] * b + m[8] * a + m[9]);
        o.b = toByte(m[10] * r + m[11] * g + m[12] * b + m[13] * a + m[14]);
        o.a = toByte(m[15] * r + m[16] * g + m[17] * b + m[18] * a + m[19]);
        return premultiply(o);
#endif
    };
    FrameBuffer out = res.image.view();
    // Layers are mostly runs of one colour: the last pixel transformed is remembered.
    Pixel lastIn = 0, lastOut = transform(0);
    for (int y = 0; y < out.height; ++y) {
        Pixel* row = out.row(y);
        for (int x = 0; x < out.width; ++x) {
            const Pixel p = row[x];
            // The remembered pair starts with the computed result for a transparent pixel, since
            // the offset column can give colour even to empty pixels.
            if (p != lastIn) {
                lastIn = p;
                lastOut = transform(p);
            }
            row[x] = lastOut;
        }
    }
    return res;
}

// Convolution work grows with the matrix; a movie cannot ask for more than this many taps
// over the whole image (a 15 x 15 matrix over 1920 x 1080 is well inside).
constexpr long long kMaxConvolutionWork = 600000000LL;

FilterResult convolutionFilter(const FrameBuffer& src, const ConvolutionFilter& f, PixelBuffer& recycled) {
    const int mx = f.matrixX, my = f.matrixY;
    // The matrix must hold exactly mx * my values, or the loops would read past its end. A
    // mismatch, an empty matrix or too much work returns the source unchanged.
    if (mx <= 0 || my <= 0 || f.matrix.size() != static_cast<size_t>(mx) * my ||
        static_cast<long long>(mx) * my * src.width * src.height > kMaxConvolutionWork)
        return copyOf(src, recycled);
    const int w = src.width, h = src.height;
    // Each source pixel is read by many taps, so the division that undoes premultiplication is
    // done once per pixel in advance.
    std::vector<Rgba> straight(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) straight[static_cast<size_t>(y) * w + x] = unpremultiply(src.at(x, y));
    // A divisor of 0 counts as 1, which avoids infinities and NaN from the division below.
    const float divisor = f.divisor == 0 ? 1.0f : f.divisor;
    FilterResult res = resultOf(w, h, recycled);
    FrameBuffer out = res.image.view();
    // A width of 3 reaches from -1 to +1. An even width has no middle and leans left, so 4 reaches
    // from -2 to +1; heights lean upwards in the same way.
    const int cx = mx / 2, cy = my / 2;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int j = 0; j < my; ++j) {
                int sy = y + j - cy;
                for (int i = 0; i < mx; ++i) {
                    float k = f.matrix[static_cast<size_t>(j) * mx + i];
                    // A zero weight adds nothing, so sparse matrices skip the pixel lookup.
                    if (k == 0) continue;
                    int sx = x + i - cx;
                    Rgba c;
                    if (sx >= 0 && sy >= 0 && sx < w && sy < h) {
                        c = straight[static_cast<size_t>(sy) * w + sx];
                    } else if (f.clamp) {
                        // Both coordinates are clamped, so a tap beyond a corner reads the corner
                        // pixel.
                        c = straight[static_cast<size_t>(clampInt(sy, 0, h - 1)) * w + clampInt(sx, 0, w - 1)];
                    } else {
                        c = f.defaultColor;
                    }
                    r += k * c.r;
                    g += k * c.g;
                    b += k * c.b;
                    a += k * c.a;
                }
            }
            Rgba o;
            // Nine weights of 1 with divisor 9 over an even red of 90 give 810 / 9 = 90. The bias
            // is added after the division, so the divisor does not shrink it.
            o.r = toByte(r / divisor + f.bias);
            o.g = toByte(g / divisor + f.bias);
            o.b = toByte(b / divisor + f.bias);
            // The kept alpha is the pixel's own at (x, y), not that of a neighbour.
            o.a = f.preserveAlpha ? straight[static_cast<size_t>(y) * w + x].a
                                  : toByte(a / divisor + f.bias);
            out.row(y)[x] = premultiply(o);
        }
    }
    return res;
}

// One channel of a premultiplied map pixel as a straight value (1 red, 2 green, 4 blue, 8
// alpha; anything else reads as 128, the value that moves nothing).
int mapComponent(Pixel p, int component) {
    uint32_t a = p >> 24;
    int sh;
    switch (component) {
    case 1: sh = 16; break;
    case 2: sh = 8; break;
    case 4: sh = 0; break;
    case 8: return static_cast<int>(a);
    default: return 128;
    }
    // A transparent map pixel reads as 0, not as the neutral 128, so inside the map it displaces
    // by half the scale in the negative direction.
    if (a == 0) return 0;
    uint32_t c = (p >> sh) & 0xFF;
    // Undoes premultiplication with rounding: a stored 64 at alpha 128 gives (16320 + 64) / 128 =
    // 128. The ceiling covers a colour larger than its alpha, which would otherwise exceed 255.
    return static_cast<int>(std::min<uint32_t>(255, (c * 255 + a / 2) / a));
}

FilterResult displacementMapFilter(const FrameBuffer& src, const DisplacementMapFilter& f,
                                   const FilterOptions& o, PixelBuffer& recycled) {
    const Bitmap* map = f.map.get();
    // The pixel count is checked against the stated size, because the rows below are addressed
    // from width and height alone.
    if (!map || map->width <= 0 || map->height <= 0 ||
        map->pixels.size() < static_cast<size_t>(map->width) * map->height)
        return copyOf(src, recycled);
    const double scale = (o.scale > 0 && o.scale < 1e4) ? o.scale : 1;
    // NaN, infinities and values of ten million or more count as 0, which keeps the later casts to
    // long long within range.
    auto finite = [](double v) { return (v == v && std::fabs(v) < 1e7) ? v : 0.0; };
    const double sx = finite(f.scaleX), sy = finite(f.scaleY);
    // Map pixel (i, j) covers device pixels origin + (mapPoint + (i, j)) * scale.
    const double mx0 = finite(o.originX) + finite(f.mapPointX) * scale;
    const double my0 = finite(o.originY) + finite(f.mapPointY) * scale;
    const int w = src.width, h = src.height;
    FilterResult res = resultOf(w, h, recycled);
    FrameBuffer out = res.image.view();
    const Pixel fallback = premultiply(f.color);
    for (int y = 0; y < h; ++y) {
        Pixel* row = out.row(y);
        const Pixel* srcRow = src.row(y);
        // Samples at the pixel's centre. At scale 2 with the map starting at 0, device rows 0 and
        // 1 fall in map row 0 and row 2 in map row 1. The range is tested on the double, before
        // any cast to an index.
        const double mjd = std::floor((y + 0.5 - my0) / scale);
        const bool rowInMap = mjd >= 0 && mjd < map->height;
        const Pixel* mapRow = rowInMap ? map->pixels.data() + static_cast<size_t>(mjd) * map->width : nullptr;
        for (int x = 0; x < w; ++x) {
            const double mid = std::floor((x + 0.5 - mx0) / scale);
            if (!mapRow || !(mid >= 0 && mid < map->width)) {
                row[x] = srcRow[x];
                continue;
            }
            const Pixel mp = mapRow[static_cast<size_t>(mid)];
            // With scale 64, a component of 192 gives (192 - 128) * 64 / 256 = 16 pixels at scale
            // 1. The pixel is fetched from 16 to the right, so the picture there appears to move
            // left.
            const double dx = (mapComponent(mp, f.componentX) - 128) * sx / 256 * scale;
            const double dy = (mapComponent(mp, f.componentY) - 128) * sy / 256 * scale;
            long long px = x + static_cast<long long>(std::floor(dx + 0.5));
            long long py = y + static_cast<long long>(std::floor(dy + 0.5));
            // One axis outside is enough to apply the mode. Wrap and clamp leave a coordinate that
            // is already inside as it was, while the other two modes drop the displacement on both
            // axes.
            if (px < 0 || py < 0 || px >= w || py >= h) {
                switch (f.mode) {
                case 0:  // wrap
                    // The remainder of a negative number is negative in C++, hence the added
                    // width: for w = 10, -3 gives -3, then 7.
                    px = ((px % w) + w) % w;
                    py = ((py % h) + h) % h;
                    break;
                case 1:  // clamp
                    px = std::max(0LL, std::min<long long>(w - 1, px));
                    py = std::max(0LL, std::min<long long>(h - 1, py));
                    break;
                case 2:  // ignore: the pixel stays
                    row[x] = srcRow[x];
                    // Continues the loop over x, not the switch, so the pixel just written is not
                    // overwritten by the lookup below.
                    continue;
                default:  // colour
                    row[x] = fallback;
                    continue;
                }
            }
            row[x] = src.at(static_cast<int>(px), static_cast<int>(py));
        }
    }
    return res;
}

// Takes the common base, so gradient glow and gradient bevel share it, in drawing as well as in
// bounds.
Spread spreadOf(const GradientFilter& g, const FilterOptions& o) {
    return makeSpread(g.blurX, g.blurY, g.passes, g.angle, g.distance, o);
}

}  // namespace

void gradientLookup(const GradientFilter& g, Pixel out[256]) {
    // Colours and ratios may differ in number; the stops that have both are used.
    size_t n = std::min(g.colors.size(), g.ratios.size());
    if (n == 0) {
        std::fill(out, out + 256, 0u);
        return;
    }
    // k is the first stop whose ratio has reached i. It moves forwards only, which relies on the
    // ratios being in ascending order.
    size_t k = 0;
    for (int i = 0; i < 256; ++i) {
        while (k < n && g.ratios[k] < i) ++k;
        Rgba c;
        // Values up to the first stop take its colour, and values beyond the last stop take the
        // last one, so the table has no gaps.
        if (k == 0) {
            c = g.colors[0];
        } else if (k == n) {
            c = g.colors[n - 1];
        } else {
            const Rgba& c0 = g.colors[k - 1];
            const Rgba& c1 = g.colors[k];
            int r0 = g.ratios[k - 1], r1 = g.ratios[k];
            int span = r1 - r0, t = i - r0;
            // Rounded linear interpolation on straight colour. Between 0 at ratio 100 and 255 at
            // ratio 200, the value at 150 is (255 * 50 + 50) / 100 = 128. Premultiplication
            // follows once alpha is mixed too.
            auto mix = [&](int a, int b) {
                return static_cast<uint8_t>(span <= 0 ? b : (a * (span - t) + b * t + span / 2) / span);
            };
            c = {mix(c0.r, c1.r), mix(c0.g, c1.g), mix(c0.b, c1.b), mix(c0.a, c1.a)};
        }
        out[i] = premultiply(c);
    }
}

IntRect filterBounds(const Filter& f, const IntRect& r, const FilterOptions& o) {
    // Growing an empty rectangle would make it cover pixels, though there is nothing to filter.
    if (r.empty()) return r;
    return std::visit(
        Overloaded{
            [&](const DropShadowFilter& d) {
                // Each early return of r here has to match the case where the drawing routine
                // keeps the source's size.
                if (d.innerShadow) return r;
                return outerBounds(r, makeSpread(d.blurX, d.blurY, d.passes, d.angle, d.distance, o), false);
            },
            [&](const BlurFilter& b) {
                Spread s = makeSpread(b.blurX, b.blurY, b.passes, 0, 0, o);
                return expand(r, s.gx, s.gy);
            },
            [&](const GlowFilter& g) {
                if (g.innerGlow) return r;
                return outerBounds(r, makeSpread(g.blurX, g.blurY, g.passes, 0, 0, o), false);
            },
            [&](const BevelFilter& b) {
                // The same condition as innerOnly in bevelFilter.
                if (b.innerShadow && !b.onTop) return r;
                return outerBounds(r, makeSpread(b.blurX, b.blurY, b.passes, b.angle, b.distance, o), true);
            },
            [&](const GradientGlowFilter& g) {
                if (g.innerShadow) return r;
                return outerBounds(r, spreadOf(g, o), false);
            },
            [&](const ConvolutionFilter&) { return r; },
            [&](const ColorMatrixFilter&) { return r; },
            [&](const GradientBevelFilter& g) {
                if (g.innerShadow && !g.onTop) return r;
                return outerBounds(r, spreadOf(g, o), true);
            },
            [&](const DisplacementMapFilter&) { return r; },
        },
        f);
}

IntRect filterListBounds(const std::vector<Filter>& list, const IntRect& r, const FilterOptions& o) {
    // Each filter grows what the one before it left, so blurs growing 2 and 3 pixels widen the
    // area by 5 on each side.
    IntRect out = r;
    for (const Filter& f : list) out = filterBounds(f, out, o);
    return out;
}

void FilterRunner::recycle(FilterResult&& r) {
    // Keeps a limited number of buffers, and only those that own memory, since an empty one would
    // save no allocation.
    if (spares_.size() < kMaxSpares && r.image.pixels().capacity() > 0) spares_.push_back(std::move(r.image));
    // Clears the offsets along with the moved-from image, so the caller holds a plain empty
    // result.
    r = FilterResult{};
}

FilterResult FilterRunner::apply(const FrameBuffer& src, const Filter& f, const FilterOptions& o) {
    if (src.empty()) return {};
    // Whichever filter runs, this buffer ends up as the result's memory. With no spare at hand it
    // is empty and the result allocates its own.
    PixelBuffer recycled;
    if (!spares_.empty()) {
        recycled = std::move(spares_.back());
        spares_.pop_back();
    }
    // Lives here because the parameter structs keep just a pointer to it; it must outlast the
    // filter call inside the visit. The gradient kinds fill it, the others leave it untouched.
    Pixel lut[256];
    return std::visit(
        Overloaded{
            [&](const DropShadowFilter& d) {
                ShadowParams p;
                p.color = premultiply(d.color);
                p.strength = strength256(d.strength);
                p.inner = d.innerShadow;
                p.knockout = d.knockout;
                p.composite = d.compositeSource;
                return shadowFilter(src, makeSpread(d.blurX, d.blurY, d.passes, d.angle, d.distance, o),
                                    p, scratch_, recycled);
            },
            [&](const BlurFilter& b) {
                return blurFilter(src, makeSpread(b.blurX, b.blurY, b.passes, 0, 0, o), scratch_.blur, recycled);
            },
            [&](const GlowFilter& g) {
                // A glow is a drop shadow with distance 0, hence no offset.
                ShadowParams p;
                p.color = premultiply(g.color);
                p.strength = strength256(g.strength);
                p.inner = g.innerGlow;
                p.knockout = g.knockout;
                p.composite = g.compositeSource;
                return shadowFilter(src, makeSpread(g.blurX, g.blurY, g.passes, 0, 0, o), p, scratch_, recycled);
            },
            [&](const BevelFilter& b) {
                BevelParams p;
                p.shadow = premultiply(b.shadowColor);
                p.highlight = premultiply(b.highlightColor);
                p.strength = strength256(b.strength);
                p.inner = b.innerShadow;
                p.onTop = b.onTop;
                p.knockout = b.knockout;
                p.composite = b.compositeSource;
                return bevelFilter(src, makeSpread(b.blurX, b.blurY, b.passes, b.angle, b.distance, o),
                                   p, scratch_, recycled);
            },
            [&](const GradientGlowFilter& g) {
                gradientLookup(g, lut);
                ShadowParams p;
                p.lut = lut;
                p.strength = strength256(g.strength);
                p.inner = g.innerShadow;
                p.knockout = g.knockout;
                p.composite = g.compositeSource;
                return shadowFilter(src, spreadOf(g, o), p, scratch_, recycled);
            },
            [&](const ConvolutionFilter& c) { return convolutionFilter(src, c, recycled); },
            [&](const ColorMatrixFilter& c) { return colorMatrixFilter(src, c, recycled); },
            [&](const GradientBevelFilter& g) {
                // The same table as for a gradient glow, but bevelFilter indexes it by light
                // instead of alpha.
                gradientLookup(g, lut);
                BevelParams p;
                p.lut = lut;
                p.strength = strength256(g.strength);
                p.inner = g.innerShadow;
                p.onTop = g.onTop;
                p.knockout = g.knockout;
                p.composite = g.compositeSource;
                return bevelFilter(src, spreadOf(g, o), p, scratch_, recycled);
            },
            [&](const DisplacementMapFilter& d) { return displacementMapFilter(src, d, o, recycled); },
        },
        f);
}

FilterResult FilterRunner::applyList(const FrameBuffer& src, const std::vector<Filter>& list,
                                     const FilterOptions& o) {
    if (src.empty()) return FilterResult{};
    // The caller gets an image of its own even when there is nothing to apply.
    if (list.empty()) {
        PixelBuffer none;
        return copyOf(src, none);
    }
    FilterResult acc = apply(src, list[0], o);
    for (size_t i = 1; i < list.size(); ++i) {
        // Each result starts where the filter grew the image: the origin moves the other way.
        FilterOptions step = o;
        // acc.offsetX is the total so far and step starts afresh from o in each round, so nothing
        // is subtracted twice. If the image grew by 4 on the left, the offset is -4 and the origin
        // moves to +4 within it.
        step.originX -= acc.offsetX;
        step.originY -= acc.offsetY;
        FilterResult next = apply(acc.image.view(), list[i], step);
        // The new offset is relative to the previous result; adding the total makes it relative to
        // src again, so -4 followed by -3 gives -7.
        next.offsetX += acc.offsetX;
        next.offsetY += acc.offsetY;
        // Must come after apply has read the image and after the offsets are added: recycling
        // hands the pixels to the spares and resets acc.
        recycle(std::move(acc));
        acc = std::move(next);
    }
    return acc;
}

FilterResult applyFilter(const FrameBuffer& src, const Filter& f, const FilterOptions& o) {
    // The runner's scratch memory and spares end with this call, while the returned result owns
    // its pixels. For repeated filtering, a runner that is kept saves those allocations.
    FilterRunner runner;
    return runner.apply(src, f, o);
}

}  // namespace flash::render
