// The per-pixel steps of the shadow, glow and bevel filters: one pixel at a time, and on x86
// four pixels at a time in SSE2 with the very same integer arithmetic (every x * a / 255 rounded
// as in composite.h), so that both give identical pixels. Pixels are premultiplied, colour never
// above alpha.
#pragma once

#include <algorithm>
#include <cstdint>

#include "render/composite.h"
#include "render/types.h"

namespace flash::render::filter_pixels {

// src atop dst's alpha: `effect` painted over `src` only where src is, alpha stays src's.
inline Pixel atop(Pixel src, Pixel effect) {
    uint32_t sa = pixelA(src), ea = pixelA(effect);
    auto ch = [&](int sh) {
        uint32_t n = ((effect >> sh) & 0xFF) * sa + ((src >> sh) & 0xFF) * (255 - ea);
        uint32_t t = n + 128;
        return (t + (t >> 8)) >> 8;
    };
    return packPixel(sa, std::min(ch(16), sa), std::min(ch(8), sa), std::min(ch(0), sa));
}

// unpremultiply (render/types.h) by multiplies instead of divisions: c * 255 + a / 2 stays
// below 2^16, and for such n, n * ceil(2^32 / a) >> 32 is exactly n / a rounded down.
class Unpremultiplier {
public:
    Unpremultiplier() {
        recip_[0] = 0;
        for (uint64_t a = 1; a < 256; ++a) recip_[a] = ((uint64_t{1} << 32) + a - 1) / a;
    }
    Rgba operator()(Pixel p) const {
        const uint32_t a = pixelA(p);
        const uint64_t m = recip_[a];
        auto un = [&](uint32_t c) {
            uint64_t q = (static_cast<uint64_t>(c * 255 + a / 2) * m) >> 32;
            return static_cast<uint8_t>(q > 255 ? 255 : q);
        };
        if (a == 0) return {0, 0, 0, 0};
        return {un(pixelR(p)), un(pixelG(p)), un(pixelB(p)), static_cast<uint8_t>(a)};
    }

private:
    uint64_t recip_[256];
};

#ifdef FLASH_RENDER_SSE2
namespace x4 {

// Four table entries, picked by four indices.
inline __m128i gather(const Pixel* table, const uint8_t* idx) {
    return _mm_set_epi32(static_cast<int>(table[idx[3]]), static_cast<int>(table[idx[2]]),
                         static_cast<int>(table[idx[1]]), static_cast<int>(table[idx[0]]));
}

// Four pixels as two registers of 16-bit lanes.
struct Wide {
    __m128i lo, hi;
    explicit Wide(__m128i p)
        : lo(_mm_unpacklo_epi8(p, _mm_setzero_si128())), hi(_mm_unpackhi_epi8(p, _mm_setzero_si128())) {}
    Wide(__m128i l, __m128i h) : lo(l), hi(h) {}
    __m128i alphasLo() const { return simd::alphas(lo); }
    __m128i alphasHi() const { return simd::alphas(hi); }
    __m128i packed() const { return _mm_packus_epi16(lo, hi); }
};

inline __m128i invert(__m128i a16) { return _mm_sub_epi16(_mm_set1_epi16(255), a16); }

// p times each pixel's own factor / 255.
inline Wide scale(const Wide& p, __m128i fLo, __m128i fHi) {
    return {simd::scale16(p.lo, fLo), simd::scale16(p.hi, fHi)};
}

// s over d.
inline __m128i over(__m128i d, __m128i s) {
    Wide w(s);
    return simd::overHalves(d, w.lo, w.hi);
}

// atop(src, effect): (e * sa + s * (255 - ea)) / 255, then no channel above sa. The sum is
// at most sa * 255 (e <= ea, s <= sa), so it fits 16 bits.
inline __m128i atop(__m128i src, __m128i effect) {
    const Wide s(src), e(effect);
    const __m128i saLo = s.alphasLo(), saHi = s.alphasHi();
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(e.lo, saLo), _mm_mullo_epi16(s.lo, invert(e.alphasLo())));
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(e.hi, saHi), _mm_mullo_epi16(s.hi, invert(e.alphasHi())));
    lo = _mm_min_epi16(simd::div255(lo), saLo);
    hi = _mm_min_epi16(simd::div255(hi), saHi);
    return _mm_packus_epi16(lo, hi);
}

// p times the alpha of `by` / 255 (or times 255 minus that alpha when inverse is set).
template <bool inverse>
inline __m128i scaleByAlpha(__m128i p, __m128i by) {
    const Wide b(by);
    __m128i fLo = b.alphasLo(), fHi = b.alphasHi();
    if (inverse) fLo = invert(fLo), fHi = invert(fHi);
    return scale(Wide(p), fLo, fHi).packed();
}

}  // namespace x4
#endif

}  // namespace flash::render::filter_pixels
