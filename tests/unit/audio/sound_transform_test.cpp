/*
 * Checks the integer percent levels of SoundTransform and the float gains derived from them. Pan
 * is not stored on its own: setPan rewrites the two direct levels, and pan() works its answer out
 * from them again, so the tables cover both directions.
 */
#include <gtest/gtest.h>

#include <climits>

#include "audio/sound_transform.h"

using namespace audio;

// Levels and pans the reference player reports (corpus avm1/sound).
TEST(SoundTransform, SetPanMovesOneLevel) {
  struct Case { int32_t pan, ll, rr, reported; };
  const Case cases[] = {
      {0, 100, 100, 0},        {50, 50, 100, 50},       {200, -100, 100, 0},
      {-50, 100, 50, -50},     {-200, 100, -100, 0},
      {INT_MIN, 100, -2147483548, 2147483448},
  };
  for (const Case& c : cases) {
    SoundTransform t;
    t.leftToRight = t.rightToLeft = 7;
    // Pan lowers the opposite side by its magnitude: 200 gives a left level of 100 - 200 = -100,
    // and pan() then reads 0, not 200.
    t.setPan(c.pan);
    EXPECT_EQ(t.leftToLeft, c.ll) << c.pan;
    EXPECT_EQ(t.rightToRight, c.rr) << c.pan;
    EXPECT_EQ(t.leftToRight, 7);
    EXPECT_EQ(t.pan(), c.reported) << c.pan;
  }
}

TEST(SoundTransform, PanIsDerivedFromTheLevels) {
  // The rows fit one rule: a left level of exactly 100 gives |rr| - 100, otherwise 100 - |ll|. So
  // {100, 999} gives 899 and {-100, 150} gives 0.
  struct Case { int32_t ll, rr, pan; };
  const Case cases[] = {
      {100, 999, 899}, {101, 100, -1}, {99, 100, 1},   {100, 101, 1},     {100, 99, -1},
      {0, 0, 100},     {-150, 0, -50}, {-100, 150, 0}, {-50, -150, 50},   {-1294967296, 5, -1294967196},
  };
  for (const Case& c : cases) {
    SoundTransform t;
    t.leftToLeft = c.ll;
    t.rightToRight = c.rr;
    EXPECT_EQ(t.pan(), c.pan) << c.ll << " " << c.rr;
  }
}

TEST(SoundTransform, GainsComposeAsMatrices) {
  SoundTransform inner;
  inner.leftToLeft = 0;
  inner.leftToRight = 100;  // right input to the left speaker
  inner.rightToLeft = 0;
  inner.rightToRight = 100;
  SoundTransform outer;
  outer.volume = 50;
  StereoGains g = StereoGains::compose(StereoGains::from(outer), StereoGains::from(inner));
  EXPECT_FLOAT_EQ(g.ll, 0.0f);
  EXPECT_FLOAT_EQ(g.lr, 0.5f);
  EXPECT_FLOAT_EQ(g.rl, 0.0f);
  EXPECT_FLOAT_EQ(g.rr, 0.5f);
  SoundTransform huge;
  huge.volume = INT_MAX;
  EXPECT_FLOAT_EQ(StereoGains::from(huge).ll, 10.0f);  // bounded
}
