// Number formatting and string-to-number rules of the Flash player.
#include <cmath>

#include <gtest/gtest.h>

#include "avm1/convert.h"

using namespace avm1;

TEST(NumberToString, MatchesFlashFormatting) {
    struct Case { double v; const char* s; } cases[] = {
        {0, "0"}, {-0.0, "0"}, {1, "1"}, {-1.5, "-1.5"}, {0.1 + 0.2, "0.3"}, {1.0 / 3, "0.333333333333333"},
        {123456789012345.0, "123456789012345"}, {1e15, "1e+15"}, {1e21, "1e+21"}, {1.5e300, "1.5e+300"},
        {0.0001, "0.0001"}, {0.00001, "0.00001"}, {0.000001, "1e-6"}, {1.5e-7, "1.5e-7"}, {NAN, "NaN"}, {HUGE_VAL, "Infinity"},
        {-HUGE_VAL, "-Infinity"}, {4.94065645841247e-324, "4.94065645841247e-324"}, {100, "100"},
        {2147483648.0, "2147483648"}, {0.000123, "0.000123"}, {123.456, "123.456"},
        {999999999999999.9, "1e+15"}, {-8.64e15, "-8.64e+15"},
        // Scaled in double arithmetic and rounded half up, not correctly rounded.
        {1.7976931348623157e308, "1.79769313486231e+308"}, {1.234567891234565e308, "1.23456789123456e+308"},
        {2.123456789123455, "2.12345678912346"}, {1.2345678912345649e-308, "1.23456789123457e-308"},
        {0.8414709848078965, "0.841470984807897"}, {0.0012445678912345649, "0.00124456789123456"},
        {0.099999999999999895, "0.0999999999999999"}, {1e-5, "0.00001"}, {1e100, "1e+100"}, {1e-300, "1e-300"},
        {123456789012345678.0, "1.23456789012346e+17"}, {0.7 - 0.5, "0.2"},
        // Exponent notation takes its digits in double precision, one at a time.
        {1.2345678912345649e-06, "1.23456789123457e-6"}, {-1.2345678912345649e-06, "-1.23456789123457e-6"},
        {1.244567891234565e-06, "1.24456789123457e-6"}, {9.999999999999999e22, "1e+23"}};
    for (auto& c : cases) EXPECT_EQ(numberToString(c.v), c.s) << c.v;
}

TEST(NumberToString, Radix) {
    EXPECT_EQ(numberToRadix(255, 16), "ff");
    EXPECT_EQ(numberToRadix(-255, 2), "-11111111");
    EXPECT_EQ(numberToRadix(35, 36), "z");
    EXPECT_EQ(numberToRadix(-2147483647.9, 36), "-zik0zj");
    // NaN becomes -2^31, whose 32-bit negation stays negative: digits fall below '0'.
    EXPECT_EQ(numberToRadix(NAN, 2), "-/" + std::string(31, '0'));
    EXPECT_EQ(numberToRadix(NAN, 16), "-(0000000");
    EXPECT_EQ(numberToRadix(NAN, 10), "NaN");
}

TEST(StringToNumber, PerVersionRules) {
    struct Case { const char* s; int v; double want; } cases[] = {
        {"12", 5, 12}, {"  12", 6, 12}, {"12 ", 6, NAN}, {"", 5, NAN}, {"", 4, 0}, {"12abc", 4, 12},
        {"abc", 4, 0}, {"abc", 7, NAN}, {"0x10", 6, 16}, {"0x", 6, NAN}, {"-0x10", 6, NAN}, {"0x-10", 8, -16}, {"0X+10", 8, 16}, {"0x-", 8, NAN}, {"0x1999999981ffffff", 6, -2113929217}, {"037777777777", 6, -1}, {" 010", 6, 10},
        {"010", 6, 8}, {"010", 5, 10}, {"-010", 6, -8}, {"019", 6, 19}, {"1e3", 7, 1000}, {".5", 7, 0.5},
        {"5.", 7, 5}, {"Infinity", 7, NAN}, {"+3", 7, 3}, {"1e400", 7, HUGE_VAL},
        // A bare exponent mark ends the number; hex counts only at the very start.
        {"2e", 6, 2}, {"-56e+", 6, -56}, {"-56e-", 7, -56}, {"-56eu", 6, NAN}, {"2e ", 6, NAN}, {" 0x2", 6, NAN}};
    for (auto& c : cases) {
        double got = stringToNumber(c.s, c.v);
        if (std::isnan(c.want)) EXPECT_TRUE(std::isnan(got)) << c.s << " v" << c.v;
        else EXPECT_EQ(got, c.want) << c.s << " v" << c.v;
    }
}

TEST(ParseIntAndFloat, Prefixes) {
    EXPECT_EQ(parseIntString("0x1F", 0, true), 31);
    EXPECT_EQ(parseIntString("012", 0, true), 10);
    EXPECT_EQ(parseIntString("  -42px", 0, true), -42);
    EXPECT_EQ(parseIntString("ff", 16, true), 255);
    EXPECT_TRUE(std::isnan(parseIntString("z", 10, true)));
    EXPECT_EQ(parseFloatPrefix("3.5e2xyz"), 350);
    EXPECT_TRUE(std::isnan(parseFloatPrefix("x1")));
}

TEST(ParseIntAndFloat, PrefixRulesOfTheReferencePlayer) {
    struct Case { const char* s; int radix; double want; } cases[] = {
        // "0x" only at the very start, with an optional sign after it.
        {"0x-111", 0, -273}, {"0X+111", 0, 273}, {"-0x111", 0, NAN}, {"+0x111", 0, NAN}, {" 0x111", 0, 0},
        // Octal only when the whole string is sign, 0 and octal digits.
        {"0352", 0, 234}, {"-0352", 0, -234}, {"+0352", 0, 234}, {"07658", 0, 7658}, {"0352A", 0, 352},
        {"   0352", 0, 352}, {"        -0352", 0, -352},
        // An explicit radix skips a leading "0x" whatever the radix.
        {"0x123", 8, 83}, {" 0x123", 8, 0}, {"0x1F", 16, 31}};
    for (auto& c : cases) {
        double got = parseIntString(c.s, c.radix, true);
        if (std::isnan(c.want)) EXPECT_TRUE(std::isnan(got)) << c.s;
        else EXPECT_EQ(got, c.want) << c.s << " radix " << c.radix;
    }
}

TEST(Int32, WrapsModulo2To32) {
    EXPECT_EQ(toInt32(4294967296.0 + 5), 5);
    EXPECT_EQ(toInt32(2147483648.0), -2147483647 - 1);
    EXPECT_EQ(toInt32(-1.9), -1);
    EXPECT_EQ(toInt32(NAN), 0);
    EXPECT_EQ(toUint32(-1), 4294967295u);
}
