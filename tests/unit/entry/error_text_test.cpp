/*
 * Checks that WithFullStop goes by the last character's code: above '.' (46) a stop is appended,
 * otherwise the text is unchanged.
 */
#include <gtest/gtest.h>

#include "forms/exceptions.h"

namespace forms {
namespace {

TEST(WithFullStop, AddsAStopOnlyAfterCharactersAboveTheStop) {
  EXPECT_EQ(WithFullStop("Stream read error"), "Stream read error.");
  EXPECT_EQ(WithFullStop("Cannot open file C:\\x.scr"), "Cannot open file C:\\x.scr.");
  EXPECT_EQ(WithFullStop("Invalid data type for 'mute'"), "Invalid data type for 'mute'");
  EXPECT_EQ(WithFullStop("Done."), "Done.");
  // '-' is 45, just below the stop, so nothing is added.
  EXPECT_EQ(WithFullStop("Value -"), "Value -");
  EXPECT_EQ(WithFullStop("Path /"), "Path /.");  // '/' comes right after '.'
  EXPECT_EQ(WithFullStop("List index out of bounds (5)"), "List index out of bounds (5)");
  EXPECT_EQ(WithFullStop(""), "");
}

}  // namespace
}  // namespace forms
