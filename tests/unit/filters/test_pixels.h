// Small helpers shared by the filter tests: solid layers and readable pixel checks.
#pragma once

#include <gtest/gtest.h>

#include "render/frame_buffer.h"
#include "render/types.h"

namespace flash::render::testing {

// A w x h layer, transparent, with the rectangle [x0, x1) x [y0, y1) filled with `c`.
inline PixelBuffer layerWithRect(int w, int h, int x0, int y0, int x1, int y1, Rgba c) {
    PixelBuffer b(w, h);
    FrameBuffer v = b.view();
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) v.row(y)[x] = premultiply(c);
    return b;
}

inline ::testing::AssertionResult pixelNear(Pixel got, Pixel want, int tol) {
    int d = 0;
    for (int sh = 0; sh < 32; sh += 8) {
        int a = static_cast<int>((got >> sh) & 0xFF), b = static_cast<int>((want >> sh) & 0xFF);
        d = std::max(d, a > b ? a - b : b - a);
    }
    if (d <= tol) return ::testing::AssertionSuccess();
    char buf[96];
    std::snprintf(buf, sizeof buf, "got %08X, want %08X (tolerance %d)", got, want, tol);
    return ::testing::AssertionFailure() << buf;
}

}  // namespace flash::render::testing
