#include "render/paint.h"

#include <algorithm>
#include <cmath>

#include "render/color_math.h"

namespace flash::render {

namespace {

uint8_t lerp8(int a, int b, int num, int den) {
    // a + (b - a) * num / den, rounded to nearest.
    int v = a * den + (b - a) * num;
    return static_cast<uint8_t>((v + den / 2) / den);
}

// Maps the gradient parameter t to a ramp index for the spread mode.
inline int rampIndex(double t, SpreadMode spread) {
    if (spread == SpreadMode::Repeat) {
        t -= std::floor(t);
    } else if (spread == SpreadMode::Reflect) {
        t -= 2 * std::floor(t * 0.5);
        if (t > 1) t = 2 - t;
    }
    if (!(t > 0)) return 0;  // also catches NaN
    if (t >= 1) return 255;
    return static_cast<int>(t * 255 + 0.5);
}

inline int wrap(int v, int n) {
    v %= n;
    return v < 0 ? v + n : v;
}

}  // namespace

void buildGradientRamp(const Gradient& g, const ColorTransform& cx, Pixel out[256]) {
    size_t n = std::min<size_t>(g.stops.size(), 15);
    if (n == 0) {
        std::fill(out, out + 256, 0u);
        return;
    }
    const GradientStop* s = g.stops.data();
    bool linear = g.interpolation == InterpolationMode::LinearRgb;
    size_t k = 0;  // stop at or below i
    for (int i = 0; i < 256; ++i) {
        Rgba c;
        if (i <= s[0].ratio) {
            c = s[0].color;
        } else if (i >= s[n - 1].ratio) {
            c = s[n - 1].color;
        } else {
            while (k + 1 < n && s[k + 1].ratio <= i) ++k;
            // s[k].ratio <= i < s[k+1].ratio (ratios that do not rise are stepped over).
            const Rgba a = s[k].color, b = s[k + 1].color;
            int num = i - s[k].ratio, den = s[k + 1].ratio - s[k].ratio;
            if (den <= 0) {
                c = b;
            } else if (linear) {
                double f = static_cast<double>(num) / den;
                auto mix = [&](uint8_t p, uint8_t q) {
                    double lp = srgbToLinear(p), lq = srgbToLinear(q);
                    return linearToSrgb(lp + (lq - lp) * f);
                };
                c = {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), lerp8(a.a, b.a, num, den)};
            } else {
                c = {lerp8(a.r, b.r, num, den), lerp8(a.g, b.g, num, den), lerp8(a.b, b.b, num, den),
                     lerp8(a.a, b.a, num, den)};
            }
        }
        out[i] = premultiply(cx.apply(c));
    }
}

void PreparedPaint::prepareSolid(Rgba color, const ColorTransform& cx) {
    solid_ = premultiply(cx.apply(color));
    kind_ = solid_ == 0 ? Kind::None : Kind::Solid;
}

void PreparedPaint::prepare(const FillStyle& fill, const Matrix& toDevice, const ColorTransform& cx) {
    cx_ = cx;
    switch (fill.kind) {
    case PaintKind::Solid:
        prepareSolid(fill.color, cx);
        return;
    case PaintKind::LinearGradient:
    case PaintKind::RadialGradient:
    case PaintKind::FocalGradient: {
        if (fill.gradient.stops.empty()) {
            kind_ = Kind::None;
            return;
        }
        Matrix toUnit = Matrix::scale(16384, 16384);  // unit square -> gradient square
        Matrix full = toDevice * fill.matrix * toUnit;
        if (!full.invert(&inverse_) || !std::isfinite(inverse_.a + inverse_.b + inverse_.c + inverse_.d +
                                                      inverse_.tx + inverse_.ty)) {
            // A gradient squeezed to nothing: its last colour.
            const Gradient& g = fill.gradient;
            prepareSolid(g.stops[std::min<size_t>(g.stops.size(), 15) - 1].color, cx);
            return;
        }
        spread_ = fill.gradient.spread;
        buildGradientRamp(fill.gradient, cx, ramp_);
        if (fill.kind == PaintKind::LinearGradient) kind_ = Kind::Linear;
        else if (fill.kind == PaintKind::RadialGradient) kind_ = Kind::Radial;
        else kind_ = Kind::Focal;
        focal_ = std::clamp(fill.gradient.focalPoint, -1.0, 1.0);
        // A ramp of one colour needs no per-pixel work.
        bool uniform = std::all_of(ramp_, ramp_ + 256, [&](Pixel p) { return p == ramp_[0]; });
        if (uniform) {
            solid_ = ramp_[0];
            kind_ = solid_ == 0 ? Kind::None : Kind::Solid;
        }
        return;
    }
    case PaintKind::Bitmap: {
        const Bitmap* bm = fill.bitmap.get();
        if (!bm || bm->width <= 0 || bm->height <= 0 ||
            bm->pixels.size() < static_cast<size_t>(bm->width) * bm->height) {
            kind_ = Kind::None;
            return;
        }
        Matrix full = toDevice * fill.matrix;
        if (!full.invert(&inverse_) || !std::isfinite(inverse_.a + inverse_.b + inverse_.c + inverse_.d +
                                                      inverse_.tx + inverse_.ty)) {
            kind_ = Kind::None;
            return;
        }
        bitmap_ = bm;
        repeat_ = fill.repeat;
        smooth_ = fill.smooth;
        kind_ = Kind::Bitmap;
        return;
    }
    }
    kind_ = Kind::None;
}

void PreparedPaint::generate(int x, int y, int len, Pixel* out) const {
    switch (kind_) {
    case Kind::None:
        std::fill(out, out + len, 0u);
        return;
    case Kind::Solid:
        std::fill(out, out + len, solid_);
        return;
    case Kind::Linear:
    case Kind::Radial:
    case Kind::Focal:
        generateGradient(x, y, len, out);
        return;
    case Kind::Bitmap:
        generateBitmap(x, y, len, out);
        applyColorTransform(out, len, cx_);
        return;
    }
}

void PreparedPaint::generateGradient(int x, int y, int len, Pixel* out) const {
    // Sample at pixel centres; (u, v) is the point in the unit gradient square.
    const double px = x + 0.5, py = y + 0.5;
    double u = inverse_.a * px + inverse_.c * py + inverse_.tx;
    double v = inverse_.b * px + inverse_.d * py + inverse_.ty;
    const double du = inverse_.a, dv = inverse_.b;
    const SpreadMode spread = spread_;
    switch (kind_) {
    case Kind::Linear:
        for (int i = 0; i < len; ++i) {
            double ui = u + du * i;
            out[i] = ramp_[rampIndex((ui + 1) * 0.5, spread)];
        }
        break;
    case Kind::Radial:
        for (int i = 0; i < len; ++i) {
            double ui = u + du * i, vi = v + dv * i;
            out[i] = ramp_[rampIndex(std::sqrt(ui * ui + vi * vi), spread)];
        }
        break;
    case Kind::Focal: {
        // t such that the point lies on the circle through which the ray from the focal point
        // F = (f, 0) reaches the unit circle at t = 1: with d = P - F,
        // t = |d|^2 / (-(F.d) + sqrt((F.d)^2 + |d|^2 (1 - f^2))).
        const double f = focal_, k = 1 - f * f;
        for (int i = 0; i < len; ++i) {
            double dx = u + du * i - f, dy = v + dv * i;
            double dd = dx * dx + dy * dy;
            double fd = f * dx;
            double den = -fd + std::sqrt(fd * fd + dd * k);
            double t = dd == 0 ? 0 : (den > 0 ? dd / den : 1e9);
            out[i] = ramp_[rampIndex(t, spread)];
        }
        break;
    }
    default:
        break;
    }
}

void PreparedPaint::generateBitmap(int x, int y, int len, Pixel* out) const {
    const Bitmap& bm = *bitmap_;
    const int w = bm.width, h = bm.height;
    const Pixel* src = bm.pixels.data();
    const double px = x + 0.5, py = y + 0.5;
    double u = inverse_.a * px + inverse_.c * py + inverse_.tx;
    double v = inverse_.b * px + inverse_.d * py + inverse_.ty;
    const double du = inverse_.a, dv = inverse_.b;
    // Far outside every sane range (a degenerate matrix): keep the integer maths safe.
    auto safe = [](double t) { return std::clamp(t, -1e9, 1e9); };
    if (!smooth_) {
        for (int i = 0; i < len; ++i) {
            double ui = safe(u + du * i), vi = safe(v + dv * i);
            int ix = static_cast<int>(std::floor(ui)), iy = static_cast<int>(std::floor(vi));
            if (repeat_) {
                ix = wrap(ix, w);
                iy = wrap(iy, h);
            } else {
                ix = std::clamp(ix, 0, w - 1);
                iy = std::clamp(iy, 0, h - 1);
            }
            out[i] = src[static_cast<size_t>(iy) * w + ix];
        }
        return;
    }
    for (int i = 0; i < len; ++i) {
        // Bilinear between the four pixel centres around the sample point.
        double ui = safe(u + du * i) - 0.5, vi = safe(v + dv * i) - 0.5;
        double fu = std::floor(ui), fv = std::floor(vi);
        int ix = static_cast<int>(fu), iy = static_cast<int>(fv);
        uint32_t wx = static_cast<uint32_t>((ui - fu) * 256), wy = static_cast<uint32_t>((vi - fv) * 256);
        int x0, x1, y0, y1;
        if (repeat_) {
            x0 = wrap(ix, w), x1 = wrap(ix + 1, w);
            y0 = wrap(iy, h), y1 = wrap(iy + 1, h);
        } else {
            x0 = std::clamp(ix, 0, w - 1), x1 = std::clamp(ix + 1, 0, w - 1);
            y0 = std::clamp(iy, 0, h - 1), y1 = std::clamp(iy + 1, 0, h - 1);
        }
        Pixel p00 = src[static_cast<size_t>(y0) * w + x0], p10 = src[static_cast<size_t>(y0) * w + x1];
        Pixel p01 = src[static_cast<size_t>(y1) * w + x0], p11 = src[static_cast<size_t>(y1) * w + x1];
        // Weights in 1/256: horizontal then vertical, two channels per operation.
        auto lerp = [](Pixel a, Pixel b, uint32_t t) -> Pixel {
            uint32_t it = 256 - t;
            uint32_t rb = ((a & 0x00FF00FF) * it + (b & 0x00FF00FF) * t + 0x00800080) >> 8;
            uint32_t ag = ((a >> 8) & 0x00FF00FF) * it + ((b >> 8) & 0x00FF00FF) * t + 0x00800080;
            return (rb & 0x00FF00FF) | (ag & 0xFF00FF00);
        };
        out[i] = lerp(lerp(p00, p10, wx), lerp(p01, p11, wx), wy);
    }
}

}  // namespace flash::render
