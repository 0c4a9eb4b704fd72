#include "render/filters/box_blur.h"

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
        int v = static_cast<int>(static_cast<float>(n) * inv + 0.5f);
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
                else blurRow<4>(row, width, kx, scratch.rows);
            }
        }
    }
    if (!ky.identity()) {
        for (int p = 0; p < passes; ++p)
            blurColumns(data, width, height, strideBytes, channels, ky, scratch);
    }
}

}  // namespace flash::render
