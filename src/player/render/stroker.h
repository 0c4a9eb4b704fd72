// Turns a device-space polyline into the outline of its stroke: joins, caps and both sides of
// every segment in one ring (two for a closed path). The caller fills all rings and polygons
// nonzero as one region, so overlaps merge and shared sides leave no seam.
#pragma once

#include <vector>

#include "render/geometry.h"

namespace flash::render {

struct Vec2 {
    double x, y;
};

struct StrokeParams {
    double halfWidth = 0.5;  // pixels
    CapStyle startCap = CapStyle::Round;
    CapStyle endCap = CapStyle::Round;
    JoinStyle join = JoinStyle::Round;
    double miterLimit = 3;   // miters are cut off at miterLimit * halfWidth from the corner
    double tolerance = 0.1;  // pixels, for round joins and caps
};

class PolygonSink {
public:
    // A convex polygon, counter-clockwise or clockwise: the caller orients it like a segment's
    // body (see outline).
    virtual void polygon(const Vec2* points, int count) = 0;
    // A closed ring, possibly self-crossing, already oriented: wherever it bounds the stroke it
    // runs like the outline of a segment traversed along its +perp side (perp(u) = (-u.y, u.x))
    // forward and its other side backward. Feed it as it is.
    virtual void outline(const Vec2* points, int count) = 0;

protected:
    ~PolygonSink() = default;
};

// Strokes one path. `closed` joins the last point back to the first instead of capping.
void strokePolyline(const std::vector<Vec2>& points, bool closed, const StrokeParams& params,
                    PolygonSink& sink);

// Appends the flattened quadratic from p0 (not appended) through control c to p1 (appended).
void flattenQuad(Vec2 p0, Vec2 c, Vec2 p1, double tolerance, std::vector<Vec2>& out);

}  // namespace flash::render
