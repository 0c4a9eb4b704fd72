// The visual effects a display object may carry besides its matrix and colour transform:
// filters, blend mode, bitmap caching, an opaque background, a scroll rectangle and a nine-slice
// grid. Plain data, shared by the timeline (PlaceObject3), the script side (MovieClip.filters,
// blendMode, ...) and the display layer that draws them.
#pragma once

#include <cstdint>
#include <vector>

#include "render/filters/filter_types.h"

namespace flash::render {

// A rectangle in an object's own coordinates, in pixels (twips / 20), as scripts give it.
struct EffectRect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const EffectRect& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

struct VisualEffects {
    std::vector<Filter> filters;
    uint8_t blendMode = 0;  // the PlaceObject3 byte (0 and 1 are normal); see render/blend.h
    bool cacheAsBitmap = false;
    bool hasOpaqueBackground = false;
    uint32_t opaqueBackground = 0;  // 0xRRGGBB, drawn opaque behind the object's bounds
    bool hasScrollRect = false;
    EffectRect scrollRect;  // the part shown, moved to the object's origin
    bool hasScale9Grid = false;
    EffectRect scale9Grid;  // set by script; DefineScalingGrid gives the character's own

    // Whether the object has to be drawn into a layer of its own.
    bool needsLayer() const {
        return !filters.empty() || (blendMode > 1 && blendMode <= 14) || cacheAsBitmap;
    }
};

}  // namespace flash::render
