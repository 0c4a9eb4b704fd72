/*
 * Turns parsed SWF shapes, morphs, static text and bitmaps into the renderer's ShapeGeometry:
 * lists of fills and lines plus edges with absolute end points. Edges name their styles by 1-based
 * index, 0 meaning none, so a style table has to be converted before the records that use it are
 * walked. SWF records hold only changes from the current state, which is why each walk carries a
 * Pen along. Morphs are blended as SWF styles first and then take the same style conversion as
 * plain shapes. Bitmaps and fonts come from lookups the caller passes in, and nothing is kept
 * between calls.
 */
#include "display/shape_convert.h"

#include <algorithm>
#include <cmath>

namespace flash::display {

render::Matrix toRender(const swf::Matrix& m) { return {m.a, m.b, m.c, m.d, m.tx, m.ty}; }

render::ColorTransform toRender(const swf::ColorTransform& c) {
    render::ColorTransform r;
    r.rMult = c.rMult, r.gMult = c.gMult, r.bMult = c.bMult, r.aMult = c.aMult;
    r.rAdd = c.rAdd, r.gAdd = c.gAdd, r.bAdd = c.bAdd, r.aAdd = c.aAdd;
    return r;
}

render::Rgba toRender(const swf::Rgba& c) { return {c.r, c.g, c.b, c.a}; }

namespace {

render::FillStyle convertFill(const swf::FillStyle& f, const BitmapLookup& bitmaps) {
    render::FillStyle out;
    out.matrix = toRender(f.matrix);
    switch (f.type) {
    case swf::FillType::Solid:
        out.kind = render::PaintKind::Solid;
        out.color = toRender(f.color);
        break;
    case swf::FillType::LinearGradient:
    case swf::FillType::RadialGradient:
    case swf::FillType::FocalGradient:
        out.kind = f.type == swf::FillType::LinearGradient   ? render::PaintKind::LinearGradient
                   : f.type == swf::FillType::RadialGradient ? render::PaintKind::RadialGradient
                                                             : render::PaintKind::FocalGradient;
        out.gradient.spread = f.gradient.spread == swf::SpreadMode::Reflect  ? render::SpreadMode::Reflect
                              : f.gradient.spread == swf::SpreadMode::Repeat ? render::SpreadMode::Repeat
                                                                             : render::SpreadMode::Pad;
        out.gradient.interpolation = f.gradient.interpolation == swf::InterpolationMode::Linear
                                         ? render::InterpolationMode::LinearRgb
                                         : render::InterpolationMode::Rgb;
        // The focal point is held between -1 and 1, so 1.5 becomes 1.
        out.gradient.focalPoint = std::clamp(f.gradient.focalPoint, -1.0, 1.0);
        // Stops stay in their order, ratios as given: the ramp passes over stops out of order.
        for (const swf::GradientStop& s : f.gradient.stops) out.gradient.stops.push_back({s.ratio, toRender(s.color)});
        break;
    // Any type not listed above is taken as one of the bitmap fills.
    default:
        out.kind = render::PaintKind::Bitmap;
        // Without a lookup the fill stays in the table with a null bitmap. Dropping it would shift
        // the 1-based indices of the fills after it.
        out.bitmap = bitmaps ? bitmaps(f.bitmapId) : nullptr;
        // Repeating and smoothing are separate: RepeatingBitmap has both, ClippedBitmap only
        // smooths, NonSmoothedRepeatingBitmap only repeats, and what is left has neither.
        out.repeat = f.type == swf::FillType::RepeatingBitmap || f.type == swf::FillType::NonSmoothedRepeatingBitmap;
        out.smooth = f.type == swf::FillType::RepeatingBitmap || f.type == swf::FillType::ClippedBitmap;
        break;
    }
    return out;
}

render::LineStyle convertLine(const swf::LineStyle& l, const BitmapLookup& bitmaps) {
    render::LineStyle out;
    out.width = l.width;
    out.color = toRender(l.color);
    // The number is carried over by the cast, so the SWF and render enums must count their members
    // alike. Values above 2 become 2 first, which keeps the result in range; the same goes for the
    // join.
    out.startCap = static_cast<render::CapStyle>(std::min<uint8_t>(static_cast<uint8_t>(l.startCap), 2));
    out.endCap = static_cast<render::CapStyle>(std::min<uint8_t>(static_cast<uint8_t>(l.endCap), 2));
    out.join = static_cast<render::JoinStyle>(std::min<uint8_t>(static_cast<uint8_t>(l.join), 2));
    out.miterLimit = std::max(1.0, l.miterLimit);
    out.noHScale = l.noHScale;
    out.noVScale = l.noVScale;
    out.noClose = l.noClose;
    // Only a gradient or bitmap fill is converted. A solid one leaves hasFill false, and the line
    // then has just its color.
    out.hasFill = l.hasFill && l.fill.type != swf::FillType::Solid;
    if (out.hasFill) out.fill = convertFill(l.fill, bitmaps);
    return out;
}

// Appends in table order, so the entry at position i is the one edges call i + 1.
void convertTable(const swf::StyleTable& t, const BitmapLookup& bitmaps, render::ShapeGeometry& g) {
    for (const swf::FillStyle& f : t.fills) g.fills.push_back(convertFill(f, bitmaps));
    for (const swf::LineStyle& l : t.lines) g.lines.push_back(convertLine(l, bitmaps));
}

// Indices are 1-based, so idx == count is still valid: with 3 styles, 3 stays 3 and 4 becomes 0,
// no style.
uint16_t styleIndex(uint32_t idx, size_t count) { return idx <= count ? static_cast<uint16_t>(idx) : 0; }

// Walks records, calling edge(x0, y0, rec) with absolute start positions; returns the styles
// in force through the callbacks. Shared by shapes and the two halves of a morph.
struct Pen {
    // The absolute position that the next edge starts from.
    double x = 0, y = 0;
    uint16_t fill0 = 0, fill1 = 0, line = 0;
};

}  // namespace

// Returns one geometry per style table taken up, in record order. There is at least one, even for
// a shape without styles or records.
std::vector<render::ShapeGeometry> convertShape(const swf::Shape& shape, const BitmapLookup& bitmaps) {
    std::vector<render::ShapeGeometry> out;
    out.emplace_back();
    out.back().nonZeroWinding = shape.usesFillWindingRule;
    // The first table is in force from the start. Without it the counts are 0, so styleIndex turns
    // each index into 0 and no edge is emitted.
    const swf::StyleTable* table = shape.styles.empty() ? nullptr : &shape.styles[0];
    if (table) convertTable(*table, bitmaps, out.back());
    Pen p;
    for (const swf::ShapeRecord& r : shape.records) {
        render::ShapeGeometry& g = out.back();
        switch (r.kind) {
        case swf::ShapeRecord::Kind::StyleChange:
            // A negative or out of range newStyles leaves the current table and layer in force.
            if (r.newStyles >= 0 && static_cast<size_t>(r.newStyles) < shape.styles.size()) {
                table = &shape.styles[r.newStyles];
                out.emplace_back();
                out.back().nonZeroWinding = shape.usesFillWindingRule;
                convertTable(*table, bitmaps, out.back());
                // The old indices pointed into the previous table, so they must not reach the new
                // layer. The position does carry over.
                p.fill0 = p.fill1 = p.line = 0;
            }
            {
                // Fetched again because emplace_back may have moved the elements, leaving g
                // dangling, and because the indices below must be checked against the new table.
                render::ShapeGeometry& cur = out.back();
                // Moves are absolute, unlike the edge records, which are relative to the pen.
                if (r.hasMove) {
                    p.x = r.x;
                    p.y = r.y;
                }
                if (r.hasFill0) p.fill0 = styleIndex(r.fill0, cur.fills.size());
                if (r.hasFill1) p.fill1 = styleIndex(r.fill1, cur.fills.size());
                if (r.hasLine) p.line = styleIndex(r.line, cur.lines.size());
            }
            break;
        case swf::ShapeRecord::Kind::Straight: {
            double x1 = p.x + r.x, y1 = p.y + r.y;
            // An edge without any style is left out, but the pen still advances, or the edges
            // after it would start in the wrong place.
            if (p.fill0 || p.fill1 || p.line) g.edges.push_back(render::Edge::straight(p.x, p.y, x1, y1, p.fill0, p.fill1, p.line));
            p.x = x1;
            p.y = y1;
            break;
        }
        case swf::ShapeRecord::Kind::Curve: {
            // The control point is relative to the start and the end point to the control point:
            // from (10, 10) with deltas (5, 0) and (5, 5), the control is (15, 10) and the end
            // (20, 15).
            double cx = p.x + r.cx, cy = p.y + r.cy;
            double x1 = cx + r.x, y1 = cy + r.y;
            if (p.fill0 || p.fill1 || p.line)
                g.edges.push_back(render::Edge::curve(p.x, p.y, cx, cy, x1, y1, p.fill0, p.fill1, p.line));
            p.x = x1;
            p.y = y1;
            break;
        }
        }
    }
    // Drop trailing empty layers (a new style table with no edges draws nothing).
    while (out.size() > 1 && out.back().edges.empty()) out.pop_back();
    return out;
}

namespace {

// One edge of a morph's start or end outline in absolute coordinates, with the styles in force
// when it was drawn.
struct MorphEdge {
    double x0, y0, cx, cy, x1, y1;
    bool curved;
    uint16_t fill0, fill1, line;
};

// Unlike convertShape, this keeps edges without styles, because convertMorph pairs the two
// outlines by position in the list and a gap would shift the pairs.
std::vector<MorphEdge> morphEdges(const std::vector<swf::ShapeRecord>& recs, size_t nFills, size_t nLines) {
    std::vector<MorphEdge> out;
    Pen p;
    for (const swf::ShapeRecord& r : recs) {
        if (r.kind == swf::ShapeRecord::Kind::StyleChange) {
            if (r.hasMove) {
                p.x = r.x;
                p.y = r.y;
            }
            if (r.hasFill0) p.fill0 = styleIndex(r.fill0, nFills);
            if (r.hasFill1) p.fill1 = styleIndex(r.fill1, nFills);
            if (r.hasLine) p.line = styleIndex(r.line, nLines);
            continue;
        }
        MorphEdge e;
        e.x0 = p.x;
        e.y0 = p.y;
        if (r.kind == swf::ShapeRecord::Kind::Straight) {
            e.x1 = p.x + r.x;
            e.y1 = p.y + r.y;
            // The midpoint as control point makes the curve trace the same straight line, so a
            // straight edge can be blended with a curved one.
            e.cx = (e.x0 + e.x1) / 2;
            e.cy = (e.y0 + e.y1) / 2;
            e.curved = false;
        } else {
            e.cx = p.x + r.cx;
            e.cy = p.y + r.cy;
            e.x1 = e.cx + r.x;
            e.y1 = e.cy + r.y;
            e.curved = true;
        }
        e.fill0 = p.fill0;
        e.fill1 = p.fill1;
        e.line = p.line;
        p.x = e.x1;
        p.y = e.y1;
        out.push_back(e);
    }
    return out;
}

double lerp(double a, double b, double t) { return a + (b - a) * t; }
uint8_t lerp8(uint8_t a, uint8_t b, double t) {
    double v = lerp(a, b, t);
    // Rounds halves up: 10 to 13 at t = 0.5 is 11.5 and gives 12.
    return static_cast<uint8_t>(std::clamp(std::floor(v + 0.5), 0.0, 255.0));
}
swf::Rgba lerpColor(const swf::Rgba& a, const swf::Rgba& b, double t) {
    return {lerp8(a.r, b.r, t), lerp8(a.g, b.g, t), lerp8(a.b, b.b, t), lerp8(a.a, b.a, t)};
}
swf::Matrix lerpMatrix(const swf::Matrix& a, const swf::Matrix& b, double t) {
    return {lerp(a.a, b.a, t), lerp(a.b, b.b, t), lerp(a.c, b.c, t), lerp(a.d, b.d, t), lerp(a.tx, b.tx, t),
            lerp(a.ty, b.ty, t)};
}

// Only color, matrix, focal point and stops are blended; type, bitmap and spread come from a. If b
// has fewer stops, the rest keep a's values, and extra stops in b are ignored.
swf::FillStyle lerpFill(const swf::FillStyle& a, const swf::FillStyle& b, double t) {
    swf::FillStyle f = a;
    f.color = lerpColor(a.color, b.color, t);
    f.matrix = lerpMatrix(a.matrix, b.matrix, t);
    f.gradient.focalPoint = lerp(a.gradient.focalPoint, b.gradient.focalPoint, t);
    for (size_t i = 0; i < f.gradient.stops.size() && i < b.gradient.stops.size(); ++i) {
        f.gradient.stops[i].ratio = lerp8(a.gradient.stops[i].ratio, b.gradient.stops[i].ratio, t);
        f.gradient.stops[i].color = lerpColor(a.gradient.stops[i].color, b.gradient.stops[i].color, t);
    }
    return f;
}

}  // namespace

// Builds the shape at position t, from 0 for the start outline to 1 for the end outline; values
// outside are clamped.
render::ShapeGeometry convertMorph(const swf::MorphShape& morph, double t, const BitmapLookup& bitmaps) {
    t = std::clamp(t, 0.0, 1.0);
    render::ShapeGeometry g;
    for (const swf::MorphFillStyle& f : morph.fills) g.fills.push_back(convertFill(lerpFill(f.start, f.end, t), bitmaps));
    for (const swf::MorphLineStyle& l : morph.lines) {
        swf::LineStyle s = l.start;
        // Rounded to a whole number with halves up: 20 to 41 at t = 0.5 is 30.5 and gives 31.
        // Caps, join and the other line settings stay those of the start.
        s.width = static_cast<uint16_t>(std::floor(lerp(l.start.width, l.end.width, t) + 0.5));
        s.color = lerpColor(l.start.color, l.end.color, t);
        if (s.hasFill) s.fill = lerpFill(l.start.fill, l.end.fill, t);
        g.lines.push_back(convertLine(s, bitmaps));
    }
    std::vector<MorphEdge> a = morphEdges(morph.startRecords, g.fills.size(), g.lines.size());
    std::vector<MorphEdge> b = morphEdges(morph.endRecords, g.fills.size(), g.lines.size());
    for (size_t i = 0; i < a.size(); ++i) {
        const MorphEdge& s = a[i];
        // When the end outline has fewer edges, the surplus start edges are paired with themselves
        // and stay still. Surplus end edges are not drawn.
        const MorphEdge& e = i < b.size() ? b[i] : a[i];
        // Skipped only here, after pairing, and judged by the start edge alone, whose styles the
        // result uses.
        if (!s.fill0 && !s.fill1 && !s.line) continue;
        render::Edge out = render::Edge::curve(lerp(s.x0, e.x0, t), lerp(s.y0, e.y0, t), lerp(s.cx, e.cx, t),
                                               lerp(s.cy, e.cy, t), lerp(s.x1, e.x1, t), lerp(s.y1, e.y1, t),
                                               s.fill0, s.fill1, s.line);
        // The edge is always built as a curve. If both sides are straight, the blended control is
        // the midpoint of the blended ends, so the flag can be cleared without changing its form.
        out.curved = s.curved || e.curved;
        g.edges.push_back(out);
    }
    return g;
}

// Lays all glyphs into one geometry. Font, height, color and position carry over from record to
// record until one replaces them.
render::ShapeGeometry convertText(const swf::StaticText& text, const FontLookup& fonts) {
    render::ShapeGeometry g;
    const render::Matrix tm = toRender(text.matrix);
    const swf::Font* font = nullptr;
    swf::Rgba color;
    double height = 0, x = 0, y = 0;
    uint16_t fill = 0;
    // Returns the 1-based fill index of a color, adding a fill only if no equal one exists, so
    // text that switches between two colors ends up with two fills.
    auto colorFill = [&](const swf::Rgba& c) -> uint16_t {
        render::Rgba rc = toRender(c);
        for (size_t i = 0; i < g.fills.size(); ++i)
            if (g.fills[i].color == rc) return static_cast<uint16_t>(i + 1);
        g.fills.push_back(render::FillStyle::solid(rc));
        return static_cast<uint16_t>(g.fills.size());
    };
    for (const swf::TextRecord& rec : text.records) {
        if (rec.fontId) {
            // An unknown font gives null: its glyphs are not drawn, though their advances still
            // move x.
            font = fonts ? fonts(*rec.fontId) : nullptr;
            height = rec.height;
        }
        if (rec.color) {
            color = *rec.color;
            // 0 marks the index as stale. It is looked up again at the next drawn glyph, so a
            // color no glyph uses adds no fill.
            fill = 0;
        }
        // Offsets replace the position. Without one the record goes on where the last glyph's
        // advance ended.
        if (rec.xOffset) x = *rec.xOffset;
        if (rec.yOffset) y = *rec.yOffset;
        for (const swf::GlyphEntry& ge : rec.glyphs) {
            if (font && ge.index < font->glyphs.size()) {
                if (!fill) fill = colorFill(color);
                // Scales the font's em square to the text height: height 240 with an em square of
                // 1024 gives about 0.234.
                double s = height / font->emSquare();
                // Glyph space -> text space -> the text's matrix.
                render::Matrix m = tm * render::Matrix{s, 0, 0, s, x, y};
                // Each glyph starts at its own origin without fills, so nothing leaks in from the
                // previous glyph.
                Pen p;
                for (const swf::ShapeRecord& r : font->glyphs[ge.index]) {
                    if (r.kind == swf::ShapeRecord::Kind::StyleChange) {
                        if (r.hasMove) {
                            p.x = r.x;
                            p.y = r.y;
                        }
                        // A glyph's fill index serves only as on or off; any nonzero value becomes
                        // the text color's fill.
                        if (r.hasFill0) p.fill0 = r.fill0 ? fill : 0;
                        if (r.hasFill1) p.fill1 = r.fill1 ? fill : 0;
                        continue;
                    }
                    double cx = p.x + r.cx, cy = p.y + r.cy;
                    double x1 = r.kind == swf::ShapeRecord::Kind::Curve ? cx + r.x : p.x + r.x;
                    double y1 = r.kind == swf::ShapeRecord::Kind::Curve ? cy + r.y : p.y + r.y;
                    if (p.fill0 || p.fill1) {
                        if (r.kind == swf::ShapeRecord::Kind::Curve) {
                            // The pen stays in glyph space and only emitted points go through m,
                            // since the records' deltas are in glyph units.
                            g.edges.push_back(render::Edge::curve(m.applyX(p.x, p.y), m.applyY(p.x, p.y), m.applyX(cx, cy),
                                                                  m.applyY(cx, cy), m.applyX(x1, y1), m.applyY(x1, y1),
                                                                  p.fill0, p.fill1, 0));
                        } else {
                            g.edges.push_back(render::Edge::straight(m.applyX(p.x, p.y), m.applyY(p.x, p.y),
                                                                     m.applyX(x1, y1), m.applyY(x1, y1), p.fill0,
                                                                     p.fill1, 0));
                        }
                    }
                    p.x = x1;
                    p.y = y1;
                }
            }
            // The advance is already in text space, so it is not multiplied by s.
            x += ge.advance;
        }
    }
    return g;
}

// Builds a rectangle of the bitmap's size with its top left corner at the origin; a null bitmap
// gives an empty geometry.
render::ShapeGeometry bitmapRectangle(std::shared_ptr<const render::Bitmap> bitmap, bool smooth) {
    render::ShapeGeometry g;
    if (!bitmap) return g;
    render::FillStyle f;
    f.kind = render::PaintKind::Bitmap;
    // Shapes are measured in twips, 20 to a pixel, so a bitmap 10 pixels wide covers 200 units.
    f.matrix = render::Matrix::scale(20, 20);
    f.smooth = smooth;
    // The size must be read before the pointer is moved into the fill below.
    double w = bitmap->width * 20.0, h = bitmap->height * 20.0;
    f.bitmap = std::move(bitmap);
    g.fills.push_back(std::move(f));
    // The four edges run clockwise with y pointing down, which keeps the inside on their right,
    // the side of fill1. Index 1 is the bitmap fill just added.
    g.edges.push_back(render::Edge::straight(0, 0, w, 0, 0, 1, 0));
    g.edges.push_back(render::Edge::straight(w, 0, w, h, 0, 1, 0));
    g.edges.push_back(render::Edge::straight(w, h, 0, h, 0, 1, 0));
    g.edges.push_back(render::Edge::straight(0, h, 0, 0, 0, 1, 0));
    return g;
}

}  // namespace flash::display
