/*
 * Decodes shapes, morph shapes and glyph outlines into style arrays and flat lists of edge and
 * style-change records. Each parser reads what precedes the edges, then the two style index
 * widths, and hands the rest to readRecords, which calls back when a record brings new style
 * arrays. Only parseShape can store such arrays; elsewhere the callback ends the list. Damage in
 * the styles fails the parse, while damage among the records only shortens the list. Coordinates
 * stay as stored, so no path is built here.
 */
#include "shape.h"

#include "bit_reader.h"

namespace flash::swf {
namespace {

// Also the largest count that the 4-bit stop count can hold.
constexpr size_t kMaxGradientStops = 15;

// Versions 1 and 2 store three bytes and get alpha 255; from version 3 on there is a fourth byte
// for alpha.
Rgba readColor(BitReader& r, int version) { return version >= 3 ? readRgba(r) : readRgb(r); }

void readGradient(BitReader& r, int version, bool focal, Gradient& g) {
    r.align();
    g.spread = static_cast<SpreadMode>(r.ub(2));
    g.interpolation = static_cast<InterpolationMode>(r.ub(2));
    unsigned count = r.ub(4);
    g.stops.clear();
    for (unsigned i = 0; i < count && r.ok(); ++i) {
        GradientStop s;
        s.ratio = r.u8();
        s.color = readColor(r, version);
        if (g.stops.size() < kMaxGradientStops) g.stops.push_back(s);
    }
    // The focal point is stored for focal gradients only; reading it for the others would eat into
    // the next field.
    if (focal) g.focalPoint = r.fixed8();
}

FillStyle readFillStyle(BitReader& r, int version) {
    FillStyle f;
    f.type = static_cast<FillType>(r.u8());
    switch (f.type) {
    case FillType::Solid:
        f.color = readColor(r, version);
        break;
    case FillType::LinearGradient:
    case FillType::RadialGradient:
    case FillType::FocalGradient:
        f.matrix = readMatrix(r);
        readGradient(r, version, f.type == FillType::FocalGradient, f.gradient);
        break;
    case FillType::RepeatingBitmap:
    case FillType::ClippedBitmap:
    case FillType::NonSmoothedRepeatingBitmap:
    case FillType::NonSmoothedClippedBitmap:
        f.bitmapId = r.u16();
        f.matrix = readMatrix(r);
        break;
    default:
        // An unknown fill type leaves the rest of the array unreadable.
        r.fail();
        break;
    }
    return f;
}

// Takes exactly 16 bits, five of them unused, and leaves the reader aligned. The caller must then
// act on join and hasFill, which decide what follows: bytes 0x28 0x00 give round caps, a miter
// join and hasFill, so a miter limit and a fill style come next.
void readLineFlags(BitReader& r, LineStyle& l) {
    l.startCap = static_cast<CapStyle>(r.ub(2));
    l.join = static_cast<JoinStyle>(r.ub(2));
    l.hasFill = r.flag();
    l.noHScale = r.flag();
    l.noVScale = r.flag();
    l.pixelHinting = r.flag();
    r.ub(5);
    l.noClose = r.flag();
    l.endCap = static_cast<CapStyle>(r.ub(2));
    r.align();
}

LineStyle readLineStyle(BitReader& r, int version) {
    LineStyle l;
    l.width = r.u16();
    if (version >= 4) {
        readLineFlags(r, l);
        if (l.join == JoinStyle::Miter) l.miterLimit = r.fixed8();
        if (l.hasFill) {
            l.fill = readFillStyle(r, version);
            // Copies a solid fill into color so that both forms of plain stroke are found there.
            // With a gradient or bitmap fill, color keeps its default.
            if (l.fill.type == FillType::Solid) l.color = l.fill.color;
        } else {
            l.color = readRgba(r);
        }
    } else {
        l.color = readColor(r, version);
    }
    return l;
}

// With extended set, 0xFF is an escape for a 16-bit count: FF 2C 01 means 300. Without it, 0xFF is
// simply 255.
unsigned readCount(BitReader& r, bool extended) {
    unsigned n = r.u8();
    if (n == 0xFF && extended) n = r.u16();
    return n;
}

// A style that makes the reader fail is still pushed before the loop stops, so callers check
// r.ok() and give up the table.
void readStyleTable(BitReader& r, int version, StyleTable& t) {
    unsigned nFills = readCount(r, version >= 2);
    for (unsigned i = 0; i < nFills && r.ok(); ++i) t.fills.push_back(readFillStyle(r, version));
    unsigned nLines = readCount(r, true);
    for (unsigned i = 0; i < nLines && r.ok(); ++i) t.lines.push_back(readLineStyle(r, version));
}

// Reads shape records up to the end record. newTable is called for new style arrays and
// returns the index of the table it stored, or -1 when none may be stored (morph end edges).
template <typename NewTable>
void readRecords(BitReader& r, unsigned fillBits, unsigned lineBits, std::vector<ShapeRecord>& out,
                 NewTable newTable) {
    while (r.ok()) {
        ShapeRecord rec;
        // The first bit tells edges (1) from style changes (0). A new record already has kind
        // StyleChange, so the second branch does not set it.
        if (r.flag()) {
            bool straight = r.flag();
            // The width is stored less two: 0 means 2 bits, 15 means 17.
            unsigned n = r.ub(4) + 2;
            if (straight) {
                rec.kind = ShapeRecord::Kind::Straight;
                // A set flag means both deltas are stored. Otherwise one more bit picks vertical
                // (1) or horizontal (0), and the other delta stays 0.
                if (r.flag()) {
                    rec.x = r.sb(n);
                    rec.y = r.sb(n);
                } else if (r.flag()) {
                    rec.y = r.sb(n);
                } else {
                    rec.x = r.sb(n);
                }
            } else {
                rec.kind = ShapeRecord::Kind::Curve;
                rec.cx = r.sb(n);
                rec.cy = r.sb(n);
                rec.x = r.sb(n);
                rec.y = r.sb(n);
            }
        } else {
            bool hasNewStyles = r.flag();
            rec.hasLine = r.flag();
            rec.hasFill1 = r.flag();
            rec.hasFill0 = r.flag();
            rec.hasMove = r.flag();
            // A style change with all five flags clear is the end record.
            if (!hasNewStyles && !rec.hasLine && !rec.hasFill1 && !rec.hasFill0 && !rec.hasMove) return;
            if (rec.hasMove) {
                unsigned n = r.ub(5);
                rec.x = r.sb(n);
                rec.y = r.sb(n);
            }
            // These indices come before any new style arrays in the record, so they are read with
            // the widths in force so far.
            if (rec.hasFill0) rec.fill0 = r.ub(fillBits);
            if (rec.hasFill1) rec.fill1 = r.ub(fillBits);
            if (rec.hasLine) rec.line = r.ub(lineBits);
            if (hasNewStyles) {
                int idx = newTable(r);
                // Ends the whole list and drops this record, including any move or index change it
                // held.
                if (idx < 0) return;
                rec.newStyles = idx;
                r.align();
                // New arrays bring their own index widths, which hold from the next record on.
                fillBits = r.ub(4);
                lineBits = r.ub(4);
            }
        }
        // A record cut off midway is dropped, so out receives complete records only.
        if (!r.ok()) return;
        out.push_back(rec);
    }
}

}  // namespace

// Expects a freshly constructed out: the first table is appended but then filled as styles[0].
bool parseShape(BitReader& r, int version, Shape& out) {
    out.version = version;
    out.id = r.u16();
    out.bounds = readRect(r);
    out.edgeBounds = out.bounds;
    if (version >= 4) {
        out.edgeBounds = readRect(r);
        // Five unused bits and three flags make up one byte.
        r.ub(5);
        out.usesFillWindingRule = r.flag();
        out.usesNonScalingStrokes = r.flag();
        out.usesScalingStrokes = r.flag();
    }
    out.styles.emplace_back();
    readStyleTable(r, version, out.styles[0]);
    if (!r.ok()) return false;
    r.align();
    unsigned fillBits = r.ub(4);
    unsigned lineBits = r.ub(4);
    // The initial table is index 0, so the first one stored here returns 1. A table that fails to
    // read is discarded and ends the records.
    readRecords(r, fillBits, lineBits, out.records, [&](BitReader& br) -> int {
        if (version < 2) return -1;  // DefineShape has no new style arrays; treat as end
        br.align();
        StyleTable t;
        readStyleTable(br, version, t);
        if (!br.ok()) return -1;
        out.styles.push_back(std::move(t));
        return static_cast<int>(out.styles.size() - 1);
    });
    return true;
}

void parseShapeRecords(BitReader& r, std::vector<ShapeRecord>& out) {
    r.align();
    unsigned fillBits = r.ub(4);
    unsigned lineBits = r.ub(4);
    readRecords(r, fillBits, lineBits, out, [](BitReader&) { return -1; });
}

namespace {

// Spread, interpolation and stop count are stored once for both ends. The stops alternate start,
// end, so the two lists have equal length and pair up by index.
void readMorphGradient(BitReader& r, bool focal, Gradient& gs, Gradient& ge) {
    r.align();
    gs.spread = ge.spread = static_cast<SpreadMode>(r.ub(2));
    gs.interpolation = ge.interpolation = static_cast<InterpolationMode>(r.ub(2));
    unsigned count = r.ub(4);
    for (unsigned i = 0; i < count && r.ok(); ++i) {
        GradientStop s, e;
        s.ratio = r.u8();
        s.color = readRgba(r);
        e.ratio = r.u8();
        e.color = readRgba(r);
        if (gs.stops.size() < kMaxGradientStops) {
            gs.stops.push_back(s);
            ge.stops.push_back(e);
        }
    }
    if (focal) {
        gs.focalPoint = r.fixed8();
        ge.focalPoint = r.fixed8();
    }
}

// Start and end share one fill type, and for bitmaps one id; only colours, matrices and gradient
// stops or focal points differ.
MorphFillStyle readMorphFill(BitReader& r) {
    MorphFillStyle m;
    FillType t = static_cast<FillType>(r.u8());
    m.start.type = m.end.type = t;
    switch (t) {
    case FillType::Solid:
        m.start.color = readRgba(r);
        m.end.color = readRgba(r);
        break;
    case FillType::LinearGradient:
    case FillType::RadialGradient:
    case FillType::FocalGradient:
        m.start.matrix = readMatrix(r);
        m.end.matrix = readMatrix(r);
        readMorphGradient(r, t == FillType::FocalGradient, m.start.gradient, m.end.gradient);
        break;
    case FillType::RepeatingBitmap:
    case FillType::ClippedBitmap:
    case FillType::NonSmoothedRepeatingBitmap:
    case FillType::NonSmoothedClippedBitmap:
        m.start.bitmapId = m.end.bitmapId = r.u16();
        m.start.matrix = readMatrix(r);
        m.end.matrix = readMatrix(r);
        break;
    default:
        // The size of an unknown fill is not known, so nothing after it could be read correctly.
        r.fail();
        break;
    }
    return m;
}

MorphLineStyle readMorphLine(BitReader& r, int version) {
    MorphLineStyle m;
    m.start.width = r.u16();
    m.end.width = r.u16();
    if (version >= 2) {
        readLineFlags(r, m.start);
        if (m.start.join == JoinStyle::Miter) m.start.miterLimit = r.fixed8();
        // The flags and miter limit are stored once, so the end style is copied from the start.
        // Its own width is saved first: with widths 20 and 60, the copy alone would leave both at
        // 20. Fills and colours are read after the copy because they differ per end.
        uint16_t w = m.end.width;
        m.end = m.start;
        m.end.width = w;
        if (m.start.hasFill) {
            MorphFillStyle f = readMorphFill(r);
            m.start.fill = f.start;
            m.end.fill = f.end;
            if (f.start.type == FillType::Solid) {
                m.start.color = f.start.color;
                m.end.color = f.end.color;
            }
        } else {
            m.start.color = readRgba(r);
            m.end.color = readRgba(r);
        }
    } else {
        m.start.color = readRgba(r);
        m.end.color = readRgba(r);
    }
    return m;
}

}  // namespace

bool parseMorphShape(BitReader& r, int version, MorphShape& out) {
    out.version = version;
    out.id = r.u16();
    out.startBounds = readRect(r);
    out.endBounds = readRect(r);
    if (version >= 2) {
        // These fields are not kept, but must be consumed for the offset below to be read from the
        // right place.
        readRect(r);  // start edge bounds
        readRect(r);  // end edge bounds
        r.u8();       // stroke scaling flags
    }
    uint32_t offset = r.u32();
    // The offset counts from just after its own four bytes, so the target is fixed before the
    // styles move the reader: position 40 and offset 100 give 140.
    size_t endEdgesAt = r.pos() + offset;
    unsigned nFills = readCount(r, true);
    for (unsigned i = 0; i < nFills && r.ok(); ++i) out.fills.push_back(readMorphFill(r));
    unsigned nLines = readCount(r, true);
    for (unsigned i = 0; i < nLines && r.ok(); ++i) out.lines.push_back(readMorphLine(r, version));
    // The last point of failure; short edge lists below still return true.
    if (!r.ok()) return false;
    r.align();
    unsigned fillBits = r.ub(4);
    unsigned lineBits = r.ub(4);
    readRecords(r, fillBits, lineBits, out.startRecords, [](BitReader&) { return -1; });
    // The end edges start at the stored offset; some writers leave it 0, then they follow on.
    BitReader endReader = r;
    // An offset past the end of the body is treated like 0. Working on a copy leaves r where the
    // start edges ended.
    if (offset != 0 && endEdgesAt < r.size()) {
        endReader.seek(endEdgesAt);
    } else {
        endReader.align();
    }
    fillBits = endReader.ub(4);
    lineBits = endReader.ub(4);
    readRecords(endReader, fillBits, lineBits, out.endRecords, [](BitReader&) { return -1; });
    // The two lists are read independently and may differ in length, so users must not assume that
    // they match record for record.
    return true;
}

}  // namespace flash::swf
