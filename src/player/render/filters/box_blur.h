// Box blur by moving sums: each output is the mean over a window of fractional width, kept up to
// date by adding the sample entering and removing the one leaving, so a pass costs the same per
// pixel whatever the radius. All integer arithmetic: the same bytes on every platform.
#pragma once

#include <cstdint>
#include <vector>

namespace flash::render {

// One axis of a box blur of width `blur` pixels: a window of 2 * radius + 1 whole taps plus one
// partial tap at each end (edgeWeight / 256), so that the total width equals `blur`.
struct BoxKernel {
    int radius = 0;
    uint32_t edgeWeight = 0;  // 0..255
    int grow = 0;             // pixels one pass spreads the image on each side

    bool identity() const { return radius == 0 && edgeWeight == 0; }
};
// blur is clamped to 0..255; widths of 1 and less give the identity.
BoxKernel boxKernel(double blur);

// Working buffers reused between calls.
struct BlurScratch {
    std::vector<uint8_t> rows;
    std::vector<uint16_t> sums;
};

// Blurs `passes` times along x and along y, in place. `data` holds height rows of width
// elements of `channels` bytes (1 or 4), rows strideBytes apart. Samples outside are 0, so the
// caller pads the image by passes * grow on each side to keep all of the spread. A caller that
// knows the rows outside [firstRow, endRow) to be all zero says so (endRow -1: to the last
// row), and the pass along x leaves them out.
void boxBlur(uint8_t* data, int width, int height, int strideBytes, int channels,
             const BoxKernel& kx, const BoxKernel& ky, int passes, BlurScratch& scratch,
             int firstRow = 0, int endRow = -1);

}  // namespace flash::render
