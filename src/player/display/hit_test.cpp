/*
 * Decides whether a point hits drawn content. objectContains walks down the display tree, taking
 * the point into each object's own space, and geometryContains judges each piece of geometry there
 * by its strokes and fills. A single hit anywhere ends the search.
 */
#include "display/hit_test.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "display/movie_clip.h"
#include "display/player.h"
#include "display/shape_convert.h"

namespace flash::display {

namespace {

// Curves are tested as a few straight pieces: close enough for a pointer.
constexpr int kCurvePieces = 8;

struct Seg {
    double x0, y0, x1, y1;
};

void pieces(const render::Edge& e, std::vector<Seg>& out) {
    if (!e.curved) {
        out.push_back({e.x0, e.y0, e.x1, e.y1});
        return;
    }
    double px = e.x0, py = e.y0;
    for (int i = 1; i <= kCurvePieces; ++i) {
        // The last step has t = 1 exactly, so the pieces end on the edge's end point and leave no
        // gap to the next edge.
        double t = double(i) / kCurvePieces, u = 1 - t;
        double x = u * u * e.x0 + 2 * u * t * e.cx + t * t * e.x1;
        double y = u * u * e.y0 + 2 * u * t * e.cy + t * t * e.y1;
        out.push_back({px, py, x, y});
        px = x, py = y;
    }
}

double distanceSquared(const Seg& s, double x, double y) {
    double dx = s.x1 - s.x0, dy = s.y1 - s.y0, len = dx * dx + dy * dy;
    // Clamping t measures to the segment, not its endless line; a segment of no length is treated
    // as a point.
    double t = len > 0 ? std::clamp(((x - s.x0) * dx + (y - s.y0) * dy) / len, 0.0, 1.0) : 0.0;
    double ex = s.x0 + t * dx - x, ey = s.y0 + t * dy - y;
    return ex * ex + ey * ey;
}

}  // namespace

bool geometryContains(const render::ShapeGeometry& g, double x, double y) {
    const std::size_t nFills = g.fills.size();
    // Fill and line indices count from 1, with 0 for none, so slot 0 stays unused.
    std::vector<int> crossings(nFills + 1, 0);
    std::vector<Seg> segs;
    bool onBoundary = false;
    for (const render::Edge& e : g.edges) {
        segs.clear();
        pieces(e, segs);
        if (e.line > 0 && e.line <= g.lines.size()) {
            // A 40-twip line reaches 20 twips to each side; a 1-twip line is widened to 10.
            double half = std::max(g.lines[e.line - 1].width / 2.0, 10.0);  // hairlines: half a pixel
            for (const Seg& s : segs)
                if (distanceSquared(s, x, y) <= half * half) return true;
        }
        if (e.fill0 == e.fill1) continue;
        for (const Seg& s : segs) {
            if (distanceSquared(s, x, y) == 0) onBoundary = true;  // a fill's outline is not inside it
            // A ray to the right of the point: half-open in y so shared vertices count once.
            if ((s.y0 <= y) == (s.y1 <= y)) continue;
            // The test above lets only segments through whose ends differ in y, so this never
            // divides by zero.
            double cx = s.x0 + (y - s.y0) * (s.x1 - s.x0) / (s.y1 - s.y0);
            if (cx <= x) continue;
            if (e.fill0 > 0 && e.fill0 <= nFills) crossings[e.fill0]++;
            if (e.fill1 > 0 && e.fill1 <= nFills) crossings[e.fill1]++;
        }
    }
    // Decided after the loop, because a stroke on a later edge still counts as a hit.
    if (onBoundary) return false;
    // In a square from 0 to 100, the point (50,50) crosses only the right side: one crossing, odd,
    // inside.
    for (std::size_t s = 1; s <= nFills; ++s)
        if (crossings[s] & 1) return true;
    return false;
}

bool objectContains(Player& player, DisplayObject& o, double x, double y, int depthLeft) {
    if (depthLeft <= 0) return false;
    render::Matrix inv;
    // A matrix without an inverse flattens the object to no area, so nothing can be hit.
    if (!toRender(o.matrix).invert(&inv)) return false;
    const double lx = inv.applyX(x, y), ly = inv.applyY(x, y);
    switch (o.kind()) {
    case ObjectKind::Shape:
    case ObjectKind::Text:
    case ObjectKind::Bitmap:
        if (const auto* geoms = player.shapeGeometry(o.characterId()))
            for (const render::ShapeGeometry& g : *geoms)
                if (geometryContains(g, lx, ly)) return true;
        return false;
    case ObjectKind::MorphShape:
        return geometryContains(static_cast<MorphInstance&>(o).cachedGeometry, lx, ly);
    case ObjectKind::MovieClip:
    case ObjectKind::Button: {
        auto& clip = static_cast<MovieClip&>(o);
        for (const render::ShapeGeometry& g : clip.drawing())
            if (geometryContains(g, lx, ly)) return true;
        for (const auto& [d, c] : clip.children()) {
            if (c->clipDepth > 0) continue;
            // The child's matrix maps into this clip's space, hence the local point is passed on.
            if (objectContains(player, *c, lx, ly, depthLeft - 1)) return true;
        }
        return false;
    }
    default:
        return false;
    }
}

}  // namespace flash::display
