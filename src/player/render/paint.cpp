#include "render/paint.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "render/color_math.h"
#include "render/composite.h"

namespace flash::render {

namespace {

uint8_t lerp8(int a, int b, int num, int den) {
    // a + (b - a) * num / den, rounded to nearest.
    int v = a * den + (b - a) * num;
    return static_cast<uint8_t>((v + den / 2) / den);
}

// sRGB 8-bit -> linear light 8-bit, rounded down.
int linear8(uint8_t c) { return static_cast<int>(std::floor(srgbToLinear(c) * 255 + 1e-9)); }

}  // namespace

void buildGradientRamp(const Gradient& g, const ColorTransform& cx, Pixel out[256]) {
    size_t n = std::min<size_t>(g.stops.size(), 15);
    if (n == 0) {
        std::fill(out, out + 256, 0u);
        return;
    }
    const GradientStop* s = g.stops.data();
    bool linear = g.interpolation == InterpolationMode::LinearRgb;
    // Stops are taken in their order. A pair of neighbouring stops colours the ratios past the
    // highest one reached so far, up to its second stop's ratio, blending between the pair's
    // own ratios; pairs that reach no further are passed over (stops out of order, or several
    // at one ratio). Past the highest ratio comes the last stop's colour, below the first the
    // first's.
    struct Segment {
        int top;     // covers ratios up to and including this one
        size_t from;  // blends stop `from` into stop `from + 1`
    };
    Segment segments[15];
    size_t nSegments = 0;
    int reached = s[0].ratio;
    for (size_t k = 0; k + 1 < n; ++k)
        if (s[k + 1].ratio > reached) {
            reached = s[k + 1].ratio;
            segments[nSegments++] = {reached, k};
        }
    // Stop k blended into stop j by num / den (num = 0 for a stop's own colour).
    auto blend = [&](const Rgba& a, const Rgba& b, int num, int den) -> Rgba {
        if (!linear)
            return {lerp8(a.r, b.r, num, den), lerp8(a.g, b.g, num, den), lerp8(a.b, b.b, num, den),
                    lerp8(a.a, b.a, num, den)};
        // The blend runs on 8-bit linear-light values (the sRGB curve, rounded down), so dark
        // colours lose precision the way the reference player's do, the stops' own colours too.
        const int alpha = lerp8(a.a, b.a, num, den);
        auto mix = [&](uint8_t p, uint8_t q) {
            return linearToSrgb(lerp8(linear8(p), linear8(q), num, den) / 255.0 * (alpha / 255.0));
        };
        return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), static_cast<uint8_t>(alpha)};
    };
    size_t seg = 0;
    for (int i = 0; i < 256; ++i) {
        Rgba c;
        while (seg < nSegments && i > segments[seg].top) ++seg;
        if (i <= s[0].ratio) {
            c = blend(s[0].color, s[0].color, 0, 1);
        } else if (seg == nSegments) {
            c = blend(s[n - 1].color, s[n - 1].color, 0, 1);
        } else {
            const size_t k = segments[seg].from;
            // 0 < num <= den: i lies above every ratio before this pair's second stop.
            c = blend(s[k].color, s[k + 1].color, i - s[k].ratio, s[k + 1].ratio - s[k].ratio);
        }
        out[i] = premultiply(cx.apply(c));
    }
}

void PreparedPaint::prepareSolid(Rgba color, const ColorTransform& cx) {
    solid_ = premultiply(cx.apply(color));
    kind_ = solid_ == 0 ? Kind::None : Kind::Solid;
    opaque_ = (solid_ >> 24) == 255;
}

namespace {

constexpr size_t kMaxRamps = 4096;

uint64_t rampKey(const Gradient& g, const ColorTransform& cx) {
    uint64_t h = 0xcbf29ce484222325ull;
    auto word = [&](uint64_t w) {
        h ^= w;
        h *= 0x100000001b3ull;
        h ^= h >> 29;
    };
    word(static_cast<uint64_t>(g.interpolation) | uint64_t(g.stops.size()) << 8);
    for (const GradientStop& s : g.stops)
        word(uint64_t(s.ratio) | uint64_t(s.color.r) << 8 | uint64_t(s.color.g) << 16 | uint64_t(s.color.b) << 24 |
             uint64_t(s.color.a) << 32);
    word(uint64_t(uint16_t(cx.rMult)) | uint64_t(uint16_t(cx.gMult)) << 16 | uint64_t(uint16_t(cx.bMult)) << 32 |
         uint64_t(uint16_t(cx.aMult)) << 48);
    word(uint64_t(uint16_t(cx.rAdd)) | uint64_t(uint16_t(cx.gAdd)) << 16 | uint64_t(uint16_t(cx.bAdd)) << 32 |
         uint64_t(uint16_t(cx.aAdd)) << 48);
    return h;
}

bool sameStops(const std::vector<GradientStop>& a, const std::vector<GradientStop>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].ratio != b[i].ratio || a[i].color.r != b[i].color.r || a[i].color.g != b[i].color.g ||
            a[i].color.b != b[i].color.b || a[i].color.a != b[i].color.a)
            return false;
    return true;
}

}  // namespace

void RampCache::beginFrame() {
    ++frame_;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.lastUsed + 2 <= frame_) it = entries_.erase(it);
        else ++it;
    }
    for (auto it = levels_.begin(); it != levels_.end();) {
        if (it->second.lastUsed + 2 <= frame_) {
            halvedBytes_ -= it->second.half->pixels.size() * sizeof(Pixel);
            it = levels_.erase(it);
        } else {
            ++it;
        }
    }
}

const Pixel* RampCache::ramp(const Gradient& g, const ColorTransform& cx) {
    const uint64_t key = rampKey(g, cx);
    auto range = entries_.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
        Entry& e = it->second;
        if (e.interpolation == g.interpolation && e.cx == cx && sameStops(e.stops, g.stops)) {
            e.lastUsed = frame_;
            return e.ramp.get();
        }
    }
    if (entries_.size() >= kMaxRamps) return nullptr;  // full: the caller builds its own
    Entry e{g.stops, g.interpolation, cx, frame_, std::unique_ptr<Pixel[]>(new Pixel[256])};
    buildGradientRamp(g, cx, e.ramp.get());
    return entries_.emplace(key, std::move(e))->second.ramp.get();
}

void PreparedPaint::prepare(const FillStyle& fill, const Matrix& toDevice, const ColorTransform& cx, bool smoothing,
                            RampCache* ramps) {
    cx_ = cx;
    opaque_ = false;
    if (bitmap_) bitmap_.reset();
    switch (fill.kind) {
    case PaintKind::Solid:
        prepareSolid(fill.color, cx);
        return;
    case PaintKind::LinearGradient:
    case PaintKind::RadialGradient:
    case PaintKind::FocalGradient: {
        if (fill.gradient.stops.empty()) {
            kind_ = Kind::None;
            return;
        }
        Matrix toUnit = Matrix::scale(16384, 16384);  // unit square -> gradient square
        Matrix full = toDevice * fill.matrix * toUnit;
        if (!full.invert(&inverse_) || !std::isfinite(inverse_.a + inverse_.b + inverse_.c + inverse_.d +
                                                      inverse_.tx + inverse_.ty)) {
            // A gradient squeezed to nothing: its last colour.
            const Gradient& g = fill.gradient;
            prepareSolid(g.stops[std::min<size_t>(g.stops.size(), 15) - 1].color, cx);
            return;
        }
        spread_ = fill.gradient.spread;
        ramp_ = ramps ? ramps->ramp(fill.gradient, cx) : nullptr;
        if (!ramp_) {
            if (!ownRamp_) ownRamp_.reset(new Pixel[256]);
            buildGradientRamp(fill.gradient, cx, ownRamp_.get());
            ramp_ = ownRamp_.get();
        }
        if (fill.kind == PaintKind::LinearGradient) kind_ = Kind::Linear;
        else if (fill.kind == PaintKind::RadialGradient) kind_ = Kind::Radial;
        else kind_ = Kind::Focal;
        // The focal point in 8.8 fixed point, cut towards zero, as the reference player keeps it
        // whatever the fill gave (drawing API ratios, morph blends): on repeated rings far from
        // the centre even that small difference moves the bands.
        focal_ = std::trunc(std::clamp(fill.gradient.focalPoint, -1.0, 1.0) * 256) / 256;
        // A ramp of one colour needs no per-pixel work.
        const Pixel* ramp = ramp_;
        bool uniform = std::all_of(ramp, ramp + 256, [&](Pixel p) { return p == ramp[0]; });
        opaque_ = std::all_of(ramp, ramp + 256, [](Pixel p) { return (p >> 24) == 255; });
        if (uniform) {
            solid_ = ramp_[0];
            kind_ = solid_ == 0 ? Kind::None : Kind::Solid;
        }
        return;
    }
    case PaintKind::Bitmap: {
        const Bitmap* bm = fill.bitmap.get();
        if (!bm || bm->width <= 0 || bm->height <= 0 ||
            bm->pixels.size() < static_cast<size_t>(bm->width) * bm->height) {
            kind_ = Kind::None;
            return;
        }
        Matrix full = toDevice * fill.matrix;
        if (!full.invert(&inverse_) || !std::isfinite(inverse_.a + inverse_.b + inverse_.c + inverse_.d +
                                                      inverse_.tx + inverse_.ty)) {
            kind_ = Kind::None;
            return;
        }
        bitmap_ = fill.bitmap;
        repeat_ = fill.repeat;
        smooth_ = fill.smooth && smoothing;
        kind_ = Kind::Bitmap;
        // Samples of an opaque bitmap are opaque (clamped fills repeat their edge pixels), and
        // stay so when the colour transform keeps alpha 255 at 255.
        opaque_ = bm->opaque && (cx.isIdentity() || (!cx.isAlphaScaleOnly() && ((255 * cx.aMult) >> 8) + cx.aAdd >= 255));
        if (smooth_) useReducedLevel(ramps);
        return;
    }
    }
    kind_ = Kind::None;
}

namespace {

// The bitmap halved in each direction (odd sizes round down, the last row or column folding into
// its neighbour's block): each pixel the plain average of a 2 x 2 block of premultiplied pixels.
std::shared_ptr<Bitmap> halved(const Bitmap& b) {
    auto h = std::make_shared<Bitmap>();
    h->width = std::max(1, b.width / 2);
    h->height = std::max(1, b.height / 2);
    h->pixels.resize(static_cast<size_t>(h->width) * h->height);
    h->opaque = b.opaque;  // averages of alpha 255 are 255
    for (int y = 0; y < h->height; ++y) {
        const Pixel* r0 = b.pixels.data() + static_cast<size_t>(std::min(2 * y, b.height - 1)) * b.width;
        const Pixel* r1 = b.pixels.data() + static_cast<size_t>(std::min(2 * y + 1, b.height - 1)) * b.width;
        Pixel* out = h->pixels.data() + static_cast<size_t>(y) * h->width;
        for (int x = 0; x < h->width; ++x) {
            const int x0 = std::min(2 * x, b.width - 1), x1 = std::min(2 * x + 1, b.width - 1);
            const Pixel q[4] = {r0[x0], r0[x1], r1[x0], r1[x1]};
            uint32_t c[4] = {0, 0, 0, 0};
            for (Pixel p : q)
                for (int k = 0; k < 4; ++k) c[k] += (p >> (8 * k)) & 0xFF;
            out[x] = ((c[0] + 2) >> 2) | ((c[1] + 2) >> 2) << 8 | ((c[2] + 2) >> 2) << 16 | ((c[3] + 2) >> 2) << 24;
        }
    }
    return h;
}

}  // namespace

std::shared_ptr<const Bitmap> RampCache::halved(const std::shared_ptr<const Bitmap>& source) {
    auto it = levels_.find(source.get());
    if (it != levels_.end()) {
        if (it->second.source.lock() == source) {
            it->second.lastUsed = frame_;
            return it->second.half;
        }
        halvedBytes_ -= it->second.half->pixels.size() * sizeof(Pixel);  // a new bitmap at a freed one's address
        levels_.erase(it);
    }
    std::shared_ptr<Bitmap> half = flash::render::halved(*source);
    const size_t bytes = half->pixels.size() * sizeof(Pixel);
    if (!source->immutable || halvedBytes_ + bytes > kMaxHalvedBytes) return half;
    half->immutable = true;
    halvedBytes_ += bytes;
    levels_.emplace(source.get(), Level{source, half, frame_});
    return half;
}

void PreparedPaint::useReducedLevel(RampCache* cache) {
    // A smoothed bitmap drawn at less than half its size is sampled from a copy reduced by
    // halving (a mip level), as the reference player does: a bilinear sample of the full image
    // would take four texels out of many and shimmer. The level keeps at most about two source
    // texels per device pixel along the axis that shrinks least.
    const double stepX = std::sqrt(inverse_.a * inverse_.a + inverse_.b * inverse_.b);
    const double stepY = std::sqrt(inverse_.c * inverse_.c + inverse_.d * inverse_.d);
    double step = std::min(stepX, stepY);
    if (!(step >= 2)) return;
    std::shared_ptr<const Bitmap> level = bitmap_;
    while (step >= 2 && level->width > 1 && level->height > 1) {
        // A repeating fill keeps its period exact: only levels of even sizes.
        if (repeat_ && (level->width % 2 || level->height % 2)) break;
        std::shared_ptr<const Bitmap> next = cache ? cache->halved(level) : halved(*level);
        const double fx = static_cast<double>(next->width) / level->width;
        const double fy = static_cast<double>(next->height) / level->height;
        inverse_ = Matrix{inverse_.a * fx, inverse_.b * fy, inverse_.c * fx, inverse_.d * fy, inverse_.tx * fx,
                          inverse_.ty * fy};
        level = std::move(next);
        step /= 2;
    }
    bitmap_ = std::move(level);
}

void PreparedPaint::generate(int x, int y, int len, Pixel* out) const {
    switch (kind_) {
    case Kind::None:
        std::fill(out, out + len, 0u);
        return;
    case Kind::Solid:
        std::fill(out, out + len, solid_);
        return;
    case Kind::Linear:
    case Kind::Radial:
    case Kind::Focal:
        generateGradient(x, y, len, out);
        return;
    case Kind::Bitmap:
        generateBitmap(x, y, len, out);
        applyColorTransform(out, len, cx_);
        return;
    }
}

// Gradient parameter t (1.0 = 65536) brought into 0 .. 65536 by the spread mode. Integer only.
static inline int32_t spreadT(int32_t t, SpreadMode spread) {
    if (spread == SpreadMode::Repeat) {
        t &= 0xFFFF;
    } else if (spread == SpreadMode::Reflect) {
        t &= 0x1FFFF;
        if (t > 0x10000) t = 0x20000 - t;
    } else {
        t = t < 0 ? 0 : (t > 0x10000 ? 0x10000 : t);
    }
    return t;
}

// (a * (256 - w) + b * w + 128) >> 8 per channel, two channels per operation.
static inline Pixel lerpEntries(Pixel a, Pixel b, uint32_t w) {
    uint32_t iw = 256 - w;
    uint32_t rb = ((a & 0x00FF00FF) * iw + (b & 0x00FF00FF) * w + 0x00800080) >> 8;
    uint32_t ag = ((a >> 8) & 0x00FF00FF) * iw + ((b >> 8) & 0x00FF00FF) * w + 0x00800080;
    return (rb & 0x00FF00FF) | (ag & 0xFF00FF00);
}

// The colour at t (0 .. 65536, spread applied). As in the reference player, the 256 ramp
// entries stand at the centres of 256 equal steps of t, and between two centres the colour
// blends (in sixteenths of a step), so a gradient drawn wider than 256 pixels has no bands.
static inline Pixel rampAt(const Pixel* ramp, int32_t t) {
    int k = (t >> 4) - 8;
    k = k < 0 ? 0 : (k > 255 * 16 ? 255 * 16 : k);
    const int i = k >> 4, w = (k & 15) << 4;
    return w ? lerpEntries(ramp[i], ramp[i + 1], static_cast<uint32_t>(w)) : ramp[i];
}

// Radial and focal gradients take the nearest ramp entry instead: the reference player's
// circles keep their steps.
static inline Pixel rampNearest(const Pixel* ramp, int32_t t) { return ramp[(t * 255 + 32768) >> 16]; }

// t as 16.16 fixed point; |t| beyond 16384 is clamped (no visible gradient has that many
// repeats across one span). NaN gives the lower bound, as the SSE2 min/max below do.
static inline int32_t toT(float t) {
    t = t > -16384.f ? t : -16384.f;
    t = t < 16384.f ? t : 16384.f;
    return static_cast<int32_t>(t * 65536.f);
}

#ifdef FLASH_RENDER_SSE2
static inline __m128i toT4(__m128 t) {
    t = _mm_min_ps(_mm_max_ps(t, _mm_set1_ps(-16384.f)), _mm_set1_ps(16384.f));
    return _mm_cvttps_epi32(_mm_mul_ps(t, _mm_set1_ps(65536.f)));
}
#endif

bool PreparedPaint::constantSpan(int x, int y, int len, Pixel* color) const {
    if (kind_ == Kind::Solid) {
        *color = solid_;
        return true;
    }
    if (kind_ != Kind::Linear) return false;
    // Linear gradients are constant along their lines: a span along one (a vertical gradient's
    // rows, say) or a padded span beyond either end needs no per-pixel work.
    const double px = x + 0.5, py = y + 0.5;
    double u0 = inverse_.a * px + inverse_.c * py + inverse_.tx;
    double u1 = u0 + inverse_.a * (len - 1);
    double t0 = (u0 + 1) * 0.5, t1 = (u1 + 1) * 0.5;
    if (inverse_.a == 0 || (spread_ == SpreadMode::Pad && ((t0 <= 0 && t1 <= 0) || (t0 >= 1 && t1 >= 1)))) {
        double t = t0;
        if (spread_ == SpreadMode::Repeat) t -= std::floor(t);
        else if (spread_ == SpreadMode::Reflect) t -= 2 * std::floor(t / 2);
        *color = rampAt(ramp_, spreadT(toT(static_cast<float>(t)), spread_));
        return true;
    }
    return false;
}

#ifdef FLASH_RENDER_SSE2
// Gradient parameters (16.16) brought into 0 .. 65536 by the spread mode, four at a time; the
// same integer steps as spreadT.
template <SpreadMode spread>
static inline __m128i spreadT4(__m128i t) {
    const __m128i one = _mm_set1_epi32(0x10000);
    if (spread == SpreadMode::Repeat) {
        t = _mm_and_si128(t, _mm_set1_epi32(0xFFFF));
    } else if (spread == SpreadMode::Reflect) {
        t = _mm_and_si128(t, _mm_set1_epi32(0x1FFFF));
        __m128i above = _mm_cmpgt_epi32(t, one);
        t = _mm_or_si128(_mm_andnot_si128(above, t), _mm_and_si128(above, _mm_sub_epi32(_mm_set1_epi32(0x20000), t)));
    } else {
        t = _mm_andnot_si128(_mm_srai_epi32(t, 31), t);  // max(t, 0)
        __m128i above = _mm_cmpgt_epi32(t, one);
        t = _mm_or_si128(_mm_andnot_si128(above, t), _mm_and_si128(above, one));
    }
    return t;
}

// (p * (256 - w) + q * w + 128) >> 8 per 16-bit lane (w in 0..256), as lerpEntries rounds.
static inline __m128i lerpLanes(__m128i p, __m128i q, __m128i w) {
    const __m128i k256 = _mm_set1_epi16(256), half = _mm_set1_epi16(128);
    __m128i v = _mm_add_epi16(_mm_mullo_epi16(p, _mm_sub_epi16(k256, w)), _mm_mullo_epi16(q, w));
    return _mm_srli_epi16(_mm_add_epi16(v, half), 8);
}

// Entries ramp[i], ramp[i + 1] as eight 16-bit lanes, in one load (i <= 254).
static inline __m128i entryPair(const Pixel* ramp, int i) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(ramp + i)), _mm_setzero_si128());
}

// Four ramp colours for spread-adjusted parameters t (0 .. 65536), the same pixels as rampAt
// (blend) or rampNearest give, without leaving the vector registers but for the loads.
static inline void lookup4(const Pixel* ramp, __m128i t, Pixel* out, bool blend) {
    if (!blend) {
        // (t * 255 + 32768) >> 16, t * 255 as t * 256 - t.
        __m128i k = _mm_add_epi32(_mm_sub_epi32(_mm_slli_epi32(t, 8), t), _mm_set1_epi32(32768));
        k = _mm_srli_epi32(k, 16);
        __m128i p0 = _mm_cvtsi32_si128(static_cast<int>(ramp[_mm_cvtsi128_si32(k)]));
        __m128i p1 = _mm_cvtsi32_si128(static_cast<int>(ramp[_mm_extract_epi16(k, 2)]));
        __m128i p2 = _mm_cvtsi32_si128(static_cast<int>(ramp[_mm_extract_epi16(k, 4)]));
        __m128i p3 = _mm_cvtsi32_si128(static_cast<int>(ramp[_mm_extract_epi16(k, 6)]));
        simd::store(out, _mm_unpacklo_epi64(_mm_unpacklo_epi32(p0, p1), _mm_unpacklo_epi32(p2, p3)));
        return;
    }
    // k = (t >> 4) - 8 clamped to 0 .. 255 * 16: entry k >> 4, weight (k & 15) << 4. Entry 255
    // (weight 0) is read as the pair 254, 255 at weight 256, which gives entry 255 exactly.
    __m128i k = _mm_sub_epi32(_mm_srai_epi32(t, 4), _mm_set1_epi32(8));
    k = _mm_packs_epi32(k, k);  // -8 .. 4088: 16-bit lanes, pixels 0..3 twice
    k = _mm_min_epi16(_mm_max_epi16(k, _mm_setzero_si128()), _mm_set1_epi16(255 * 16));
    __m128i idx = _mm_srli_epi16(k, 4);
    __m128i w = _mm_slli_epi16(_mm_and_si128(k, _mm_set1_epi16(15)), 4);
    const __m128i last = _mm_cmpgt_epi16(idx, _mm_set1_epi16(254));
    idx = _mm_add_epi16(idx, last);  // 255 -> 254
    w = _mm_add_epi16(w, _mm_and_si128(last, _mm_set1_epi16(256)));
    __m128i x0 = entryPair(ramp, _mm_extract_epi16(idx, 0)), x1 = entryPair(ramp, _mm_extract_epi16(idx, 1));
    __m128i x2 = entryPair(ramp, _mm_extract_epi16(idx, 2)), x3 = entryPair(ramp, _mm_extract_epi16(idx, 3));
    w = _mm_unpacklo_epi16(w, w);  // w0 w0 w1 w1 w2 w2 w3 w3
    __m128i w01 = _mm_unpacklo_epi32(w, w), w23 = _mm_unpackhi_epi32(w, w);
    __m128i c01 = lerpLanes(_mm_unpacklo_epi64(x0, x1), _mm_unpackhi_epi64(x0, x1), w01);
    __m128i c23 = lerpLanes(_mm_unpacklo_epi64(x2, x3), _mm_unpackhi_epi64(x2, x3), w23);
    simd::store(out, _mm_packus_epi16(c01, c23));
}

// Whole blocks of four pixels: t4(offsets) gives the gradient parameters of pixels i..i+3 from
// their offsets (as floats) in the span. Returns how many pixels were done.
template <SpreadMode spread, class T4>
static inline int gradientBlocks(const Pixel* ramp, bool blend, int len, Pixel* out, T4 t4) {
    __m128 fi = _mm_setr_ps(0.f, 1.f, 2.f, 3.f);  // exact pixel offsets (far below 2^24)
    const __m128 four = _mm_set1_ps(4.f);
    int i = 0;
    for (; i + 4 <= len; i += 4, fi = _mm_add_ps(fi, four)) lookup4(ramp, spreadT4<spread>(toT4(t4(fi))), out + i, blend);
    return i;
}
template <class T4>
static inline int gradientBlocks(SpreadMode spread, const Pixel* ramp, bool blend, int len, Pixel* out, T4 t4) {
    switch (spread) {
    case SpreadMode::Repeat: return gradientBlocks<SpreadMode::Repeat>(ramp, blend, len, out, t4);
    case SpreadMode::Reflect: return gradientBlocks<SpreadMode::Reflect>(ramp, blend, len, out, t4);
    default: return gradientBlocks<SpreadMode::Pad>(ramp, blend, len, out, t4);
    }
}
#endif

void PreparedPaint::generateGradient(int x, int y, int len, Pixel* out) const {
    // Sample at pixel centres; (u, v) is the point in the unit gradient square. The per-pixel
    // maths runs in float, four pixels at a time, straight into ramp lookups. Lane i of a block
    // computes start + step * i exactly as the scalar tail does, so both give the same pixels.
    const double px = x + 0.5, py = y + 0.5;
    double u = inverse_.a * px + inverse_.c * py + inverse_.tx;
    double v = inverse_.b * px + inverse_.d * py + inverse_.ty;
    const SpreadMode spread = spread_;
    const Pixel* ramp = ramp_;
    int i = 0;
    switch (kind_) {
    case Kind::Linear: {
        double t0 = (u + 1) * 0.5;
        // Keep float precision near the span: shift t by whole periods (repeat, reflect).
        if (spread == SpreadMode::Repeat) t0 -= std::floor(t0);
        else if (spread == SpreadMode::Reflect) t0 -= 2 * std::floor(t0 / 2);
        const float tf = static_cast<float>(t0), dt = static_cast<float>(inverse_.a * 0.5);
#ifdef FLASH_RENDER_SSE2
        const __m128 tf4 = _mm_set1_ps(tf), dt4 = _mm_set1_ps(dt);
        i = gradientBlocks(spread, ramp, true, len, out, [&](__m128 fi) { return _mm_add_ps(tf4, _mm_mul_ps(dt4, fi)); });
#endif
        for (; i < len; ++i) out[i] = rampAt(ramp, spreadT(toT(tf + dt * static_cast<float>(i)), spread));
        break;
    }
    case Kind::Radial: {
        const float uf = static_cast<float>(u), vf = static_cast<float>(v);
        const float du = static_cast<float>(inverse_.a), dv = static_cast<float>(inverse_.b);
#ifdef FLASH_RENDER_SSE2
        const __m128 uf4 = _mm_set1_ps(uf), vf4 = _mm_set1_ps(vf), du4 = _mm_set1_ps(du), dv4 = _mm_set1_ps(dv);
        i = gradientBlocks(spread, ramp, false, len, out, [&](__m128 fi) {
            __m128 ui = _mm_add_ps(uf4, _mm_mul_ps(du4, fi)), vi = _mm_add_ps(vf4, _mm_mul_ps(dv4, fi));
            return _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(ui, ui), _mm_mul_ps(vi, vi)));
        });
#endif
        for (; i < len; ++i) {
            float ui = uf + du * static_cast<float>(i), vi = vf + dv * static_cast<float>(i);
            out[i] = rampNearest(ramp, spreadT(toT(std::sqrt(ui * ui + vi * vi)), spread));
        }
        break;
    }
    case Kind::Focal: {
        // t such that the point lies on the circle through which the ray from the focal point
        // F = (f, 0) reaches the unit circle at t = 1: with d = P - F,
        // t = |d|^2 / (-(F.d) + sqrt((F.d)^2 + |d|^2 (1 - f^2))).
        const float f = static_cast<float>(focal_), k = 1 - f * f;
        const float uf = static_cast<float>(u) - f, vf = static_cast<float>(v);
        const float du = static_cast<float>(inverse_.a), dv = static_cast<float>(inverse_.b);
        // den is 0 only at the focal point itself (dd = 0) or, for |f| = 1, on the far side;
        // there t is 0 or the far end.
#ifdef FLASH_RENDER_SSE2
        const __m128 zero = _mm_setzero_ps(), f4 = _mm_set1_ps(f), vk = _mm_set1_ps(k);
        const __m128 uf4 = _mm_set1_ps(uf), vf4 = _mm_set1_ps(vf), du4 = _mm_set1_ps(du), dv4 = _mm_set1_ps(dv);
        const __m128 one = _mm_set1_ps(1.f), farT = _mm_set1_ps(16384.f);
        i = gradientBlocks(spread, ramp, false, len, out, [&](__m128 fi) {
            __m128 dx = _mm_add_ps(uf4, _mm_mul_ps(du4, fi)), dy = _mm_add_ps(vf4, _mm_mul_ps(dv4, fi));
            __m128 dd = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy));
            __m128 fd = _mm_mul_ps(f4, dx);
            __m128 den = _mm_sub_ps(_mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(fd, fd), _mm_mul_ps(dd, vk))), fd);
            __m128 pos = _mm_cmpgt_ps(den, zero);
            __m128 t = _mm_div_ps(dd, _mm_or_ps(_mm_and_ps(pos, den), _mm_andnot_ps(pos, one)));
            __m128 far = _mm_and_ps(_mm_cmpgt_ps(dd, zero), farT);
            return _mm_or_ps(_mm_and_ps(pos, t), _mm_andnot_ps(pos, far));
        });
#endif
        for (; i < len; ++i) {
            float dx = uf + du * static_cast<float>(i), dy = vf + dv * static_cast<float>(i);
            float dd = dx * dx + dy * dy;
            float fd = f * dx;
            float den = std::sqrt(fd * fd + dd * k) - fd;
            float t = den > 0 ? dd / den : (dd > 0 ? 16384.f : 0.f);
            out[i] = rampNearest(ramp, spreadT(toT(t), spread));
        }
        break;
    }
    default:
        break;
    }
}

namespace {

#ifdef FLASH_RENDER_SSE2
// (256 - t) in the low four 16-bit lanes, t in the high four, for every weight t in 0..255.
struct WeightTable {
    alignas(16) uint16_t w[256][8];
    WeightTable() {
        for (int t = 0; t < 256; ++t)
            for (int k = 0; k < 8; ++k) w[t][k] = static_cast<uint16_t>(k < 4 ? 256 - t : t);
    }
};
const WeightTable& weights() {
    static const WeightTable table;
    return table;
}
inline __m128i weightPair(const WeightTable& tab, uint32_t t) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(tab.w[t]));
}
// row[x0] and row[x0 + 1] (x0 + 1 < width) as eight 16-bit lanes, in one load.
inline __m128i texelPairNext(const Pixel* row, int x0) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x0)), _mm_setzero_si128());
}
inline __m128i texelPair(const Pixel* row, int x0, int x1) {
    __m128i a = _mm_cvtsi32_si128(static_cast<int>(row[x0])), b = _mm_cvtsi32_si128(static_cast<int>(row[x1]));
    return _mm_unpacklo_epi8(_mm_unpacklo_epi32(a, b), _mm_setzero_si128());
}
// The bilinear blend of a 2 x 2 block, rounded exactly as the scalar lerp chain below:
// horizontal (top pair, bottom pair) with wx, then vertical with wy.
inline Pixel bilerp(__m128i top, __m128i bottom, __m128i wx, __m128i wy) {
    const __m128i half = _mm_set1_epi16(128);
    top = _mm_mullo_epi16(top, wx);
    bottom = _mm_mullo_epi16(bottom, wx);
    __m128i h = _mm_unpacklo_epi64(_mm_add_epi16(top, _mm_srli_si128(top, 8)), _mm_add_epi16(bottom, _mm_srli_si128(bottom, 8)));
    h = _mm_srli_epi16(_mm_add_epi16(h, half), 8);
    h = _mm_mullo_epi16(h, wy);
    h = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(h, _mm_srli_si128(h, 8)), half), 8);
    return static_cast<Pixel>(_mm_cvtsi128_si32(_mm_packus_epi16(h, h)));
}
#endif

// (a * (256 - t) + b * t + 128) >> 8 per channel, two channels per operation.
inline Pixel lerpPixel(Pixel a, Pixel b, uint32_t t) {
    uint32_t it = 256 - t;
    uint32_t rb = ((a & 0x00FF00FF) * it + (b & 0x00FF00FF) * t + 0x00800080) >> 8;
    uint32_t ag = ((a >> 8) & 0x00FF00FF) * it + ((b >> 8) & 0x00FF00FF) * t + 0x00800080;
    return (rb & 0x00FF00FF) | (ag & 0xFF00FF00);
}

// The 2 x 2 texels under (U, V), 16.16: wrapped around for a repeating fill (U, V already in
// [0, W), [0, H)), clamped to the edge texels otherwise.
template <bool Repeat>
inline void texelCorners(int w, int h, int64_t U, int64_t V, int& x0, int& x1, int& y0, int& y1) {
    if (Repeat) {
        x0 = static_cast<int>(U >> 16);
        y0 = static_cast<int>(V >> 16);
        x1 = x0 + 1 == w ? 0 : x0 + 1;
        y1 = y0 + 1 == h ? 0 : y0 + 1;
    } else {
        int64_t ix = U >> 16, iy = V >> 16;
        x0 = static_cast<int>(std::clamp<int64_t>(ix, 0, w - 1));
        x1 = static_cast<int>(std::clamp<int64_t>(ix + 1, 0, w - 1));
        y0 = static_cast<int>(std::clamp<int64_t>(iy, 0, h - 1));
        y1 = static_cast<int>(std::clamp<int64_t>(iy + 1, 0, h - 1));
    }
}

// One bilinear sample at (U, V), 16.16 (the same rules as bilinearSpan's loop).
template <bool Repeat>
inline Pixel bilinearAt(const Pixel* src, int w, int h, int64_t U, int64_t V) {
    int x0, x1, y0, y1;
    texelCorners<Repeat>(w, h, U, V, x0, x1, y0, y1);
    const uint32_t wx = static_cast<uint32_t>(U >> 8) & 0xFF, wy = static_cast<uint32_t>(V >> 8) & 0xFF;
    const Pixel* r0 = src + static_cast<size_t>(y0) * w;
    const Pixel* r1 = src + static_cast<size_t>(y1) * w;
    return lerpPixel(lerpPixel(r0[x0], r0[x1], wx), lerpPixel(r1[x0], r1[x1], wx), wy);
}

#ifdef FLASH_RENDER_SSE2
// Four pixels' weights (32-bit lanes, 0..255) -> two registers of 16-bit factors, pixels 0-1
// and 2-3, each pixel's weight over its four channel lanes.
inline void spreadWeights(__m128i t, __m128i& lo, __m128i& hi) {
    t = _mm_packs_epi32(t, t);
    t = _mm_unpacklo_epi16(t, t);
    lo = _mm_unpacklo_epi32(t, t);
    hi = _mm_unpackhi_epi32(t, t);
}
// (p * (256 - t) + q * t + 128) >> 8 per 16-bit lane.
inline __m128i lerp16(__m128i p, __m128i q, __m128i t) {
    const __m128i k256 = _mm_set1_epi16(256), half = _mm_set1_epi16(128);
    __m128i v = _mm_add_epi16(_mm_mullo_epi16(p, _mm_sub_epi16(k256, t)), _mm_mullo_epi16(q, t));
    return _mm_srli_epi16(_mm_add_epi16(v, half), 8);
}
// Two pixels from texel offsets o0, o1 (top-left texel of each 2 x 2 block), rows `stride`
// apart, weights for the two pixels.
inline __m128i bilerp2(const Pixel* src, int32_t o0, int32_t o1, int stride, __m128i wx, __m128i wy) {
    const __m128i z = _mm_setzero_si128();
    __m128i t0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + o0));
    __m128i t1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + o1));
    __m128i b0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + o0 + stride));
    __m128i b1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + o1 + stride));
    __m128i t = _mm_unpacklo_epi32(t0, t1), b = _mm_unpacklo_epi32(b0, b1);  // left0 left1 right0 right1
    __m128i top = lerp16(_mm_unpacklo_epi8(t, z), _mm_unpackhi_epi8(t, z), wx);
    __m128i bottom = lerp16(_mm_unpacklo_epi8(b, z), _mm_unpackhi_epi8(b, z), wx);
    return lerp16(top, bottom, wy);
}
#endif

// Bilinear samples along a span. Coordinates are 16.16 fixed point, already offset so that
// texel centres sit on whole numbers. Repeat: U, V in [0, W), [0, H) and steps in [0, period).
// Otherwise coordinates are clamped to the edge texels.
template <bool Repeat>
void bilinearSpan(const Pixel* src, int w, int h, int64_t U, int64_t V, int64_t dU, int64_t dV, int len,
                  Pixel* out) {
    const int64_t W = int64_t(w) << 16, H = int64_t(h) << 16;
    int i = 0;
#ifdef FLASH_RENDER_SSE2
    // Four pixels at a time with 32-bit coordinates, where they fit: texel offsets come from one
    // multiply-add (x + y * w in 16-bit halves), and blocks whose 2 x 2 texels are not plain
    // neighbours (the bitmap's last row or column) take the scalar path.
    // (Repeat: lanes stay below 2 W, 2 H before wrapping, so W and H must stay below 2^30.)
    const bool fits = w < 16384 && h < 16384 && int64_t(w) * h < (int64_t(1) << 31) &&
                      (Repeat || (std::max(std::abs(U), std::abs(U + dU * len)) < (int64_t(1) << 30) &&
                                  std::max(std::abs(V), std::abs(V + dV * len)) < (int64_t(1) << 30)));
    if (fits && len >= 8) {
        alignas(16) int32_t lu[4], lv[4], off[4];
        int64_t u = U, v = V;
        for (int k = 0; k < 4; ++k) {
            lu[k] = static_cast<int32_t>(u);
            lv[k] = static_cast<int32_t>(v);
            u += dU;
            v += dV;
            if (Repeat) {
                if (u >= W) u -= W;
                if (v >= H) v -= H;
            }
        }
        __m128i u4 = _mm_load_si128(reinterpret_cast<const __m128i*>(lu));
        __m128i v4 = _mm_load_si128(reinterpret_cast<const __m128i*>(lv));
        int64_t sU = dU * 4, sV = dV * 4;
        if (Repeat) sU %= W, sV %= H;
        const __m128i stepU = _mm_set1_epi32(static_cast<int32_t>(sU)), stepV = _mm_set1_epi32(static_cast<int32_t>(sV));
        const __m128i W4 = _mm_set1_epi32(static_cast<int32_t>(Repeat ? W : 0));
        const __m128i H4 = _mm_set1_epi32(static_cast<int32_t>(Repeat ? H : 0));
        const __m128i lastX = _mm_set1_epi32(w - 1), lastY = _mm_set1_epi32(h - 1), minus1 = _mm_set1_epi32(-1);
        const __m128i rowMul = _mm_set1_epi32(1 | (w << 16)), hiMask = _mm_set1_epi32(static_cast<int>(0xFFFF0000u));
        const __m128i byteMask = _mm_set1_epi32(0xFF);
        for (; i + 4 <= len; i += 4) {
            __m128i ix = _mm_srai_epi32(u4, 16), iy = _mm_srai_epi32(v4, 16);
            __m128i ok = _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(ix, minus1), _mm_cmplt_epi32(ix, lastX)),
                                       _mm_and_si128(_mm_cmpgt_epi32(iy, minus1), _mm_cmplt_epi32(iy, lastY)));
            if (_mm_movemask_epi8(ok) == 0xFFFF) {
                __m128i o = _mm_madd_epi16(_mm_or_si128(ix, _mm_and_si128(v4, hiMask)), rowMul);
                _mm_store_si128(reinterpret_cast<__m128i*>(off), o);
                __m128i wxLo, wxHi, wyLo, wyHi;
                spreadWeights(_mm_and_si128(_mm_srli_epi32(u4, 8), byteMask), wxLo, wxHi);
                spreadWeights(_mm_and_si128(_mm_srli_epi32(v4, 8), byteMask), wyLo, wyHi);
                __m128i p01 = bilerp2(src, off[0], off[1], w, wxLo, wyLo);
                __m128i p23 = bilerp2(src, off[2], off[3], w, wxHi, wyHi);
                simd::store(out + i, _mm_packus_epi16(p01, p23));
            } else {
                _mm_store_si128(reinterpret_cast<__m128i*>(lu), u4);
                _mm_store_si128(reinterpret_cast<__m128i*>(lv), v4);
                for (int k = 0; k < 4; ++k) out[i + k] = bilinearAt<Repeat>(src, w, h, lu[k], lv[k]);
            }
            u4 = _mm_add_epi32(u4, stepU);
            v4 = _mm_add_epi32(v4, stepV);
            if (Repeat) {
                // Lanes stay in [0, W): subtract W where they reached it.
                u4 = _mm_sub_epi32(u4, _mm_andnot_si128(_mm_cmpgt_epi32(W4, u4), W4));
                v4 = _mm_sub_epi32(v4, _mm_andnot_si128(_mm_cmpgt_epi32(H4, v4), H4));
            }
        }
        _mm_store_si128(reinterpret_cast<__m128i*>(lu), u4);
        _mm_store_si128(reinterpret_cast<__m128i*>(lv), v4);
        U = lu[0];
        V = lv[0];
    }
    const WeightTable& tab = weights();
#endif
    for (; i < len; ++i) {
        int x0, x1, y0, y1;
        texelCorners<Repeat>(w, h, U, V, x0, x1, y0, y1);
        const uint32_t wx = static_cast<uint32_t>(U >> 8) & 0xFF, wy = static_cast<uint32_t>(V >> 8) & 0xFF;
        const Pixel* r0 = src + static_cast<size_t>(y0) * w;
        const Pixel* r1 = src + static_cast<size_t>(y1) * w;
#ifdef FLASH_RENDER_SSE2
        __m128i top, bottom;
        if (x1 == x0 + 1) {
            top = texelPairNext(r0, x0);
            bottom = texelPairNext(r1, x0);
        } else {
            top = texelPair(r0, x0, x1);
            bottom = texelPair(r1, x0, x1);
        }
        out[i] = bilerp(top, bottom, weightPair(tab, wx), weightPair(tab, wy));
#else
        out[i] = lerpPixel(lerpPixel(r0[x0], r0[x1], wx), lerpPixel(r1[x0], r1[x1], wx), wy);
#endif
        U += dU;
        V += dV;
        if (Repeat) {
            if (U >= W) U -= W;
            if (V >= H) V -= H;
        }
    }
}

}  // namespace

void PreparedPaint::generateBitmap(int x, int y, int len, Pixel* out) const {
    const Bitmap& bm = *bitmap_;
    const int w = bm.width, h = bm.height;
    const Pixel* src = bm.pixels.data();
    // Bitmap coordinates in 16.16 fixed point, stepped per pixel.
    const double px = x + 0.5, py = y + 0.5;
    double u = inverse_.a * px + inverse_.c * py + inverse_.tx;
    double v = inverse_.b * px + inverse_.d * py + inverse_.ty;
    double du = inverse_.a, dv = inverse_.b;
    if (smooth_) u -= 0.5, v -= 0.5;  // bilinear weights between pixel centres
    const int64_t W = int64_t(w) << 16, H = int64_t(h) << 16;
    if (repeat_) {
        // Tiling is periodic: bring the start and the steps into one period.
        u -= std::floor(u / w) * w;
        v -= std::floor(v / h) * h;
        du -= std::floor(du / w) * w;
        dv -= std::floor(dv / h) * h;
    }
    auto fixed = [](double t) { return static_cast<int64_t>(std::floor(std::clamp(t, -1e9, 1e9) * 65536.0)); };
    int64_t U = fixed(u), V = fixed(v);
    const int64_t dU = fixed(du), dV = fixed(dv);
    if (repeat_) {
        U = std::clamp<int64_t>(U, 0, W - 1);
        V = std::clamp<int64_t>(V, 0, H - 1);
    }
    if (!smooth_) {
        if (repeat_) {
            for (int i = 0; i < len; ++i) {
                out[i] = src[static_cast<size_t>(V >> 16) * w + static_cast<size_t>(U >> 16)];
                U += dU;
                if (U >= W) U -= W;
                V += dV;
                if (V >= H) V -= H;
            }
        } else {
            for (int i = 0; i < len; ++i) {
                int64_t ix = std::clamp<int64_t>(U >> 16, 0, w - 1), iy = std::clamp<int64_t>(V >> 16, 0, h - 1);
                out[i] = src[static_cast<size_t>(iy) * w + static_cast<size_t>(ix)];
                U += dU;
                V += dV;
            }
        }
        return;
    }
    if (dV == 0 && dU == 0x10000 && (U & 0xFFFF) == 0 && (V & 0xFF00) == 0) {
        // One source pixel per target pixel at its centre: a copy of one row.
        int64_t iy = V >> 16;
        if (!repeat_) iy = std::clamp<int64_t>(iy, 0, h - 1);
        const Pixel* r0 = src + static_cast<size_t>(iy) * w;
        for (int i = 0; i < len; ++i) {
            int64_t ix = U >> 16;
            if (repeat_) {
                out[i] = r0[ix];
                U += dU;
                if (U >= W) U -= W;
            } else {
                out[i] = r0[std::clamp<int64_t>(ix, 0, w - 1)];
                U += dU;
            }
        }
        return;
    }
    if (repeat_) bilinearSpan<true>(src, w, h, U, V, dU, dV, len, out);
    else bilinearSpan<false>(src, w, h, U, V, dU, dV, len, out);
}

}  // namespace flash::render
