// Fitting the movie's stage into an output of another size, the way the Flash control's
// "ShowAll" scale mode does it.
#pragma once

#include "render/types.h"

namespace flash::render {

struct StageFit {
    // Maps stage coordinates (twips) to output pixels: uniform scale, centred.
    Matrix stageToPixels;
    double pixelsPerTwip = 1.0 / 20;  // the scale part of stageToPixels
    // The output pixels the stage rectangle covers; the rest is margin (background colour).
    // Content outside the stage still draws into the margins, as in Flash.
    IntRect viewport;
};

// The stage rectangle xMin..xMax, yMin..yMax (twips) scaled uniformly to fit outWidth x
// outHeight pixels, centred. The centring offset is rounded to whole pixels so that an unscaled
// stage stays pixel-aligned. An empty stage or output gives the identity scale 1/20.
StageFit fitShowAll(double xMin, double yMin, double xMax, double yMax, int outWidth,
                    int outHeight);

}  // namespace flash::render
