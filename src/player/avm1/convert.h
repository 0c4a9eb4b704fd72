// Number <-> string conversions as the Flash player performs them. Pure functions, no VM.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace avm1 {

// ToString of a number: 15 significant digits, exponent form below 1e-5 and from 1e15
// ("1e+21", "1.5e-7"), "NaN", "Infinity", "-Infinity"; -0 prints as "0".
std::string numberToString(double d);
// Integer part in another radix (Number.prototype.toString(radix)), radix 2..36.
std::string numberToRadix(double d, int radix);

// ToNumber of a string for the given SWF version:
//  - SWF 4: the longest numeric prefix (parseFloat), 0 when there is none;
//  - SWF 5+: leading whitespace skipped, the rest must be a decimal number or "0x" hex,
//    otherwise NaN; the empty string is NaN;
//  - SWF 6+: also octal for "0" followed by octal digits, with an optional minus sign.
double stringToNumber(std::string_view s, int swfVersion);

// parseFloat: the longest decimal prefix after leading whitespace, NaN when none.
double parseFloatPrefix(std::string_view s);
// parseInt with an optional radix (0 = detect "0x" and, when octalPrefix, leading "0").
double parseIntString(std::string_view s, int radix, bool octalPrefix);

std::int32_t toInt32(double d);
std::uint32_t toUint32(double d);
// ToInteger: truncation toward zero, NaN -> 0.
double toInteger(double d);

bool isAsciiSpace(unsigned char c);

// A double as an int for depths, frames and indices: truncated, NaN as 0, clamped far
// inside int's range so that +1/-1 arithmetic never overflows.
int clampInt(double d);

}  // namespace avm1
