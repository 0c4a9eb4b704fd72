// Shared pieces of the flash.geom, flash.display and Color classes (geom.cpp, transform.cpp,
// bitmap_data.cpp): natives that other classes of the family create or read.
#pragma once

#include <memory>
#include <vector>

#include "avm1/vm.h"

namespace avm1 {

// flash.geom.ColorTransform keeps its eight numbers natively; the prototype's properties
// read and write them.
class ColorTransformObject : public NativeObject {
public:
    using NativeObject::NativeObject;
    const char* nativeClass() const override { return "ColorTransform"; }
    // redMultiplier, greenMultiplier, blueMultiplier, alphaMultiplier, then the four offsets.
    double v[8] = {1, 1, 1, 1, 0, 0, 0, 0};
};

// The prototype the reference player gives instances of a flash.geom class ("Point",
// "Rectangle", "Matrix", "ColorTransform", "Transform"), or Object.prototype.
Object* geomPrototype(Vm& vm, const char* cls);
Object* makeGeomPoint(Vm& vm, const Value& x, const Value& y);
Object* makeGeomRectangle(Vm& vm, double x, double y, double w, double h);
Object* makeGeomMatrix(Vm& vm, const double m[6]);
ColorTransformObject* makeColorTransform(Vm& vm, const double v[8]);
// The native state of a ColorTransform (also of a script subclass instance), or nullptr.
ColorTransformObject* colorTransformOf(Vm& vm, const Value& v);
// Reads a Matrix-like object's a b c d tx ty as numbers.
void readMatrix(Vm& vm, Object* o, double m[6]);

// Installs ColorTransform and Transform into the flash.geom package, and MovieClip's
// transform property.
void installTransform(Vm& vm, Object* geom);
// ContextMenu, Camera, Microphone, LocalConnection, MovieClipLoader, XMLSocket,
// NetConnection, NetStream, Video, PrintJob (devices.cpp).
void installDevices(Vm& vm);
// Selection and the keyboard focus (selection.cpp).
void installSelection(Vm& vm);
// A script is about to remove the display object n: when it or one of its descendants has the
// focus, the focus moves to nothing first (with Selection's onSetFocus broadcast).
void focusLeavesRemovedNode(Vm& vm, DisplayNode* n);
// flash.external.ExternalInterface (external_interface.cpp).
void installExternalInterface(Vm& vm, Object* externalPackage);
namespace pixels { class Bitmap; }
// The pixels of a live BitmapData object (for attachBitmap, beginBitmapFill and the display
// layer), or nullptr for anything else or a disposed one. The pointer is valid until the next
// script runs.
const pixels::Bitmap* bitmapDataPixels(const Value& v);
// The same pixels, shared: they stay valid (and follow the script's changes) for as long as the
// holder keeps them; a disposed bitmap becomes 0 x 0.
std::shared_ptr<const pixels::Bitmap> sharedBitmapData(const Value& v);
// A new transparent BitmapData holding a copy of premultiplied pixels (a filter's map read
// back from a display object), or undefined when the size is not one a script could make.
Value bitmapDataFromPixels(Vm& vm, int width, int height, const std::vector<std::uint32_t>& premultiplied);
// Installs flash.display.BitmapData into the package object.
void installBitmapData(Vm& vm, Object* displayPackage);

}  // namespace avm1
