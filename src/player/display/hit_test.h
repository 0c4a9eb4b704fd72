// Whether a point lies on drawn content: inside a fill region (even-odd over the edges that
// bound it) or within half a stroke's width of a stroked edge. Used by hitTest with shapeFlag.
#pragma once

#include "render/geometry.h"

namespace flash::display {

class DisplayObject;
class Player;

// (x, y) in the geometry's own coordinates (twips).
bool geometryContains(const render::ShapeGeometry& g, double x, double y);

// (x, y) in the space of o's parent (twips); o's descendants count, mask layers do not.
bool objectContains(Player& player, DisplayObject& o, double x, double y, int depthLeft = 64);

}  // namespace flash::display
