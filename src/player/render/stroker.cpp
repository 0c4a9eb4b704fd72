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

    void segment(Vec2 a, Vec2 b, Vec2 u) {
        Vec2 n = mul(perp(u), p_.halfWidth);
        Vec2 q[4] = {add(a, n), add(b, n), sub(b, n), sub(a, n)};
        sink_.polygon(q, 4);
    }

    // Cap at point c; u points out of the stroke (away from the path).
    void cap(Vec2 c, Vec2 u, CapStyle style) {
        double r = p_.halfWidth;
        Vec2 n = perp(u);
        if (style == CapStyle::Round) {
            poly_.clear();
            arc(c, n, mul(n, -1), u, r, p_.tolerance, poly_);
            emit();
        } else if (style == CapStyle::Square) {
            Vec2 nr = mul(n, r), ur = mul(u, r);
            Vec2 q[4] = {add(c, nr), add(add(c, nr), ur), add(sub(c, nr), ur), sub(c, nr)};
            sink_.polygon(q, 4);
        }
    }

    // Join at p between incoming direction u0 and outgoing u1 (unit vectors).
    void join(Vec2 p, Vec2 u0, Vec2 u1) {
        double cr = cross(u0, u1), dt = ::flash::render::dot(u0, u1);
        if (std::fabs(cr) < 1e-12 && dt > 0) return;  // straight on
        double r = p_.halfWidth;
        double side = cr > 0 ? -1 : 1;  // the outer side of the turn
        Vec2 n0 = mul(perp(u0), side), n1 = mul(perp(u1), side);
        Vec2 a = add(p, mul(n0, r)), b = add(p, mul(n1, r));
        // Turns too small to show a corner: the bevel is within tolerance of any join.
        double gap = length(sub(a, b));
        if (p_.join == JoinStyle::Bevel || gap < p_.tolerance * 0.5) {
            Vec2 t[3] = {p, a, b};
            sink_.polygon(t, 3);
            return;
        }
        if (p_.join == JoinStyle::Round) {
            poly_.clear();
            poly_.push_back(p);
            arc(p, n0, n1, u0, r, p_.tolerance, poly_);
            emit();
            return;
        }
        // Miter, cut off at miterLimit * r from the corner along the bisector.
        double limit = std::max(1.0, p_.miterLimit) * r;
        Vec2 bis = add(n0, n1);
        double bl = length(bis);
        double cosHalf = bl / 2;  // cos of half the turn angle
        if (bl > 1e-12 && r / cosHalf <= limit) {
            Vec2 tip = add(p, mul(bis, r / (cosHalf * bl)));
            Vec2 q[4] = {p, a, tip, b};
            sink_.polygon(q, 4);
            return;
        }
        Vec2 m = bl > 1e-12 ? mul(bis, 1 / bl) : u0;
        double sinHalf = ::flash::render::dot(u0, m);
        double t = sinHalf > 1e-12 ? (limit - r * cosHalf) / sinHalf : limit;
        Vec2 c0 = add(a, mul(u0, t)), c1 = sub(b, mul(u1, t));
        Vec2 q[5] = {p, a, c0, c1, b};
        sink_.polygon(q, 5);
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
    Stroker s(params, sink);
    if (pts.size() == 1) {
        // A path of zero length still shows its caps, as a dot.
        s.dot(pts[0], params.startCap);
        return;
    }
    const size_t n = pts.size();
    const size_t segments = closed ? n : n - 1;
    auto dir = [&](size_t i) { return normalize(sub(pts[(i + 1) % n], pts[i])); };
    Vec2 first = dir(0), prev = first;
    for (size_t i = 0; i < segments; ++i) {
        Vec2 u = dir(i);
        s.segment(pts[i], pts[(i + 1) % n], u);
        if (i > 0) s.join(pts[i], prev, u);
        prev = u;
    }
    if (closed) {
        s.join(pts[0], prev, first);
    } else {
        s.cap(pts[0], mul(first, -1), params.startCap);
        s.cap(pts[n - 1], prev, params.endCap);
    }
}

}  // namespace flash::render
