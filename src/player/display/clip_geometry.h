// Geometry of display objects as scripts see it: the matrix from an object's space to the stage,
// point conversion between the two, and hit tests against the bounding box or the drawn shapes.
// All coordinates here are twips unless a name says pixels.
#pragma once

#include "display/display_object.h"
#include "render/geometry.h"
#include "swf/records.h"

namespace flash::display {

class Player;

// (outer * inner): applies inner first.
swf::Matrix concat(const swf::Matrix& outer, const swf::Matrix& inner);
// The inverse, or false when m cannot be inverted (a zero scale).
bool invert(const swf::Matrix& m, swf::Matrix& out);
// From o's own space to the stage: the matrices of o and all its ancestors.
swf::Matrix stageMatrix(const DisplayObject& o);

// _xscale, _yscale and _rotation as scripts set them. A matrix cannot tell a negative scale
// from a half turn, nor keep the rotation of an object scaled to zero, so the values a script
// gave are kept for as long as the matrix is the one they made.
struct ScriptTransform {
    double xscale = 100, yscale = 100;  // percent
    double rotation = 0;                // degrees
    double skew = 0;                    // radians between the y axis and the rotated x axis' normal
    // Takes the values from m unless m is the matrix they made last.
    void sync(const swf::Matrix& m);
    // Writes the scale and rotation into m (its translation stays), and remembers m.
    void apply(swf::Matrix& m);

private:
    swf::Matrix made_;
    bool valid_ = false;
};

// localToGlobal and globalToLocal: points in whole twips, converted the way the reference player
// does it (translations rounded at each level of nesting; the inverse taken in 16.16 fixed
// point). globalToLocal returns false, leaving the point alone, when o's transform cannot be
// inverted.
void localToStage(const DisplayObject& o, double& x, double& y);
bool stageToLocal(const DisplayObject& o, double& x, double& y);

// Whether the point (twips of the geometry's space) lies in one of its fills or on one of its
// strokes. Fills follow the geometry's fill rule; curves are flattened. A stroke counts as at
// least minLineWidth wide (one pixel in the geometry's units: hairlines are one pixel wide).
bool geometryContains(const render::ShapeGeometry& g, double x, double y, double minLineWidth = 20);

// Whether the stage point (twips) lies on anything o or its descendants draw: shapes, morphs,
// text glyphs, bitmaps, text field boxes and drawing-API shapes, cut by mask layers. Invisible
// objects count too, as they do for the reference player's hitTest.
bool hitTestShapes(Player& player, DisplayObject& o, double stageX, double stageY);

}  // namespace flash::display
