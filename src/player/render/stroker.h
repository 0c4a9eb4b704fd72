// Turns a device-space polyline into the polygons that cover its stroke: one quad per segment,
// a wedge per join, a cap at each open end. The caller fills them nonzero as one region, so
// their overlaps merge and shared sides leave no seam.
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

// Receives each convex polygon, counter-clockwise or clockwise (the caller orients them).
class PolygonSink {
public:
    virtual void polygon(const Vec2* points, int count) = 0;

protected:
    ~PolygonSink() = default;
};

// Strokes one path. `closed` joins the last point back to the first instead of capping.
void strokePolyline(const std::vector<Vec2>& points, bool closed, const StrokeParams& params,
                    PolygonSink& sink);

// Appends the flattened quadratic from p0 (not appended) through control c to p1 (appended).
void flattenQuad(Vec2 p0, Vec2 c, Vec2 p1, double tolerance, std::vector<Vec2>& out);

}  // namespace flash::render
