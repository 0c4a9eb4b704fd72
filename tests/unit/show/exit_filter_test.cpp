#include "show/exit_filter.h"

#include <gtest/gtest.h>

namespace show {
namespace {

std::uintptr_t At(unsigned x, unsigned y) { return static_cast<std::uintptr_t>(y) << 16 | x; }

struct Case {
  std::uint32_t message;
  std::uintptr_t lparam;
  const char* ignore;
  bool closes;
};

class ExitFilterTest : public testing::TestWithParam<Case> {};

TEST_P(ExitFilterTest, DecidesByMessageAndSetting) {
  const Case& c = GetParam();
  const ScreenPoint start{100, 200};
  EXPECT_EQ(AsksToClose(c.message, c.lparam, false, c.ignore, start), c.closes)
      << std::hex << c.message << " lparam " << c.lparam << " ignore '" << c.ignore << "'";
  // While the password prompt is up nothing closes.
  EXPECT_FALSE(AsksToClose(c.message, c.lparam, true, c.ignore, start));
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ExitFilterTest,
    testing::Values(
        // Keys, system keys and the three button presses close whatever "ignore" says.
        Case{0x100, 0, "1", true}, Case{0x101, 0, "1", true}, Case{0x104, 0, "0", true}, Case{0x105, 0, "", true},
        Case{0x201, 0, "1", true}, Case{0x204, 0, "yes", true}, Case{0x207, 0, "0", true},
        // Characters, releases, double-clicks, the wheel, non-client and other messages never do.
        Case{0x102, 0, "0", false}, Case{0x106, 0, "0", false}, Case{0x202, 0, "0", false},
        Case{0x205, 0, "0", false}, Case{0x208, 0, "0", false}, Case{0x203, 0, "0", false},
        Case{0x206, 0, "0", false}, Case{0x209, 0, "0", false}, Case{0x20A, 0, "0", false},
        Case{0x0A0, 0, "0", false}, Case{0x0A1, 0, "0", false}, Case{0x113, 0, "0", false},
        Case{0x00F, 0, "0", false}, Case{0x112, 0, "0", false},
        // Movement: strictly more than 10 pixels on either axis, only while "ignore" is "0".
        Case{0x200, At(110, 210), "0", false}, Case{0x200, At(90, 190), "0", false},
        Case{0x200, At(111, 200), "0", true}, Case{0x200, At(89, 200), "0", true},
        Case{0x200, At(100, 211), "0", true}, Case{0x200, At(100, 189), "0", true},
        Case{0x200, At(111, 200), "1", false}, Case{0x200, At(111, 200), "", false},
        Case{0x200, At(111, 200), "yes", false}, Case{0x200, At(111, 200), "0 ", false},
        // The low word 65535 is x = 65535, not -1.
        Case{0x200, At(65535, 200), "0", true}));

TEST(ExitFilter, CoordinatesAreUnsignedWordsWhateverLParamsWidth) {
  const ScreenPoint origin{0, 0};
  // x = 65535 (not -1) is far from a start at 0; a start at 65530 is within reach of it.
  EXPECT_TRUE(AsksToClose(0x200, At(65535, 0), false, "0", origin));
  EXPECT_FALSE(AsksToClose(0x200, At(65535, 0), false, "0", ScreenPoint{65530, 0}));
  // Bits above the two words play no part.
  EXPECT_FALSE(AsksToClose(0x200, At(5, 5) | (sizeof(std::uintptr_t) > 4 ? (std::uintptr_t{1} << 40) : 0), false, "0",
                           origin));
  // A negative start (a display left of the primary one) is compared in signed arithmetic.
  EXPECT_TRUE(AsksToClose(0x200, At(0, 0), false, "0", ScreenPoint{-11, 0}));
  EXPECT_FALSE(AsksToClose(0x200, At(0, 0), false, "0", ScreenPoint{-10, -10}));
}

}  // namespace
}  // namespace show
