#include "render/filters/box_blur.h"

#include "render/composite.h"  // FLASH_RENDER_SSE2

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace flash::render {

BoxKernel boxKernel(double blur) {
    BoxKernel k;
    if (!(blur > 1)) return k;  // also catches NaN
    blur = std::min(blur, 255.0);
    double half = (blur - 1) / 2;
    int r = static_cast<int>(std::floor(half));
    int edge = static_cast<int>(std::floor((half - r) * 256 + 0.5));
    if (edge >= 256) {
        ++r;
        edge = 0;
    }
    k.radius = r;
    k.edgeWeight = static_cast<uint32_t>(edge);
    k.grow = r + (edge > 0 ? 1 : 0);
    return k;
}

namespace {

// Window sums are kept in 16 bits: a window holds at most 255 taps (the radius is at most 127)
// of at most 255 each, 65025 in all, so sums and differences taken modulo 2^16 are exact.
using Sum = uint16_t;

// n / denominator rounded, as one float multiply: n stays below 2^24, so it is exact in a float
// and the single rounded product is the same on every IEEE machine (and in every SSE lane).
struct Divider {
    float inv;
    uint32_t edge;
    explicit Divider(const BoxKernel& k)
        : inv(1.0f / static_cast<float>((2 * k.radius + 1) * 256 + 2 * k.edgeWeight)), edge(k.edgeWeight) {}
    // The output for a window sum and the two partial taps just outside the window.
    uint8_t operator()(Sum sum, uint32_t outsidePair) const {
        uint32_t n = static_cast<uint32_t>(sum) * 256 + edge * outsidePair;
        int v = static_cast<int>(static_cast<float>(static_cast<int32_t>(n)) * inv + 0.5f);
        return static_cast<uint8_t>(v > 255 ? 255 : v);
    }
};

#ifdef FLASH_RENDER_SSE2
// Divider on eight lanes: window sums and outside pairs as 16-bit lanes in, eight 16-bit
// results (0..255) out, by the very same integer sum and single float multiply.
struct Divider8 {
    __m128 inv, half;
    __m128i edge;
    bool hasEdge;
    // A window of zeros gives 0 and a window of 255s gives one fixed value: such lanes (the
    // inside and the outside of a shape) need no division.
    __m128i fullSum, fullPair, fullOut;
    Divider8(const Divider& d, int radius)
        : inv(_mm_set1_ps(d.inv)), half(_mm_set1_ps(0.5f)), edge(_mm_set1_epi32(static_cast<int>(d.edge))),
          hasEdge(d.edge != 0), fullSum(_mm_set1_epi16(static_cast<short>(255 * (2 * radius + 1)))),
          fullPair(_mm_set1_epi16(510)),
          fullOut(_mm_set1_epi16(d(static_cast<Sum>(255 * (2 * radius + 1)), 510))) {}
    // 0: some lanes need the division; 1: all lanes are empty; 2: all are full.
    int uniform(__m128i sums, __m128i pairs) const {
        const __m128i z = _mm_setzero_si128();
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_or_si128(sums, pairs), z)) == 0xFFFF) return 1;
        if (_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(sums, fullSum), _mm_cmpeq_epi16(pairs, fullPair))) ==
            0xFFFF)
            return 2;
        return 0;
    }
    __m128i operator()(__m128i sums, __m128i pairs) const {
        const __m128i z = _mm_setzero_si128();
        __m128i lo = _mm_slli_epi32(_mm_unpacklo_epi16(sums, z), 8);
        __m128i hi = _mm_slli_epi32(_mm_unpackhi_epi16(sums, z), 8);
        if (hasEdge) {
            // edge * pair: both fit the low 16 bits of each 32-bit lane (the high halves are
            // zero), which is what madd multiplies and adds.
            lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(pairs, z), edge));
            hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(pairs, z), edge));
        }
        lo = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(lo), inv), half));
        hi = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(hi), inv), half));
        return _mm_packs_epi32(lo, hi);
    }
};

inline __m128i load8(const uint8_t* p) {  // eight bytes as 16-bit lanes
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}
#endif

// One row, blurred along x in place. The row (of width pixels of C bytes) is copied with
// radius + 2 zero pixels on each side into t, and running sums S[i] = t[i] + S[i - C] are taken
// over it; each output is then the difference of two running sums, so that the work per pixel
// does not depend on the radius and the outputs do not depend on each other.
template <int C>
void blurRow(uint8_t* row, int width, const BoxKernel& k, BlurScratch& s) {
    const int r = k.radius, pad = r + 2;
    const size_t n = static_cast<size_t>(width) * C;
    const size_t len = static_cast<size_t>(width + 2 * pad) * C + 16;  // +16: room for whole vectors
    s.rows.resize(len);
    s.sums.resize(len);
    uint8_t* t = s.rows.data();
    Sum* S = s.sums.data();
    const size_t start = static_cast<size_t>(pad) * C;
    std::memset(t, 0, start);
    std::memcpy(t + start, row, n);
    std::memset(t + start + n, 0, len - start - n);
    size_t i = 0;
#ifdef FLASH_RENDER_SSE2
    {
        __m128i carry = _mm_setzero_si128();
        for (; i + 8 <= len; i += 8) {
            __m128i v = load8(t + i);
            if (C == 1) {
                v = _mm_add_epi16(v, _mm_slli_si128(v, 2));
                v = _mm_add_epi16(v, _mm_slli_si128(v, 4));
                v = _mm_add_epi16(v, _mm_slli_si128(v, 8));
                v = _mm_add_epi16(v, carry);
                carry = _mm_shufflehi_epi16(v, 0xFF);
                carry = _mm_unpackhi_epi64(carry, carry);
            } else {
                v = _mm_add_epi16(v, _mm_slli_si128(v, 8));
                v = _mm_add_epi16(v, carry);
                carry = _mm_unpackhi_epi64(v, v);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(S + i), v);
        }
    }
#endif
    for (; i < len; ++i) S[i] = static_cast<Sum>(t[i] + (i >= C ? S[i - C] : 0));
    // Output j (element j of the row) sums t over [j - r*C, j + r*C] in steps of C, which is
    // S[j + r*C] - S[j - (r+1)*C]; the partial taps are t[j -/+ (r+1)*C].
    const Divider div(k);
    const size_t hiOff = start + static_cast<size_t>(r) * C, loOff = start - static_cast<size_t>(r + 1) * C;
    const size_t farOff = start + static_cast<size_t>(r + 1) * C;
    size_t j = 0;
#ifdef FLASH_RENDER_SSE2
    const Divider8 div8(div, r);
    for (; j + 8 <= n; j += 8) {
        __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(S + hiOff + j));
        __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(S + loOff + j));
        __m128i pairs = _mm_add_epi16(load8(t + loOff + j), load8(t + farOff + j));
        __m128i sums = _mm_sub_epi16(hi, lo);
        const int u = div8.uniform(sums, pairs);
        __m128i v = u == 1 ? _mm_setzero_si128() : u == 2 ? div8.fullOut : div8(sums, pairs);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(row + j), _mm_packus_epi16(v, v));
    }
#endif
    for (; j < n; ++j)
        row[j] = div(static_cast<Sum>(S[hiOff + j] - S[loOff + j]), static_cast<uint32_t>(t[loOff + j]) + t[farOff + j]);
}

// The image blurred along y in place. Each column keeps a running window sum; the rows that
// leave the window were overwritten already, so the last radius + 2 source rows are kept in a
// ring of copies.
void blurColumns(uint8_t* data, int width, int height, int strideBytes, int channels, const BoxKernel& k,
                 BlurScratch& s) {
    const size_t n = static_cast<size_t>(width) * channels;
    const int r = k.radius;
    const int ringRows = r + 2;
    auto dataRow = [&](int y) { return data + static_cast<std::ptrdiff_t>(strideBytes) * y; };
    // Ring rows, then one zero row that stands for every row outside the image.
    s.rows.resize(n * (static_cast<size_t>(ringRows) + 1));
    uint8_t* zero = s.rows.data() + n * static_cast<size_t>(ringRows);
    std::memset(zero, 0, n);
    auto ring = [&](int y) { return s.rows.data() + n * static_cast<size_t>(y % ringRows); };
    s.sums.assign(n, 0);
    Sum* sum = s.sums.data();
    for (int y = 0; y <= std::min(r, height - 1); ++y) {
        const uint8_t* p = dataRow(y);
        for (size_t j = 0; j < n; ++j) sum[j] = static_cast<Sum>(sum[j] + p[j]);
    }
    const Divider div(k);
#ifdef FLASH_RENDER_SSE2
    const Divider8 div8(div, r);
    const __m128i z = _mm_setzero_si128();
#endif
    for (int y = 0; y < height; ++y) {
        uint8_t* out = dataRow(y);
        std::memcpy(ring(y), out, n);
        const uint8_t* before = y - r - 1 >= 0 ? ring(y - r - 1) : zero;
        const uint8_t* leaving = y - r >= 0 ? ring(y - r) : zero;
        const uint8_t* entering = y + r + 1 < height ? dataRow(y + r + 1) : zero;
        size_t j = 0;
#ifdef FLASH_RENDER_SSE2
        for (; j + 16 <= n; j += 16) {
            const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entering + j));
            const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(leaving + j));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(before + j));
            __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sum + j));
            __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sum + j + 8));
            const __m128i eLo = _mm_unpacklo_epi8(e, z), eHi = _mm_unpackhi_epi8(e, z);
            const __m128i p0 = _mm_add_epi16(_mm_unpacklo_epi8(b, z), eLo);
            const __m128i p1 = _mm_add_epi16(_mm_unpackhi_epi8(b, z), eHi);
            const int u0 = div8.uniform(s0, p0), u1 = u0 ? div8.uniform(s1, p1) : 0;
            if (u0 && u0 == u1) {
                // All sixteen windows empty or all full: so are the rows entering and leaving,
                // and the sums stay as they are.
                const __m128i v = u0 == 1 ? z : div8.fullOut;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_packus_epi16(v, v));
                continue;
            }
            const __m128i v0 = div8(s0, p0);
            const __m128i v1 = div8(s1, p1);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_packus_epi16(v0, v1));
            s0 = _mm_sub_epi16(_mm_add_epi16(s0, eLo), _mm_unpacklo_epi8(l, z));
            s1 = _mm_sub_epi16(_mm_add_epi16(s1, eHi), _mm_unpackhi_epi8(l, z));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(sum + j), s0);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(sum + j + 8), s1);
        }
#endif
        for (; j < n; ++j) {
            out[j] = div(sum[j], static_cast<uint32_t>(before[j]) + entering[j]);
            sum[j] = static_cast<Sum>(sum[j] + entering[j] - leaving[j]);
        }
    }
}

}  // namespace

void boxBlur(uint8_t* data, int width, int height, int strideBytes, int channels, const BoxKernel& kx,
             const BoxKernel& ky, int passes, BlurScratch& scratch, int firstRow, int endRow) {
    if (data == nullptr || width <= 0 || height <= 0 || passes <= 0) return;
    if (channels != 1 && channels != 4) return;
    if (kx.radius > 127 || ky.radius > 127) return;  // boxKernel never makes these
    if (!kx.identity()) {
        // Rows that are all zero stay so along x.
        const int y0 = std::max(0, firstRow), y1 = endRow < 0 ? height : std::min(height, endRow);
        for (int y = y0; y < y1; ++y) {
            uint8_t* row = data + static_cast<std::ptrdiff_t>(strideBytes) * y;
            for (int p = 0; p < passes; ++p) {
                if (channels == 1) blurRow<1>(row, width, kx, scratch);
                else blurRow<4>(row, width, kx, scratch);
            }
        }
    }
    if (!ky.identity()) {
        for (int p = 0; p < passes; ++p) blurColumns(data, width, height, strideBytes, channels, ky, scratch);
    }
}

}  // namespace flash::render
