// The parameters of the Flash 8 filters, one plain struct per kind, with the fields of the
// FILTERLIST record of PlaceObject3 (the parser fills them; the script side builds them too).
// Fixed-point fields are given as doubles: 16.16 values (blur, angle, distance) and 8.8 values
// (strength) exactly as stored. Colours are straight RGBA as stored.
#pragma once

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "render/geometry.h"
#include "render/types.h"

namespace flash::render {

// Filter id 0.
struct DropShadowFilter {
    Rgba color{0, 0, 0, 255};
    double blurX = 4, blurY = 4;  // box width in pixels; 1 or less leaves that axis sharp
    double angle = 0.785398163;   // radians, clockwise from the x axis (y grows downwards)
    double distance = 4;          // pixels
    double strength = 1;          // the shadow's alpha is multiplied by this, then clamped
    bool innerShadow = false;
    bool knockout = false;
    bool compositeSource = true;  // false is ActionScript's hideObject
    int passes = 1;               // quality: box blur passes, 0..15
};

// Filter id 1.
struct BlurFilter {
    double blurX = 4, blurY = 4;
    int passes = 1;
};

// Filter id 2.
struct GlowFilter {
    Rgba color{255, 0, 0, 255};
    double blurX = 6, blurY = 6;
    double strength = 2;
    bool innerGlow = false;
    bool knockout = false;
    bool compositeSource = true;
    int passes = 1;
};

// Filter id 3. ActionScript's type: inner is innerShadow, full is onTop, outer is neither.
struct BevelFilter {
    Rgba shadowColor{0, 0, 0, 255};
    Rgba highlightColor{255, 255, 255, 255};
    double blurX = 4, blurY = 4;
    double angle = 0.785398163;  // the shadow lies this way, the highlight opposite
    double distance = 4;
    double strength = 1;
    bool innerShadow = true;
    bool knockout = false;
    bool compositeSource = true;
    bool onTop = false;
    int passes = 1;
};

// Filter ids 4 (gradient glow) and 7 (gradient bevel): the colour comes from a gradient
// (colours at ratios 0..255) looked up by the glow's alpha, or for the bevel by the light
// (ratio 0 is the highlight side, 128 the flat, 255 the shadow side).
struct GradientFilter {
    std::vector<Rgba> colors;
    std::vector<uint8_t> ratios;
    double blurX = 4, blurY = 4;
    double angle = 0.785398163;
    double distance = 4;
    double strength = 1;
    bool innerShadow = false;
    bool knockout = false;
    bool compositeSource = true;
    bool onTop = false;
    int passes = 1;
};
struct GradientGlowFilter : GradientFilter {};
struct GradientBevelFilter : GradientFilter {};

// Filter id 5. out = sum(matrix * neighbours) / divisor + bias on straight colour, row-major
// matrix of matrixX columns and matrixY rows centred on the pixel.
struct ConvolutionFilter {
    int matrixX = 0, matrixY = 0;
    float divisor = 1, bias = 0;
    std::vector<float> matrix;
    Rgba defaultColor{0, 0, 0, 0};  // what lies outside the image when clamp is false
    bool clamp = true;              // true: outside pixels repeat the nearest edge pixel
    bool preserveAlpha = true;      // true: only colour is convolved, alpha kept
};

// Filter id 6. Rows for r, g, b, a; columns multiply r, g, b, a, then an offset in 0..255 units,
// on straight colour.
struct ColorMatrixFilter {
    float matrix[20] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
};

// Made by scripts only (no SWF filter id). Each pixel takes the source pixel displaced by
// (component - 128) * scale / 256 along each axis, the components read from the map image at
// the pixel's place minus mapPoint (in the object's own pixels). Where the map does not reach,
// nothing moves; without a map the filter leaves the image as it is.
struct DisplacementMapFilter {
    std::shared_ptr<const Bitmap> map;   // a copy of the script's bitmap, premultiplied
    double mapPointX = 0, mapPointY = 0;
    int componentX = 0, componentY = 0;  // 1 red, 2 green, 4 blue, 8 alpha
    double scaleX = 0, scaleY = 0;
    uint8_t mode = 0;                    // 0 wrap, 1 clamp, 2 ignore, 3 color
    Rgba color{0, 0, 0, 0};
};

// One entry of a filter list; the index of each alternative up to 7 is its SWF filter id.
using Filter = std::variant<DropShadowFilter, BlurFilter, GlowFilter, BevelFilter,
                            GradientGlowFilter, ConvolutionFilter, ColorMatrixFilter,
                            GradientBevelFilter, DisplacementMapFilter>;

}  // namespace flash::render
