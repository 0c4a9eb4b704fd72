// The Math object, with transcendental functions computed by our own code from basic
// arithmetic, so that a movie's numbers (and the pixels that follow from them) are the same
// on every platform whatever its C library does. The polynomial kernels are the classic
// minimax approximations used by most C libraries.
#include <cmath>
#include <algorithm>
#include <cstring>
#include <vector>

#include "avm1/builtins.h"

namespace avm1 {

namespace {

// The upper 32 bits hold the sign, the 11 exponent bits and the top 20 mantissa bits, so ranges
// can be tested with integer compares: 1.0 gives 0x3ff00000.
std::uint32_t highWord(double x) {
    std::uint64_t u;
    std::memcpy(&u, &x, 8);
    return static_cast<std::uint32_t>(u >> 32);
}

// Keeps the low 32 mantissa bits, which lets mathLog rescale x by a power of two without rounding.
double withHighWord(double x, std::uint32_t hi) {
    std::uint64_t u;
    std::memcpy(&u, &x, 8);
    u = (static_cast<std::uint64_t>(hi) << 32) | (u & 0xffffffffu);
    std::memcpy(&x, &u, 8);
    return x;
}

double fromWords(std::uint32_t hi, std::uint32_t lo) {
    std::uint64_t u = (static_cast<std::uint64_t>(hi) << 32) | lo;
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}

// S1 to S6 multiply x^3, x^5 and so on up to x^13 and lie close to -1/3!, 1/5! and their
// successors. They are fitted as a set, so replacing one by its Taylor value loses accuracy.
const double S1 = -1.66666666666666324348e-01, S2 = 8.33333333332248946124e-03,
             S3 = -1.98412698298579493134e-04, S4 = 2.75573137070700676789e-06,
             S5 = -2.50507602534068634195e-08, S6 = 1.58969099521155010221e-10;
const double C1 = 4.16666666666666019037e-02, C2 = -1.38888888888741095749e-03,
             C3 = 2.48015872894767294178e-05, C4 = -2.75573143513906633035e-07,
             C5 = 2.08757232129817482790e-09, C6 = -1.13596475577881948265e-11;

// Sine of x + y for a reduced argument, where y is the tail that did not fit in x. The leading x
// comes last, so that the small correction is rounded against it only once.
double kernelSin(double x, double y) {
    double z = x * x, v = z * x;
    double r = S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)));
    return x - ((z * (0.5 * y - v * r) - y) - v * S1);
}

double kernelCos(double x, double y) {
    double z = x * x;
    double r = z * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6)))));
    std::uint32_t ix = highWord(x) & 0x7fffffff;
    if (ix < 0x3FD33333) return 1.0 - (0.5 * z - (z * r - x * y));
    // From about 0.3 up, qx is roughly x/4 with the low word cleared: taking 0x00200000 from the
    // high word lowers the exponent by 2, so x = 0.5 gives qx = 0.125. Taking the same qx from 1
    // and from x^2/2 keeps 1 - qx exact and leaves a smaller term to round.
    double qx = ix > 0x3fe90000 ? 0.28125 : fromWords(ix - 0x00200000, 0);
    double hz = 0.5 * z - qx;
    double a = 1.0 - qx;
    return a - (hz - (z * r - x * y));
}

// x = n*pi/2 + (y0 + y1), |y0 + y1| <= pi/4. Returns n mod 4.
int reducePiOver2(double x, double& y0, double& y1) {
    const double pio2_1 = 1.57079632673412561417e+00, pio2_1t = 6.07710050650619224932e-11,
                 pio2_2 = 6.07710050630396597660e-11, pio2_2t = 2.02226624879595063154e-21,
                 pio2_3 = 2.02226624871116645580e-21, pio2_3t = 8.47842766036889956997e-32,
                 invpio2 = 6.36619772367581382433e-01;
    double ax = std::fabs(x);
    if (ax <= 7.85398163397448278999e-01) { y0 = x; y1 = 0; return 0; }
    if (ax < 1.6e6) {
        // Rounds x / (pi/2) to the nearest integer. For x = 3, 1.91 + 0.5 floors to 2, which
        // leaves 3 - pi = -0.1416 in quadrant 2, and mathSin returns -kernelSin(-0.1416) = 0.1411.
        double fn = std::floor(x * invpio2 + 0.5);
        int n = static_cast<int>(fn);
        // Below 1.6e6 fn needs at most 20 bits and pio2_1 at most 33, so this product is exact.
        // The later steps subtract further pieces of pi/2 and recover what each subtraction
        // rounded away, which matters when x lies near a multiple of pi/2 and the leading digits
        // cancel.
        double r = x - fn * pio2_1;
        double w = fn * pio2_1t;
        double t = r;
        w = fn * pio2_2;
        r = t - w;
        w = fn * pio2_2t - ((t - r) - w);
        t = r;
        double w2 = fn * pio2_3;
        r = t - w2;
        w = fn * pio2_3t - ((t - r) - w2);
        y0 = r - w;
        // The part of the remainder that rounding to y0 lost; it needs the final y0.
        y1 = (r - y0) - w;
        // The mask also brings a negative n into 0..3: n = -1 gives 3.
        return n & 3;
    }
    // Huge arguments: an exact remainder by the double nearest 2*pi, then the short path.
    double m = std::fmod(x, 6.28318530717958623200);
    // fmod leaves |m| below 2*pi with the sign of x, so this recurses only once.
    return reducePiOver2(m, y0, y1);
}

}  // namespace

double mathSin(double x) {
    if (!std::isfinite(x)) return NAN;
    if (std::fabs(x) < 7.85398163397448278999e-01) {
        // Below 2^-27 the cubic term is too small to change x. Returning x also keeps the sign of
        // -0, which the sum below would turn into +0.
        if (std::fabs(x) < 7.450580596923828125e-9) return x;
        double z = x * x, v = z * x;
        double r = S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)));
        return x + v * (S1 + z * r);
    }
    double y0, y1;
    switch (reducePiOver2(x, y0, y1)) {
        case 0: return kernelSin(y0, y1);
        case 1: return kernelCos(y0, y1);
        case 2: return -kernelSin(y0, y1);
        default: return -kernelCos(y0, y1);
    }
}

double mathCos(double x) {
    if (!std::isfinite(x)) return NAN;
    double y0, y1;
    // Cosine runs one quadrant ahead of sine: cos(3) has n = 2 and y0 = -0.1416, so the result is
    // -kernelCos(-0.1416) = -0.98999.
    switch (reducePiOver2(x, y0, y1)) {
        case 0: return kernelCos(y0, y1);
        case 1: return -kernelSin(y0, y1);
        case 2: return -kernelCos(y0, y1);
        default: return kernelSin(y0, y1);
    }
}

double mathTan(double x) {
    if (!std::isfinite(x)) return NAN;
    double y0, y1;
    int n = reducePiOver2(x, y0, y1);
    double s = kernelSin(y0, y1), c = kernelCos(y0, y1);
    // A half turn flips the sign of both sine and cosine, so only the parity of n matters; a
    // quarter turn gives the negated cotangent.
    return (n & 1) ? -c / s : s / c;
}

double mathAtan(double x) {
    static const double atanhi[] = {4.63647609000806093515e-01, 7.85398163397448278999e-01,
                                    9.82793723247329054082e-01, 1.57079632679489655800e+00};
    static const double atanlo[] = {2.26987774529616870924e-17, 3.06161699786838301793e-17,
                                    1.39033110312309984516e-17, 6.12323399573676603587e-17};
    static const double aT[] = {3.33333333333329318027e-01, -1.99999999998764832476e-01,
                                1.42857142725034663711e-01, -1.11111104054623557880e-01,
                                9.09088713343650656196e-02, -7.69187620504482999495e-02,
                                6.66107313738753120669e-02, -5.83357013379057348645e-02,
                                4.97687799461593236017e-02, -3.65315727442169155270e-02,
                                1.62858201153657823623e-02};
    if (std::isnan(x)) return x;
    bool neg = std::signbit(x);
    double ax = std::fabs(x);
    int id;
    // From 2^66 on, the distance to pi/2 is too small for a double to show. Infinity ends here
    // too.
    if (ax >= 7.3786976294838206464e19) {
        double z = atanhi[3] + atanlo[3];
        return neg ? -z : z;
    }
    if (ax < 0.4375) {
        // Keeps the sign of -0, which the polynomial path would lose.
        if (ax < 3.7252902984e-09) return x;
        id = -1;
    } else {
        x = ax;
        if (ax < 1.1875) {
            // Each range uses atan(x) = atan(c) + atan((x - c) / (1 + c*x)) with c = 0.5, 1, 1.5
            // or infinity, and id selects atan(c) in the tables. For x = 2, id is 2 and x becomes
            // 0.5 / 4 = 0.125, giving 0.98279 + 0.12435 = 1.10715.
            if (ax < 0.6875) { id = 0; x = (2.0 * x - 1.0) / (2.0 + x); }
            else { id = 1; x = (x - 1.0) / (x + 1.0); }
        } else {
            if (ax < 2.4375) { id = 2; x = (x - 1.5) / (1.0 + 1.5 * x); }
            else { id = 3; x = -1.0 / x; }
        }
    }
    double z = x * x, w = z * z;
    double s1 = z * (aT[0] + w * (aT[2] + w * (aT[4] + w * (aT[6] + w * (aT[8] + w * aT[10])))));
    double s2 = w * (aT[1] + w * (aT[3] + w * (aT[5] + w * (aT[7] + w * aT[9]))));
    // With id -1, x still has its own sign; the other ranges work on |x| and restore the sign at
    // the end.
    if (id < 0) return x - x * (s1 + s2);
    // atanlo is the part of the table angle that atanhi cannot hold. It joins the small terms
    // first, so that it is not rounded away against atanhi.
    z = atanhi[id] - ((x * (s1 + s2) - atanlo[id]) - x);
    return neg ? -z : z;
}

namespace {

// atan(t) for 0 <= t <= 1 in the x87's extended precision, as the reference player's atan2
// (the FPATAN instruction) works: the quotient is not rounded to a double first. Halvings
// (atan t = 2 atan(t / (1 + sqrt(1 + t^2)))) bring t below 0.1, where 14 terms of the odd
// series are enough. Extended arithmetic and its square root are exact IEEE operations on
// both native targets, so the digits are the same everywhere.
long double atanExtended(long double t) {
    static const std::vector<long double> inverseOdd = [] {
        std::vector<long double> v;
        for (int k = 0; k < 14; ++k) v.push_back(1.0L / (2 * k + 1));
        return v;
    }();
    int halvings = 0;
    // t = 1 goes to 0.4142, 0.1989 and 0.0985, so three halvings are enough for the whole input
    // range.
    while (t > 0.1L && halvings < 4) {
        t = t / (1.0L + std::sqrt(1.0L + t * t));
        ++halvings;
    }
    long double t2 = t * t, p = inverseOdd.back();
    // Horner's scheme from the highest term down, with the subtraction supplying the alternating
    // signs. k is signed so that the loop can end below 0.
    for (int k = static_cast<int>(inverseOdd.size()) - 2; k >= 0; --k) p = inverseOdd[k] - t2 * p;
    return std::ldexp(t * p, halvings);
}

}  // namespace

double mathAtan2(double y, double x) {
    const double pi = 3.1415926535897931160E+00, pi_o_2 = 1.5707963267948965580E+00,
                 pi_o_4 = 7.8539816339744827900E-01, pi_lo = 1.2246467991473531772E-16;
    if (std::isnan(x) || std::isnan(y)) return NAN;
    // The quotient is y itself here, so the double-precision mathAtan gives the answer.
    if (x == 1.0) return mathAtan(y);
    // Bit 0 is the sign of y and bit 1 the sign of x. signbit also sees the sign of -0, which a
    // comparison with 0 would miss.
    int m = (std::signbit(y) ? 1 : 0) | (std::signbit(x) ? 2 : 0);
    // Has to precede the test for x == 0: atan2(0, -0) is pi and atan2(0, 0) is 0, not pi/2.
    if (y == 0) {
        switch (m) {
            case 0: case 1: return y;
            case 2: return pi;
            default: return -pi;
        }
    }
    if (x == 0) return std::signbit(y) ? -pi_o_2 : pi_o_2;
    if (std::isinf(x)) {
        if (std::isinf(y)) {
            switch (m) {
                case 0: return pi_o_4;
                case 1: return -pi_o_4;
                case 2: return 3.0 * pi_o_4;
                default: return -3.0 * pi_o_4;
            }
        }
        switch (m) {
            case 0: return 0.0;
            case 1: return -0.0;
            case 2: return pi;
            default: return -pi;
        }
    }
    if (std::isinf(y)) return std::signbit(y) ? -pi_o_2 : pi_o_2;
    int ey, ex;
    std::frexp(y, &ey);
    std::frexp(x, &ex);
    // The difference of the binary exponents gives the size of y / x to within a factor of two
    // without dividing.
    int k = ey - ex;
    double z;
    if (k > 60) z = pi_o_2 + 0.5 * pi_lo;
    else if ((m & 2) && k < -60) z = 0.0;
    else {
        // The quotient and its arctangent in extended precision, rounded once at the end.
        const long double piX = 3.14159265358979323846264338327950288L;
        long double ay = std::fabs(static_cast<long double>(y)), ax = std::fabs(static_cast<long double>(x));
        // Dividing the smaller by the larger keeps the quotient within 0..1, as atanExtended
        // requires. atan2(1, -2) takes atan(0.5) = 0.46365, and the negative x turns it into pi -
        // 0.46365 = 2.67795.
        long double zx = ay <= ax ? atanExtended(ay / ax) : piX / 2 - atanExtended(ax / ay);
        if (m & 2) zx = piX - zx;
        return static_cast<double>((m & 1) ? -zx : zx);
    }
    // Reached only for the extreme ratios above; pi_lo is the part of pi that the double leaves
    // out.
    switch (m) {
        case 0: return z;
        case 1: return -z;
        case 2: return pi - (z - pi_lo);
        default: return (z - pi_lo) - pi;
    }
}

// asin and acos are the arctangent of the sine over the cosine, as the reference player
// computes them (asin(0.3) shows as 0.304692654015397, one unit below the closest value).
double mathAsin(double x) {
    if (std::isnan(x) || x > 1 || x < -1) return NAN;
    // The factored form avoids the cancellation that 1 - x*x suffers when |x| is near 1.
    return mathAtan2(x, std::sqrt((1.0 - x) * (1.0 + x)));
}

double mathAcos(double x) {
    if (std::isnan(x) || x > 1 || x < -1) return NAN;
    return mathAtan2(std::sqrt((1.0 - x) * (1.0 + x)), x);
}

double mathExp(double x) {
    const double o_threshold = 7.09782712893383973096e+02, u_threshold = -7.45133219101941108420e+02;
    const double ln2HI[2] = {6.93147180369123816490e-01, -6.93147180369123816490e-01};
    const double ln2LO[2] = {1.90821492927058770002e-10, -1.90821492927058770002e-10};
    const double invln2 = 1.44269504088896338700e+00;
    const double P1 = 1.66666666666666019037e-01, P2 = -2.77777777770155933842e-03,
                 P3 = 6.61375632143793436117e-05, P4 = -1.65339022054652515390e-06,
                 P5 = 4.13813679705723846039e-08;
    if (std::isnan(x)) return x;
    if (x > o_threshold) return HUGE_VAL;
    if (x < u_threshold) return 0.0;
    int xsb = std::signbit(x) ? 1 : 0;
    double ax = std::fabs(x);
    double hi = 0, lo = 0;
    int k = 0;
    // Writes x as k*ln2 + r with a small r, so that exp(x) = 2^k * exp(r). The middle range takes
    // k = 1 or -1 without a multiplication: x = 1 leaves r = 0.30685, and 2 * 1.35914 = 2.71828.
    if (ax > 0.5 * 6.93147180559945286227e-01) {
        if (ax < 1.5 * 6.93147180559945286227e-01) {
            hi = x - ln2HI[xsb];
            lo = ln2LO[xsb];
            k = 1 - xsb - xsb;
        } else {
            // The cast truncates toward zero, so the signed 0.5 makes it round to nearest: x = 10
            // gives 14.93 and k = 14.
            k = static_cast<int>(invln2 * x + (xsb ? -0.5 : 0.5));
            double t = k;
            // ln2HI ends in enough zero bits for t * ln2HI[0] to be exact; ln2LO supplies the rest
            // of ln 2.
            hi = x - t * ln2HI[0];
            lo = t * ln2LO[0];
        }
        x = hi - lo;
    } else if (ax < 3.725290298461914e-09) {
        return 1.0 + x;
    }
    double t = x * x;
    double c = x - t * (P1 + t * (P2 + t * (P3 + t * (P4 + t * P5))));
    if (k == 0) return 1.0 - ((x * c) / (c - 2.0) - x);
    // Uses hi and lo instead of the rounded x, so that the error of hi - lo does not reach the
    // result.
    double y = 1.0 - ((lo - (x * c) / (2.0 - c)) - hi);
    // Near the upper threshold k is 1024 and y just below 1. 2^1024 alone does not fit in a
    // double, but ldexp scales y directly.
    return std::ldexp(y, k);
}

double mathLog(double x) {
    const double ln2_hi = 6.93147180369123816490e-01, ln2_lo = 1.90821492927058770002e-10;
    const double Lg1 = 6.666666666666735130e-01, Lg2 = 3.999999999940941908e-01,
                 Lg3 = 2.857142874366239149e-01, Lg4 = 2.222219843214978396e-01,
                 Lg5 = 1.818357216161805012e-01, Lg6 = 1.531383769920937332e-01,
                 Lg7 = 1.479819860511658591e-01;
    if (std::isnan(x) || x < 0) return NAN;
    if (x == 0) return -HUGE_VAL;
    if (std::isinf(x)) return x;
    int k = 0;
    // A subnormal has no implicit leading bit, so it is scaled by 2^54 first and k makes up for
    // it.
    if (x < 2.2250738585072014e-308) { x *= 18014398509481984.0; k -= 54; }
    std::int32_t hx = static_cast<std::int32_t>(highWord(x));
    k += (hx >> 20) - 1023;
    hx &= 0x000fffff;
    // i becomes 0x100000 when the mantissa is at least about sqrt(2). The exponent is then set one
    // lower and k one higher, which keeps x between about 0.707 and 1.414. For x = 3 the mantissa
    // 1.5 becomes 0.75 and k becomes 2: 2 * 0.69315 - 0.28768 = 1.09861.
    std::int32_t i = (hx + 0x95f64) & 0x100000;
    x = withHighWord(x, static_cast<std::uint32_t>(hx | (i ^ 0x3ff00000)));
    k += (i >> 20);
    double f = x - 1.0;
    double dk = k;
    // True when the mantissa is within about 2^-20 of a power of two, where three terms of the
    // series are enough. f == 0 means an exact power of two.
    if ((0x000fffff & (2 + hx)) < 3) {
        if (f == 0) return k == 0 ? 0.0 : dk * ln2_hi + dk * ln2_lo;
        double R = f * f * (0.5 - 0.33333333333333333 * f);
        if (k == 0) return f - R;
        return dk * ln2_hi - ((R - dk * ln2_lo) - f);
    }
    double s = f / (2.0 + f);
    double z = s * s;
    i = hx - 0x6147a;
    double w = z * z;
    std::int32_t j = 0x6b851 - hx;
    double t1 = w * (Lg2 + w * (Lg4 + w * Lg6));
    double t2 = z * (Lg1 + w * (Lg3 + w * (Lg5 + w * Lg7)));
    // The result is positive only if neither i nor j is negative, that is for mantissas from about
    // 1.38 to 1.42. That range uses a form with f^2/2 split off; both forms are algebraically
    // equal and differ in rounding.
    i |= j;
    double R = t2 + t1;
    if (i > 0) {
        double hfsq = 0.5 * f * f;
        if (k == 0) return f - (hfsq - s * (hfsq + R));
        return dk * ln2_hi - ((hfsq - (s * (hfsq + R) + dk * ln2_lo)) - f);
    }
    if (k == 0) return f - s * (f - R);
    return dk * ln2_hi - ((s * (f - R) - dk * ln2_lo) - f);
}

double mathPow(double x, double y) {
    if (std::isnan(y)) return NAN;
    // Tested before x, so pow(NaN, 0) is 1.
    if (y == 0) return 1.0;
    if (std::isnan(x)) return NAN;
    double ay = std::fabs(y);
    bool yInt = std::floor(y) == y;
    if (std::isinf(y)) {
        double ax = std::fabs(x);
        // An infinite power of 1 or -1 is NaN here, unlike the C library's pow, which returns 1.
        if (ax == 1) return NAN;
        return (ax > 1) == (y > 0) ? HUGE_VAL : 0.0;
    }
    if (x == 0 || std::isinf(x)) {
        // Only odd integer powers keep the sign of a negative zero or infinity: pow(-0, -3) is
        // -Infinity, pow(-0, -2) is Infinity.
        bool oddInt = yInt && std::fmod(ay, 2.0) == 1.0;
        bool neg = std::signbit(x) && oddInt;
        double mag = ((x == 0) == (y < 0)) ? HUGE_VAL : 0.0;
        return neg ? -mag : mag;
    }
    if (yInt && ay <= 2147483648.0) {
        // Exact whenever the intermediate powers are representable.
        double base = x, result = 1.0;
        // Repeated squaring over the bits of n: for 3^5, n = 101 in binary multiplies in 3 and
        // then 81, giving 243. A negative base gets its sign from the multiplications.
        std::uint64_t n = static_cast<std::uint64_t>(ay);
        while (n) {
            if (n & 1) result *= base;
            n >>= 1;
            if (n) base *= base;
        }
        return y < 0 ? 1.0 / result : result;
    }
    if (x < 0) return NAN;
    // Square roots: the reference player's pow(2, 0.5) is one unit in the last place below
    // Math.SQRT2, as exp(log(x) / 2) gives, and pow(2, -0.5) is 1 / sqrt(2), below
    // Math.SQRT1_2.
    if (y == -0.5) return 1.0 / std::sqrt(x);
    return mathExp(y * mathLog(x));
}

namespace {

// A missing argument is NaN without a conversion, whereas an undefined that was passed goes
// through vm.toNumber.
double arg(Vm& vm, Args a, std::size_t i) { return a.has(i) ? vm.toNumber(a[i]) : NAN; }

// Each native converts its argument once into x, which EXPR then uses by that name.
#define UNARY(NAME, EXPR)                                              \
    Value NAME(Vm& vm, Value, Args a, Object*) {                       \
        double x = arg(vm, a, 0);                                      \
        return Value(EXPR);                                            \
    }
UNARY(mAbs, std::fabs(x))
UNARY(mAsin, mathAsin(x))
// Math.acos converts its argument twice (valueOf runs twice), once for each side of the
// arctangent.
Value mAcos(Vm& vm, Value, Args a, Object*) {
    // Both conversions run before the range check, so valueOf runs twice even when the result is
    // NaN. The check and the cosine side use the first value, the sine side the second.
    double x = arg(vm, a, 0), s = arg(vm, a, 0);
    if (std::isnan(x) || x > 1 || x < -1) return Value(NAN);
    return Value(mathAtan2(std::sqrt((1.0 - s) * (1.0 + s)), x));
}
UNARY(mAtan, mathAtan(x))
UNARY(mCeil, std::ceil(x))
UNARY(mCos, mathCos(x))
UNARY(mExp, mathExp(x))
UNARY(mFloor, std::floor(x))
UNARY(mLog, mathLog(x))
UNARY(mRound, std::floor(x + 0.5))
UNARY(mSin, mathSin(x))
UNARY(mSqrt, std::sqrt(x))
UNARY(mTan, mathTan(x))
#undef UNARY

Value mAtan2(Vm& vm, Value, Args a, Object*) { return Value(mathAtan2(arg(vm, a, 0), arg(vm, a, 1))); }
Value mPow(Vm& vm, Value, Args a, Object*) { return Value(mathPow(arg(vm, a, 0), arg(vm, a, 1))); }
Value mRandom(Vm& vm, Value, Args, Object*) { return Value(vm.random01()); }

Value mMinMax(Vm& vm, Value, Args a, Object* callee) {
    // max and min share this function and differ only in the tag installMath gives them, so callee
    // has to be the function object registered there.
    bool isMax = static_cast<FunctionObject*>(callee)->nativeTag == 1;
    if (a.size() == 0) return Value(isMax ? -HUGE_VAL : HUGE_VAL);
    if (a.size() == 1) {
        // One argument compares against a missing one.
        vm.toNumber(a[0]);
        return Value(NAN);
    }
    // Only the first two arguments count (Math.max(1, 2, 3) is 2).
    double r = vm.toNumber(a[0]);
    // Both arguments are converted before either is tested for NaN. On a tie the first one stays.
    double x = vm.toNumber(a[1]);
    if (std::isnan(r) || std::isnan(x)) r = NAN;
    else if (isMax ? x > r : x < r) r = x;
    return Value(r);
}

}  // namespace

void installMath(Vm& vm) {
    Object* m = vm.newObject();
    m->setProtoReadOnly(true);
    vm.define(vm.global(), "Math", Value(m), DontEnum);
    struct F { const char* n; NativeFn f; int tag; };
    const F fns[] = {{"abs", mAbs, 0}, {"acos", mAcos, 0}, {"asin", mAsin, 0}, {"atan", mAtan, 0},
                     {"atan2", mAtan2, 0}, {"ceil", mCeil, 0}, {"cos", mCos, 0}, {"exp", mExp, 0},
                     {"floor", mFloor, 0}, {"log", mLog, 0}, {"max", mMinMax, 1}, {"min", mMinMax, 0},
                     {"pow", mPow, 0}, {"random", mRandom, 0}, {"round", mRound, 0}, {"sin", mSin, 0},
                     {"sqrt", mSqrt, 0}, {"tan", mTan, 0}};
    // The tag reaches mMinMax as nativeTag; the other natives do not read it.
    for (auto& f : fns) vm.define(m, f.n, Value(vm.newNative(f.f, 0, nullptr, f.tag)), DontEnum | DontDelete | ReadOnly);
    const std::uint16_t cf = DontEnum | DontDelete | ReadOnly;
    vm.define(m, "E", Value(2.718281828459045), cf);
    vm.define(m, "LN10", Value(2.302585092994046), cf);
    vm.define(m, "LN2", Value(0.6931471805599453), cf);
    vm.define(m, "LOG10E", Value(0.4342944819032518), cf);
    vm.define(m, "LOG2E", Value(1.4426950408889634), cf);
    // The same double as pi in mathAtan2, so Math.atan2(0, -1) == Math.PI holds.
    vm.define(m, "PI", Value(3.141592653589793), cf);
    vm.define(m, "SQRT1_2", Value(0.7071067811865476), cf);
    vm.define(m, "SQRT2", Value(1.4142135623730951), cf);
}

}  // namespace avm1
