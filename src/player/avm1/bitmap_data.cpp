// flash.display.BitmapData for ActionScript 2: the script side of avm1::pixels::Bitmap.
//
// As in the reference player, a failed construction gives undefined, a disposed bitmap
// answers -1 to its properties and most methods, and sizes are limited (2880 a side before
// SWF 10; 8191 a side and 16,777,215 pixels from SWF 10). The pixel memory is charged to the
// VM's memory limit, so scripts cannot allocate without bound.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "avm1/bitmap_pixels.h"
#include "avm1/builtins.h"
#include "avm1/convert.h"
#include "avm1/geom.h"

namespace avm1 {

namespace {

using pixels::Bitmap;
using pixels::IntRect;


// A script object whose pixels sit in a Bitmap of their own. The pointer is empty until a
// constructor fills it and again after dispose, so whoever reads it must check first. An object
// without a bitmap means "disposed", which most methods answer differently from "not a BitmapData
// at all".
class BitmapDataObject : public NativeObject {
public:
    using NativeObject::NativeObject;
    const char* nativeClass() const override { return "BitmapData"; }
    // nullptr once disposed. Shared with the drawings that fill with it, which show its pixels
    // as they are when drawn (a disposed bitmap is emptied for them).
    std::shared_ptr<Bitmap> bitmap;
    // Adds four bytes a pixel, the same figure chargeMemory is given when pixels are made: a 10 by
    // 10 bitmap adds 400 bytes, a disposed one nothing.
    std::size_t footprint() const override {
        return Object::footprint() + (bitmap ? bitmap->data().size() * 4 : 0);
    }
};

// Goes through nativeSelf before the cast instead of casting the object itself. A disposed bitmap
// still comes back from here, with its pointer empty; other objects and plain values give nullptr.
BitmapDataObject* bitmapOf(const Value& v) {
    Object* o = v.objectOrNull();
    if (!o) return nullptr;
    return dynamic_cast<BitmapDataObject*>(nativeSelf(o));
}
// Folds "not a BitmapData" and "disposed" into one nullptr. Methods that report different codes
// for the two use bitmapOf or sourceCheck instead. The pointer is borrowed from the object and
// ends with its pixels.
Bitmap* liveBitmap(const Value& v) {
    BitmapDataObject* b = bitmapOf(v);
    return b ? b->bitmap.get() : nullptr;
}

int maxSide(Vm& vm) { return vm.swfVersion() >= 10 ? 8191 : 2880; }

// The first test is written with ! so that NaN, for which each comparison is false, is refused
// too. The product is taken in doubles, before anything becomes an int. From SWF 10 on 8191 by
// 2048 (16,775,168 pixels) passes and 8191 by 2049 (16,783,359) does not.
bool sizeAllowed(Vm& vm, double w, double h) {
    if (!(w >= 1) || !(h >= 1)) return false;
    int m = maxSide(vm);
    if (w > m || h > m) return false;
    if (vm.swfVersion() >= 10 && w * h > 16777215.0) return false;
    return true;
}

// Makes the pixels of a new bitmap, charged to the VM's memory limit.
std::unique_ptr<Bitmap> newBitmap(Vm& vm, int w, int h, bool transparent, std::uint32_t fill) {
    // Charged before the pixels are allocated, so the limit is consulted while nothing has been
    // taken yet.
    vm.chargeMemory(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    return std::make_unique<Bitmap>(w, h, transparent, fill);
}

// The prototype installBitmapData registered, for bitmaps made by native code. It does not follow
// a script that replaces the class's prototype property, while bdConstruct reads that property
// anew.
Object* classProto(Vm& vm) {
    auto it = vm.namedRoots.find("display.BitmapData");
    return it == vm.namedRoots.end() ? vm.protos.object : it->second;
}

// Takes over the pixels. Callers may pass nullptr to get an empty object first, which they can
// root or attach before the pixels are charged and made.
BitmapDataObject* wrap(Vm& vm, std::unique_ptr<Bitmap> b) {
    auto* o = vm.make<BitmapDataObject>(classProto(vm));
    o->bitmap = std::move(b);
    return o;
}

int toInt(Vm& vm, const Value& v) { return toInt32(vm.toNumber(v)); }

// Reads the arguments (width, height, transparent, fillColor); false when they are refused.
bool readConstructorArgs(Vm& vm, Args a, int& w, int& h, bool& transparent, std::uint32_t& fill) {
    // Fractions are cut off before the size check: 0.9 becomes 0 and is refused, while 2880.7
    // becomes 2880 and is allowed.
    double dw = std::trunc(vm.toNumber(a[0])), dh = std::trunc(vm.toNumber(a[1]));
    if (a.size() < 2 || !sizeAllowed(vm, dw, dh)) return false;
    w = static_cast<int>(dw);
    h = static_cast<int>(dh);
    transparent = a.has(2) ? vm.toBool(a[2]) : true;
    // Without the optional arguments the bitmap supports transparency and starts as opaque white.
    fill = a.has(3) ? toUint32(vm.toNumber(a[3])) : 0xFFFFFFFFu;
    return true;
}

Value bdConstruct(Vm& vm, Value, Args a, Object* callee) {
    int w, h;
    bool transparent;
    std::uint32_t fill;
    if (!readConstructorArgs(vm, a, w, h, transparent, fill)) return Value();
    // Read from the constructor at the time of the call, so a prototype replaced by a script takes
    // effect. If it is not an object, the plain Object prototype stands in.
    Object* proto = vm.get(callee, String("prototype")).objectOrNull();
    auto* o = vm.make<BitmapDataObject>(proto ? proto : vm.protos.object);
    vm.define(o, "__constructor__", Value(callee), DontEnum);
    if (vm.swfVersion() < 7) vm.define(o, "constructor", Value(callee), DontEnum);
    Value keep(o);
    // The new object is held only by this function, so it stays on keepAlive while its pixels are
    // charged and made. Pop removes the entry on every way out, exceptions included. It removes
    // whatever is last, so pushes and pops must nest.
    vm.keepAlive.push_back(keep);
    struct Pop { Vm& vm; ~Pop() { vm.keepAlive.pop_back(); } } pop{vm};
    o->bitmap = newBitmap(vm, w, h, transparent, fill);
    return keep;
}
// super(...) from a script subclass.
Value bdCall(Vm& vm, Value self, Args a, Object*) {
    Object* o = self.objectOrNull();
    int w, h;
    bool transparent;
    std::uint32_t fill;
    if (!o || !readConstructorArgs(vm, a, w, h, transparent, fill)) return Value();
    // When self is already a BitmapDataObject, its pixels are simply replaced. Any other object
    // must accept a native part, and then carries an inner BitmapDataObject holding the pixels.
    if (auto* b = dynamic_cast<BitmapDataObject*>(o)) { b->bitmap = newBitmap(vm, w, h, transparent, fill); return self; }
    if (!takesNativePart(vm, o)) return Value();
    BitmapDataObject* inner = wrap(vm, nullptr);
    // Attached before the pixels are made, so the inner object already hangs on self while
    // newBitmap charges memory; that is why there is no keepAlive entry here.
    o->setNativePart(inner);
    inner->bitmap = newBitmap(vm, w, h, transparent, fill);
    return self;
}

// Tags that let bdGet serve four getters: accessor stores one in each function object, and bdGet
// reads it back from its callee.
enum Prop { kWidth, kHeight, kTransparent, kRectangle };
Value bdGet(Vm& vm, Value self, Args, Object* callee) {
    BitmapDataObject* o = bitmapOf(self);
    if (!o) return Value();
    Bitmap* b = o->bitmap.get();
    if (!b) return Value(-1);
    switch (static_cast<FunctionObject*>(callee)->nativeTag) {
        case kWidth: return Value(b->width());
        case kHeight: return Value(b->height());
        case kTransparent: return Value(b->transparent());
        case kRectangle: {
            // Made through whatever flash.geom.Rectangle holds now, as the reference player
            // does: a script's own constructor gives its own object, a value that is not a
            // function gives -1.
            Value ctor;
            // Each step may find nothing; ctor then stays undefined and takes the same -1 way out
            // as a value that is not a function.
            if (Object* flash = vm.get(vm.global(), String("flash")).objectOrNull())
                if (Object* geom = vm.get(flash, String("geom")).objectOrNull()) ctor = vm.get(geom, String("Rectangle"));
            Object* fn = ctor.objectOrNull();
            if (!fn || !fn->isFunction()) return Value(-1);
            const Value args[4] = {Value(0), Value(0), Value(b->width()), Value(b->height())};
            return vm.construct(ctor, Args{args, 4});
        }
    }
    return Value();
}
// The setter for all four properties. It drops the value, so assigning to width, for example,
// changes nothing.
Value bdSetIgnored(Vm&, Value, Args, Object*) { return Value(); }

// Rectangle and point arguments: any object with the right properties.
bool readRect(Vm& vm, const Value& v, IntRect& r) {
    Object* o = v.objectOrNull();
    if (!o) return false;
    // The braces below evaluate their items from left to right, so script getters on the object
    // run in the order x, y, width, height.
    auto n = [&](const char* k) { return toInt32(vm.toNumber(vm.get(o, String(k)))); };
    r = {n("x"), n("y"), n("width"), n("height")};
    return true;
}
// On failure x and y are left untouched. A caller must either give up then or set defaults
// beforehand, as lenientPoint and the alpha point in bdCopyPixels do.
bool readPoint(Vm& vm, const Value& v, int& x, int& y) {
    Object* o = v.objectOrNull();
    if (!o) return false;
    x = toInt32(vm.toNumber(vm.get(o, String("x"))));
    y = toInt32(vm.toNumber(vm.get(o, String("y"))));
    return true;
}

// Argument checks of the reference player: a rectangle needs x, y, width and height, a
// point x and y (the values may be anything).
bool isRectArg(Vm& vm, const Value& v) {
    Object* o = v.objectOrNull();
    if (!o) return false;
    for (const char* k : {"x", "y", "width", "height"})
        if (!vm.has(o, String(k))) return false;
    return true;
}
bool isPointArg(Vm& vm, const Value& v) {
    Object* o = v.objectOrNull();
    return o && vm.has(o, String("x")) && vm.has(o, String("y"));
}
// A destination point that is not one counts as (0, 0).
void lenientPoint(Vm& vm, const Value& v, int& x, int& y) {
    x = y = 0;
    if (v.isObject()) readPoint(vm, v, x, y);
}
// The source bitmap argument: 0 when usable, else the error code for that argument.
int sourceCheck(const Value& v, int code) {
    // The disposed case is one below the given code: with code -2 a value that is no bitmap gives
    // -2 and a disposed bitmap gives -3. That is why the callers' next check, for the rectangle,
    // starts at -4.
    BitmapDataObject* o = bitmapOf(v);
    if (!o) return code;
    if (!o->bitmap) return code - 1;
    return 0;
}

// Expects a parameter called self and declares self_ and b in the calling function. A self that is
// no BitmapData gives undefined; a disposed one gives ret, which differs by method. It expands to
// several statements, so it must stand on its own in the function body, never as the single
// statement under an if.
#define LIVE_OR(ret)                          \
    BitmapDataObject* self_ = bitmapOf(self); \
    if (!self_) return Value();               \
    Bitmap* b = self_->bitmap.get();          \
    if (!b) return ret

Value bdGetPixel(Vm& vm, Value self, Args a, Object* callee) {
    LIVE_OR(Value(-1));
    if (a.size() < 2) return Value(-1);
    std::uint32_t p = b->getPixel32(toInt(vm, a[0]), toInt(vm, a[1]));
    // getPixel32 (tag 1) gives all 32 bits as a signed number, so opaque white, 0xFFFFFFFF, reads
    // as -1. getPixel drops the alpha and gives 16777215 for the same pixel.
    if (static_cast<FunctionObject*>(callee)->nativeTag) return Value(static_cast<double>(static_cast<std::int32_t>(p)));
    return Value(static_cast<double>(p & 0xFFFFFFu));
}
Value bdSetPixel(Vm& vm, Value self, Args a, Object* callee) {
    LIVE_OR(Value());
    if (a.size() < 3) return Value();
    int x = toInt(vm, a[0]), y = toInt(vm, a[1]);
    std::uint32_t c = toUint32(vm.toNumber(a[2]));
    if (static_cast<FunctionObject*>(callee)->nativeTag) b->setPixel32(x, y, c);
    else b->setPixel(x, y, c);
    return Value();
}
Value bdFillRect(Vm& vm, Value self, Args a, Object*) {
    LIVE_OR(Value(-1));
    IntRect r;
    if (a.size() < 2 || !readRect(vm, a[0], r)) return Value();
    b->fillRect(r, toUint32(vm.toNumber(a[1])));
    return Value();
}
Value bdFloodFill(Vm& vm, Value self, Args a, Object*) {
    LIVE_OR(Value(-1));
    if (a.size() < 3) return Value();
    b->floodFill(toInt(vm, a[0]), toInt(vm, a[1]), toUint32(vm.toNumber(a[2])));
    return Value();
}
Value bdDispose(Vm&, Value self, Args, Object*) {
    BitmapDataObject* o = bitmapOf(self);
    // Drawings may share the Bitmap, so it is emptied in place before this object lets go of it;
    // reset alone would leave them the old pixels. A second dispose finds no bitmap and does
    // nothing.
    if (o && o->bitmap) {
        *o->bitmap = Bitmap();
        o->bitmap.reset();
    }
    return Value();
}
Value bdClone(Vm& vm, Value self, Args, Object*) {
    LIVE_OR(Value(-1));
    // The wrapper is made empty and rooted first, then the memory is charged, and only then are
    // the pixels copied.
    BitmapDataObject* o = wrap(vm, nullptr);
    Value keep(o);
    vm.keepAlive.push_back(keep);
    struct Pop { Vm& vm; ~Pop() { vm.keepAlive.pop_back(); } } pop{vm};
    vm.chargeMemory(b->data().size() * 4);
    o->bitmap = std::make_unique<Bitmap>(*b);
    // The copy shares the original's prototype, whatever a script made it.
    if (Object* src = self.objectOrNull()) {
        // Taken from self, not from the native part found by bitmapOf. For a subclass object set
        // up by bdCall, the copy therefore gets the subclass's prototype. Its own properties are
        // not copied.
        o->setProto(src->proto());
        o->setProtoNull(src->protoIsNull());
    }
    return keep;
}
Value bdCopyPixels(Vm& vm, Value self, Args a, Object*) {
    LIVE_OR(Value(-1));
    Bitmap* src = liveBitmap(a[0]);
    IntRect r;
    int dx, dy;
    if (!src || !readRect(vm, a[1], r) || !readPoint(vm, a[2], dx, dy)) return Value();
    bool merge = a.has(5) && vm.toBool(a[5]);
    Bitmap* alpha = liveBitmap(a[3]);
    if (alpha) {
        // The alpha bitmap's alpha channel multiplies the source's, from alphaPoint on.
        int ax = 0, ay = 0;
        // The result can be ignored, because a missing alpha point leaves the (0, 0) set above.
        readPoint(vm, a[4], ax, ay);
        // The mask is applied to a copy, so the source keeps its pixels.
        Bitmap masked(*src);
        for (int y = 0; y < masked.height(); ++y)
            for (int x = 0; x < masked.width(); ++x) {
                std::uint32_t p = masked.getPixel32(x, y);
                // The rectangle's corner falls on the alpha point: with r.x = 10 and ax = 3,
                // source column 12 reads column 5 of the alpha bitmap.
                std::uint32_t ma = alpha->getPixel32(x - r.x + ax, y - r.y + ay) >> 24;
                // An opaque alpha bitmap has no useful alpha channel, so it acts as a plain
                // stencil: full inside its bounds, nothing outside.
                if (!alpha->transparent()) ma = alpha->contains(x - r.x + ax, y - r.y + ay) ? 255 : 0;
                // Adding 127 rounds to the nearest step instead of down: 128 and 128 give (16384 +
                // 127) / 255 = 64, and 255 and 255 stay 255.
                std::uint32_t na = ((p >> 24) * ma + 127) / 255;
                masked.setRaw(x, y, pixels::premultiply((na << 24) | (p & 0xFFFFFFu)));
            }
        // Blending is always on in this branch, whatever the merge argument says; a plain copy
        // would put the masked-out pixels over the target as well.
        b->copyPixels(masked, r, dx, dy, true);
        return Value();
    }
    b->copyPixels(*src, r, dx, dy, merge);
    return Value();
}
Value bdCopyChannel(Vm& vm, Value self, Args a, Object*) {
    LIVE_OR(Value(-1));
    if (a.size() < 5) return Value(-1);
    if (int e = sourceCheck(a[0], -2)) return Value(e);
    if (!isRectArg(vm, a[1])) return Value(-4);
    IntRect r;
    int dx, dy;
    readRect(vm, a[1], r);
    lenientPoint(vm, a[2], dx, dy);
    b->copyChannel(*liveBitmap(a[0]), r, dx, dy, toInt(vm, a[3]), toInt(vm, a[4]));
    // A finished copy answers -1 too, the same value as a disposed bitmap or too few arguments;
    // only the codes from -2 down name a bad argument.
    return Value(-1);
}
Value bdColorTransform(Vm& vm, Value self, Args a, Object*) {
    LIVE_OR(Value(-1));
    if (a.size() < 2) return Value(-1);
    if (!isRectArg(vm, a[0])) return Value(-2);
    ColorTransformObject* ct = colorTransformOf(vm, a[1]);
    if (!ct) return Value(-3);
    IntRect r;
    readRect(vm, a[0], r);
    // The first four numbers are the multipliers and the last four the offsets, the layout
    // bdDraw's identity transform also uses.
    b->colorTransform(r, ct->v, ct->v + 4);
    return Value(-1);
}
Value bdScroll(Vm& vm, Value self, Args a, Object*) {
    LIVE_OR(Value(-1));
    if (a.size() < 2) return Value();
    b->scroll(toInt(vm, a[0]), toInt(vm, a[1]));
    return Value();
}
Value bdGetColorBoundsRect(Vm& vm, Value self, Args a, Object*) {
    LIVE_OR(Value(-1));
    if (a.size() < 2) return Value();
    bool find = a.has(2) ? vm.toBool(a[2]) : true;
    IntRect r = b->colorBounds(toUint32(vm.toNumber(a[0])), toUint32(vm.toNumber(a[1])), find);
    return Value(makeGeomRectangle(vm, r.x, r.y, r.w, r.h));
}
Value bdCompare(Vm& vm, Value self, Args a, Object*) {
    BitmapDataObject* me = bitmapOf(self);
    if (!me || !me->bitmap || a.size() == 0) return Value(-1);
    BitmapDataObject* other = bitmapOf(a[0]);
    if (!other || !other->bitmap) return Value(-2);
    Bitmap diff;
    int r = pixels::compareBitmaps(*me->bitmap, *other->bitmap, &diff);
    // Zero and negative results go to the script as they are. Only a positive one means diff holds
    // a picture of the differences, which is then charged and moved into a new object.
    if (r <= 0) return Value(r);
    BitmapDataObject* o = wrap(vm, nullptr);
    Value keep(o);
    vm.keepAlive.push_back(keep);
    struct Pop { Vm& vm; ~Pop() { vm.keepAlive.pop_back(); } } pop{vm};
    vm.chargeMemory(diff.data().size() * 4);
    o->bitmap = std::make_unique<Bitmap>(std::move(diff));
    return keep;
}
Value bdNoise(Vm& vm, Value self, Args a, Object*) {
    LIVE_OR(Value(-1));
    if (a.size() < 1) return Value();
    int low = a.has(1) ? toInt(vm, a[1]) : 0, high = a.has(2) ? toInt(vm, a[2]) : 255;
    // 7 is 1 | 2 | 4, the red, green and blue constants set in installBitmapData; alpha (8) has to
    // be asked for.
    int channels = a.has(3) ? toInt(vm, a[3]) : 7;
    bool gray = a.has(4) && vm.toBool(a[4]);
    b->noise(toInt(vm, a[0]), low, high, channels, gray);
    return Value();
}
Value bdPerlinNoise(Vm& vm, Value self, Args a, Object*) {
    LIVE_OR(Value(-1));
    if (a.size() < 6) return Value(-1);
    pixels::PerlinParams p;
    p.baseX = vm.toNumber(a[0]);
    p.baseY = vm.toNumber(a[1]);
    p.octaves = toInt(vm, a[2]);
    p.seed = toInt(vm, a[3]);
    p.stitch = vm.toBool(a[4]);
    p.fractal = vm.toBool(a[5]);
    p.channels = a.has(6) ? toInt(vm, a[6]) : 7;
    p.gray = a.has(7) && vm.toBool(a[7]);
    if (Object* offs = a[8].objectOrNull()) {
        if (offs->kind() == ObjKind::Array) {
            auto* arr = static_cast<ArrayObject*>(offs);
            // At most 64 points are read, flattened into x, y pairs. An entry that is no object
            // still adds 0, 0, so the ones after it keep their places: (5, 6), null gives 5, 6, 0,
            // 0.
            std::uint32_t n = std::min<std::uint32_t>(arr->length, 64);
            for (std::uint32_t i = 0; i < n; ++i) {
                Object* pt = arr->at(vm, i).objectOrNull();
                p.offsets.push_back(pt ? vm.toNumber(vm.get(pt, String("x"))) : 0);
                p.offsets.push_back(pt ? vm.toNumber(vm.get(pt, String("y"))) : 0);
            }
        }
    }
    // The cost is one unit a pixel and octave, so 100 by 100 with 3 octaves charges 30,000. The
    // clamp keeps a negative count from turning into a huge unsigned number, and zero octaves
    // still pay for one pass.
    vm.chargeWork(static_cast<std::size_t>(b->width()) * static_cast<std::size_t>(b->height()) *
                  static_cast<std::size_t>(std::clamp(p.octaves, 1, 32)));
    pixels::perlinNoise(*b, p);
    return Value(0);
}
Value bdThreshold(Vm& vm, Value self, Args a, Object*) {
    LIVE_OR(Value(-1));
    if (a.size() < 5) return Value(-1);
    if (int e = sourceCheck(a[0], -2)) return Value(e);
    if (!isRectArg(vm, a[1])) return Value(-4);
    IntRect r;
    int dx, dy;
    readRect(vm, a[1], r);
    lenientPoint(vm, a[2], dx, dy);
    // An operation the reference player does not know compares with "<".
    std::string op = vm.toString(a[3]).str();
    // The position in this list is what Bitmap::threshold receives (">=" is 3), so the order must
    // match the one it expects.
    const char* ops[] = {"<", "<=", ">", ">=", "==", "!="};
    int opIndex = 0;
    for (int i = 0; i < 6; ++i)
        if (op == ops[i]) opIndex = i;
    std::uint32_t value = toUint32(vm.toNumber(a[4]));
    std::uint32_t color = a.has(5) ? toUint32(vm.toNumber(a[5])) : 0;
    std::uint32_t mask = a.has(6) ? toUint32(vm.toNumber(a[6])) : 0xFFFFFFFFu;
    bool copy = a.has(7) && vm.toBool(a[7]);
    return Value(b->threshold(*liveBitmap(a[0]), r, dx, dy, opIndex, value, color, mask, copy));
}
Value bdMerge(Vm& vm, Value self, Args a, Object*) {
    LIVE_OR(Value(-1));
    Bitmap* src = liveBitmap(a[0]);
    IntRect r;
    int dx, dy;
    if (!src || !readRect(vm, a[1], r) || !readPoint(vm, a[2], dx, dy) || a.size() < 7) return Value();
    int mult[4] = {toInt(vm, a[3]), toInt(vm, a[4]), toInt(vm, a[5]), toInt(vm, a[6])};
    b->merge(*src, r, dx, dy, mult);
    return Value();
}
Value bdPaletteMap(Vm& vm, Value self, Args a, Object*) {
    LIVE_OR(Value(-1));
    Bitmap* src = liveBitmap(a[0]);
    IntRect r;
    int dx, dy;
    if (!src || !readRect(vm, a[1], r) || !readPoint(vm, a[2], dx, dy)) return Value();
    std::vector<std::uint32_t> tables[4];
    const std::uint32_t* ptrs[4] = {nullptr, nullptr, nullptr, nullptr};
    for (int i = 0; i < 4; ++i) {
        Object* arr = a[3 + i].objectOrNull();
        // A channel whose argument is not an array keeps its null pointer, which tells paletteMap
        // there is no table for it.
        if (!arr || arr->kind() != ObjKind::Array) continue;
        auto* ao = static_cast<ArrayObject*>(arr);
        tables[i].resize(256);
        // Short arrays are filled up with 0, so one of 10 entries maps the values 10 to 255 to 0.
        // Each vector has its full size before its address is taken, so the pointer stays good.
        for (std::uint32_t k = 0; k < 256; ++k) tables[i][k] = k < ao->length ? toUint32(vm.toNumber(ao->at(vm, k))) : 0;
        ptrs[i] = tables[i].data();
    }
    b->paletteMap(*src, r, dx, dy, ptrs);
    return Value();
}
Value bdPixelDissolve(Vm& vm, Value self, Args a, Object*) {
    LIVE_OR(Value(-1));
    BitmapDataObject* srcObj = bitmapOf(a[0]);
    Bitmap* src = srcObj ? srcObj->bitmap.get() : nullptr;
    IntRect r;
    int dx, dy;
    // Error codes of the reference player: no usable source bitmap, no source rectangle.
    if (!src) return Value(-1);
    if (!readRect(vm, a[1], r)) return Value(-4);
    if (!readPoint(vm, a[2], dx, dy)) return Value(0);
    std::int32_t seed = a.has(3) ? toInt(vm, a[3]) : 0;
    if (!a.has(4)) return Value(seed);  // without a pixel count nothing is dissolved
    int n = toInt(vm, a[4]);
    std::uint32_t fill = a.has(5) ? toUint32(vm.toNumber(a[5])) : 0;
    // The last argument says whether the source is this very bitmap, judged by the pixel pointer
    // and not by the script object.
    return Value(pixels::pixelDissolve(*b, *src, r, dx, dy, seed, n, fill, src == b));
}
bool isInstanceOf(const Value& v, Object* proto) {
    Object* o = v.objectOrNull();
    int guard = 0;
    // Begins at the object's prototype, so the object itself does not count. The step limit ends
    // the walk on a chain that loops, and a null proto matches nothing.
    for (Object* p = o ? o->proto() : nullptr; p && proto && guard < 256; p = p->proto(), ++guard)
        if (p == proto) return true;
    return false;
}
Value bdHitTest(Vm& vm, Value self, Args a, Object*) {
    LIVE_OR(Value(-1));
    if (a.size() < 3) return Value(-1);
    if (!isPointArg(vm, a[0])) return Value(-2);
    int px, py;
    readPoint(vm, a[0], px, py);
    // Thresholds compare as signed numbers: negative ones let every pixel through.
    std::int32_t threshold = toInt(vm, a[1]);
    // Points outside the bitmap never hit, even with a negative threshold. Inside, a threshold of
    // 0 accepts every pixel, since alpha runs from 0 to 255.
    auto opaqueEnough = [&](const Bitmap* bm, int x, int y, std::int32_t t) {
        if (!bm->contains(x, y)) return false;
        return static_cast<std::int32_t>(bm->getPixel32(x, y) >> 24) >= t;
    };
    Object* other = a[2].objectOrNull();
    if (BitmapDataObject* ob = bitmapOf(a[2])) {
        if (!ob->bitmap) return Value(-3);
        int qx = 0, qy = 0;
        // Against a bitmap a second point that is no point is error -4; the reference player
        // answers -2 instead when it is missing and the first point is only point-like.
        if (a.size() > 3 && a[3].isUndefined() && !isInstanceOf(a[0], geomPrototype(vm, "Point"))) return Value(-2);
        if (a.size() > 3 && !isPointArg(vm, a[3])) return Value(-4);
        if (a.size() > 3) readPoint(vm, a[3], qx, qy);
        std::int32_t t2 = a.has(4) ? toInt(vm, a[4]) : 1;
        const Bitmap* o2 = ob->bitmap.get();
        for (int y = 0; y < b->height(); ++y)
            for (int x = 0; x < b->width(); ++x) {
                if (!opaqueEnough(b, x, y, threshold)) continue;
                // px and qx place the two bitmaps in one shared space. With px = 10 and qx = 4,
                // column 0 of this bitmap lies over column 6 of the other.
                if (opaqueEnough(o2, x + px - qx, y + py - qy, t2)) return Value(true);
            }
        return Value(false);
    }
    Object* proto = geomPrototype(vm, "Rectangle");
    bool isRect = false;
    for (Object* p = other ? other->proto() : nullptr; p && !isRect; p = p->proto()) isRect = p == proto;
    if (isRect) {
        IntRect r;
        readRect(vm, a[2], r);
        // Both loops stop at the bitmap's far edges, so a rectangle reaching far beyond costs
        // little. With px = 5, a width of 10 and a rectangle from 0 to 100, columns 0 to 14 are
        // visited, and the first five fall outside and miss.
        for (int y = r.y; y < r.y + r.h && y - py < b->height(); ++y)
            for (int x = r.x; x < r.x + r.w && x - px < b->width(); ++x)
                if (opaqueEnough(b, x - px, y - py, threshold)) return Value(true);
        return Value(false);
    }
    if (!isPointArg(vm, a[2])) return Value(-3);
    int qx, qy;
    readPoint(vm, a[2], qx, qy);
    return Value(opaqueEnough(b, qx - px, qy - py, threshold));
}
Value bdGenerateFilterRect(Vm& vm, Value self, Args a, Object*) {
    LIVE_OR(Value(-1));
    IntRect r;
    if (!readRect(vm, a[0], r)) return Value();
    return Value(makeGeomRectangle(vm, r.x, r.y, r.w, r.h));
}
Value bdApplyFilter(Vm&, Value self, Args, Object*) {
    LIVE_OR(Value(-1));
    return Value(0);
}
Value bdDraw(Vm& vm, Value self, Args a, Object*) {
    LIVE_OR(Value(-1));
    // A bitmap source is drawn here; a display object (a clip, a text field) by the host's
    // renderer.
    BitmapDataObject* srcObj = bitmapOf(a[0]);
    DisplayNode* node = srcObj ? nullptr : vm.nodeOf(a[0]);
    if ((!srcObj || !srcObj->bitmap) && !node) return Value();
    double m[6] = {1, 0, 0, 1, 0, 0};
    if (Object* mo = a[1].objectOrNull()) readMatrix(vm, mo, m);
    IntRect clip = b->bounds();
    if (a.has(4) && a[4].isObject()) readRect(vm, a[4], clip);
    // Drawing is charged at one unit for 64 pixels.
    vm.chargeWork(static_cast<std::size_t>(b->width()) * static_cast<std::size_t>(b->height()) / 64);
    if (!node) {
        pixels::drawBitmap(*b, *srcObj->bitmap, m, clip);
        return Value();
    }
    double cx[8] = {1, 1, 1, 1, 0, 0, 0, 0};
    if (ColorTransformObject* ct = a.has(2) ? colorTransformOf(vm, a[2]) : nullptr) std::copy(ct->v, ct->v + 8, cx);
    // The clip as pixel edges inside the bitmap (saturated: a script's rectangle may be huge).
    auto edge = [](double v, int hi) { return static_cast<int>(std::clamp(v, 0.0, double(hi))); };
    // Left, top, right and bottom. The sums are made in doubles so that x plus width cannot
    // overflow an int. A clip at -5 with width 20 on a bitmap 10 wide gives the edges 0 and 10.
    const int box[4] = {edge(clip.x, b->width()), edge(clip.y, b->height()), edge(double(clip.x) + clip.w, b->width()),
                        edge(double(clip.y) + clip.h, b->height())};
    if (box[2] <= box[0] || box[3] <= box[1]) return Value();
    // The host draws into a copy, so the bitmap is unchanged when drawNode reports failure.
    std::vector<std::uint32_t> px(b->data());
    const bool smoothing = a.has(5) && vm.toBool(a[5]);
    if (!vm.host().drawNode(node, m, cx, box, smoothing, b->width(), b->height(), px.data())) return Value();
    // An opaque bitmap stays opaque: what was drawn lies over its (opaque) pixels already.
    for (int y = 0; y < b->height(); ++y)
        for (int x = 0; x < b->width(); ++x) {
            std::uint32_t p = px[static_cast<std::size_t>(y) * b->width() + x];
            b->setRaw(x, y, b->transparent() ? p : (p | 0xFF000000u));
        }
    return Value();
}
Value bdLoadBitmap(Vm&, Value, Args, Object*) { return Value(); }

#undef LIVE_OR

// Getter and setter carry the same tag, which is how one native function can stand behind several
// properties. With flags 0 these properties are enumerable, unlike the methods, which get
// DontEnum.
void accessor(Vm& vm, Object* o, const char* name, NativeFn get, NativeFn set, int tag) {
    Property& p = o->props().add(String(name), Value(), 0);
    p.getter = vm.newNative(get, 0, nullptr, tag);
    Object* s = set ? vm.newNative(set, 0, nullptr, tag) : nullptr;
    o->props().find(name, true)->setter = s;
}

}  // namespace

const pixels::Bitmap* bitmapDataPixels(const Value& v) { return liveBitmap(v); }
// Shares ownership, so the Bitmap outlives the script object, though dispose still empties it.
// bitmapDataPixels above only lends a pointer.
std::shared_ptr<const pixels::Bitmap> sharedBitmapData(const Value& v) {
    BitmapDataObject* b = bitmapOf(v);
    return b ? b->bitmap : nullptr;
}

// Takes rows of exactly width pixels; too few give undefined and extra ones are ignored. The limit
// is 8191 a side for every SWF version, without sizeAllowed. The values are stored raw, so they
// must already be premultiplied.
Value bitmapDataFromPixels(Vm& vm, int width, int height, const std::vector<std::uint32_t>& premultiplied) {
    if (width < 1 || height < 1 || width > 8191 || height > 8191 ||
        premultiplied.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return Value();
    std::unique_ptr<Bitmap> b = newBitmap(vm, width, height, true, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) b->setRaw(x, y, premultiplied[static_cast<std::size_t>(y) * width + x]);
    return Value(wrap(vm, std::move(b)));
}

void installBitmapData(Vm& vm, Object* displayPackage) {
    Object* proto = vm.newObject();
    FunctionObject* cls = makeClass(vm, displayPackage, "BitmapData", bdCall, bdConstruct, proto);
    // wrap finds the prototype under this name through classProto; bitmaps made before it is set
    // would get the plain Object prototype.
    vm.namedRoots["display.BitmapData"] = proto;
    vm.defineNative(cls, "loadBitmap", bdLoadBitmap);
    const std::pair<const char*, int> channels[] = {{"RED_CHANNEL", 1}, {"GREEN_CHANNEL", 2}, {"BLUE_CHANNEL", 4},
                                                    {"ALPHA_CHANNEL", 8}};
    for (auto& c : channels) vm.define(cls, c.first, Value(c.second), 0);

    // The tag tells apart two script methods that share a native function: getPixel and getPixel32
    // are both bdGetPixel, with tags 0 and 1.
    struct M { const char* name; NativeFn fn; int tag; };
    const M methods[] = {
        {"getPixel", bdGetPixel, 0}, {"setPixel", bdSetPixel, 0}, {"getPixel32", bdGetPixel, 1},
        {"setPixel32", bdSetPixel, 1}, {"fillRect", bdFillRect, 0}, {"copyPixels", bdCopyPixels, 0},
        {"applyFilter", bdApplyFilter, 0}, {"scroll", bdScroll, 0}, {"threshold", bdThreshold, 0},
        {"draw", bdDraw, 0}, {"pixelDissolve", bdPixelDissolve, 0}, {"getColorBoundsRect", bdGetColorBoundsRect, 0},
        {"floodFill", bdFloodFill, 0}, {"colorTransform", bdColorTransform, 0}, {"noise", bdNoise, 0},
        {"perlinNoise", bdPerlinNoise, 0}, {"paletteMap", bdPaletteMap, 0}, {"hitTest", bdHitTest, 0},
        {"dispose", bdDispose, 0}, {"clone", bdClone, 0}, {"copyChannel", bdCopyChannel, 0},
        {"merge", bdMerge, 0}, {"generateFilterRect", bdGenerateFilterRect, 0}, {"compare", bdCompare, 0},
    };
    for (const M& m : methods) vm.define(proto, m.name, Value(vm.newNative(m.fn, 0, nullptr, m.tag)), DontEnum);
    accessor(vm, proto, "width", bdGet, bdSetIgnored, kWidth);
    accessor(vm, proto, "height", bdGet, bdSetIgnored, kHeight);
    accessor(vm, proto, "rectangle", bdGet, bdSetIgnored, kRectangle);
    accessor(vm, proto, "transparent", bdGet, bdSetIgnored, kTransparent);
}

}  // namespace avm1
