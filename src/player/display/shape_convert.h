// Turns parsed SWF shapes and morph shapes into the renderer's geometry.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "render/geometry.h"
#include "render/types.h"
#include "swf/records.h"
#include "swf/shape.h"
#include "swf/text.h"

namespace flash::display {

// Finds the decoded bitmap of a character id, or null.
using BitmapLookup = std::function<std::shared_ptr<const render::Bitmap>(uint16_t id)>;

render::Matrix toRender(const swf::Matrix& m);
render::ColorTransform toRender(const swf::ColorTransform& cx);
render::Rgba toRender(const swf::Rgba& c);

// One geometry per style table, in drawing order. Style indices past a table are dropped.
std::vector<render::ShapeGeometry> convertShape(const swf::Shape& shape, const BitmapLookup& bitmaps);

// The morph at ratio t (0 = start shape, 1 = end shape).
render::ShapeGeometry convertMorph(const swf::MorphShape& morph, double t, const BitmapLookup& bitmaps);

// Static text as one geometry: every glyph placed in the text's space, one fill per colour.
// fonts finds a font character by id (null when unknown).
using FontLookup = std::function<const swf::Font*(uint16_t id)>;
render::ShapeGeometry convertText(const swf::StaticText& text, const FontLookup& fonts);

// A rectangle showing a whole bitmap, for bitmap characters placed directly.
render::ShapeGeometry bitmapRectangle(std::shared_ptr<const render::Bitmap> bitmap, bool smooth);

}  // namespace flash::display
