#include "display/clip_geometry.h"

#include <algorithm>
#include <cmath>

#include "display/edit_text.h"
#include "display/font_library.h"
#include "display/movie_clip.h"
#include "display/player.h"
#include "display/shape_convert.h"
#include "avm1/builtins.h"

namespace flash::display {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

swf::Matrix concat(const swf::Matrix& p, const swf::Matrix& c) {
    swf::Matrix r;
    r.a = p.a * c.a + p.c * c.b;
    r.b = p.b * c.a + p.d * c.b;
    r.c = p.a * c.c + p.c * c.d;
    r.d = p.b * c.c + p.d * c.d;
    r.tx = p.a * c.tx + p.c * c.ty + p.tx;
    r.ty = p.b * c.tx + p.d * c.ty + p.ty;
    return r;
}

bool invert(const swf::Matrix& m, swf::Matrix& out) {
    double det = m.a * m.d - m.b * m.c;
    if (!std::isfinite(det) || det == 0) return false;
    swf::Matrix r;
    r.a = m.d / det;
    r.b = -m.b / det;
    r.c = -m.c / det;
    r.d = m.a / det;
    r.tx = -(r.a * m.tx + r.c * m.ty);
    r.ty = -(r.b * m.tx + r.d * m.ty);
    out = r;
    return true;
}

swf::Matrix stageMatrix(const DisplayObject& o) {
    swf::Matrix m;
    int guard = 0;
    for (const DisplayObject* p = &o; p && guard < Player::kMaxNesting + 8; p = p->parent(), ++guard)
        m = concat(p->matrix, m);
    return m;
}

namespace {

// The stage matrix as the reference player concatenates it: a parent's matrix applied to the
// child's already concatenated one, the translation rounded to whole twips at each step.
swf::Matrix stageMatrixRounded(const DisplayObject& o) {
    swf::Matrix m = o.matrix;
    int guard = 0;
    for (const DisplayObject* p = o.parent(); p && guard < Player::kMaxNesting + 8; p = p->parent(), ++guard) {
        m = concat(p->matrix, m);
        m.tx = std::round(m.tx);
        m.ty = std::round(m.ty);
    }
    return m;
}

double fixed16(double v) { return std::floor(v * 65536.0) / 65536.0; }

}  // namespace

void localToStage(const DisplayObject& o, double& x, double& y) {
    swf::Matrix m = stageMatrixRounded(o);
    double px = std::round(x), py = std::round(y);
    x = std::round(m.a * px + m.c * py + m.tx);
    y = std::round(m.b * px + m.d * py + m.ty);
}

bool stageToLocal(const DisplayObject& o, double& x, double& y) {
    swf::Matrix m = stageMatrixRounded(o);
    double a = fixed16(m.a), b = fixed16(m.b), c = fixed16(m.c), d = fixed16(m.d);
    double det = fixed16(a * d - b * c);
    if (!std::isfinite(det) || det == 0) return false;
    double px = std::round(x) - m.tx, py = std::round(y) - m.ty;
    double lx = std::floor((d * px - c * py) / det), ly = std::floor((a * py - b * px) / det);
    if (!std::isfinite(lx) || !std::isfinite(ly)) return false;
    x = lx;
    y = ly;
    return true;
}

void ScriptTransform::sync(const swf::Matrix& m) {
    if (valid_ && m == made_) return;
    xscale = std::sqrt(m.a * m.a + m.b * m.b) * 100.0;
    yscale = std::sqrt(m.c * m.c + m.d * m.d) * 100.0;
    double rot = avm1::mathAtan2(m.b, m.a);
    rotation = rot * 180.0 / kPi;
    skew = avm1::mathAtan2(-m.c, m.d) - rot;
    made_ = m;
    valid_ = true;
}

void ScriptTransform::apply(swf::Matrix& m) {
    // The reference player's matrices hold 16.16 fixed-point factors; anything else (infinite
    // or undefined factors from absurd scales) is cut to that range.
    auto factor = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, -32768.0, 32767.0); };
    // Quarter turns give exact zeros, not the rounding noise of sin(pi) and cos(pi / 2).
    auto exact = [](double v) { return std::fabs(v) < 1e-12 ? 0.0 : v; };
    double rot = rotation * kPi / 180.0, sx = xscale / 100.0, sy = yscale / 100.0;
    m.a = factor(sx * exact(avm1::mathCos(rot)));
    m.b = factor(sx * exact(avm1::mathSin(rot)));
    m.c = factor(-sy * exact(avm1::mathSin(rot + skew)));
    m.d = factor(sy * exact(avm1::mathCos(rot + skew)));
    made_ = m;
    valid_ = true;
}

namespace {

// Curves become this many straight pieces for the tests below.
constexpr int kCurvePieces = 16;

// Calls fn(x0, y0, x1, y1) for the straight pieces of an edge.
template <typename Fn>
void forEachPiece(const render::Edge& e, Fn&& fn) {
    if (!e.curved) {
        fn(e.x0, e.y0, e.x1, e.y1);
        return;
    }
    double px = e.x0, py = e.y0;
    for (int i = 1; i <= kCurvePieces; ++i) {
        double t = double(i) / kCurvePieces, u = 1 - t;
        double x = u * u * e.x0 + 2 * u * t * e.cx + t * t * e.x1;
        double y = u * u * e.y0 + 2 * u * t * e.cy + t * t * e.y1;
        fn(px, py, x, y);
        px = x;
        py = y;
    }
}

// Signed crossing of the ray from (x, y) towards +x with one piece: +1 upwards, -1 downwards.
// A piece spans (top, bottom] and is crossed only strictly right of the point, so a point on a
// fill's bare outline is inside on its left and bottom edges and outside on its top and right
// edges, as the reference player's shape hit test answers (a square's top-left corner misses).
int crossing(double x, double y, double x0, double y0, double x1, double y1) {
    bool up = y0 < y && y <= y1, down = y1 < y && y <= y0;
    if (!up && !down) return 0;
    double t = (y - y0) / (y1 - y0);
    double cx = x0 + t * (x1 - x0);
    if (cx <= x) return 0;
    return up ? 1 : -1;
}

double distanceSquared(double x, double y, double x0, double y0, double x1, double y1) {
    double dx = x1 - x0, dy = y1 - y0;
    double len = dx * dx + dy * dy;
    double t = len > 0 ? ((x - x0) * dx + (y - y0) * dy) / len : 0;
    t = std::clamp(t, 0.0, 1.0);
    double ex = x0 + t * dx - x, ey = y0 + t * dy - y;
    return ex * ex + ey * ey;
}

bool rectContains(const swf::Rect& r, double x, double y) {
    return r.xMin <= r.xMax && r.yMin <= r.yMax && x >= r.xMin && x <= r.xMax && y >= r.yMin && y <= r.yMax;
}

// Scripts see a morph as it was last drawn (see MorphInstance::scriptRatio).
const render::ShapeGeometry* morphGeometry(Player& player, MorphInstance& mi) {
    if (mi.cachedRatio < 0) {
        const swf::Character* c = player.movie().character(mi.characterId());
        const auto* morph = c ? std::get_if<swf::MorphShape>(c) : nullptr;
        if (!morph) return nullptr;
        mi.cachedGeometry = convertMorph(*morph, mi.placedRatio / 65535.0, [&player](uint16_t id) { return player.bitmap(id); });
        mi.cachedRatio = mi.placedRatio;
    }
    return &mi.cachedGeometry;
}

bool hitStage(Player& player, DisplayObject& o, double stageX, double stageY, int depthLeft, bool inMask);

// One stage pixel measured in the units of a space drawn with matrix m (its mean axis scale).
double pixelIn(const swf::Matrix& m, double outerPixel) {
    double det = std::fabs(m.a * m.d - m.b * m.c);
    return det > 0 ? outerPixel / std::sqrt(det) : outerPixel;
}

// Static text drawn by the advanced text engine (CSMTextSettings): the reference player hits
// it anywhere in its bounding box as its parent sees it (the box around its transformed
// bounds), not only on its glyphs. Null for any other object.
const swf::StaticText* advancedText(Player& player, const DisplayObject& o) {
    if (o.kind() != ObjectKind::Text) return nullptr;
    const FontLibrary::TextSettings* s = player.fonts().textSettings(o.characterId());
    if (!s || !s->advanced) return nullptr;
    const swf::Character* c = player.movie().character(o.characterId());
    return c ? std::get_if<swf::StaticText>(c) : nullptr;
}

// The axis-aligned box around rectangle r drawn with matrix m.
swf::Rect boxAround(const swf::Rect& r, const swf::Matrix& m) {
    double xs[4], ys[4];
    int i = 0;
    for (double x : {double(r.xMin), double(r.xMax)})
        for (double y : {double(r.yMin), double(r.yMax)}) {
            xs[i] = m.a * x + m.c * y + m.tx;
            ys[i] = m.b * x + m.d * y + m.ty;
            ++i;
        }
    // Scaled far enough, the corners leave the range of whole twips.
    auto twips = [](double v) { return int32_t(std::clamp(v, -2147483648.0, 2147483647.0)); };
    swf::Rect b;
    b.xMin = twips(std::floor(*std::min_element(xs, xs + 4)));
    b.xMax = twips(std::ceil(*std::max_element(xs, xs + 4)));
    b.yMin = twips(std::floor(*std::min_element(ys, ys + 4)));
    b.yMax = twips(std::ceil(*std::max_element(ys, ys + 4)));
    return b;
}

// The test in o's own space (x, y in twips of that space; sx, sy the same point on the stage).
// A clip with a script mask is hit only where its mask is. Masks met inside a mask's own test
// are not looked at, as they are not drawn there either: this keeps the work linear however
// masks name each other.
// pixel: the width of one stage pixel in o's own units, the least width a stroke is hit with.
bool hitLocal(Player& player, DisplayObject& o, double x, double y, double sx, double sy, double pixel, int depthLeft,
              bool inMask) {
    if (depthLeft <= 0) return false;
    if (!inMask && o.maskSerial) {
        DisplayObject* mk = player.find(o.maskSerial);
        if (mk && mk->maskOfSerial == o.serial() && !hitStage(player, *mk, sx, sy, depthLeft - 1, true)) return false;
    }
    switch (o.kind()) {
    case ObjectKind::Text:
        if (const swf::StaticText* text = advancedText(player, o)) return rectContains(text->bounds, x, y);
        [[fallthrough]];
    case ObjectKind::Shape:
    case ObjectKind::Bitmap:
        if (const auto* geoms = player.shapeGeometry(o.characterId()))
            for (const render::ShapeGeometry& g : *geoms)
                if (geometryContains(g, x, y, pixel)) return true;
        return false;
    case ObjectKind::MorphShape: {
        const render::ShapeGeometry* g = morphGeometry(player, static_cast<MorphInstance&>(o));
        return g && geometryContains(*g, x, y, pixel);
    }
    case ObjectKind::EditText:
        return rectContains(static_cast<const EditTextInstance&>(o).bounds, x, y);
    case ObjectKind::MovieClip:
    case ObjectKind::Button: {
        auto& clip = static_cast<MovieClip&>(o);
        for (const render::ShapeGeometry& g : clip.drawing())
            if (geometryContains(g, x, y, pixel)) return true;
        int maskedUpTo = 0;  // depths up to this one lie under a mask the point missed
        for (const auto& [d, child] : clip.children()) {
            if (d <= maskedUpTo) continue;
            swf::Matrix inv;
            const swf::StaticText* text = advancedText(player, *child);
            bool hit = text ? rectContains(boxAround(text->bounds, child->matrix), x, y) :
                       invert(child->matrix, inv) &&
                       hitLocal(player, *child, inv.a * x + inv.c * y + inv.tx, inv.b * x + inv.d * y + inv.ty, sx,
                                sy, pixelIn(child->matrix, pixel), depthLeft - 1, inMask);
            if (child->clipDepth > 0) {
                // A mask is never hit itself; it only lets through what lies under it.
                if (!hit) maskedUpTo = child->clipDepth;
                continue;
            }
            if (hit) return true;
        }
        return false;
    }
    default:
        return false;
    }
}

bool hitStage(Player& player, DisplayObject& o, double stageX, double stageY, int depthLeft, bool inMask) {
    swf::Matrix inv;
    if (!invert(stageMatrix(o), inv)) return false;
    double x = inv.a * stageX + inv.c * stageY + inv.tx, y = inv.b * stageX + inv.d * stageY + inv.ty;
    return hitLocal(player, o, x, y, stageX, stageY, pixelIn(stageMatrix(o), 20), depthLeft, inMask);
}

}  // namespace

bool geometryContains(const render::ShapeGeometry& g, double x, double y, double minLineWidth) {
    for (size_t f = 1; f <= g.fills.size(); ++f) {
        int winding = 0;
        for (const render::Edge& e : g.edges) {
            bool left = e.fill0 == f, right = e.fill1 == f;
            if (left == right) continue;
            forEachPiece(e, [&](double x0, double y0, double x1, double y1) {
                int c = crossing(x, y, x0, y0, x1, y1);
                winding += right ? c : -c;
            });
        }
        if (g.nonZeroWinding ? winding != 0 : (winding & 1) != 0) return true;
    }
    for (const render::Edge& e : g.edges) {
        if (e.line == 0 || e.line > g.lines.size()) continue;
        double half = std::max(double(g.lines[e.line - 1].width), minLineWidth) / 2.0;
        bool on = false;
        forEachPiece(e, [&](double x0, double y0, double x1, double y1) {
            if (!on && distanceSquared(x, y, x0, y0, x1, y1) <= half * half) on = true;
        });
        if (on) return true;
    }
    return false;
}

bool hitTestShapes(Player& player, DisplayObject& o, double stageX, double stageY) {
    return hitStage(player, o, stageX, stageY, Player::kMaxNesting + 2, false);
}

}  // namespace flash::display
