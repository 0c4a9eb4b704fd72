// Colour helpers that must give the same results on every platform: sRGB <-> linear-light
// conversion without the C library's pow, and colour transforms on premultiplied pixels.
#pragma once

#include <cstdint>

#include "render/types.h"

namespace flash::render {

// x^y for x > 0 from basic arithmetic only (series for log and exp), deterministic across
// compilers and C libraries. Accurate to about 1e-15 relative.
double portablePow(double x, double y);

// sRGB 8-bit -> linear light 0..1, and back (rounded to the nearest 8-bit value).
double srgbToLinear(uint8_t c);
uint8_t linearToSrgb(double v);

// A colour transform applied to premultiplied pixels, in place.
void applyColorTransform(Pixel* pixels, int len, const ColorTransform& cx);

}  // namespace flash::render
