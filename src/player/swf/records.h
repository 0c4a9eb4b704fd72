// Plain SWF records: geometry in twips, colours, matrices and colour transforms as stored.
#pragma once

#include <cstdint>

namespace flash::swf {

class BitReader;

struct Rect {
    int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;  // twips
    bool operator==(const Rect& o) const {
        return xMin == o.xMin && xMax == o.xMax && yMin == o.yMin && yMax == o.yMax;
    }
};

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const Rgba& o) const { return !(*this == o); }
};

// x' = a*x + c*y + tx, y' = b*x + d*y + ty; translation in twips.
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1;
    double tx = 0, ty = 0;
    bool operator==(const Matrix& o) const {
        return a == o.a && b == o.b && c == o.c && d == o.d && tx == o.tx && ty == o.ty;
    }
};

// Channel' = Channel * mult / 256 + add, per channel, clamped to 0..255.
struct ColorTransform {
    int16_t rMult = 256, gMult = 256, bMult = 256, aMult = 256;
    int16_t rAdd = 0, gAdd = 0, bAdd = 0, aAdd = 0;
    bool isIdentity() const {
        return rMult == 256 && gMult == 256 && bMult == 256 && aMult == 256 && rAdd == 0 && gAdd == 0 &&
               bAdd == 0 && aAdd == 0;
    }
    bool operator==(const ColorTransform& o) const {
        return rMult == o.rMult && gMult == o.gMult && bMult == o.bMult && aMult == o.aMult && rAdd == o.rAdd &&
               gAdd == o.gAdd && bAdd == o.bAdd && aAdd == o.aAdd;
    }
};

Rect readRect(BitReader& r);
Matrix readMatrix(BitReader& r);
ColorTransform readCxform(BitReader& r);           // CXFORM: no alpha terms
ColorTransform readCxformWithAlpha(BitReader& r);  // CXFORMWITHALPHA
Rgba readRgb(BitReader& r);
Rgba readRgba(BitReader& r);
Rgba readArgb(BitReader& r);

}  // namespace flash::swf
