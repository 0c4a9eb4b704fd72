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

// n / denominator rounded, as one float multiply: n stays below 2^24, so it is exact in a float
// and the single rounded product is the same on every IEEE machine.
struct Divider {
    float inv;
    explicit Divider(const BoxKernel& k)
        : inv(1.0f / static_cast<float>((2 * k.radius + 1) * 256 + 2 * k.edgeWeight)) {}
    uint8_t operator()(uint32_t n) const {
        int v = static_cast<int>(static_cast<float>(static_cast<int32_t>(n)) * inv + 0.5f);
        return static_cast<uint8_t>(v > 255 ? 255 : v);
    }
};

template <int C>
void blurRow(uint8_t* row, int width, const BoxKernel& k, std::vector<uint8_t>& tmp) {
    const int r = k.radius, pad = r + 1;
    tmp.assign(static_cast<size_t>(width + 2 * pad) * C, 0);
    std::memcpy(tmp.data() + pad * C, row, static_cast<size_t>(width) * C);
    const uint8_t* t = tmp.data() + pad * C;  // t[x * C + c] valid for -pad <= x < width + pad
    const Divider div(k);
    uint32_t sum[C];
    for (int c = 0; c < C; ++c) {
        sum[c] = 0;
        for (int i = -r; i <= r; ++i) sum[c] += t[i * C + c];
    }
    const uint32_t edge = k.edgeWeight;
    for (int x = 0; x < width; ++x) {
        const uint8_t* leaving = t + (x - r) * C;
        const uint8_t* before = leaving - C;
        const uint8_t* entering = t + (x + r + 1) * C;
        for (int c = 0; c < C; ++c) {
            row[x * C + c] = div(sum[c] * 256 + edge * (before[c] + entering[c]));
            sum[c] += entering[c];
            sum[c] -= leaving[c];
        }
    }
}

#ifdef FLASH_RENDER_SSE2
// The four-channel row pass with one SSE2 register per pixel: the same integer sums and the
// same single float multiply as the scalar code, so the bytes are identical.
void blurRow4Sse2(uint8_t* row, int width, const BoxKernel& k, std::vector<uint8_t>& tmp) {
    const int r = k.radius, pad = r + 1;
    tmp.assign(static_cast<size_t>(width + 2 * pad) * 4, 0);
    std::memcpy(tmp.data() + pad * 4, row, static_cast<size_t>(width) * 4);
    const uint8_t* t = tmp.data() + pad * 4;
    const __m128i z = _mm_setzero_si128();
    auto load = [&](int x) {
        int32_t v;
        std::memcpy(&v, t + x * 4, 4);
        return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(v), z), z);
    };
    __m128i sum = z;
    for (int i = -r; i <= r; ++i) sum = _mm_add_epi32(sum, load(i));
    const __m128 inv = _mm_set1_ps(Divider(k).inv), half = _mm_set1_ps(0.5f);
    const __m128i edge = _mm_set1_epi32(static_cast<int>(k.edgeWeight));
    for (int x = 0; x < width; ++x) {
        __m128i leaving = load(x - r), before = load(x - r - 1), entering = load(x + r + 1);
        // edge * (before + entering): both factors fit the low 16 bits of each 32-bit lane
        // (the high halves are zero), which is what madd multiplies and adds.
        __m128i e = _mm_add_epi32(before, entering);
        __m128i edgeTerm = _mm_madd_epi16(e, edge);
        __m128i n = _mm_add_epi32(_mm_slli_epi32(sum, 8), edgeTerm);
        __m128i v = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(n), inv), half));
        v = _mm_packs_epi32(v, v);
        v = _mm_packus_epi16(v, v);
        int32_t out = _mm_cvtsi128_si32(v);
        std::memcpy(row + x * 4, &out, 4);
        sum = _mm_sub_epi32(_mm_add_epi32(sum, entering), leaving);
    }
}
#endif

void blurColumns(uint8_t* data, int width, int height, int strideBytes, int channels,
                 const BoxKernel& k, BlurScratch& s) {
    const int n = width * channels;
    const int r = k.radius;
    const size_t rowBytes = static_cast<size_t>(n);
    // A copy of the image with one zero row after it, which stands for every row outside.
    s.rows.resize(rowBytes * (static_cast<size_t>(height) + 1));
    for (int y = 0; y < height; ++y)
        std::memcpy(s.rows.data() + rowBytes * y, data + static_cast<std::ptrdiff_t>(strideBytes) * y, rowBytes);
    std::memset(s.rows.data() + rowBytes * height, 0, rowBytes);
    auto src = [&](int y) -> const uint8_t* {
        return s.rows.data() + rowBytes * static_cast<size_t>((y < 0 || y >= height) ? height : y);
    };
    s.sums.assign(rowBytes, 0);
    uint32_t* sum = s.sums.data();
    for (int y = -r; y <= r; ++y) {
        const uint8_t* p = src(y);
        for (int j = 0; j < n; ++j) sum[j] += p[j];
    }
    const Divider div(k);
    const uint32_t edge = k.edgeWeight;
    for (int y = 0; y < height; ++y) {
        uint8_t* out = data + static_cast<std::ptrdiff_t>(strideBytes) * y;
        const uint8_t* before = src(y - r - 1);
        const uint8_t* leaving = src(y - r);
        const uint8_t* entering = src(y + r + 1);
        for (int j = 0; j < n; ++j) {
            out[j] = div(sum[j] * 256 + edge * (before[j] + entering[j]));
            sum[j] = sum[j] + entering[j] - leaving[j];
        }
    }
}

}  // namespace

void boxBlur(uint8_t* data, int width, int height, int strideBytes, int channels,
             const BoxKernel& kx, const BoxKernel& ky, int passes, BlurScratch& scratch) {
    if (data == nullptr || width <= 0 || height <= 0 || passes <= 0) return;
    if (channels != 1 && channels != 4) return;
    if (!kx.identity()) {
        for (int y = 0; y < height; ++y) {
            uint8_t* row = data + static_cast<std::ptrdiff_t>(strideBytes) * y;
            for (int p = 0; p < passes; ++p) {
                if (channels == 1) blurRow<1>(row, width, kx, scratch.rows);
                else
#ifdef FLASH_RENDER_SSE2
                    blurRow4Sse2(row, width, kx, scratch.rows);
#else
                    blurRow<4>(row, width, kx, scratch.rows);
#endif
            }
        }
    }
    if (!ky.identity()) {
        for (int p = 0; p < passes; ++p)
            blurColumns(data, width, height, strideBytes, channels, ky, scratch);
    }
}

}  // namespace flash::render
