// Nine-slice scaling (DefineScalingGrid, MovieClip.scale9Grid): when a clip with a grid is scaled,
// its corners keep their size, its edges stretch along one axis only and its centre stretches
// both ways. Done by warping the shapes' coordinates piecewise linearly before the clip's matrix
// scales them back.
#pragma once

#include "render/geometry.h"
#include "render/types.h"

namespace flash::display {

// One axis of the warp, in the clip's own coordinates (twips).
struct Scale9Axis {
    double lo = 0, hi = 0;          // the content's extent
    double gridLo = 0, gridHi = 0;  // the grid's centre band, inside lo..hi
    double scale = 1;               // the clip's scale on this axis (never 0)
    // Where x goes so that after scaling by `scale` the parts outside the centre band keep
    // their unscaled size.
    double map(double x) const;
};

struct Scale9Warp {
    Scale9Axis x, y;
    // The warp of a geometry placed in the clip by `placement` (its matrix inside the clip): the
    // result is in the clip's coordinates.
    render::ShapeGeometry apply(const render::ShapeGeometry& g, const render::Matrix& placement) const;
};

// The warp for a clip whose content spans bounds (x0, y0, x1, y1), with the grid rectangle
// (gx0, gy0, gx1, gy1) and the clip's own matrix; false when no warp applies (a grid outside
// the content, a degenerate matrix).
bool makeScale9Warp(double x0, double y0, double x1, double y1, double gx0, double gy0, double gx1, double gy1,
                    const render::Matrix& clipMatrix, Scale9Warp& out);

}  // namespace flash::display
