#include "percentile.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    std::vector<double> values;
    double p;
    double expected;
};

TEST(Percentile, NearestRankOfTheSortedValues) {
    const Case cases[] = {
        {{}, 0.5, 0},                          // nothing measured
        {{7}, 0.99, 7},                        // one frame is every percentile
        {{3, 1, 2}, 0.5, 2},                   // unsorted input
        {{1, 2, 3, 4}, 0.5, 3},                // index 1.5 rounds up
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0.99, 10},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0.0, 1},
        {{5, 4}, 1.5, 5},                      // p beyond 1 is the maximum
        {{5, 4}, -1, 4},                       // p below 0 is the minimum
    };
    for (const Case& c : cases) EXPECT_EQ(flashscr::percentile(c.values, c.p), c.expected) << c.p;
}

}  // namespace
