/*
 * Reads the small records that larger tags are made of. The geometry and colour transform readers
 * align to a byte before and after their packed bits, while the colour readers take whole bytes.
 * None of them reports failure, so callers check r.ok() before using a result.
 */
#include "records.h"

#include "bit_reader.h"

namespace flash::swf {

Rect readRect(BitReader& r) {
    r.align();
    unsigned n = r.ub(5);
    Rect rc;
    rc.xMin = r.sb(n);
    rc.xMax = r.sb(n);
    rc.yMin = r.sb(n);
    rc.yMax = r.sb(n);
    r.align();
    return rc;
}

Matrix readMatrix(BitReader& r) {
    r.align();
    Matrix m;
    // Each optional pair has its own bit width; the diagonal (a, d) comes before b and c. A
    // missing pair keeps its identity values.
    if (r.flag()) {
        unsigned n = r.ub(5);
        m.a = r.fb(n);
        m.d = r.fb(n);
    }
    if (r.flag()) {
        unsigned n = r.ub(5);
        m.b = r.fb(n);
        m.c = r.fb(n);
    }
    unsigned n = r.ub(5);
    m.tx = r.sb(n);
    m.ty = r.sb(n);
    r.align();
    return m;
}

static ColorTransform readCxformBody(BitReader& r, bool withAlpha) {
    r.align();
    ColorTransform cx;
    // The add flag comes first, but the multiply terms precede the add terms in the data.
    bool hasAdd = r.flag();
    bool hasMult = r.flag();
    // Four bits limit n to 15, so the int16_t casts below lose nothing.
    unsigned n = r.ub(4);
    if (hasMult) {
        cx.rMult = static_cast<int16_t>(r.sb(n));
        cx.gMult = static_cast<int16_t>(r.sb(n));
        cx.bMult = static_cast<int16_t>(r.sb(n));
        if (withAlpha) cx.aMult = static_cast<int16_t>(r.sb(n));
    }
    if (hasAdd) {
        cx.rAdd = static_cast<int16_t>(r.sb(n));
        cx.gAdd = static_cast<int16_t>(r.sb(n));
        cx.bAdd = static_cast<int16_t>(r.sb(n));
        if (withAlpha) cx.aAdd = static_cast<int16_t>(r.sb(n));
    }
    r.align();
    return cx;
}

ColorTransform readCxform(BitReader& r) { return readCxformBody(r, false); }
ColorTransform readCxformWithAlpha(BitReader& r) { return readCxformBody(r, true); }

Rgba readRgb(BitReader& r) {
    Rgba c;
    c.r = r.u8();
    c.g = r.u8();
    c.b = r.u8();
    c.a = 255;
    return c;
}

Rgba readRgba(BitReader& r) {
    Rgba c;
    c.r = r.u8();
    c.g = r.u8();
    c.b = r.u8();
    c.a = r.u8();
    return c;
}

Rgba readArgb(BitReader& r) {
    Rgba c;
    c.a = r.u8();
    c.r = r.u8();
    c.g = r.u8();
    c.b = r.u8();
    return c;
}

}  // namespace flash::swf
