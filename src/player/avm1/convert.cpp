#include "avm1/convert.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>

namespace avm1 {

bool isAsciiSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

namespace {

double pow10BySquaring(int k) {
    double r = 1, b = 10;
    while (k) {
        if (k & 1) r *= b;
        k >>= 1;
        if (k) b *= b;
    }
    return r;
}

// a * 10^(14 - exp): the mantissa as a 15-digit number. The power of ten is a double (found
// by repeated squaring, so large ones carry its rounding errors) and the scaling is done in
// the x87's extended precision, as the reference player does: 8.202282455500304 shows as
// 8.2022824555003 and Number.MAX_VALUE as 1.79769313486231e+308. Both native targets have
// an 80-bit long double, so the digits are the same everywhere. Powers beyond the double
// range are applied in two steps.
static_assert(LDBL_MANT_DIG == 64, "number formatting needs the x87 80-bit long double");
long double scaledMantissa(double a, int exp) {
    int k = 14 - exp;
    long double x = a;
    if (k < 0) return x / static_cast<long double>(pow10BySquaring(-k));
    if (k > 300)
        return x * static_cast<long double>(pow10BySquaring(300)) * static_cast<long double>(pow10BySquaring(k - 300));
    return x * static_cast<long double>(pow10BySquaring(k));
}

// The 15 digits of a number shown with an exponent: the reference player scales it into
// [1, 10) by a power of ten found by squaring and takes the digits one at a time, all in
// double precision, then rounds on the sixteenth. The errors of those steps decide some
// last digits (1.2345678912345649e-6 shows as 1.23456789123457e-6).
std::uint64_t exponentDigits(double a, int& exp) {
    double m;
    if (exp >= 0) m = a / pow10BySquaring(exp);
    else if (exp < -300) m = (a * pow10BySquaring(300)) * pow10BySquaring(-exp - 300);
    else m = a * pow10BySquaring(-exp);
    if (m >= 10) { m /= 10; ++exp; }
    if (m < 1) { m *= 10; --exp; }
    std::uint64_t n = 0;
    for (int i = 0; i < 15; ++i) {
        double digit = std::floor(m);
        if (digit > 9) digit = 9;
        if (digit < 0) digit = 0;
        n = n * 10 + static_cast<std::uint64_t>(digit);
        m = (m - digit) * 10;
    }
    if (m >= 5) ++n;
    if (n >= 1000000000000000ull) { n /= 10; ++exp; }
    return n;
}

}  // namespace

std::string numberToString(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    if (d == 0) return "0";
    // 15 significant digits the way the reference player finds them: the value is scaled by
    // powers of ten (see scaledMantissa) and rounded half up, which is not always the
    // correctly rounded result (Number.MAX_VALUE shows ...231).
    bool neg = d < 0;
    double a = neg ? -d : d;
    int bits = 0;
    std::frexp(a, &bits);
    int exp = static_cast<int>(std::floor((bits - 1) * 0.30102999566398120));
    long double x = scaledMantissa(a, exp);
    // The estimate is at most one off; near a power of ten the scaled values of two
    // neighbouring exponents may both miss the range, and rounding settles it below.
    for (int step = 0; step < 3; ++step) {
        if (x >= 1e15) {
            long double y = scaledMantissa(a, exp + 1);
            if (y < 1e14) break;
            ++exp;
            x = y;
        } else if (x < 1e14) {
            long double y = scaledMantissa(a, exp - 1);
            if (y >= 1e15) break;
            --exp;
            x = y;
        } else {
            break;
        }
    }
    long double rounded = std::floor(x + 0.5L);
    if (rounded >= 1e15) {
        rounded = 1e14;
        ++exp;
    }
    std::uint64_t whole = static_cast<std::uint64_t>(rounded);
    // Numbers shown with an exponent find their digits the other way.
    if (exp < -5 || exp >= 15) whole = exponentDigits(a, exp);
    std::string digits = std::to_string(whole);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string out = neg ? "-" : "";
    if (exp < -5 || exp >= 15) {
        out += digits[0];
        if (digits.size() > 1) { out += '.'; out.append(digits, 1, std::string::npos); }
        out += exp < 0 ? "e-" : "e+";
        out += std::to_string(exp < 0 ? -exp : exp);
    } else if (exp < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exp - 1), '0');
        out += digits;
    } else {
        if (digits.size() <= static_cast<std::size_t>(exp) + 1) {
            out += digits;
            out.append(exp + 1 - digits.size(), '0');
        } else {
            out.append(digits, 0, exp + 1);
            out += '.';
            out.append(digits, exp + 1, std::string::npos);
        }
    }
    return out;
}

std::string numberToRadix(double d, int radix) {
    if (radix == 10 || radix < 2 || radix > 36) return numberToString(d);
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    // Flash converts to a 32-bit integer first and negates it in 32 bits, so NaN (which
    // becomes -2^31) stays negative and its digits come out as characters below '0'.
    std::int32_t v = std::isnan(d) ? INT32_MIN : toInt32(d);
    bool neg = v < 0;
    if (neg) v = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(v));
    std::string s;
    do {
        int dgt = v % radix;
        s.insert(s.begin(), static_cast<char>(dgt < 10 ? '0' + dgt : 'a' + dgt - 10));
        v /= radix;
    } while (v);
    if (neg) s.insert(s.begin(), '-');
    return s;
}

namespace {

// Length of the longest decimal literal at the start of s ([+-]digits[.digits][e[+-]digits]).
std::size_t decimalPrefix(std::string_view s, bool& anyDigit) {
    std::size_t i = 0, n = s.size();
    anyDigit = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    while (i < n && s[i] >= '0' && s[i] <= '9') { ++i; anyDigit = true; }
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && s[i] >= '0' && s[i] <= '9') { ++i; anyDigit = true; }
    }
    if (!anyDigit) return 0;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
        std::size_t k = j;
        while (k < n && s[k] >= '0' && s[k] <= '9') ++k;
        if (k > j) i = k;
    }
    return i;
}

double parseDecimal(std::string_view s) {
    // from_chars does not take a leading '+'.
    bool neg = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) { neg = s[0] == '-'; s.remove_prefix(1); }
    std::string t(s);
    if (!t.empty() && t[0] == '.') t.insert(t.begin(), '0');
    double d = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), d, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Overflow gives infinity, underflow zero.
        bool big = t.find_first_of("eE") == std::string::npos || t[t.find_first_of("eE") + 1] != '-';
        d = big ? HUGE_VAL : 0.0;
    }
    return neg ? -d : d;
}

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

}  // namespace

double parseFloatPrefix(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && isAsciiSpace(static_cast<unsigned char>(s[i]))) ++i;
    s.remove_prefix(i);
    bool any;
    std::size_t n = decimalPrefix(s, any);
    if (n == 0) return NAN;
    return parseDecimal(s.substr(0, n));
}

double stringToNumber(std::string_view s, int v) {
    if (v < 5) {
        double d = parseFloatPrefix(s);
        return std::isnan(d) ? 0.0 : d;
    }
    // Octal ("010", "-010") needs SWF 6 and no leading whitespace; like hex it wraps to 32 bits.
    if (v >= 6 && !s.empty()) {
        std::size_t k = 0;
        bool neg = false;
        if (s[0] == '-' || s[0] == '+') { neg = s[0] == '-'; k = 1; }
        if (s.size() > k + 1 && s[k] == '0') {
            bool octal = true;
            for (std::size_t j = k + 1; j < s.size(); ++j)
                if (s[j] < '0' || s[j] > '7') { octal = false; break; }
            if (octal) {
                std::uint32_t r = 0;
                for (std::size_t j = k + 1; j < s.size(); ++j) r = r * 8 + static_cast<std::uint32_t>(s[j] - '0');
                double d = static_cast<std::int32_t>(r);
                return neg ? -d : d;
            }
        }
    }
    // Hex ("0x1F", with an optional sign after the prefix: "0x-10") from SWF 6 on, wrapped
    // to 32 bits; only at the very start (" 0x2" is no number).
    if (v >= 6 && s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        std::size_t k = 2;
        bool neg = false;
        if (k < s.size() && (s[k] == '-' || s[k] == '+')) { neg = s[k] == '-'; ++k; }
        if (s.size() == k) return NAN;
        std::uint32_t r = 0;
        for (; k < s.size(); ++k) {
            int dv = digitValue(s[k]);
            if (dv >= 16) return NAN;
            r = r * 16 + static_cast<std::uint32_t>(dv);
        }
        double d = static_cast<std::int32_t>(r);
        return neg ? -d : d;
    }
    std::size_t i = 0;
    while (i < s.size() && isAsciiSpace(static_cast<unsigned char>(s[i]))) ++i;
    s.remove_prefix(i);
    if (s.empty()) return NAN;
    bool any;
    std::size_t n = decimalPrefix(s, any);
    if (n == 0) return NAN;
    if (n != s.size()) {
        // An exponent mark with no digits ends the number: "2e", "-56e+" read as 2 and -56.
        std::size_t j = n;
        if (s[j] != 'e' && s[j] != 'E') return NAN;
        ++j;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (j != s.size()) return NAN;
    }
    return parseDecimal(s.substr(0, n));
}

double parseIntString(std::string_view s, int radix, bool octalPrefix) {
    std::size_t i = 0;
    bool neg = false;
    const bool explicitRadix = radix != 0;
    if (radix == 0 && s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        // "0x" counts only at the very start; a sign may follow it ("0x-1F").
        radix = 16;
        i = 2;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) { neg = s[i] == '-'; ++i; }
    } else if (std::size_t sg = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
               radix == 0 && octalPrefix && s.size() >= sg + 2 && s[sg] == '0' &&
               s.find_first_not_of("01234567", sg) == std::string_view::npos) {
        // Octal only when the whole string is an optional sign, a 0 and octal digits.
        radix = 8;
        neg = s[0] == '-';
        i = sg + 1;
    } else {
        while (i < s.size() && isAsciiSpace(static_cast<unsigned char>(s[i]))) ++i;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) { neg = s[i] == '-'; ++i; }
        if (radix == 0) {
            // A sign before "0x" makes no number.
            if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') && i > 0 &&
                (s[i - 1] == '-' || s[i - 1] == '+'))
                return NAN;
            radix = 10;
        }
    }
    // An explicit radix skips a leading "0x" too (parseInt("0x123", 8) is 83).
    if (explicitRadix && i == 0 && i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) i += 2;
    if (radix < 2 || radix > 36) return NAN;
    double r = 0;
    bool any = false;
    for (; i < s.size(); ++i) {
        int dv = digitValue(s[i]);
        if (dv >= radix) break;
        r = r * radix + dv;
        any = true;
    }
    if (!any) return NAN;
    return neg ? -r : r;
}

int clampInt(double d) {
    if (std::isnan(d)) return 0;
    if (d > 1e9) return 1000000000;
    if (d < -1e9) return -1000000000;
    return static_cast<int>(d);
}

std::int32_t toInt32(double d) {
    if (!std::isfinite(d)) return 0;
    if (d >= -2147483648.0 && d < 2147483648.0) return static_cast<std::int32_t>(d);
    double m = std::fmod(std::trunc(d), 4294967296.0);
    if (m < 0) m += 4294967296.0;
    std::uint32_t u = static_cast<std::uint32_t>(m);
    return static_cast<std::int32_t>(u);
}

std::uint32_t toUint32(double d) { return static_cast<std::uint32_t>(toInt32(d)); }

double toInteger(double d) {
    if (std::isnan(d)) return 0;
    return std::trunc(d);
}

}  // namespace avm1
