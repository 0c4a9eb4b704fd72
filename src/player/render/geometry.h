// What the renderer draws: a shape's styles and edges as plain data, in the shape's own
// coordinates (twips). The display layer builds these from parsed SWF shapes (or morphs, text
// glyphs, the drawing API); the renderer knows nothing of tags.
//
// The fill model is Flash's: every edge names the fill on each of its sides. For one fill style
// S, the region is bounded by every edge that carries S on exactly one side; an edge with S on
// both sides bounds nothing for S. The region is taken even-odd over those edges (two overlapping
// loops of one style leave a hole), or nonzero when ShapeGeometry::nonZeroWinding is set
// (DefineShape4's winding flag), after orienting each edge so that S lies on its right.
// The fills of one geometry are painted in style order (style 1 first) as one layer without
// seams between neighbouring fills, then each line style is stroked in style order on top.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/types.h"

namespace flash::render {

// A source image for bitmap fills: premultiplied 0xAARRGGBB pixels, row-major, stride == width.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<Pixel> pixels;  // width * height
    // The pixels never change once made (the movie's decoded bitmaps): paints may keep what
    // they derive from them (halved copies). False promises nothing.
    bool immutable = false;
    // Every pixel has alpha 255; set only on immutable bitmaps. False promises nothing.
    bool opaque = false;
};

struct GradientStop {
    uint8_t ratio = 0;  // 0..255 position along the gradient
    Rgba color;         // straight colour
};

enum class SpreadMode : uint8_t { Pad = 0, Reflect = 1, Repeat = 2 };
enum class InterpolationMode : uint8_t { Rgb = 0, LinearRgb = 1 };

struct Gradient {
    SpreadMode spread = SpreadMode::Pad;
    InterpolationMode interpolation = InterpolationMode::Rgb;
    // 1..15 stops in the movie's order, ratios normally rising (more stops are ignored; an
    // empty list paints nothing; see buildGradientRamp for ratios out of order).
    std::vector<GradientStop> stops;
    double focalPoint = 0;  // -1..1 along the gradient's x axis; FocalGradient only
};

enum class PaintKind : uint8_t { Solid, LinearGradient, RadialGradient, FocalGradient, Bitmap };

// How a region is painted (a fill style, or the fill of a filled stroke).
//
// Gradients live in the gradient square -16384..16384 (both axes); `matrix` maps that square to
// shape coordinates (twips), exactly as a SWF gradient matrix does. A linear gradient runs from
// ratio 0 at x = -16384 to ratio 255 at x = +16384; a radial one from the centre (0) to the
// circle of radius 16384 (255); a focal one from the focal point (focalPoint * 16384, 0) to that
// circle.
//
// Bitmaps: `matrix` maps bitmap pixel coordinates (0..width, 0..height) to shape coordinates
// (twips), exactly as a SWF bitmap fill matrix does: a matrix of scale 20 shows one bitmap pixel
// per 20 twips (one stage pixel at 100%). Outside the image, a clipped fill repeats its edge
// pixels and a repeating fill tiles the image. smooth picks bilinear filtering over nearest.
struct FillStyle {
    PaintKind kind = PaintKind::Solid;
    Rgba color;     // Solid
    Matrix matrix;  // gradients and bitmaps, see above
    Gradient gradient;
    std::shared_ptr<const Bitmap> bitmap;  // Bitmap; null paints nothing
    bool repeat = false;                   // Bitmap: tile instead of extending the edge pixels
    bool smooth = true;                    // Bitmap: bilinear instead of nearest

    static FillStyle solid(Rgba c) {
        FillStyle f;
        f.color = c;
        return f;
    }
};

enum class CapStyle : uint8_t { Round = 0, None = 1, Square = 2 };
enum class JoinStyle : uint8_t { Round = 0, Bevel = 1, Miter = 2 };

// A stroke. Widths are in twips of the shape's space. Scaling, as the display transform scales:
//   neither flag: width * (sx + sy) / 2 where sx, sy are the transform's axis scale factors
//   noHScale only: width * sx; noVScale only: width * sy (the reference player's reading);
//   both: width * the stage scale (Renderer::setStageScale), i.e. not scaled by the objects.
// A stroke is never thinner than one pixel (width 0 is the one-pixel hairline).
// The outline of every edge of one line style, caps and joins included, is filled nonzero as one
// region, so a translucent stroke that crosses itself has a uniform colour.
struct LineStyle {
    uint16_t width = 20;  // twips
    Rgba color;           // when !hasFill
    CapStyle startCap = CapStyle::Round;
    CapStyle endCap = CapStyle::Round;
    JoinStyle join = JoinStyle::Round;
    double miterLimit = 3;  // miter cut off at miterLimit * width / 2 from the corner (>= 1)
    bool noHScale = false, noVScale = false;
    bool noClose = false;  // a path ending where it starts gets caps instead of a join
    bool hasFill = false;  // paint with `fill` instead of `color`
    FillStyle fill;
};

// One straight or quadratic edge, in shape coordinates (twips; fractions allowed). Each edge
// carries its start point so it stands alone. Style indices are 1-based into the geometry's
// fills / lines; 0 means none. fill0 is the fill on the edge's left, fill1 on its right (either
// convention works as long as it is the same for every edge: the region of a style does not
// depend on which side is called left).
struct Edge {
    double x0 = 0, y0 = 0;  // start
    double cx = 0, cy = 0;  // control point (curves only)
    double x1 = 0, y1 = 0;  // end (anchor)
    bool curved = false;
    uint16_t fill0 = 0, fill1 = 0, line = 0;

    static Edge straight(double x0, double y0, double x1, double y1, uint16_t fill0,
                         uint16_t fill1, uint16_t line) {
        Edge e;
        e.x0 = x0, e.y0 = y0, e.x1 = x1, e.y1 = y1;
        e.cx = (x0 + x1) / 2, e.cy = (y0 + y1) / 2;
        e.fill0 = fill0, e.fill1 = fill1, e.line = line;
        return e;
    }
    static Edge curve(double x0, double y0, double cx, double cy, double x1, double y1,
                      uint16_t fill0, uint16_t fill1, uint16_t line) {
        Edge e = straight(x0, y0, x1, y1, fill0, fill1, line);
        e.cx = cx, e.cy = cy, e.curved = true;
        return e;
    }
};

// One layer of a shape: its style arrays and its edges, in record order.
//
// Strokes follow the edge order: for one line style, an edge that starts exactly where the
// previous edge of that style ended continues the same path (a join between them); otherwise a
// new path starts (caps at both ends). A path that ends where it began is closed with a join
// unless its style says noClose.
//
// A SWF shape whose records start new style arrays becomes several ShapeGeometry, one per style
// array, drawn in order (each later one on top).
struct ShapeGeometry {
    std::vector<FillStyle> fills;
    std::vector<LineStyle> lines;
    std::vector<Edge> edges;
    bool nonZeroWinding = false;
};

}  // namespace flash::render
