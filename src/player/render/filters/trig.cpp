#include "render/filters/trig.h"

#include <cmath>

namespace flash::render {

namespace {

// pi / 2 split in a part with few significant bits and a remainder, so that k * kPiOver2Hi is
// exact for the k a filter angle can give and the reduction loses nothing.
constexpr double kPiOver2Hi = 1.57079632673412561417e+00;
constexpr double kPiOver2Lo = 6.07710050650619224932e-11;
constexpr double kTwoOverPi = 6.36619772367581382433e-01;

// Taylor series on |r| <= pi / 4: the first omitted terms are below 1e-16.
double sinSeries(double r) {
    double r2 = r * r;
    double t = 1.0 / 1307674368000.0;  // 1/15!
    t = 1.0 / 6227020800.0 - r2 * t;   // 1/13!
    t = 1.0 / 39916800.0 - r2 * t;     // 1/11!
    t = 1.0 / 362880.0 - r2 * t;       // 1/9!
    t = 1.0 / 5040.0 - r2 * t;         // 1/7!
    t = 1.0 / 120.0 - r2 * t;          // 1/5!
    t = 1.0 / 6.0 - r2 * t;            // 1/3!
    return r - r * r2 * t;
}

double cosSeries(double r) {
    double r2 = r * r;
    double t = 1.0 / 20922789888000.0;  // 1/16!
    t = 1.0 / 87178291200.0 - r2 * t;   // 1/14!
    t = 1.0 / 479001600.0 - r2 * t;     // 1/12!
    t = 1.0 / 3628800.0 - r2 * t;       // 1/10!
    t = 1.0 / 40320.0 - r2 * t;         // 1/8!
    t = 1.0 / 720.0 - r2 * t;           // 1/6!
    t = 1.0 / 24.0 - r2 * t;            // 1/4!
    t = 0.5 - r2 * t;                   // 1/2!
    return 1.0 - r2 * t;
}

}  // namespace

void portableSinCos(double x, double* sine, double* cosine) {
    if (!std::isfinite(x) || std::fabs(x) > 1e9) {
        // Angles come from 16.16 fixed-point fields, far inside this; anything else is junk.
        *sine = 0;
        *cosine = 1;
        return;
    }
    double k = std::floor(x * kTwoOverPi + 0.5);
    double r = (x - k * kPiOver2Hi) - k * kPiOver2Lo;
    double s = sinSeries(r), c = cosSeries(r);
    long long q = static_cast<long long>(k) & 3;
    switch (q) {
        case 0: *sine = s; *cosine = c; break;
        case 1: *sine = c; *cosine = -s; break;
        case 2: *sine = -s; *cosine = -c; break;
        default: *sine = -c; *cosine = s; break;
    }
}

}  // namespace flash::render
