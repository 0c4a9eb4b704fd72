// Blend modes: how a display object's layer, drawn on its own, is composited onto what lies
// beneath it. Both sides are premultiplied 0xAARRGGBB pixels.
//
// The separable modes (multiply, screen, lighten, darken, difference, overlay, hardlight) use
// the premultiplied form of "source over with a blend function":
//   co = Sc * (1 - Da) + Dc * (1 - Sa) + Sa * Da * B(Sc / Sa, Dc / Da),   ao = Sa + Da - Sa * Da
// so that over an opaque background they give the familiar (1 - Sa) * D + Sa * B(S, D) on
// straight colours, and where the background is transparent the source shows unchanged.
// Every product is computed in integers and rounded once, so results are the same everywhere.
#pragma once

#include <cstdint>

#include "render/frame_buffer.h"
#include "render/types.h"

namespace flash::render {

// Values are the blend mode bytes of PlaceObject3 (0 and 1 both mean normal).
enum class BlendMode : uint8_t {
    Normal = 1,
    Layer = 2,
    Multiply = 3,
    Screen = 4,
    Lighten = 5,
    Darken = 6,
    Difference = 7,
    Add = 8,
    Subtract = 9,
    Invert = 10,
    Alpha = 11,
    Erase = 12,
    Overlay = 13,
    Hardlight = 14,
};

// The mode a PlaceObject3 byte names; unknown values are normal, as the reference player does.
BlendMode blendModeFromSwf(uint8_t value);

// True when the object must be drawn into an offscreen layer of its own and composited with
// blendLayer (everything except normal). Layer itself composites as normal: its point is that
// the children are flattened first, so a group alpha fades the group and not each child.
inline bool blendModeNeedsLayer(BlendMode m) { return m != BlendMode::Normal; }

// True for alpha and erase, which change the alpha of what lies beneath; they only do something
// visible when the parent is itself drawn into a layer (blend mode layer or another non-normal
// mode), since the stage's background is opaque.
inline bool blendModeNeedsParentLayer(BlendMode m) {
    return m == BlendMode::Alpha || m == BlendMode::Erase;
}

// One pixel: source s composited onto destination d.
Pixel blendPixel(Pixel d, Pixel s, BlendMode mode);

// A span of pixels: dst[i] = blendPixel(dst[i], src[i], mode).
void blendSpan(Pixel* dst, const Pixel* src, int len, BlendMode mode);

// Composites src with its top-left corner at (dx, dy) of dst; parts outside dst are clipped.
void blendLayer(const FrameBuffer& dst, const FrameBuffer& src, int dx, int dy, BlendMode mode);

}  // namespace flash::render
