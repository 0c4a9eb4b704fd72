/*
 * Converts between sRGB bytes and linear light, and applies colour transforms to premultiplied
 * pixels. The power function is built from a log and an exp series; it fills a 256-entry table
 * once, which serves both directions, by index one way and by binary search the other. Transforms
 * un-premultiply through a reciprocal table, except where only alpha is scaled.
 */
#include "render/color_math.h"

#include <algorithm>
#include <cmath>

namespace flash::render {

namespace {

constexpr double kLn2 = 0.69314718055994530942;

// Natural log: x = m * 2^e with m in [sqrt(1/2), sqrt(2)), ln m = 2 atanh((m - 1) / (m + 1)).
double portableLog(double x) {
    int e = 0;
    double m = std::frexp(x, &e);  // exact: m in [0.5, 1)
    // Centring m on 1 keeps |s| below 0.172, so the series converges fast. For x = 0.6, m becomes
    // 1.2 and e -1: ln 1.2 - ln 2.
    if (m < 0.70710678118654752440) {
        m *= 2;
        e -= 1;
    }
    double s = (m - 1) / (m + 1), s2 = s * s, term = s, sum = 0;
    for (int k = 1; k < 40; k += 2) {
        sum += term / k;
        term *= s2;
    }
    return 2 * sum + e * kLn2;
}

// e^z: z = k ln2 + r with |r| <= ln2 / 2, Taylor series for e^r.
double portableExp(double z) {
    // Rounding to the nearest k keeps r small enough for 29 Taylor terms.
    double k = std::floor(z / kLn2 + 0.5);
    double r = z - k * kLn2;
    double term = 1, sum = 1;
    for (int n = 1; n < 30; ++n) {
        term *= r / n;
        sum += term;
    }
    return std::ldexp(sum, static_cast<int>(k));  // exact
}

struct LinearTable {
    double toLinear[256];
    LinearTable() {
        for (int i = 0; i < 256; ++i) {
            double c = i / 255.0;
            toLinear[i] = c <= 0.04045 ? c / 12.92 : portablePow((c + 0.055) / 1.055, 2.4);
        }
    }
};
const LinearTable& linearTable() {
    static const LinearTable table;
    return table;
}

// 1/a in 16.16 scaled by 255, for un-premultiplying.
struct Reciprocals {
    uint32_t r[256];
    Reciprocals() {
        r[0] = 0;
        // For a = 128 this is 130560; a premultiplied 64 then gives (64 * 130560 + 32768) >> 16 =
        // 128.
        for (uint32_t a = 1; a < 256; ++a) r[a] = (255u * 65536u + a / 2) / a;
    }
};
const Reciprocals& reciprocals() {
    static const Reciprocals table;
    return table;
}

}  // namespace

double portablePow(double x, double y) {
    if (x <= 0) return 0;
    return portableExp(y * portableLog(x));
}

double srgbToLinear(uint8_t c) { return linearTable().toLinear[c]; }

uint8_t linearToSrgb(double v) {
    const double* t = linearTable().toLinear;
    // Written as a negation so that NaN also gives 0.
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    // The nearest table entry (the table rises strictly).
    int lo = 0, hi = 255;
    // Keeps t[lo] <= v < t[hi] until the two are neighbours; a tie then goes to the lower.
    while (hi - lo > 1) {
        int mid = (lo + hi) / 2;
        if (t[mid] <= v) lo = mid;
        else hi = mid;
    }
    return static_cast<uint8_t>(v - t[lo] <= t[hi] - v ? lo : hi);
}

void applyColorTransform(Pixel* px, int len, const ColorTransform& cx) {
    if (cx.isIdentity()) return;
    if (cx.isAlphaScaleOnly()) {
        // Scaling straight alpha scales every premultiplied channel alike.
        uint32_t m = static_cast<uint32_t>(cx.aMult);
        for (int i = 0; i < len; ++i) {
            Pixel p = px[i];
            // Two channels share one multiply. 256 means unchanged, and 255 * 256 still fits in 16
            // bits, so factors up to 256 do not spill into the neighbour.
            uint32_t rb = (((p & 0x00FF00FF) * m) >> 8) & 0x00FF00FF;
            uint32_t ag = (((p >> 8) & 0x00FF00FF) * m) & 0xFF00FF00;
            px[i] = rb | ag;
        }
        return;
    }
    const uint32_t* rec = reciprocals().r;
    // With c = 200, mult = 128 and add = 50 this gives 100 + 50 = 150.
    auto ch = [](int c, int mult, int add) { return std::clamp(((c * mult) >> 8) + add, 0, 255); };
    for (int i = 0; i < len; ++i) {
        Pixel p = px[i];
        uint32_t a = p >> 24;
        int r = 0, g = 0, b = 0;
        // A fully transparent pixel has no colour to recover and counts as black, but the add
        // terms can still make it visible.
        if (a) {
            uint32_t k = rec[a];
            r = static_cast<int>(std::min<uint32_t>(255, (pixelR(p) * k + 32768) >> 16));
            g = static_cast<int>(std::min<uint32_t>(255, (pixelG(p) * k + 32768) >> 16));
            b = static_cast<int>(std::min<uint32_t>(255, (pixelB(p) * k + 32768) >> 16));
        }
        uint32_t na = static_cast<uint32_t>(ch(static_cast<int>(a), cx.aMult, cx.aAdd));
        uint32_t nr = static_cast<uint32_t>(ch(r, cx.rMult, cx.rAdd));
        uint32_t ng = static_cast<uint32_t>(ch(g, cx.gMult, cx.gAdd));
        uint32_t nb = static_cast<uint32_t>(ch(b, cx.bMult, cx.bAdd));
        px[i] = packPixel(na, mul255(nr, na), mul255(ng, na), mul255(nb, na));
    }
}

}  // namespace flash::render
