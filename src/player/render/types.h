// Small value types shared by the whole renderer: colours, affine matrices, colour transforms,
// rectangles. All plain structs, copied freely.
#pragma once

#include <cstdint>

namespace flash::render {

// A straight (not premultiplied) colour, as shapes and gradients carry it.
struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const Rgba& o) const { return !(*this == o); }
};

// One frame-buffer pixel: premultiplied, laid out 0xAARRGGBB in a uint32_t (bytes B,G,R,A on a
// little-endian machine, which is what a 32-bit top-down Windows DIB section expects).
using Pixel = uint32_t;

inline constexpr Pixel packPixel(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}
inline constexpr uint32_t pixelA(Pixel p) { return p >> 24; }
inline constexpr uint32_t pixelR(Pixel p) { return (p >> 16) & 0xFF; }
inline constexpr uint32_t pixelG(Pixel p) { return (p >> 8) & 0xFF; }
inline constexpr uint32_t pixelB(Pixel p) { return p & 0xFF; }

// x * y / 255 for x, y in 0..255, rounded to nearest, exact for every input pair.
inline constexpr uint32_t mul255(uint32_t x, uint32_t y) {
    uint32_t t = x * y + 128;
    return (t + (t >> 8)) >> 8;
}

// Straight colour -> premultiplied pixel, with exact rounding.
inline constexpr Pixel premultiply(Rgba c) {
    return packPixel(c.a, mul255(c.r, c.a), mul255(c.g, c.a), mul255(c.b, c.a));
}

// Premultiplied pixel -> straight colour (rounded to nearest; alpha 0 gives transparent black).
Rgba unpremultiply(Pixel p);

// Affine transform as SWF stores it: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
// a and d scale, b and c rotate and skew.
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1;
    double tx = 0, ty = 0;

    static Matrix scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static Matrix translate(double x, double y) { return {1, 0, 0, 1, x, y}; }

    double applyX(double x, double y) const { return a * x + c * y + tx; }
    double applyY(double x, double y) const { return b * x + d * y + ty; }
    double determinant() const { return a * d - b * c; }
    // The inverse, or false (and *out untouched) when the matrix is singular.
    bool invert(Matrix* out) const;

    bool operator==(const Matrix& o) const {
        return a == o.a && b == o.b && c == o.c && d == o.d && tx == o.tx && ty == o.ty;
    }
    bool operator!=(const Matrix& o) const { return !(*this == o); }
};

// (outer * inner) applies inner first, then outer: (outer * inner)(p) == outer(inner(p)).
Matrix operator*(const Matrix& outer, const Matrix& inner);

// Colour transform with alpha, as SWF stores it:
//   channel' = clamp(channel * mult / 256 + add, 0, 255)   per channel, alpha included,
// applied to straight (not premultiplied) colour. mult is in 1/256 units, add in -255..255.
struct ColorTransform {
    int16_t rMult = 256, gMult = 256, bMult = 256, aMult = 256;
    int16_t rAdd = 0, gAdd = 0, bAdd = 0, aAdd = 0;

    bool isIdentity() const {
        return rMult == 256 && gMult == 256 && bMult == 256 && aMult == 256 && rAdd == 0 &&
               gAdd == 0 && bAdd == 0 && aAdd == 0;
    }
    // Only the alpha multiplier differs from identity (the common fade), and it is in 0..256.
    bool isAlphaScaleOnly() const {
        return rMult == 256 && gMult == 256 && bMult == 256 && rAdd == 0 && gAdd == 0 &&
               bAdd == 0 && aAdd == 0 && aMult >= 0 && aMult <= 256;
    }
    Rgba apply(Rgba c) const;

    bool operator==(const ColorTransform& o) const {
        return rMult == o.rMult && gMult == o.gMult && bMult == o.bMult && aMult == o.aMult &&
               rAdd == o.rAdd && gAdd == o.gAdd && bAdd == o.bAdd && aAdd == o.aAdd;
    }
    bool operator!=(const ColorTransform& o) const { return !(*this == o); }
};

// The transform that applies inner first, then outer (a child's transform inside its parent's).
// Terms are clamped to the int16 range; mult products are rounded down like the apply step.
ColorTransform concat(const ColorTransform& outer, const ColorTransform& inner);

// Integer pixel rectangle, half open: x0 <= x < x1, y0 <= y < y1.
struct IntRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
    bool operator==(const IntRect& o) const {
        return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1;
    }
};
IntRect intersect(const IntRect& a, const IntRect& b);

}  // namespace flash::render
