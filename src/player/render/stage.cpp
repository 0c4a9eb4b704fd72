/*
 * Picks one scale and a whole-pixel offset from the stage bounds, then builds both the matrix and
 * the viewport from them.
 */
#include "render/stage.h"

#include <algorithm>
#include <cmath>

namespace flash::render {

StageFit fitShowAll(double xMin, double yMin, double xMax, double yMax, int outWidth, int outHeight) {
    StageFit fit;
    double stageW = (xMax - xMin) / 20.0, stageH = (yMax - yMin) / 20.0;  // stage pixels
    // The negated comparisons also catch NaN bounds, which must not reach the divisions below.
    if (!(stageW > 0) || !(stageH > 0) || outWidth <= 0 || outHeight <= 0) {
        fit.stageToPixels = Matrix::scale(1.0 / 20, 1.0 / 20);
        fit.viewport = {0, 0, std::max(0, outWidth), std::max(0, outHeight)};
        return fit;
    }
    // The tighter axis wins: an 11000 x 8000 twip stage (550 x 400) in 1100 x 900 gives min(2,
    // 2.25) = 2, so offY is 50.
    double scale = std::min(outWidth / stageW, outHeight / stageH);
    double w = stageW * scale, h = stageH * scale;
    double offX = std::floor((outWidth - w) / 2 + 0.5);
    double offY = std::floor((outHeight - h) / 2 + 0.5);
    fit.pixelsPerTwip = scale / 20.0;
    fit.stageToPixels = {fit.pixelsPerTwip, 0, 0, fit.pixelsPerTwip, offX - xMin * fit.pixelsPerTwip,
                         offY - yMin * fit.pixelsPerTwip};
    int vx0 = static_cast<int>(offX), vy0 = static_cast<int>(offY);
    int vx1 = static_cast<int>(std::floor(offX + w + 0.5)), vy1 = static_cast<int>(std::floor(offY + h + 0.5));
    fit.viewport = intersect({vx0, vy0, vx1, vy1}, {0, 0, outWidth, outHeight});
    return fit;
}

}  // namespace flash::render
