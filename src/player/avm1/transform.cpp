// flash.geom.ColorTransform and flash.geom.Transform, and MovieClip.transform.
//
// Unlike Point, Rectangle and Matrix these are native classes in the reference player: a
// ColorTransform keeps its numbers natively and its prototype holds getter/setter properties;
// a Transform is a live view of one clip, and every read makes a fresh Matrix or
// ColorTransform from the clip's current state.
#include <algorithm>
#include <cmath>

#include "avm1/builtins.h"
#include "avm1/convert.h"
#include "avm1/geom.h"

namespace avm1 {

namespace {

// These names fix the layout of every array of eight colour numbers here: multipliers at 0 to 3,
// offsets at 4 to 7, both in the order red, green, blue, alpha. The accessors get their index as
// nativeTag, ctToString prints in this order, and nodeColor and applyColor translate between it
// and the display node's own fields. Matrices travel likewise as six numbers, a 2x2 part followed
// by the translation. Reordering either layout means changing all of these together.
const char* const kCtKeys[8] = {"redMultiplier", "greenMultiplier", "blueMultiplier", "alphaMultiplier",
                                "redOffset", "greenOffset", "blueOffset", "alphaOffset"};

// Where a script subclass instance keeps the native part that super() made.

class TransformObject : public NativeObject {
public:
    using NativeObject::NativeObject;
    const char* nativeClass() const override { return "Transform"; }
    Value clip;  // the clip's script object
    // Marks the clip so that the collector keeps it alive as long as the Transform is reachable.
    // Any further Value member has to be marked here too.
    void trace(Marker& m) override {
        Object::trace(m);
        m.mark(clip);
    }
};

// Reads the prototype at the time of the call, so one that a script has replaced takes effect. If
// it is not an object, Object's prototype serves instead.
Object* instanceProto(Vm& vm, Object* callee) {
    Object* p = vm.get(callee, String("prototype")).objectOrNull();
    return p ? p : vm.protos.object;
}

// Gives a natively made instance what `new` gives script objects.
void finishInstance(Vm& vm, Object* o, Object* callee) {
    vm.define(o, "__constructor__", Value(callee), DontEnum);
    if (vm.swfVersion() < 7) vm.define(o, "constructor", Value(callee), DontEnum);
}

// Yields null for a value that is no object and for one whose native part is of another class, so
// each caller has to test the result before using it.
template <class T> T* nativeOf(const Value& v) {
    Object* o = v.objectOrNull();
    if (!o) return nullptr;
    // A script class that extends the native one: super() gave it the native part.
    return dynamic_cast<T*>(nativeSelf(o));
}

// ---- ColorTransform -------------------------------------------------------------------------

void ctFromArgs(Vm& vm, Args a, double v[8]) {
    // The reference player takes the numbers only when all eight are given.
    if (a.size() < 8) return;
    // With fewer than eight arguments this point is not reached and v keeps the numbers it already
    // held.
    for (int i = 0; i < 8; ++i) v[i] = vm.toNumber(a[i]);
}

// The path of `new`: it ignores the receiver and returns an object of its own, while ctCall below
// fills in one that exists.
Value ctConstruct(Vm& vm, Value, Args a, Object* callee) {
    auto* o = vm.make<ColorTransformObject>(instanceProto(vm, callee));
    finishInstance(vm, o, callee);
    ctFromArgs(vm, a, o->v);
    return Value(o);
}
// super() from a script subclass: the instance exists already.
Value ctCall(Vm& vm, Value self, Args a, Object*) {
    Object* o = self.objectOrNull();
    if (!o) return Value();
    // An object that is itself a ColorTransform is refilled in place rather than given a second
    // native part.
    if (auto* ct = dynamic_cast<ColorTransformObject*>(o)) { ctFromArgs(vm, a, ct->v); return self; }
    if (!takesNativePart(vm, o)) return Value();
    // The part only carries the numbers, and scripts look properties up on the outer instance, so
    // the plain object prototype is enough. nativeOf finds it there later.
    auto* ct = vm.make<ColorTransformObject>(vm.protos.object);
    ctFromArgs(vm, a, ct->v);
    o->setNativePart(ct);
    return self;
}

Value ctGet(Vm&, Value self, Args, Object* callee) {
    auto* ct = nativeOf<ColorTransformObject>(self);
    if (!ct) return Value();
    return Value(ct->v[static_cast<FunctionObject*>(callee)->nativeTag]);
}
// Stores the number without clamping or a finite check; applyColor and toFixed deal with
// non-finite values when they are used.
Value ctSet(Vm& vm, Value self, Args a, Object* callee) {
    auto* ct = nativeOf<ColorTransformObject>(self);
    if (ct) ct->v[static_cast<FunctionObject*>(callee)->nativeTag] = vm.toNumber(a[0]);
    return Value();
}
// Packs the three offsets and ignores the multipliers: 255, 128 and 0 give 16744448. The offsets
// are not masked to 8 bits, and the result is a signed 32-bit number.
Value ctGetRgb(Vm&, Value self, Args, Object*) {
    auto* ct = nativeOf<ColorTransformObject>(self);
    if (!ct) return Value();
    std::uint32_t r = static_cast<std::uint32_t>(toInt32(ct->v[4])), g = static_cast<std::uint32_t>(toInt32(ct->v[5])),
                  b = static_cast<std::uint32_t>(toInt32(ct->v[6]));
    return Value(static_cast<double>(static_cast<std::int32_t>((r << 16) | (g << 8) | b)));
}
Value ctSetRgb(Vm& vm, Value self, Args a, Object*) {
    auto* ct = nativeOf<ColorTransformObject>(self);
    if (!ct) return Value();
    std::uint32_t v = toUint32(vm.toNumber(a[0]));
    // Zero multipliers remove the original colour, so that only the offsets remain and the clip
    // shows in one solid colour. The alpha pair at 3 and 7 is left alone. Setting 0xFF8000 gives
    // the offsets 255, 128 and 0.
    ct->v[0] = ct->v[1] = ct->v[2] = 0;
    ct->v[4] = (v >> 16) & 255;
    ct->v[5] = (v >> 8) & 255;
    ct->v[6] = v & 255;
    return Value();
}
Value ctConcat(Vm& vm, Value self, Args a, Object*) {
    auto* ct = nativeOf<ColorTransformObject>(self);
    auto* other = colorTransformOf(vm, a[0]);
    if (!ct || !other) return Value();
    double* m = ct->v;
    const double* n = other->v;
    for (int i = 0; i < 4; ++i) {
        // The offset has to come first because it needs the old multiplier. With 0.5 and 10 here
        // and 2 and 20 in the other, the offset becomes 10 + 20 * 0.5 = 20 and then the multiplier
        // 0.5 * 2 = 1.
        m[i + 4] = m[i + 4] + n[i + 4] * m[i];
        m[i] = m[i] * n[i];
    }
    return Value();
}
Value ctToString(Vm&, Value self, Args, Object*) {
    auto* ct = nativeOf<ColorTransformObject>(self);
    if (!ct) return Value();
    std::string s = "(";
    for (int i = 0; i < 8; ++i) {
        if (i) s += ", ";
        s += kCtKeys[i];
        s += "=" + numberToString(ct->v[i]);
    }
    return Value(s + ")");
}

// ---- Transform ------------------------------------------------------------------------------

DisplayNode* transformNode(Vm& vm, const Value& self) {
    auto* t = nativeOf<TransformObject>(self);
    // The clip is resolved anew on each use. Null can mean that the value is no Transform or that
    // its clip no longer resolves; callers treat both alike and return undefined.
    return t ? vm.nodeOf(t->clip) : nullptr;
}

// The colour transform of a node as the ColorTransform numbers (multipliers as factors).
void nodeColor(DisplayNode* n, double v[8]) {
    DisplayNode::ColorTransform c = n->colorTransform();
    // The node keeps multipliers as percentages, so 50 becomes 0.5; offsets pass unchanged.
    // applyColor does the reverse.
    const double x[8] = {c.ra / 100, c.ga / 100, c.ba / 100, c.aa / 100, c.rb, c.gb, c.bb, c.ab};
    for (int i = 0; i < 8; ++i) v[i] = x[i];
}

void nodeMatrix(DisplayNode* n, double m[6]) {
    const double id[6] = {1, 0, 0, 1, 0, 0};
    // Starts from the identity, so that m has defined values even where getMatrix writes nothing.
    for (int i = 0; i < 6; ++i) m[i] = id[i];
    n->getMatrix(m);
}

// m = m then p (p is the parent's transform).
void concatMatrix(double m[6], const double p[6]) {
    // Every element needs old values of m, so the product is built in r and copied back
    // afterwards. A translation of 10 under a parent that scales by 3 and moves by 5 ends up at 10
    // * 3 + 5 = 35.
    double r[6] = {m[0] * p[0] + m[1] * p[2], m[0] * p[1] + m[1] * p[3], m[2] * p[0] + m[3] * p[2],
                   m[2] * p[1] + m[3] * p[3], m[4] * p[0] + m[5] * p[2] + p[4], m[4] * p[1] + m[5] * p[3] + p[5]};
    for (int i = 0; i < 6; ++i) m[i] = r[i];
}

// Keeps the low 16 bits and reads them as signed: 40000 becomes -25536.
std::int32_t wrap16(std::int32_t v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xFFFF)); }
void toFixed(const double v[8], std::int32_t out[8]) {
    for (int i = 0; i < 8; ++i) {
        // Multipliers are scaled by 256, offsets are not. Rounding goes down, also for negatives:
        // 0.5 becomes 128 and -0.3 becomes -77.
        double d = i < 4 ? v[i] * 256 : v[i];
        out[i] = std::isfinite(d) ? wrap16(static_cast<std::int32_t>(std::floor(d))) : 0;
    }
}

double finiteOr0(double d) { return std::isfinite(d) ? d : 0; }

// Scripts can put NaN or infinity into a Matrix; those elements become 0 before the node sees
// them.
void applyMatrix(DisplayNode* n, const double m[6]) {
    double v[6];
    for (int i = 0; i < 6; ++i) v[i] = finiteOr0(m[i]);
    n->setMatrix(v);
}

void applyColor(DisplayNode* n, const double v[8]) {
    DisplayNode::ColorTransform c;
    c.ra = finiteOr0(v[0]) * 100;
    c.ga = finiteOr0(v[1]) * 100;
    c.ba = finiteOr0(v[2]) * 100;
    c.aa = finiteOr0(v[3]) * 100;
    c.rb = finiteOr0(v[4]);
    c.gb = finiteOr0(v[5]);
    c.bb = finiteOr0(v[6]);
    c.ab = finiteOr0(v[7]);
    n->setColorTransform(c);
}

// Looks for Matrix's prototype along the object's chain, so subclasses count but a plain object
// with the same fields doesn't. The depth limit ends the walk if a script has made the chain
// circular.
bool isMatrix(Vm& vm, Object* o) {
    Object* proto = geomPrototype(vm, "Matrix");
    int depth = 0;
    for (Object* p = o ? o->proto() : nullptr; p && depth < 256; p = p->proto(), ++depth)
        if (p == proto) return true;
    return false;
}

// A null callee leaves out the constructor properties. The getter of MovieClip.transform and the
// native part for a subclass both use that.
Value makeTransformFor(Vm& vm, Object* proto, Object* callee, const Value& clip) {
    auto* t = vm.make<TransformObject>(proto);
    if (callee) finishInstance(vm, t, callee);
    t->clip = clip;
    return Value(t);
}

Value transformConstruct(Vm& vm, Value, Args a, Object* callee) {
    // Without an argument that resolves to a display node no Transform is made, and the result is
    // undefined.
    if (!vm.nodeOf(a[0])) return Value();
    return makeTransformFor(vm, instanceProto(vm, callee), callee, a[0]);
}
Value transformCall(Vm& vm, Value self, Args a, Object*) {
    Object* o = self.objectOrNull();
    if (!o || !vm.nodeOf(a[0])) return Value();
    // Calling the constructor on an existing Transform points it at another clip.
    if (auto* t = dynamic_cast<TransformObject*>(o)) { t->clip = a[0]; return self; }
    if (!takesNativePart(vm, o)) return Value();
    o->setNativePart(makeTransformFor(vm, vm.protos.object, nullptr, a[0]).asObject());
    return self;
}

// These values are the nativeTags that installTransform hands to the accessors, so that one getter
// and one setter can serve all five properties.
enum TransformProp { kMatrix, kConcatMatrix, kColor, kConcatColor, kPixelBounds };

Value transformGet(Vm& vm, Value self, Args, Object* callee) {
    DisplayNode* n = transformNode(vm, self);
    if (!n) return Value();
    switch (static_cast<FunctionObject*>(callee)->nativeTag) {
        case kMatrix: {
            double m[6];
            nodeMatrix(n, m);
            return Value(makeGeomMatrix(vm, m));
        }
        case kConcatMatrix: {
            double m[6], p[6];
            nodeMatrix(n, m);
            int guard = 0;
            // Goes from the nearest parent outwards and applies each matrix after those inside it;
            // matrix products don't commute, so the direction matters. The guard bounds the walk.
            for (DisplayNode* q = n->parent(); q && guard < 1024; q = q->parent(), ++guard) {
                nodeMatrix(q, p);
                concatMatrix(m, p);
            }
            return Value(makeGeomMatrix(vm, m));
        }
        case kColor: {
            double v[8];
            nodeColor(n, v);
            return Value(makeColorTransform(vm, v));
        }
        case kConcatColor: {
            // The reference player concatenates in its 8.8 fixed-point form, and its 16-bit
            // fields wrap: reproduce that so that extreme values come out the same.
            double v[8], p[8];
            nodeColor(n, v);
            std::int32_t c[8], q[8];
            toFixed(v, c);
            int guard = 0;
            for (DisplayNode* up = n->parent(); up && guard < 1024; up = up->parent(), ++guard) {
                nodeColor(up, p);
                toFixed(p, q);
                for (int i = 0; i < 4; ++i) {
                    // The parent's multiplier scales the offset gathered so far, then the parent's
                    // own offset is added: 100 under a multiplier of 0.5 and an offset of 10 gives
                    // ((100 * 128) >> 8) + 10 = 60. Both factors fit in 16 bits, so the product
                    // can't overflow 32.
                    c[i + 4] = wrap16(((c[i + 4] * q[i]) >> 8) + q[i + 4]);
                    c[i] = wrap16((c[i] * q[i]) >> 8);
                }
            }
            // Turns multipliers back into factors, 128 into 0.5. The result has steps of 1/256 and
            // can differ slightly from a product of the exact numbers.
            for (int i = 0; i < 8; ++i) v[i] = i < 4 ? c[i] / 256.0 : c[i];
            return Value(makeColorTransform(vm, v));
        }
        case kPixelBounds: {
            DisplayNode* root = vm.rootOf(n);
            Rect r = n->bounds(root);
            // From the root's space to the stage through the root's own transform.
            double m[6];
            nodeMatrix(root, m);
            const double xs[2] = {r.xMin, r.xMax}, ys[2] = {r.yMin, r.yMax};
            // The empty starting box makes the first corner set all four limits.
            double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
            for (double x : xs)
                for (double y : ys) {
                    // All four corners have to be mapped, since under rotation or skew a different
                    // corner may become the extreme one. With a scale of 2 and a translation of
                    // 10, an x of 5 lands at 20.
                    double px = m[0] * x + m[2] * y + m[4], py = m[1] * x + m[3] * y + m[5];
                    x0 = std::min(x0, px);
                    x1 = std::max(x1, px);
                    y0 = std::min(y0, py);
                    y1 = std::max(y1, py);
                }
            r = {x0, y0, x1, y1};
            return Value(makeGeomRectangle(vm, r.xMin, r.yMin, r.xMax - r.xMin, r.yMax - r.yMin));
        }
    }
    return Value();
}
// Only matrix and colorTransform can be assigned. The other three properties reach the default
// case, where the assignment is silently ignored.
Value transformSet(Vm& vm, Value self, Args a, Object* callee) {
    DisplayNode* n = transformNode(vm, self);
    if (!n) return Value();
    switch (static_cast<FunctionObject*>(callee)->nativeTag) {
        case kMatrix: {
            Object* o = a[0].objectOrNull();
            // Anything but a Matrix leaves the clip as it was.
            if (!isMatrix(vm, o)) return Value();
            double m[6];
            readMatrix(vm, o, m);
            applyMatrix(n, m);
            break;
        }
        case kColor: {
            ColorTransformObject* ct = colorTransformOf(vm, a[0]);
            if (ct) applyColor(n, ct->v);
            break;
        }
        default: break;
    }
    return Value();
}

// MovieClip.transform: a new Transform on every read; assigning one copies its clip's state.
Value clipTransformGet(Vm& vm, Value self, Args, Object*) {
    if (!vm.nodeOf(self)) return Value();
    // The Transform refers to the clip and copies nothing, so one that a script holds on to keeps
    // showing the clip's later state.
    return makeTransformFor(vm, geomPrototype(vm, "Transform"), nullptr, self);
}
Value clipTransformSet(Vm& vm, Value self, Args a, Object*) {
    DisplayNode* n = vm.nodeOf(self);
    DisplayNode* from = transformNode(vm, a[0]);
    if (!n || !from) return Value();
    // Copies the source's own matrix and colour, not the concatenated ones. It happens once: later
    // changes to the source clip don't follow.
    double m[6], v[8];
    nodeMatrix(from, m);
    nodeColor(from, v);
    applyMatrix(n, m);
    applyColor(n, v);
    return Value();
}

// The tag goes to both functions, which read it back as nativeTag. A null set leaves the property
// without a setter.
void accessor(Vm& vm, Object* o, const char* name, NativeFn get, NativeFn set, int tag, std::uint16_t flags) {
    Property& p = o->props().add(String(name), Value(), flags);
    p.getter = vm.newNative(get, 0, nullptr, tag);
    Object* s = set ? vm.newNative(set, 0, nullptr, tag) : nullptr;
    o->props().find(name, true)->setter = s;
}

}  // namespace

ColorTransformObject* colorTransformOf(Vm&, const Value& v) { return nativeOf<ColorTransformObject>(v); }

// Copies the eight numbers, so the new object stays independent of the clip or array they came
// from.
ColorTransformObject* makeColorTransform(Vm& vm, const double v[8]) {
    auto* o = vm.make<ColorTransformObject>(geomPrototype(vm, "ColorTransform"));
    for (int i = 0; i < 8; ++i) o->v[i] = v[i];
    return o;
}

// Puts both classes on the geom object passed in and records their prototypes in namedRoots.
void installTransform(Vm& vm, Object* geom) {
    Object* cp = vm.newObject();
    // Takes two entry points: ctCall for super() from a subclass and ctConstruct for `new`.
    FunctionObject* ct = makeClass(vm, geom, "ColorTransform", ctCall, ctConstruct, cp);
    vm.namedRoots["geom.ColorTransform"] = cp;
    (void)ct;
    // Definition order makes for..in list them as the reference player does.
    const int order[8] = {3, 0, 1, 2, 7, 4, 5, 6};
    // The index i still refers to kCtKeys; only the order of definition changes, starting with
    // alphaMultiplier. Flags of 0 leave the properties enumerable.
    for (int i : order) accessor(vm, cp, kCtKeys[i], ctGet, ctSet, i, 0);
    accessor(vm, cp, "rgb", ctGetRgb, ctSetRgb, 0, 0);
    vm.define(cp, "concat", Value(vm.newNative(ctConcat)), 0);
    vm.define(cp, "toString", Value(vm.newNative(ctToString)), 0);

    Object* tp = vm.newObject();
    makeClass(vm, geom, "Transform", transformCall, transformConstruct, tp);
    vm.namedRoots["geom.Transform"] = tp;
    accessor(vm, tp, "matrix", transformGet, transformSet, kMatrix, 0);
    accessor(vm, tp, "concatenatedMatrix", transformGet, transformSet, kConcatMatrix, 0);
    accessor(vm, tp, "colorTransform", transformGet, transformSet, kColor, 0);
    accessor(vm, tp, "concatenatedColorTransform", transformGet, transformSet, kConcatColor, 0);
    accessor(vm, tp, "pixelBounds", transformGet, transformSet, kPixelBounds, 0);

    // Without a MovieClip prototype at this point the transform property is left out, so that
    // prototype has to exist before this call.
    if (Object* mc = vm.protos.movieClip)
        accessor(vm, mc, "transform", clipTransformGet, clipTransformSet, 0, DontEnum | DontDelete | Version8);
}

}  // namespace avm1
