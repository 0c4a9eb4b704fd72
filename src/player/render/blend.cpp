#include "render/blend.h"

#include <algorithm>
#include <cstring>

#include "render/composite.h"

namespace flash::render {

BlendMode blendModeFromSwf(uint8_t value) {
    if (value < 1 || value > 14) return BlendMode::Normal;
    return static_cast<BlendMode>(value);
}

namespace {

// Rounded n / 255 for n in 0..255*255*2 (products of two 8-bit values, summed).
inline int div255(int n) {
    n += 128;
    return (n + (n >> 8)) >> 8;
}

inline int clampTo(int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); }

// The blend function term Sa * Da * B(Sc / Sa, Dc / Da), scaled by 255 * 255, for one channel.
// The mode is a template argument so that span loops compile one branch-free body per mode.
template <BlendMode mode>
inline int blendTerm(int sc, int sa, int dc, int da) {
    switch (mode) {
        case BlendMode::Multiply:
            return sc * dc;
        case BlendMode::Screen:
            return sc * da + dc * sa - sc * dc;
        case BlendMode::Lighten:
            return std::max(sc * da, dc * sa);
        case BlendMode::Darken:
            return std::min(sc * da, dc * sa);
        case BlendMode::Difference: {
            int d = sc * da - dc * sa;
            return d < 0 ? -d : d;
        }
        case BlendMode::Hardlight:
            // Multiply where the source is dark, screen where it is light.
            if (2 * sc <= sa) return 2 * sc * dc;
            return sa * da - 2 * (da - dc) * (sa - sc);
        case BlendMode::Overlay:
            // The same with the roles swapped: the background decides.
            if (2 * dc <= da) return 2 * sc * dc;
            return sa * da - 2 * (da - dc) * (sa - sc);
        default:
            return sc * da;  // normal
    }
}

template <BlendMode mode>
inline Pixel separable(Pixel d, Pixel s) {
    int sa = static_cast<int>(pixelA(s)), da = static_cast<int>(pixelA(d));
    int ao = sa + da - div255(sa * da);
    int out[3];
    const int shifts[3] = {16, 8, 0};
    for (int i = 0; i < 3; ++i) {
        int sc = static_cast<int>((s >> shifts[i]) & 0xFF);
        int dc = static_cast<int>((d >> shifts[i]) & 0xFF);
        int n = sc * (255 - da) + dc * (255 - sa) + blendTerm<mode>(sc, sa, dc, da);
        out[i] = clampTo(div255(clampTo(n, 255 * 255 * 2)), ao);
    }
    return packPixel(static_cast<uint32_t>(ao), static_cast<uint32_t>(out[0]),
                     static_cast<uint32_t>(out[1]), static_cast<uint32_t>(out[2]));
}

template <BlendMode mode>
inline Pixel blendOne(Pixel d, Pixel s) {
    switch (mode) {
        case BlendMode::Normal:
        case BlendMode::Layer:
            return over(d, s);
        case BlendMode::Multiply:
        case BlendMode::Screen:
        case BlendMode::Lighten:
        case BlendMode::Darken:
        case BlendMode::Difference:
        case BlendMode::Overlay:
        case BlendMode::Hardlight:
            if ((s >> 24) == 0) return d;
            if ((d >> 24) == 0) return s;
            return separable<mode>(d, s);
        case BlendMode::Add: {
            // Channels add with a ceiling of 255; alpha composites as for normal.
            int sa = static_cast<int>(pixelA(s)), da = static_cast<int>(pixelA(d));
            int ao = sa + da - div255(sa * da);
            auto ch = [&](int sh) {
                int v = static_cast<int>((s >> sh) & 0xFF) + static_cast<int>((d >> sh) & 0xFF);
                return static_cast<uint32_t>(std::min(v, ao));
            };
            return packPixel(static_cast<uint32_t>(ao), ch(16), ch(8), ch(0));
        }
        case BlendMode::Subtract: {
            // The object's colour (weighted by its coverage) is taken off the background, with
            // a floor of 0; where the background is transparent the object shows as normal.
            int sa = static_cast<int>(pixelA(s)), da = static_cast<int>(pixelA(d));
            int ao = sa + da - div255(sa * da);
            auto ch = [&](int sh) {
                int sc = static_cast<int>((s >> sh) & 0xFF), dc = static_cast<int>((d >> sh) & 0xFF);
                int n = sc * (255 - da) + std::max(dc * 255 - sc * da, 0);
                return static_cast<uint32_t>(clampTo(div255(n), ao));
            };
            return packPixel(static_cast<uint32_t>(ao), ch(16), ch(8), ch(0));
        }
        case BlendMode::Invert: {
            // The background's colour is inverted where the object covers it; the object's own
            // colour is not used and the background's alpha is kept.
            int sa = static_cast<int>(pixelA(s)), da = static_cast<int>(pixelA(d));
            auto ch = [&](int sh) {
                int dc = static_cast<int>((d >> sh) & 0xFF);
                return static_cast<uint32_t>(div255(dc * (255 - sa) + (da - dc) * sa));
            };
            return packPixel(static_cast<uint32_t>(da), ch(16), ch(8), ch(0));
        }
        case BlendMode::Alpha:
            // The background keeps only as much as the object's alpha.
            return scalePixel(d, pixelA(s));
        case BlendMode::Erase:
            // The background loses as much as the object's alpha.
            return scalePixel(d, 255 - pixelA(s));
    }
    return over(d, s);
}

}  // namespace

Pixel blendPixel(Pixel d, Pixel s, BlendMode mode) {
    switch (mode) {
        case BlendMode::Normal: return blendOne<BlendMode::Normal>(d, s);
        case BlendMode::Layer: return blendOne<BlendMode::Layer>(d, s);
        case BlendMode::Multiply: return blendOne<BlendMode::Multiply>(d, s);
        case BlendMode::Screen: return blendOne<BlendMode::Screen>(d, s);
        case BlendMode::Lighten: return blendOne<BlendMode::Lighten>(d, s);
        case BlendMode::Darken: return blendOne<BlendMode::Darken>(d, s);
        case BlendMode::Difference: return blendOne<BlendMode::Difference>(d, s);
        case BlendMode::Add: return blendOne<BlendMode::Add>(d, s);
        case BlendMode::Subtract: return blendOne<BlendMode::Subtract>(d, s);
        case BlendMode::Invert: return blendOne<BlendMode::Invert>(d, s);
        case BlendMode::Alpha: return blendOne<BlendMode::Alpha>(d, s);
        case BlendMode::Erase: return blendOne<BlendMode::Erase>(d, s);
        case BlendMode::Overlay: return blendOne<BlendMode::Overlay>(d, s);
        case BlendMode::Hardlight: return blendOne<BlendMode::Hardlight>(d, s);
    }
    return over(d, s);
}

namespace {

#ifdef FLASH_RENDER_SSE2
// The separable modes, add and subtract on two pixels at a time, with exactly the integer steps
// of blendOne: per channel the same sums of products (pmaddwd pairs a source and a destination
// channel), the same clamps and the same rounded divisions.
constexpr bool hasSimd(BlendMode m) {
    return m == BlendMode::Multiply || m == BlendMode::Screen || m == BlendMode::Lighten ||
           m == BlendMode::Darken || m == BlendMode::Difference || m == BlendMode::Overlay ||
           m == BlendMode::Hardlight || m == BlendMode::Add || m == BlendMode::Subtract;
}

// Round(n / 255) per 32-bit lane, n >= 0, as div255 above.
inline __m128i div255x32(__m128i n) {
    n = _mm_add_epi32(n, _mm_set1_epi32(128));
    return _mm_srli_epi32(_mm_add_epi32(n, _mm_srli_epi32(n, 8)), 8);
}

inline __m128i select(__m128i mask, __m128i a, __m128i b) {  // mask ? a : b, per bit
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// sc * f1 + dc * f2 per channel, as 32-bit lanes: pixel 0's channels in lo, pixel 1's in hi.
struct Pairs {
    __m128i lo, hi;  // (sc, dc) interleaved
    void mad(__m128i f1, __m128i f2, __m128i& outLo, __m128i& outHi) const {
        outLo = _mm_madd_epi16(lo, _mm_unpacklo_epi16(f1, f2));
        outHi = _mm_madd_epi16(hi, _mm_unpackhi_epi16(f1, f2));
    }
};

// Two source and two destination pixels (in the low 64 bits) -> the two results, 16-bit lanes.
template <BlendMode mode>
inline __m128i blend2(__m128i s2, __m128i d2) {
    const __m128i z = _mm_setzero_si128(), k255 = _mm_set1_epi16(255);
    const __m128i S = _mm_unpacklo_epi8(s2, z), D = _mm_unpacklo_epi8(d2, z);
    const __m128i SA = simd::alphas(S), DA = simd::alphas(D);
    const __m128i AO = _mm_sub_epi16(_mm_add_epi16(SA, DA), simd::div255(_mm_mullo_epi16(SA, DA)));
    const Pairs p{_mm_unpacklo_epi16(S, D), _mm_unpackhi_epi16(S, D)};
    __m128i v;  // the colour channels before the ceiling of ao
    if constexpr (mode == BlendMode::Add) {
        v = _mm_add_epi16(S, D);
    } else {
        __m128i nLo, nHi;
        if constexpr (mode == BlendMode::Subtract) {
            __m128i tLo, tHi;
            p.mad(_mm_sub_epi16(k255, DA), z, nLo, nHi);
            p.mad(_mm_sub_epi16(z, DA), k255, tLo, tHi);  // dc * 255 - sc * da, floor 0
            nLo = _mm_add_epi32(nLo, _mm_and_si128(tLo, _mm_cmpgt_epi32(tLo, z)));
            nHi = _mm_add_epi32(nHi, _mm_and_si128(tHi, _mm_cmpgt_epi32(tHi, z)));
        } else {
            if constexpr (mode == BlendMode::Multiply) {
                p.mad(_mm_add_epi16(_mm_sub_epi16(k255, DA), D), _mm_sub_epi16(k255, SA), nLo, nHi);
            } else if constexpr (mode == BlendMode::Screen) {
                p.mad(_mm_sub_epi16(k255, D), k255, nLo, nHi);
            } else {
                p.mad(_mm_sub_epi16(k255, DA), _mm_sub_epi16(k255, SA), nLo, nHi);
                __m128i bLo, bHi;
                if constexpr (mode == BlendMode::Overlay || mode == BlendMode::Hardlight) {
                    // 2 sc dc where the deciding side is dark, else sa da - 2 (da - dc)(sa - sc).
                    __m128i mLo, mHi, qLo, qHi;
                    p.mad(D, S, mLo, mHi);
                    const __m128i a = _mm_unpacklo_epi16(SA, _mm_sub_epi16(DA, D));
                    const __m128i b = _mm_unpackhi_epi16(SA, _mm_sub_epi16(DA, D));
                    const __m128i f = _mm_sub_epi16(z, _mm_add_epi16(_mm_sub_epi16(SA, S), _mm_sub_epi16(SA, S)));
                    qLo = _mm_madd_epi16(a, _mm_unpacklo_epi16(DA, f));
                    qHi = _mm_madd_epi16(b, _mm_unpackhi_epi16(DA, f));
                    const __m128i light = mode == BlendMode::Hardlight ? _mm_cmpgt_epi16(_mm_add_epi16(S, S), SA)
                                                                       : _mm_cmpgt_epi16(_mm_add_epi16(D, D), DA);
                    bLo = select(_mm_unpacklo_epi16(light, light), qLo, mLo);
                    bHi = select(_mm_unpackhi_epi16(light, light), qHi, mHi);
                } else {
                    // Lighten, darken, difference: sc da and dc sa are below 2^16, unsigned.
                    const __m128i sd = _mm_mullo_epi16(S, DA), ds = _mm_mullo_epi16(D, SA);
                    __m128i b16;
                    if constexpr (mode == BlendMode::Lighten) b16 = _mm_add_epi16(_mm_subs_epu16(sd, ds), ds);
                    else if constexpr (mode == BlendMode::Darken) b16 = _mm_sub_epi16(sd, _mm_subs_epu16(sd, ds));
                    else b16 = _mm_or_si128(_mm_subs_epu16(sd, ds), _mm_subs_epu16(ds, sd));
                    bLo = _mm_unpacklo_epi16(b16, z);
                    bHi = _mm_unpackhi_epi16(b16, z);
                }
                nLo = _mm_add_epi32(nLo, bLo);
                nHi = _mm_add_epi32(nHi, bHi);
            }
            // n within 0 .. 2 * 255 * 255.
            const __m128i top = _mm_set1_epi32(255 * 255 * 2);
            nLo = _mm_and_si128(nLo, _mm_cmpgt_epi32(nLo, z));
            nHi = _mm_and_si128(nHi, _mm_cmpgt_epi32(nHi, z));
            nLo = select(_mm_cmpgt_epi32(nLo, top), top, nLo);
            nHi = select(_mm_cmpgt_epi32(nHi, top), top, nHi);
        }
        v = _mm_packs_epi32(div255x32(nLo), div255x32(nHi));  // 0..510
    }
    const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    __m128i out = select(alphaLanes, AO, _mm_min_epi16(v, AO));
    if constexpr (mode == BlendMode::Add || mode == BlendMode::Subtract) {
        // Only a wholly transparent source leaves the destination.
        const __m128i zero = _mm_cmpeq_epi32(s2, z);
        out = select(_mm_unpacklo_epi32(zero, zero), D, out);
    } else {
        // No source alpha: the destination; no destination alpha: the source.
        out = select(_mm_cmpeq_epi16(DA, z), S, out);
        out = select(_mm_cmpeq_epi16(SA, z), D, out);
    }
    return out;
}
#endif

// A transparent source leaves the destination as it is in every mode but alpha (which keeps
// only as much of the destination as the source covers).
// Modes whose result for an opaque source over an opaque destination is a plain byte-wise
// operation: with both alphas 255 the general formula reduces exactly to it (every
// 255 * x / 255 is x), so four pixels take one or two instructions.
constexpr bool hasOpaqueShortcut(BlendMode m) {
    return m == BlendMode::Lighten || m == BlendMode::Darken || m == BlendMode::Difference ||
           m == BlendMode::Add || m == BlendMode::Subtract || m == BlendMode::Multiply;
}

template <BlendMode mode>
inline __m128i opaqueBlend4(__m128i s, __m128i d) {
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    if constexpr (mode == BlendMode::Lighten) return _mm_max_epu8(s, d);
    else if constexpr (mode == BlendMode::Darken) return _mm_min_epu8(s, d);
    else if constexpr (mode == BlendMode::Difference)
        return _mm_or_si128(_mm_or_si128(_mm_subs_epu8(s, d), _mm_subs_epu8(d, s)), alpha);
    else if constexpr (mode == BlendMode::Add) return _mm_adds_epu8(s, d);
    else if constexpr (mode == BlendMode::Subtract) return _mm_or_si128(_mm_subs_epu8(d, s), alpha);
    else {  // multiply: sc * dc / 255 rounded, alpha 255 * 255 / 255
        const __m128i z = _mm_setzero_si128();
        const __m128i lo = simd::div255(_mm_mullo_epi16(_mm_unpacklo_epi8(s, z), _mm_unpacklo_epi8(d, z)));
        const __m128i hi = simd::div255(_mm_mullo_epi16(_mm_unpackhi_epi8(s, z), _mm_unpackhi_epi8(d, z)));
        return _mm_packus_epi16(lo, hi);
    }
}

template <BlendMode mode>
void spanOf(Pixel* dst, const Pixel* src, int len) {
    int i = 0;
#ifdef FLASH_RENDER_SSE2
    if constexpr (hasSimd(mode)) {
        if constexpr (hasOpaqueShortcut(mode)) {
            // Runs of opaque pixels on both sides, four at a time; the rest two at a time.
            for (; i + 4 <= len;) {
                const __m128i s4 = simd::load(src + i);
                if (_mm_movemask_epi8(_mm_cmpeq_epi32(s4, _mm_setzero_si128())) == 0xFFFF) {
                    i += 4;  // nothing drawn here
                    continue;
                }
                const __m128i d4 = simd::load(dst + i);
                if ((simd::opaqueMask(s4) & simd::opaqueMask(d4)) == 0xFFFF) {
                    simd::store(dst + i, opaqueBlend4<mode>(s4, d4));
                    i += 4;
                    continue;
                }
                for (int end = i + 4; i < end; i += 2) {
                    uint64_t two;
                    std::memcpy(&two, src + i, sizeof two);
                    if (two == 0) continue;
                    const __m128i s2 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i));
                    const __m128i d2 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst + i));
                    const __m128i r = blend2<mode>(s2, d2);
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(r, r));
                }
            }
        }
        for (; i + 2 <= len; i += 2) {
            uint64_t two;
            std::memcpy(&two, src + i, sizeof two);
            if (two == 0) continue;  // layers are mostly transparent around their content
            const __m128i s2 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i));
            const __m128i d2 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst + i));
            const __m128i r = blend2<mode>(s2, d2);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(r, r));
        }
    }
#endif
    for (; i < len; ++i) {
        Pixel s = src[i];
        if (s == 0 && mode != BlendMode::Alpha) continue;
        dst[i] = blendOne<mode>(dst[i], s);
    }
}

}  // namespace

void blendSpan(Pixel* dst, const Pixel* src, int len, BlendMode mode) {
    if (mode == BlendMode::Normal || mode == BlendMode::Layer) {
        blendPixels(dst, src, len, 255);  // source over, four pixels at a time where it can
        return;
    }
    switch (mode) {
        case BlendMode::Multiply: return spanOf<BlendMode::Multiply>(dst, src, len);
        case BlendMode::Screen: return spanOf<BlendMode::Screen>(dst, src, len);
        case BlendMode::Lighten: return spanOf<BlendMode::Lighten>(dst, src, len);
        case BlendMode::Darken: return spanOf<BlendMode::Darken>(dst, src, len);
        case BlendMode::Difference: return spanOf<BlendMode::Difference>(dst, src, len);
        case BlendMode::Add: return spanOf<BlendMode::Add>(dst, src, len);
        case BlendMode::Subtract: return spanOf<BlendMode::Subtract>(dst, src, len);
        case BlendMode::Invert: return spanOf<BlendMode::Invert>(dst, src, len);
        case BlendMode::Alpha: return spanOf<BlendMode::Alpha>(dst, src, len);
        case BlendMode::Erase: return spanOf<BlendMode::Erase>(dst, src, len);
        case BlendMode::Overlay: return spanOf<BlendMode::Overlay>(dst, src, len);
        case BlendMode::Hardlight: return spanOf<BlendMode::Hardlight>(dst, src, len);
        default: return spanOf<BlendMode::Normal>(dst, src, len);
    }
}

void blendLayer(const FrameBuffer& dst, const FrameBuffer& src, int dx, int dy, BlendMode mode) {
    if (dst.empty() || src.empty()) return;
    int x0 = std::max(0, dx), y0 = std::max(0, dy);
    int x1 = std::min(dst.width, dx + src.width), y1 = std::min(dst.height, dy + src.height);
    if (x1 <= x0 || y1 <= y0) return;
    for (int y = y0; y < y1; ++y) {
        blendSpan(dst.row(y) + x0, src.row(y - dy) + (x0 - dx), x1 - x0, mode);
    }
}

}  // namespace flash::render
