// Source-over compositing of premultiplied pixels. Every x * a / 255 is rounded to nearest
// exactly: t = x * a + 128, (t + (t >> 8)) >> 8. The scalar code works on two channels per
// 32-bit operation; on x86 the span loops run four pixels at a time in SSE2 with the very same
// arithmetic, so both give identical pixels.
#pragma once

#include <cstdint>
#include <cstring>

#include "render/types.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define FLASH_RENDER_SSE2 1
#endif

namespace flash::render {

// All four channels of p times a / 255 (a in 0..255).
inline Pixel scalePixel(Pixel p, uint32_t a) {
    uint32_t rb = (p & 0x00FF00FF) * a + 0x00800080;
    rb = ((rb + ((rb >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
    uint32_t ag = ((p >> 8) & 0x00FF00FF) * a + 0x00800080;
    ag = (ag + ((ag >> 8) & 0x00FF00FF)) & 0xFF00FF00;
    return rb | ag;
}

// s over d.
inline Pixel over(Pixel d, Pixel s) { return s + scalePixel(d, 255 - (s >> 24)); }

#ifdef FLASH_RENDER_SSE2
namespace simd {

inline __m128i div255(__m128i t) {  // per 16-bit lane: t in 0..65025 -> round(t / 255)
    // (u + (u >> 8)) >> 8 == (u * 257) >> 16 for every 16-bit u: one high multiply.
    t = _mm_add_epi16(t, _mm_set1_epi16(128));
    return _mm_mulhi_epu16(t, _mm_set1_epi16(257));
}
// Per 32-bit lane: all ones where the pixel's alpha is 255.
inline int opaqueMask(__m128i px) {
    const __m128i a = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(px, a), a));
}
inline __m128i alphas(__m128i px16) {  // broadcast each pixel's alpha over its four lanes
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(px16, 0xFF), 0xFF);
}
// Pixels (16-bit lanes) times per-lane factors / 255.
inline __m128i scale16(__m128i px16, __m128i f16) { return div255(_mm_mullo_epi16(px16, f16)); }
// Four coverage bytes -> two registers of per-lane factors (pixels 0-1 and 2-3).
inline void coverFactors(const uint8_t* c, __m128i& lo, __m128i& hi) {
    int32_t four;
    std::memcpy(&four, c, 4);
    __m128i v = _mm_unpacklo_epi8(_mm_cvtsi32_si128(four), _mm_setzero_si128());  // c0..c3 16-bit
    v = _mm_unpacklo_epi16(v, v);                                                  // c0 c0 c1 c1 ..
    lo = _mm_unpacklo_epi32(v, v);
    hi = _mm_unpackhi_epi32(v, v);
}
// s over d for four pixels, s given as 16-bit halves.
inline __m128i overHalves(__m128i d, __m128i sLo, __m128i sHi) {
    const __m128i z = _mm_setzero_si128(), k255 = _mm_set1_epi16(255);
    __m128i dLo = _mm_unpacklo_epi8(d, z), dHi = _mm_unpackhi_epi8(d, z);
    dLo = scale16(dLo, _mm_sub_epi16(k255, alphas(sLo)));
    dHi = scale16(dHi, _mm_sub_epi16(k255, alphas(sHi)));
    return _mm_add_epi8(_mm_packus_epi16(sLo, sHi), _mm_packus_epi16(dLo, dHi));
}
inline __m128i load(const Pixel* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store(Pixel* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

}  // namespace simd
#endif

// A span of `len` pixels of one colour at coverage `alpha`.
inline void blendSolid(Pixel* dst, int len, Pixel color, uint32_t alpha) {
    Pixel s = alpha == 255 ? color : scalePixel(color, alpha);
    uint32_t sa = s >> 24;
    if (sa == 255) {
        for (int i = 0; i < len; ++i) dst[i] = s;
        return;
    }
    if (s == 0) return;
    uint32_t ia = 255 - sa;
    int i = 0;
#ifdef FLASH_RENDER_SSE2
    const __m128i z = _mm_setzero_si128();
    const __m128i f = _mm_set1_epi16(static_cast<short>(ia));
    const __m128i s4 = _mm_set1_epi32(static_cast<int>(s));
    for (; i + 4 <= len; i += 4) {
        __m128i d = simd::load(dst + i);
        __m128i lo = simd::scale16(_mm_unpacklo_epi8(d, z), f);
        __m128i hi = simd::scale16(_mm_unpackhi_epi8(d, z), f);
        simd::store(dst + i, _mm_add_epi8(s4, _mm_packus_epi16(lo, hi)));
    }
#endif
    for (; i < len; ++i) dst[i] = s + scalePixel(dst[i], ia);
}

// One colour, coverage per pixel.
inline void blendSolidCovers(Pixel* dst, int len, Pixel color, const uint8_t* covers) {
    int i = 0;
#ifdef FLASH_RENDER_SSE2
    const __m128i z = _mm_setzero_si128();
    const __m128i c16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(color)), z);
    for (; i + 4 <= len; i += 4) {
        uint32_t four;
        std::memcpy(&four, covers + i, 4);
        if (four == 0) continue;
        __m128i fLo, fHi;
        simd::coverFactors(covers + i, fLo, fHi);
        simd::store(dst + i, simd::overHalves(simd::load(dst + i), simd::scale16(c16, fLo), simd::scale16(c16, fHi)));
    }
#endif
    for (; i < len; ++i) {
        uint32_t c = covers[i];
        if (c) dst[i] = over(dst[i], c == 255 ? color : scalePixel(color, c));
    }
}

// Source pixels at one coverage.
inline void blendPixels(Pixel* dst, const Pixel* src, int len, uint32_t alpha) {
    int i = 0;
#ifdef FLASH_RENDER_SSE2
    const __m128i z = _mm_setzero_si128();
    const __m128i f = _mm_set1_epi16(static_cast<short>(alpha));
    if (alpha == 255) {
        // Opaque sources replace the target, transparent ones leave it (over gives exactly that).
        for (; i + 4 <= len; i += 4) {
            __m128i s = simd::load(src + i);
            if (simd::opaqueMask(s) == 0xFFFF) {
                simd::store(dst + i, s);
                continue;
            }
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, z)) == 0xFFFF) continue;
            __m128i sLo = _mm_unpacklo_epi8(s, z), sHi = _mm_unpackhi_epi8(s, z);
            simd::store(dst + i, simd::overHalves(simd::load(dst + i), sLo, sHi));
        }
    }
    for (; i + 4 <= len; i += 4) {
        __m128i s = simd::load(src + i);
        __m128i sLo = simd::scale16(_mm_unpacklo_epi8(s, z), f), sHi = simd::scale16(_mm_unpackhi_epi8(s, z), f);
        simd::store(dst + i, simd::overHalves(simd::load(dst + i), sLo, sHi));
    }
#endif
    for (; i < len; ++i) {
        Pixel s = alpha == 255 ? src[i] : scalePixel(src[i], alpha);
        if (s) dst[i] = over(dst[i], s);
    }
}

// Source pixels, coverage per pixel.
inline void blendPixelsCovers(Pixel* dst, const Pixel* src, int len, const uint8_t* covers) {
    int i = 0;
#ifdef FLASH_RENDER_SSE2
    const __m128i z = _mm_setzero_si128();
    for (; i + 4 <= len; i += 4) {
        uint32_t four;
        std::memcpy(&four, covers + i, 4);
        if (four == 0) continue;
        __m128i s = simd::load(src + i);
        if (four == 0xFFFFFFFFu && simd::opaqueMask(s) == 0xFFFF) {
            simd::store(dst + i, s);
            continue;
        }
        __m128i fLo, fHi;
        simd::coverFactors(covers + i, fLo, fHi);
        __m128i sLo = simd::scale16(_mm_unpacklo_epi8(s, z), fLo);
        __m128i sHi = simd::scale16(_mm_unpackhi_epi8(s, z), fHi);
        simd::store(dst + i, simd::overHalves(simd::load(dst + i), sLo, sHi));
    }
#endif
    for (; i < len; ++i) {
        uint32_t c = covers[i];
        if (!c) continue;
        Pixel s = c == 255 ? src[i] : scalePixel(src[i], c);
        if (s) dst[i] = over(dst[i], s);
    }
}

// covers[i] = covers[i] * mask[i] / 255 (coverage through a clip mask).
inline void maskCovers(uint8_t* covers, const uint8_t* mask, int len) {
    int i = 0;
#ifdef FLASH_RENDER_SSE2
    // Sixteen at a time, the same rounding as mul255 (see simd::div255).
    const __m128i z = _mm_setzero_si128();
    for (; i + 16 <= len; i += 16) {
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(covers + i));
        __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + i));
        __m128i lo = simd::scale16(_mm_unpacklo_epi8(c, z), _mm_unpacklo_epi8(m, z));
        __m128i hi = simd::scale16(_mm_unpackhi_epi8(c, z), _mm_unpackhi_epi8(m, z));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(covers + i), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < len; ++i) covers[i] = static_cast<uint8_t>(mul255(covers[i], mask[i]));
}

}  // namespace flash::render
