// Source-over compositing of premultiplied pixels, two channels per 32-bit operation.
// Every x * a / 255 is rounded to nearest exactly: t = x * a + 128, (t + (t >> 8)) >> 8.
#pragma once

#include <cstdint>

#include "render/types.h"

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

// A span of `len` pixels of one colour at coverage `alpha`.
inline void blendSolid(Pixel* dst, int len, Pixel color, uint32_t alpha) {
    Pixel s = alpha == 255 ? color : scalePixel(color, alpha);
    uint32_t sa = s >> 24;
    if (sa == 255) {
        for (int i = 0; i < len; ++i) dst[i] = s;
    } else if (s != 0) {
        uint32_t ia = 255 - sa;
        for (int i = 0; i < len; ++i) dst[i] = s + scalePixel(dst[i], ia);
    }
}

// One colour, coverage per pixel.
inline void blendSolidCovers(Pixel* dst, int len, Pixel color, const uint8_t* covers) {
    if ((color >> 24) == 255) {
        for (int i = 0; i < len; ++i) {
            uint32_t c = covers[i];
            if (c == 255) dst[i] = color;
            else if (c) dst[i] = over(dst[i], scalePixel(color, c));
        }
    } else {
        for (int i = 0; i < len; ++i) {
            uint32_t c = covers[i];
            if (c) dst[i] = over(dst[i], c == 255 ? color : scalePixel(color, c));
        }
    }
}

// Source pixels at one coverage.
inline void blendPixels(Pixel* dst, const Pixel* src, int len, uint32_t alpha) {
    if (alpha == 255) {
        for (int i = 0; i < len; ++i) {
            Pixel s = src[i];
            uint32_t sa = s >> 24;
            if (sa == 255) dst[i] = s;
            else if (s) dst[i] = s + scalePixel(dst[i], 255 - sa);
        }
    } else {
        for (int i = 0; i < len; ++i) {
            Pixel s = scalePixel(src[i], alpha);
            if (s) dst[i] = over(dst[i], s);
        }
    }
}

// Source pixels, coverage per pixel.
inline void blendPixelsCovers(Pixel* dst, const Pixel* src, int len, const uint8_t* covers) {
    for (int i = 0; i < len; ++i) {
        uint32_t c = covers[i];
        if (!c) continue;
        Pixel s = c == 255 ? src[i] : scalePixel(src[i], c);
        if (s) dst[i] = over(dst[i], s);
    }
}

// covers[i] = covers[i] * mask[i] / 255 (coverage through a clip mask).
inline void maskCovers(uint8_t* covers, const uint8_t* mask, int len) {
    for (int i = 0; i < len; ++i) covers[i] = static_cast<uint8_t>(mul255(covers[i], mask[i]));
}

}  // namespace flash::render
