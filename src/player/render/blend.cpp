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

// A transparent source leaves the destination as it is in every mode but alpha (which keeps
// only as much of the destination as the source covers).
template <BlendMode mode>
void spanOf(Pixel* dst, const Pixel* src, int len) {
    for (int i = 0; i < len; ++i) {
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
