/*
 * Checks how a stage rectangle given in twips (20 to a pixel) is fitted into a pixel area: the
 * scale, the mapping of its corners and the viewport it ends up covering.
 */
#include <gtest/gtest.h>

#include "render/stage.h"

namespace flash::render {
namespace {

TEST(StageFit, ShowAllScalesUniformlyAndCentres) {
    // 550 x 400 stage into 1100 x 1000: scale 2, letterboxed top and bottom by 100 px.
    StageFit f = fitShowAll(0, 0, 550 * 20, 400 * 20, 1100, 1000);
    EXPECT_DOUBLE_EQ(f.pixelsPerTwip, 2.0 / 20);
    EXPECT_DOUBLE_EQ(f.stageToPixels.applyX(0, 0), 0);
    EXPECT_DOUBLE_EQ(f.stageToPixels.applyY(0, 0), 100);
    EXPECT_DOUBLE_EQ(f.stageToPixels.applyX(550 * 20, 400 * 20), 1100);
    EXPECT_DOUBLE_EQ(f.stageToPixels.applyY(550 * 20, 400 * 20), 900);
    EXPECT_EQ(f.viewport, (IntRect{0, 100, 1100, 900}));
}

TEST(StageFit, PillarboxAndOffsetStageOrigin) {
    // A 400 x 400 stage whose rectangle starts at (100, 100) px into 1920 x 1080.
    StageFit f = fitShowAll(2000, 2000, 10000, 10000, 1920, 1080);
    // The smaller ratio wins: 1920 / 400 = 4.8 against 1080 / 400 = 2.7, so the height decides and
    // the spare width becomes side bars.
    EXPECT_DOUBLE_EQ(f.pixelsPerTwip, 1080.0 / 400 / 20);
    EXPECT_DOUBLE_EQ(f.stageToPixels.applyX(2000, 2000), 420);  // (1920 - 1080) / 2
    EXPECT_DOUBLE_EQ(f.stageToPixels.applyY(2000, 2000), 0);
    EXPECT_NEAR(f.stageToPixels.applyX(10000, 10000), 1500, 1e-9);
    EXPECT_EQ(f.viewport, (IntRect{420, 0, 1500, 1080}));
}

// The spare width is 101 - 100 = 1 px, so exact centring would start the stage at 0.5. Only
// wholeness is checked, not which way it rounds.
TEST(StageFit, OddMarginIsRoundedToWholePixels) {
    StageFit f = fitShowAll(0, 0, 100 * 20, 100 * 20, 101, 100);
    EXPECT_DOUBLE_EQ(f.pixelsPerTwip, 1.0 / 20);
    double x = f.stageToPixels.applyX(0, 0);
    EXPECT_EQ(x, static_cast<int>(x));
}

TEST(StageFit, EmptyStageFallsBackToUnitScale) {
    StageFit f = fitShowAll(0, 0, 0, 0, 640, 480);
    EXPECT_DOUBLE_EQ(f.pixelsPerTwip, 1.0 / 20);
    EXPECT_EQ(f.viewport, (IntRect{0, 0, 640, 480}));
}

}  // namespace
}  // namespace flash::render
