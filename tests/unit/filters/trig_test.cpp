/*
 * Holds portableSinCos to the C library's values over more than six turns each way, then to a
 * tighter bound at quarter turns, where pixel offsets get rounded, and to the results of angle 0
 * for NaN.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "render/filters/trig.h"

namespace flash::render {
namespace {

TEST(PortableSinCos, MatchesTheMathLibraryClosely) {
    // The C library serves as the reference here only; the player never calls it.
    for (double x = -40.0; x <= 40.0; x += 0.0137) {
        double s, c;
        portableSinCos(x, &s, &c);
        ASSERT_NEAR(s, std::sin(x), 1e-14) << x;
        ASSERT_NEAR(c, std::cos(x), 1e-14) << x;
    }
}

TEST(PortableSinCos, QuadrantPointsAreExactEnoughToRoundOffsets) {
    const double kPi = 3.14159265358979323846;
    struct Case { double angle, sine, cosine; } cases[] = {
        {0, 0, 1}, {kPi / 2, 1, 0}, {kPi, 0, -1}, {-kPi / 2, -1, 0}, {kPi / 4, 0.70710678118654752, 0.70710678118654752},
    };
    for (const Case& k : cases) {
        double s, c;
        portableSinCos(k.angle, &s, &c);
        // kPi is itself rounded, so its true sine is about 1.2e-16 and not 0; the tolerance leaves
        // room for that.
        EXPECT_NEAR(s, k.sine, 1e-15) << k.angle;
        EXPECT_NEAR(c, k.cosine, 1e-15) << k.angle;
    }
    double s, c;
    portableSinCos(std::nan(""), &s, &c);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(c, 1);
}

}  // namespace
}  // namespace flash::render
