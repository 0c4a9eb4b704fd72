// flash.filters.* (BlurFilter, DropShadowFilter, GlowFilter, BevelFilter, GradientGlowFilter,
// GradientBevelFilter, ConvolutionFilter, ColorMatrixFilter, DisplacementMapFilter and their base
// BitmapFilter) and the MovieClip properties that carry visual effects: filters, blendMode,
// cacheAsBitmap, opaqueBackground, scrollRect, scale9Grid (SWF 8 and later).
//
// A filter object keeps its values as scripts set them (clamped as the reference player clamps
// them). Assigning an array to MovieClip.filters copies the filters into the display object's
// plain records; reading it makes new filter objects from them, so changing a filter object
// after the assignment changes nothing on the stage, as in the reference player.
#pragma once

#include <string_view>
#include <vector>

#include "avm1/host.h"
#include "avm1/vm.h"
#include "render/filters/filter_types.h"

namespace avm1 {

void installFilters(Vm& vm);

// MovieClip property hooks: true when name is one of the visual properties of a node that has
// visual effects (and the movie is SWF 8 or later).
bool getVisualProperty(Vm& vm, DisplayNode* n, std::string_view name, Value& out);
bool setVisualProperty(Vm& vm, DisplayNode* n, std::string_view name, const Value& v);
bool hasVisualProperty(Vm& vm, DisplayNode* n, std::string_view name);

// Conversions between script values and filter records. filtersFromValue skips elements that
// are not filter objects; it returns false when v is not an array.
bool filtersFromValue(Vm& vm, const Value& v, std::vector<flash::render::Filter>& out);
Value filtersToValue(Vm& vm, const std::vector<flash::render::Filter>& list);

}  // namespace avm1
