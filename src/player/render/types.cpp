/*
 * Does the arithmetic on pixels, affine matrices, colour transforms and rectangles. Colour work
 * runs in integers and is clamped before it is narrowed, while matrices stay in doubles. The
 * functions share no state.
 */
#include "render/types.h"

#include <algorithm>

namespace flash::render {

Rgba unpremultiply(Pixel p) {
    uint32_t a = pixelA(p);
    if (a == 0) return {0, 0, 0, 0};
    // Adding a / 2 rounds to nearest: c = 64 at a = 128 gives 16384 / 128 = 128. A channel above
    // its alpha would exceed 255 and wrap in the cast, hence the min.
    auto un = [a](uint32_t c) { return static_cast<uint8_t>(std::min<uint32_t>(255, (c * 255 + a / 2) / a)); };
    return {un(pixelR(p)), un(pixelG(p)), un(pixelB(p)), static_cast<uint8_t>(a)};
}

bool Matrix::invert(Matrix* out) const {
    double det = determinant();
    // The self-comparison fails only for NaN, which would otherwise spread into every term.
    if (det == 0 || !(det == det)) return false;
    double inv = 1.0 / det;
    Matrix r;
    r.a = d * inv;
    r.b = -b * inv;
    r.c = -c * inv;
    r.d = a * inv;
    // The inverse's translation is the old one negated and passed through the inverted 2x2 part,
    // so r.a to r.d must be set first.
    r.tx = -(r.a * tx + r.c * ty);
    r.ty = -(r.b * tx + r.d * ty);
    *out = r;
    return true;
}

Matrix operator*(const Matrix& o, const Matrix& i) {
    Matrix r;
    r.a = o.a * i.a + o.c * i.b;
    r.b = o.b * i.a + o.d * i.b;
    r.c = o.a * i.c + o.c * i.d;
    r.d = o.b * i.c + o.d * i.d;
    r.tx = o.a * i.tx + o.c * i.ty + o.tx;
    r.ty = o.b * i.tx + o.d * i.ty + o.ty;
    return r;
}

namespace {
uint8_t applyChannel(int c, int mult, int add) {
    int v = ((c * mult) >> 8) + add;
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}
int16_t clamp16(long v) { return static_cast<int16_t>(std::clamp<long>(v, -32768, 32767)); }
}  // namespace

Rgba ColorTransform::apply(Rgba c) const {
    return {applyChannel(c.r, rMult, rAdd), applyChannel(c.g, gMult, gAdd), applyChannel(c.b, bMult, bAdd),
            applyChannel(c.a, aMult, aAdd)};
}

ColorTransform concat(const ColorTransform& o, const ColorTransform& i) {
    // outer(inner(c)) = c * (mi * mo / 256) / 256 + (ai * mo / 256 + ao)
    ColorTransform r;
    // With both multipliers at 128 the result is 16384 >> 8 = 64, a quarter.
    r.rMult = clamp16((long(i.rMult) * o.rMult) >> 8);
    r.gMult = clamp16((long(i.gMult) * o.gMult) >> 8);
    r.bMult = clamp16((long(i.bMult) * o.bMult) >> 8);
    r.aMult = clamp16((long(i.aMult) * o.aMult) >> 8);
    r.rAdd = clamp16(((long(i.rAdd) * o.rMult) >> 8) + o.rAdd);
    r.gAdd = clamp16(((long(i.gAdd) * o.gMult) >> 8) + o.gAdd);
    r.bAdd = clamp16(((long(i.bAdd) * o.bMult) >> 8) + o.bAdd);
    r.aAdd = clamp16(((long(i.aAdd) * o.aMult) >> 8) + o.aAdd);
    return r;
}

IntRect intersect(const IntRect& a, const IntRect& b) {
    IntRect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
    // Every empty overlap becomes the same all-zero rectangle, so empty results compare equal.
    if (r.empty()) return {};
    return r;
}

}  // namespace flash::render
