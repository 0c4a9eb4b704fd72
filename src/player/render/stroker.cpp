#include "render/stroker.h"

#include <algorithm>
#include <cmath>

namespace flash::render {

namespace {

constexpr int kMaxCurvePieces = 512;

Vec2 add(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 sub(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 mul(Vec2 a, double k) { return {a.x * k, a.y * k}; }
double dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
double cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
double length(Vec2 a) { return std::sqrt(a.x * a.x + a.y * a.y); }
Vec2 normalize(Vec2 a) {
    double l = length(a);
    return l > 0 ? mul(a, 1 / l) : Vec2{0, 0};
}
Vec2 perp(Vec2 u) { return {-u.y, u.x}; }

// Arc points strictly between unit directions a and b (at most 90 degrees apart), radius r
// around c, each chord within tol of the circle. Bisection only: no trigonometry.
void arcBetween(Vec2 c, Vec2 a, Vec2 b, double r, double tol, int depth, std::vector<Vec2>& out) {
    Vec2 s = add(a, b);
    double half = length(s) / 2;  // cos of half the angle
    if (depth >= 10 || r * (1 - half) <= tol || half == 0) return;
    Vec2 m = mul(s, 1 / (2 * half));
    arcBetween(c, a, m, r, tol, depth + 1, out);
    out.push_back(add(c, mul(m, r)));
    arcBetween(c, m, b, r, tol, depth + 1, out);
}

// Arc from unit direction a to unit direction b the short way (via `mid` when they are about
// opposite), endpoints included.
void arc(Vec2 c, Vec2 a, Vec2 b, Vec2 mid, double r, double tol, std::vector<Vec2>& out) {
    out.push_back(add(c, mul(a, r)));
    if (dot(a, b) < 0) {
        Vec2 m = add(a, b);
        m = length(m) < 1e-9 ? mid : normalize(m);
        arcBetween(c, a, m, r, tol, 0, out);
        out.push_back(add(c, mul(m, r)));
        arcBetween(c, m, b, r, tol, 0, out);
    } else {
        arcBetween(c, a, b, r, tol, 0, out);
    }
    out.push_back(add(c, mul(b, r)));
}

// Dots: the caps of a path of zero length.
class Stroker {
public:
    Stroker(const StrokeParams& p, PolygonSink& sink) : p_(p), sink_(sink) {}

    void dot(Vec2 c, CapStyle cap) {
        double r = p_.halfWidth;
        if (cap == CapStyle::Round) {
            poly_.clear();
            Vec2 e{1, 0}, s{0, 1}, w{-1, 0}, n{0, -1};
            arc(c, e, s, s, r, p_.tolerance, poly_);
            poly_.pop_back();
            arc(c, s, w, w, r, p_.tolerance, poly_);
            poly_.pop_back();
            arc(c, w, n, n, r, p_.tolerance, poly_);
            poly_.pop_back();
            arc(c, n, e, e, r, p_.tolerance, poly_);
            poly_.pop_back();
            emit();
        } else if (cap == CapStyle::Square) {
            Vec2 q[4] = {{c.x - r, c.y - r}, {c.x + r, c.y - r}, {c.x + r, c.y + r}, {c.x - r, c.y + r}};
            sink_.polygon(q, 4);
        }
    }

private:
    void emit() {
        if (poly_.size() >= 3) sink_.polygon(poly_.data(), static_cast<int>(poly_.size()));
    }

    const StrokeParams& p_;
    PolygonSink& sink_;
    std::vector<Vec2> poly_;
};

}  // namespace

void flattenQuad(Vec2 p0, Vec2 c, Vec2 p1, double tolerance, std::vector<Vec2>& out) {
    double ddx = p0.x - 2 * c.x + p1.x, ddy = p0.y - 2 * c.y + p1.y;
    double dd = std::sqrt(ddx * ddx + ddy * ddy);
    int n = std::isfinite(dd) ? static_cast<int>(std::ceil(std::sqrt(dd / (4 * tolerance)))) : 1;
    n = std::clamp(n, 1, kMaxCurvePieces);
    for (int i = 1; i < n; ++i) {
        double t = static_cast<double>(i) / n, u = 1 - t;
        out.push_back({u * u * p0.x + 2 * u * t * c.x + t * t * p1.x, u * u * p0.y + 2 * u * t * c.y + t * t * p1.y});
    }
    out.push_back(p1);
}

namespace {

// Builds a stroke's outline: the +normal side forward, the end cap, the -normal side backward
// and the start cap, as one ring (two rings for a closed path). Traversed this way, every part
// of the stroke has the orientation of the segments' own rectangles, so the nonzero fill of the
// outline is the union of segment bodies, joins and caps: the region the stroke covers. One
// outline crosses each pixel about twice, where separate pieces would add their ends and
// wedges to every joint.
class OutlineBuilder {
public:
    explicit OutlineBuilder(const StrokeParams& p) : p_(p) {}

    // Points of the join at p on side s (+1: the +perp side, -1: the other), from
    // p + s r perp(u0) to p + s r perp(u1) in the path's direction; len0 and len1 are the
    // lengths of the segments before and after p.
    void join(Vec2 p, Vec2 u0, Vec2 u1, double s, double len0, double len1, std::vector<Vec2>& out) const {
        const double r = p_.halfWidth;
        const double cr = cross(u0, u1), dt = dot(u0, u1);
        const Vec2 n0 = mul(perp(u0), s), n1 = mul(perp(u1), s);
        const Vec2 a = add(p, mul(n0, r)), b = add(p, mul(n1, r));
        if (std::fabs(cr) < 1e-12 && dt > 0) {  // straight on
            out.push_back(a);
            out.push_back(b);
            return;
        }
        const double outer = cr > 0 ? -1 : 1;  // the side away from the turn
        if (s != outer) {
            // Inner side. For gentle turns between segments long enough, the two offset edges
            // cross at x = a - u0 r tan(turn / 2): the union's true boundary. Otherwise the
            // outline goes through the centre, which keeps every piece covered.
            if (dt > 0 && r * std::fabs(cr) <= 0.5 * std::min(len0, len1)) {
                out.push_back(sub(a, mul(u0, r * std::fabs(cr) / (1 + dt))));
            } else {
                out.push_back(a);
                out.push_back(p);
                out.push_back(b);
            }
            return;
        }
        // Outer side. Turns too small to show a corner: the bevel is within tolerance of any join.
        const double gap = length(sub(a, b));
        if (p_.join == JoinStyle::Bevel || gap < p_.tolerance * 0.5) {
            out.push_back(a);
            out.push_back(b);
            return;
        }
        if (p_.join == JoinStyle::Round) {
            arc(p, n0, n1, u0, r, p_.tolerance, out);
            return;
        }
        // Miter, cut off at miterLimit * r from the corner along the bisector.
        const double limit = std::max(1.0, p_.miterLimit) * r;
        const Vec2 bis = add(n0, n1);
        const double bl = length(bis);
        const double cosHalf = bl / 2;  // cos of half the turn angle
        out.push_back(a);
        if (bl > 1e-12 && r / cosHalf <= limit) {
            out.push_back(add(p, mul(bis, r / (cosHalf * bl))));
        } else {
            const Vec2 m = bl > 1e-12 ? mul(bis, 1 / bl) : u0;
            const double sinHalf = dot(u0, m);
            const double t = sinHalf > 1e-12 ? (limit - r * cosHalf) / sinHalf : limit;
            out.push_back(add(a, mul(u0, t)));
            out.push_back(sub(b, mul(u1, t)));
        }
        out.push_back(b);
    }

    // The cap at c, u pointing out of the stroke: from c + r from (the side the outline
    // arrives on) to c + r to (the other side); from and to are unit normals.
    void cap(Vec2 c, Vec2 u, Vec2 from, Vec2 to, CapStyle style, std::vector<Vec2>& out) const {
        const double r = p_.halfWidth;
        if (style == CapStyle::Round) {
            arc(c, from, to, u, r, p_.tolerance, out);
        } else if (style == CapStyle::Square) {
            out.push_back(add(c, mul(from, r)));
            out.push_back(add(add(c, mul(from, r)), mul(u, r)));
            out.push_back(add(add(c, mul(to, r)), mul(u, r)));
            out.push_back(add(c, mul(to, r)));
        } else {
            out.push_back(add(c, mul(from, r)));
            out.push_back(add(c, mul(to, r)));
        }
    }

private:
    const StrokeParams& p_;
};

}  // namespace

void strokePolyline(const std::vector<Vec2>& input, bool closed, const StrokeParams& params, PolygonSink& sink) {
    // Drop repeated points: they have no direction.
    std::vector<Vec2> pts;
    pts.reserve(input.size());
    for (const Vec2& p : input) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
        if (pts.empty() || std::fabs(p.x - pts.back().x) > 1e-9 || std::fabs(p.y - pts.back().y) > 1e-9)
            pts.push_back(p);
    }
    if (pts.empty()) return;
    if (closed && pts.size() > 1 && std::fabs(pts.front().x - pts.back().x) <= 1e-9 &&
        std::fabs(pts.front().y - pts.back().y) <= 1e-9)
        pts.pop_back();
    if (pts.size() == 1) {
        // A path of zero length still shows its caps, as a dot.
        Stroker s(params, sink);
        s.dot(pts[0], params.startCap);
        return;
    }
    const size_t n = pts.size();
    const size_t segments = closed ? n : n - 1;
    std::vector<Vec2> dirs(segments);
    std::vector<double> lens(segments);
    for (size_t i = 0; i < segments; ++i) {
        Vec2 d = sub(pts[(i + 1) % n], pts[i]);
        lens[i] = length(d);
        dirs[i] = mul(d, 1 / lens[i]);
    }
    const OutlineBuilder b(params);
    const double r = params.halfWidth;
    std::vector<Vec2> ring, back;
    ring.reserve(4 * n + 16);
    // The joins on one side, reversed for the side that runs backward.
    auto sideJoin = [&](size_t i, size_t in, size_t out, double s) {
        if (s > 0) {
            b.join(pts[i], dirs[in], dirs[out], s, lens[in], lens[out], ring);
        } else {
            back.clear();
            b.join(pts[i], dirs[in], dirs[out], s, lens[in], lens[out], back);
            ring.insert(ring.end(), back.rbegin(), back.rend());
        }
    };
    if (closed) {
        for (size_t i = 0; i < n; ++i) sideJoin(i, (i + n - 1) % n, i, 1);
        sink.outline(ring.data(), static_cast<int>(ring.size()));
        ring.clear();
        for (size_t i = n; i-- > 0;) sideJoin(i, (i + n - 1) % n, i, -1);
        sink.outline(ring.data(), static_cast<int>(ring.size()));
        return;
    }
    const Vec2 u0 = dirs[0], uN = dirs[segments - 1];
    ring.push_back(add(pts[0], mul(perp(u0), r)));
    for (size_t i = 1; i + 1 < n; ++i) sideJoin(i, i - 1, i, 1);
    b.cap(pts[n - 1], uN, perp(uN), mul(perp(uN), -1), params.endCap, ring);
    for (size_t i = n - 1; i-- > 1;) sideJoin(i, i - 1, i, -1);
    b.cap(pts[0], mul(u0, -1), mul(perp(u0), -1), perp(u0), params.startCap, ring);
    sink.outline(ring.data(), static_cast<int>(ring.size()));
}

}  // namespace flash::render
