#include "display/scale9.h"

#include <algorithm>
#include <cmath>

namespace flash::display {

double Scale9Axis::map(double v) const {
    const double left = gridLo - lo, right = hi - gridHi;  // corner sizes, unscaled
    const double total = (hi - lo) * scale;               // the scaled size, in parent units
    double cl = left, cr = right;
    if (cl + cr > std::fabs(total) && cl + cr > 0) {
        // Too small for the corners: they shrink together and the centre vanishes.
        double f = std::fabs(total) / (cl + cr);
        cl *= f;
        cr *= f;
    }
    // In the clip's coordinates (divided by the scale the matrix applies afterwards).
    const double outLo = lo, outL = lo + cl / scale, outR = lo + (total - cr) / scale, outHi = lo + total / scale;
    if (v <= gridLo) return left > 0 ? outLo + (v - lo) * (outL - outLo) / left : outL;
    if (v >= gridHi) return right > 0 ? outR + (v - gridHi) * (outHi - outR) / right : outR;
    double mid = gridHi - gridLo;
    return mid > 0 ? outL + (v - gridLo) * (outR - outL) / mid : outL;
}

render::ShapeGeometry Scale9Warp::apply(const render::ShapeGeometry& g, const render::Matrix& p) const {
    render::ShapeGeometry out = g;
    auto warp = [&](double& px, double& py) {
        double cx = p.applyX(px, py), cy = p.applyY(px, py);
        px = x.map(cx);
        py = y.map(cy);
    };
    for (render::Edge& e : out.edges) {
        warp(e.x0, e.y0);
        warp(e.cx, e.cy);
        warp(e.x1, e.y1);
    }
    // Paints were placed by `p` too; keep them where the shape's centre band puts them.
    for (render::FillStyle& f : out.fills) f.matrix = p * f.matrix;
    return out;
}

bool makeScale9Warp(double x0, double y0, double x1, double y1, double gx0, double gy0, double gx1, double gy1,
                    const render::Matrix& m, Scale9Warp& out) {
    if (!(x1 > x0 && y1 > y0) || !(gx1 >= gx0 && gy1 >= gy0)) return false;
    double sx = std::sqrt(m.a * m.a + m.b * m.b), sy = std::sqrt(m.c * m.c + m.d * m.d);
    if (!(sx > 1e-9 && sy > 1e-9) || !std::isfinite(sx + sy)) return false;
    auto axis = [](double lo, double hi, double glo, double ghi, double s) {
        Scale9Axis a;
        a.lo = lo;
        a.hi = hi;
        a.gridLo = std::clamp(glo, lo, hi);
        a.gridHi = std::clamp(ghi, a.gridLo, hi);
        a.scale = s;
        return a;
    };
    out.x = axis(x0, x1, gx0, gx1, sx);
    out.y = axis(y0, y1, gy0, gy1, sy);
    return true;
}

}  // namespace flash::display
