#include "render/blend.h"

#include <algorithm>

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
inline int blendTerm(BlendMode mode, int sc, int sa, int dc, int da) {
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

inline Pixel separable(Pixel d, Pixel s, BlendMode mode) {
    int sa = static_cast<int>(pixelA(s)), da = static_cast<int>(pixelA(d));
    int ao = sa + da - div255(sa * da);
    int out[3];
    const int shifts[3] = {16, 8, 0};
    for (int i = 0; i < 3; ++i) {
        int sc = static_cast<int>((s >> shifts[i]) & 0xFF);
        int dc = static_cast<int>((d >> shifts[i]) & 0xFF);
        int n = sc * (255 - da) + dc * (255 - sa) + blendTerm(mode, sc, sa, dc, da);
        out[i] = clampTo(div255(clampTo(n, 255 * 255 * 2)), ao);
    }
    return packPixel(static_cast<uint32_t>(ao), static_cast<uint32_t>(out[0]),
                     static_cast<uint32_t>(out[1]), static_cast<uint32_t>(out[2]));
}

}  // namespace

Pixel blendPixel(Pixel d, Pixel s, BlendMode mode) {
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
            return separable(d, s, mode);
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

void blendSpan(Pixel* dst, const Pixel* src, int len, BlendMode mode) {
    if (mode == BlendMode::Normal || mode == BlendMode::Layer) {
        for (int i = 0; i < len; ++i) dst[i] = over(dst[i], src[i]);
        return;
    }
    for (int i = 0; i < len; ++i) dst[i] = blendPixel(dst[i], src[i], mode);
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
