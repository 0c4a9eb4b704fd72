// flash.geom (Point, Rectangle, Matrix, ColorTransform, Transform) and Color.
// The geometry classes are plain objects with ordinary properties, as in the reference
// player: scripts may read, write and enumerate them.
#include <cmath>

#include "avm1/builtins.h"
#include "avm1/convert.h"
#include "avm1/geom.h"
#include "avm1/text_field.h"

namespace avm1 {

namespace {

// Reads one property as a number. A null object gives NaN instead of a fault, so a method called
// with a non-object argument produces NaN coordinates rather than stopping. The conversion may run
// script code, so the order of calls can matter.
double num(Vm& vm, Object* o, const char* k) { return o ? vm.toNumber(vm.get(o, String(k))) : NAN; }
// Returns the property unconverted, or undefined for a null object. Methods that must keep a
// string as a string (toString, clone, the + style sums) read through this and not through num.
Value val(Vm& vm, Object* o, const char* k) { return o ? vm.get(o, String(k)) : Value(); }
// Writing to a null object does nothing, which lets methods borrowed by a non-object run through
// without checks of their own.
void put(Vm& vm, Object* o, const char* k, const Value& v) { if (o) vm.set(o, String(k), v); }

// Finds the prototype that cls() registered under "geom." plus the class name. It does not look
// the class up through script-visible names, so a script that replaces flash.geom.Point does not
// change what native code creates. An unregistered name falls back to Object.prototype.
Object* protoOf(Vm& vm, const char* cls) {
    auto it = vm.namedRoots.find(std::string("geom.") + cls);
    return it == vm.namedRoots.end() ? vm.protos.object : it->second;
}

// Creates an instance without calling the class constructor, so the caller has to set the
// properties itself; none of the constructor's defaults are applied.
Object* newOf(Vm& vm, const char* cls) {
    Object* o = vm.make<ScriptObject>(protoOf(vm, cls), ObjKind::Plain);
    Value ctor = vm.get(o, String("constructor"));
    (void)ctor;
    return o;
}

std::string fmt(Vm& vm, const Value& v) { return vm.toString(v).str(); }

// The + operator: strings concatenate, anything else adds as numbers.
Value asAdd(Vm& vm, const Value& l, const Value& r) {
    // Both operands become primitives, left first, before either is tested for being a string.
    // With x = "5" and width = 10 the result is the string "510"; with x = 5 it is 15.
    Value pl = vm.toPrimitive(l), pr = vm.toPrimitive(r);
    if (pl.isString() || pr.isString()) return Value(vm.toString(pl).str() + vm.toString(pr).str());
    return Value(vm.toNumber(pl) + vm.toNumber(pr));
}
// Subtraction has no string form, so "15" minus 5 is 10 even where asAdd on the same values would
// concatenate.
Value asSub(Vm& vm, const Value& l, const Value& r) { return Value(vm.toNumber(l) - vm.toNumber(r)); }
// a < b as the Less2 action gives it: true, false, or undefined when NaN is involved.
Value asLess(Vm& vm, const Value& a, const Value& b) {
    // lessThan gives a negative result when the operands cannot be ordered; that becomes
    // undefined. asNotLess then turns the undefined into true, so a comparison with NaN passes a
    // >= or <= test.
    int r = vm.lessThan(a, b);
    return r < 0 ? Value() : Value(r == 1);
}
// a >= b and a <= b compile to a negated Less2.
Value asNotLess(Vm& vm, const Value& a, const Value& b) { return Value(!vm.toBool(asLess(vm, a, b))); }

// ---- Point ----------------------------------------------------------------------------------

Object* makePoint(Vm& vm, const Value& x, const Value& y) {
    // The values are stored as given, not converted, so a string or undefined coordinate survives
    // into the new point.
    Object* p = newOf(vm, "Point");
    put(vm, p, "x", x);
    put(vm, p, "y", y);
    return p;
}

Value pointCtor(Vm& vm, Value self, Args a, Object*) {
    Object* o = self.objectOrNull();
    if (!o) return Value();
    // The zero defaults apply only when there are no arguments at all. A call with one argument
    // takes the other branch, which stores a[1] as it comes.
    if (a.size() == 0) { put(vm, o, "x", Value(0)); put(vm, o, "y", Value(0)); }
    else { put(vm, o, "x", a[0]); put(vm, o, "y", a[1]); }
    return Value();
}
Value pointToString(Vm& vm, Value self, Args, Object*) {
    Object* o = self.objectOrNull();
    return Value("(x=" + fmt(vm, val(vm, o, "x")) + ", y=" + fmt(vm, val(vm, o, "y")) + ")");
}
Value pointLength(Vm& vm, Value self, Args, Object*) {
    Object* o = self.objectOrNull();
    // Computed from x and y at each read. installGeom registers this as a getter without a setter,
    // so the length is changed through normalize or through the coordinates.
    double x = num(vm, o, "x"), y = num(vm, o, "y");
    return Value(std::sqrt(x * x + y * y));
}
Value pointClone(Vm& vm, Value self, Args, Object*) {
    Object* o = self.objectOrNull();
    return Value(makePoint(vm, val(vm, o, "x"), val(vm, o, "y")));
}
Value pointAdd(Vm& vm, Value self, Args a, Object* callee) {
    Object* o = self.objectOrNull();
    Object* q = a[0].objectOrNull();
    // One native serves both methods: installGeom registers add with tag 0 and subtract with tag
    // 1, and the tag picks the sign.
    double s = static_cast<FunctionObject*>(callee)->nativeTag ? -1 : 1;
    Value x = Value(vm.toNumber(val(vm, o, "x")) + s * vm.toNumber(val(vm, q, "x")));
    Value y = Value(vm.toNumber(val(vm, o, "y")) + s * vm.toNumber(val(vm, q, "y")));
    // subtract keeps the numeric results above; add replaces them, because its operands may be
    // strings. For x values "1" and 2, add gives "12", while subtract gives -1.
    if (s > 0) {
        // add() concatenates like the + operator does.
        Value ax = val(vm, o, "x"), bx = val(vm, q, "x"), ay = val(vm, o, "y"), by = val(vm, q, "y");
        auto plus = [&](const Value& l, const Value& r) {
            Value pl = vm.toPrimitive(l), pr = vm.toPrimitive(r);
            if (pl.isString() || pr.isString()) return Value(vm.toString(pl).str() + vm.toString(pr).str());
            return Value(vm.toNumber(pl) + vm.toNumber(pr));
        };
        x = plus(ax, bx);
        y = plus(ay, by);
    }
    return Value(makePoint(vm, x, y));
}
Value pointEquals(Vm& vm, Value self, Args a, Object*) {
    Object* o = self.objectOrNull();
    Object* q = a[0].objectOrNull();
    if (!q) return Value(false);
    // Equality is strict, so x = 1 and x = "1" differ. The argument's class is not checked: any
    // object with matching x and y is equal.
    return Value(vm.strictEquals(val(vm, o, "x"), val(vm, q, "x")) && vm.strictEquals(val(vm, o, "y"), val(vm, q, "y")));
}
Value pointNormalize(Vm& vm, Value self, Args a, Object*) {
    Object* o = self.objectOrNull();
    double x = num(vm, o, "x"), y = num(vm, o, "y");
    double len = std::sqrt(x * x + y * y);
    double want = argNumber(vm, a, 0, NAN);
    // A zero-length vector has no direction, and a NaN length also fails this test, so both leave
    // the point unchanged. Otherwise each coordinate is scaled by want / len: (3, 4) normalized to
    // 10 has len 5 and becomes (6, 8).
    if (len > 0) {
        put(vm, o, "x", Value(x * want / len));
        put(vm, o, "y", Value(y * want / len));
    }
    return Value();
}
Value pointOffset(Vm& vm, Value self, Args a, Object*) {
    Object* o = self.objectOrNull();
    // A missing argument counts as NaN and makes the coordinate NaN. The sum is numeric, so a
    // string x is replaced by a number, unlike in add.
    put(vm, o, "x", Value(num(vm, o, "x") + argNumber(vm, a, 0, NAN)));
    put(vm, o, "y", Value(num(vm, o, "y") + argNumber(vm, a, 1, NAN)));
    return Value();
}
Value pointDistance(Vm& vm, Value, Args a, Object*) {
    Object* p = a[0].objectOrNull();
    Object* q = a[1].objectOrNull();
    // The two arguments are treated differently. The first must have Point's prototype directly,
    // so an instance of a script subclass gives undefined; the second may be any object, and a
    // non-object gives NaN.
    if (!p || p->proto() != protoOf(vm, "Point")) return Value();
    if (!q) return Value(NAN);
    double dx = num(vm, p, "x") - num(vm, q, "x"), dy = num(vm, p, "y") - num(vm, q, "y");
    return Value(std::sqrt(dx * dx + dy * dy));
}
Value pointInterpolate(Vm& vm, Value, Args a, Object*) {
    Object* p = a[0].objectOrNull();
    Object* q = a[1].objectOrNull();
    double f = argNumber(vm, a, 2, NAN);
    // The factor runs from the second point to the first: 0 gives q and 1 gives p. With p.x = 10,
    // q.x = 2 and f = 0.25, x is 2 + 0.25 * 8 = 4. The factor is not clamped, so values outside 0
    // to 1 extrapolate.
    double x = num(vm, q, "x") + f * (num(vm, p, "x") - num(vm, q, "x"));
    double y = num(vm, q, "y") + f * (num(vm, p, "y") - num(vm, q, "y"));
    return Value(makePoint(vm, Value(x), Value(y)));
}
Value pointPolar(Vm& vm, Value, Args a, Object*) {
    double len = argNumber(vm, a, 0, NAN), ang = argNumber(vm, a, 1, NAN);
    // The angle is in radians, measured from the positive x axis. A missing length or angle is NaN
    // and carries into the result.
    return Value(makePoint(vm, Value(len * mathCos(ang)), Value(len * mathSin(ang))));
}

// ---- Rectangle ------------------------------------------------------------------------------

Object* makeRect(Vm& vm, double x, double y, double w, double h) {
    Object* r = newOf(vm, "Rectangle");
    put(vm, r, "x", Value(x));
    put(vm, r, "y", Value(y));
    put(vm, r, "width", Value(w));
    put(vm, r, "height", Value(h));
    return r;
}

Value rectCtor(Vm& vm, Value self, Args a, Object*) {
    Object* o = self.objectOrNull();
    if (!o) return Value();
    // As with Point, the zeros are used only for an empty argument list; otherwise all four
    // properties are stored from the arguments without conversion.
    if (a.size() == 0) {
        for (const char* k : {"x", "y", "width", "height"}) put(vm, o, k, Value(0));
    } else {
        put(vm, o, "x", a[0]);
        put(vm, o, "y", a[1]);
        put(vm, o, "width", a[2]);
        put(vm, o, "height", a[3]);
    }
    return Value();
}
Value rectToString(Vm& vm, Value self, Args, Object*) {
    Object* o = self.objectOrNull();
    return Value("(x=" + fmt(vm, val(vm, o, "x")) + ", y=" + fmt(vm, val(vm, o, "y")) + ", w=" +
                 fmt(vm, val(vm, o, "width")) + ", h=" + fmt(vm, val(vm, o, "height")) + ")");
}
struct R { double x, y, w, h; };
// Takes all four values as numbers in one step. The braces fix the evaluation order as x, y,
// width, height, which matters when a conversion runs script code. A null object gives four NaNs.
R rectOf(Vm& vm, Object* o) { return {num(vm, o, "x"), num(vm, o, "y"), num(vm, o, "width"), num(vm, o, "height")}; }
Value rectClone(Vm& vm, Value self, Args, Object*) {
    Object* o = self.objectOrNull();
    Object* r = newOf(vm, "Rectangle");
    // Copies the raw values, so strings stay strings; going through rectOf and makeRect would turn
    // them into numbers.
    for (const char* k : {"x", "y", "width", "height"}) put(vm, r, k, val(vm, o, k));
    return Value(r);
}
Value rectIsEmpty(Vm& vm, Value self, Args, Object*) {
    Object* o = self.objectOrNull();
    // A NaN width counts as empty, since asNotLess turns the undefined comparison into true. The
    // height is read only when the width does not already settle the answer.
    Value w = asNotLess(vm, Value(0), val(vm, o, "width"));  // width <= 0
    if (vm.toBool(w)) return w;
    return asNotLess(vm, Value(0), val(vm, o, "height"));
}
Value rectSetEmpty(Vm& vm, Value self, Args, Object*) {
    Object* o = self.objectOrNull();
    for (const char* k : {"x", "y", "width", "height"}) put(vm, o, k, Value(0));
    return Value();
}
// x >= left && x < left + width && y >= top && y < top + height, with the operators' own
// conversions and short-circuits (so valueOf runs as often as in the reference player).
Value rectContainsXY(Vm& vm, Object* o, const Value& x, const Value& y) {
    // The left and top edges belong to the rectangle, the right and bottom ones do not: with x = 0
    // and width = 10, 0 is inside and 10 is outside.
    Value r = asNotLess(vm, x, val(vm, o, "x"));
    if (!vm.toBool(r)) return r;
    // A NaN x has passed the test before this one, but here asLess gives undefined, which is
    // returned as it is. The result of contains can therefore be undefined and not just true or
    // false. The right edge comes from asAdd, so a string x or width concatenates.
    r = asLess(vm, x, asAdd(vm, val(vm, o, "x"), val(vm, o, "width")));
    if (!vm.toBool(r)) return r;
    r = asNotLess(vm, y, val(vm, o, "y"));
    if (!vm.toBool(r)) return r;
    return asLess(vm, y, asAdd(vm, val(vm, o, "y"), val(vm, o, "height")));
}
Value rectContains(Vm& vm, Value self, Args a, Object*) { return rectContainsXY(vm, self.objectOrNull(), a[0], a[1]); }
Value rectContainsPoint(Vm& vm, Value self, Args a, Object*) {
    Object* p = a[0].objectOrNull();
    return rectContainsXY(vm, self.objectOrNull(), val(vm, p, "x"), val(vm, p, "y"));
}
Value rectContainsRect(Vm& vm, Value self, Args a, Object*) {
    Object* o = self.objectOrNull();
    Object* q = a[0].objectOrNull();
    // Here all four edges may coincide, so a rectangle contains itself, whereas a point on the
    // right or bottom edge is outside in rectContainsXY. The order is left, top, right, bottom,
    // and the first failure ends the tests before later properties are read.
    Value r = asNotLess(vm, val(vm, q, "x"), val(vm, o, "x"));
    if (!vm.toBool(r)) return r;
    r = asNotLess(vm, val(vm, q, "y"), val(vm, o, "y"));
    if (!vm.toBool(r)) return r;
    r = asNotLess(vm, asAdd(vm, val(vm, o, "x"), val(vm, o, "width")), asAdd(vm, val(vm, q, "x"), val(vm, q, "width")));
    if (!vm.toBool(r)) return r;
    return asNotLess(vm, asAdd(vm, val(vm, o, "y"), val(vm, o, "height")), asAdd(vm, val(vm, q, "y"), val(vm, q, "height")));
}
Value rectEquals(Vm& vm, Value self, Args a, Object*) {
    Object* o = self.objectOrNull();
    Object* q = a[0].objectOrNull();
    if (!q) return Value(false);
    for (const char* k : {"x", "y", "width", "height"})
        if (!vm.strictEquals(val(vm, o, k), val(vm, q, k))) return Value(false);
    return Value(true);
}
Value rectInflate(Vm& vm, Value self, Args a, Object* callee) {
    Object* o = self.objectOrNull();
    double dx, dy;
    // Tag 1 is inflatePoint, which takes both amounts from the x and y of one object; tag 0 is
    // inflate with two separate arguments.
    if (static_cast<FunctionObject*>(callee)->nativeTag) {
        Object* p = a[0].objectOrNull();
        dx = num(vm, p, "x");
        dy = num(vm, p, "y");
    } else {
        dx = argNumber(vm, a, 0, NAN);
        dy = argNumber(vm, a, 1, NAN);
    }
    // Growing by dx on both sides keeps the centre in place: x = 10, width = 20 and dx = 5 give x
    // = 5, width = 30. Negative amounts shrink, and nothing stops the width or height from going
    // below zero.
    R r = rectOf(vm, o);
    put(vm, o, "x", Value(r.x - dx));
    put(vm, o, "width", Value(r.w + 2 * dx));
    put(vm, o, "y", Value(r.y - dy));
    put(vm, o, "height", Value(r.h + 2 * dy));
    return Value();
}
Value rectOffset(Vm& vm, Value self, Args a, Object* callee) {
    Object* o = self.objectOrNull();
    double dx, dy;
    // Same split as in rectInflate: tag 1 is offsetPoint with one object, tag 0 is offset with two
    // arguments. Only the position changes.
    if (static_cast<FunctionObject*>(callee)->nativeTag) {
        Object* p = a[0].objectOrNull();
        dx = num(vm, p, "x");
        dy = num(vm, p, "y");
    } else {
        dx = argNumber(vm, a, 0, NAN);
        dy = argNumber(vm, a, 1, NAN);
    }
    put(vm, o, "x", Value(num(vm, o, "x") + dx));
    put(vm, o, "y", Value(num(vm, o, "y") + dy));
    return Value();
}
Value rectIntersection(Vm& vm, Value self, Args a, Object* callee) {
    R r = rectOf(vm, self.objectOrNull());
    R q = rectOf(vm, a[0].objectOrNull());
    int mode = static_cast<FunctionObject*>(callee)->nativeTag;  // 0 intersection, 1 intersects, 2 union
    if (mode == 2) {
        // An empty rectangle adds nothing to a union, so the other one is returned as a new
        // object. Written as !(w > 0), the test also catches NaN, which w <= 0 would let through.
        // If both are empty, the argument's values are returned.
        if (!(r.w > 0) || !(r.h > 0)) return Value(makeRect(vm, q.x, q.y, q.w, q.h));
        if (!(q.w > 0) || !(q.h > 0)) return Value(makeRect(vm, r.x, r.y, r.w, r.h));
        // The union is the box around both: (0, 0, 10, 10) and (20, 5, 10, 10) span x 0 to 30 and
        // y 0 to 15, giving (0, 0, 30, 15), gap included.
        double x0 = std::min(r.x, q.x), y0 = std::min(r.y, q.y);
        double x1 = std::max(r.x + r.w, q.x + q.w), y1 = std::max(r.y + r.h, q.y + q.h);
        return Value(makeRect(vm, x0, y0, x1 - x0, y1 - y0));
    }
    double x0 = std::max(r.x, q.x), y0 = std::max(r.y, q.y);
    double x1 = std::min(r.x + r.w, q.x + q.w), y1 = std::min(r.y + r.h, q.y + q.h);
    // The comparison is strict, so rectangles that merely touch do not intersect: spans 0 to 10
    // and 10 to 20 give x0 = x1 = 10. In that case intersection returns an all-zero rectangle and
    // not a zero-width one at the shared edge.
    bool any = x1 > x0 && y1 > y0;
    if (mode == 1) return Value(any);
    if (!any) return Value(makeRect(vm, 0, 0, 0, 0));
    return Value(makeRect(vm, x0, y0, x1 - x0, y1 - y0));
}

// Virtual properties of Rectangle (left, right, top, bottom, size, topLeft, bottomRight).
Value rectGet(Vm& vm, Value self, Args, Object* callee) {
    Object* o = self.objectOrNull();
    // The tag is the property's index in rnames in installGeom; rectSet uses the same numbers.
    switch (static_cast<FunctionObject*>(callee)->nativeTag) {
        case 0: return val(vm, o, "x");
        case 1: return asAdd(vm, val(vm, o, "x"), val(vm, o, "width"));
        case 2: return val(vm, o, "y");
        case 3: return asAdd(vm, val(vm, o, "y"), val(vm, o, "height"));
        // size, topLeft and bottomRight build a new point at each read, so changing a coordinate
        // of the returned point does not alter the rectangle. The point has to be assigned back.
        case 4: return Value(makePoint(vm, val(vm, o, "width"), val(vm, o, "height")));
        case 5: return Value(makePoint(vm, val(vm, o, "x"), val(vm, o, "y")));
        case 6: return Value(makePoint(vm, asAdd(vm, val(vm, o, "x"), val(vm, o, "width")),
                                       asAdd(vm, val(vm, o, "y"), val(vm, o, "height"))));
    }
    return Value();
}
Value rectSet(Vm& vm, Value self, Args a, Object* callee) {
    Object* o = self.objectOrNull();
    const Value& v = a[0];
    switch (static_cast<FunctionObject*>(callee)->nativeTag) {
        // Moving the left edge keeps the right edge in place. With x = 10 and width = 20, left = 4
        // gives width 20 + (10 - 4) = 26 and x = 4, so right stays 30. The width has to be
        // computed first, because it needs the old x.
        case 0: put(vm, o, "width", asAdd(vm, val(vm, o, "width"), asSub(vm, val(vm, o, "x"), v))); put(vm, o, "x", v); break;
        // Moving the right edge changes the width only: with x = 10, right = 25 gives width 15. A
        // value left of x gives a negative width, which is stored as it is.
        case 1: put(vm, o, "width", asSub(vm, v, val(vm, o, "x"))); break;
        case 2: put(vm, o, "height", asAdd(vm, val(vm, o, "height"), asSub(vm, val(vm, o, "y"), v))); put(vm, o, "y", v); break;
        case 3: put(vm, o, "height", asSub(vm, v, val(vm, o, "y"))); break;
        case 4: { Object* p = v.objectOrNull(); put(vm, o, "width", val(vm, p, "x")); put(vm, o, "height", val(vm, p, "y")); break; }
        case 5: {
            Object* p = v.objectOrNull();
            // Both coordinates are read once, before any write. As with left and top, the new
            // width and height depend on the old x and y, so the position is written last and the
            // bottom right corner stays put.
            Value px = val(vm, p, "x"), py = val(vm, p, "y");
            put(vm, o, "width", asAdd(vm, val(vm, o, "width"), asSub(vm, val(vm, o, "x"), px)));
            put(vm, o, "height", asAdd(vm, val(vm, o, "height"), asSub(vm, val(vm, o, "y"), py)));
            put(vm, o, "x", px);
            put(vm, o, "y", py);
            break;
        }
        case 6: {
            Object* p = v.objectOrNull();
            put(vm, o, "width", asSub(vm, val(vm, p, "x"), val(vm, o, "x")));
            put(vm, o, "height", asSub(vm, val(vm, p, "y"), val(vm, o, "y")));
            break;
        }
    }
    return Value();
}

// ---- Matrix ---------------------------------------------------------------------------------

struct M { double a, b, c, d, tx, ty; };
// The braces make the six reads run in the order a, b, c, d, tx, ty. A null object or a value that
// is not a number gives NaN in its place.
M matOf(Vm& vm, Object* o) {
    return {num(vm, o, "a"), num(vm, o, "b"), num(vm, o, "c"), num(vm, o, "d"), num(vm, o, "tx"), num(vm, o, "ty")};
}
void setMat(Vm& vm, Object* o, const M& m) {
    put(vm, o, "a", Value(m.a));
    put(vm, o, "b", Value(m.b));
    put(vm, o, "c", Value(m.c));
    put(vm, o, "d", Value(m.d));
    put(vm, o, "tx", Value(m.tx));
    put(vm, o, "ty", Value(m.ty));
}
// Points are transformed as x' = a*x + c*y + tx and y' = b*x + d*y + ty, and the order of the
// operands matters. A translation by 5 followed by a scale of 2 gives tx = 5 * 2 = 10; the scale
// first and then the translation gives tx = 5.
M mul(const M& x, const M& y) {  // x then y
    return {x.a * y.a + x.b * y.c, x.a * y.b + x.b * y.d, x.c * y.a + x.d * y.c,
            x.c * y.b + x.d * y.d, x.tx * y.a + x.ty * y.c + y.tx, x.tx * y.b + x.ty * y.d + y.ty};
}

Value matrixCtor(Vm& vm, Value self, Args a, Object*) {
    Object* o = self.objectOrNull();
    if (!o) return Value();
    // The identity is used only when no argument is given. Otherwise all six properties are
    // written unconverted, including those the call left out.
    if (a.size() == 0) { setMat(vm, o, {1, 0, 0, 1, 0, 0}); return Value(); }
    const char* keys[] = {"a", "b", "c", "d", "tx", "ty"};
    for (int i = 0; i < 6; ++i) put(vm, o, keys[i], a[i]);
    return Value();
}
Value matrixToString(Vm& vm, Value self, Args, Object*) {
    Object* o = self.objectOrNull();
    return Value("(a=" + fmt(vm, val(vm, o, "a")) + ", b=" + fmt(vm, val(vm, o, "b")) + ", c=" + fmt(vm, val(vm, o, "c")) +
                 ", d=" + fmt(vm, val(vm, o, "d")) + ", tx=" + fmt(vm, val(vm, o, "tx")) + ", ty=" + fmt(vm, val(vm, o, "ty")) + ")");
}
Value matrixClone(Vm& vm, Value self, Args, Object*) {
    Object* o = self.objectOrNull();
    Object* r = newOf(vm, "Matrix");
    for (const char* k : {"a", "b", "c", "d", "tx", "ty"}) put(vm, r, k, val(vm, o, k));
    return Value(r);
}
Value matrixIdentity(Vm& vm, Value self, Args, Object*) { setMat(vm, self.objectOrNull(), {1, 0, 0, 1, 0, 0}); return Value(); }
Value matrixConcat(Vm& vm, Value self, Args a, Object*) {
    Object* o = self.objectOrNull();
    Object* m = a[0].objectOrNull();
    if (!o || !m) return Value();
    // Both operands are read and multiplied before anything is written, so a matrix can be
    // concatenated with itself. The argument needs only the six properties; it does not have to be
    // a Matrix.
    setMat(vm, o, mul(matOf(vm, o), matOf(vm, m)));
    return Value();
}
bool isMatrixObject(Vm& vm, Object* o) {
    Object* proto = protoOf(vm, "Matrix");
    int depth = 0;
    // Walks the prototype chain, so instances of script subclasses count as matrices. Scripts can
    // link prototypes into a loop, and the depth limit makes the walk end even then.
    for (Object* p = o ? o->proto() : nullptr; p && depth < 256; p = p->proto(), ++depth)
        if (p == proto) return true;
    return false;
}
Value matrixInvert(Vm& vm, Value self, Args, Object*) {
    Object* o = self.objectOrNull();
    M m = matOf(vm, o);
    double det = m.a * m.d - m.b * m.c;
    // A matrix with determinant zero has no inverse and becomes the identity. A NaN determinant is
    // not equal to 0, so it goes on and gives NaN results.
    if (det == 0) { setMat(vm, o, {1, 0, 0, 1, 0, 0}); return Value(); }
    M r{m.d / det, -m.b / det, -m.c / det, m.a / det, 0, 0};
    // The old translation is moved through the inverted linear part and negated. For a = 2, d = 4,
    // tx = 6, ty = 8 with b and c zero, det is 8, so a = 0.5, d = 0.25, tx = -3 and ty = -2.
    r.tx = -(r.a * m.tx + r.c * m.ty);
    r.ty = -(r.b * m.tx + r.d * m.ty);
    // The reference player moves the translation through the matrix's own methods, which an
    // object that only borrowed invert lacks: its translation becomes NaN.
    if (!isMatrixObject(vm, o)) r.tx = r.ty = vm.toNumber(Value());  // undefined: NaN, 0 before SWF 7
    setMat(vm, o, r);
    return Value();
}
// rotate and scale concatenate through this.concat, so they only act on objects that have one.
Value concatWith(Vm& vm, const Value& self, const M& m) {
    Object* n = newOf(vm, "Matrix");
    setMat(vm, n, m);
    Value arg(n);
    // The method is called by name on the object, so a concat overridden in a script subclass runs
    // here too. The argument list points at the local arg, which must stay alive until the call
    // returns.
    vm.callMethod(self, String("concat"), Args{&arg, 1});
    return Value();
}
Value matrixRotate(Vm& vm, Value self, Args a, Object*) {
    double ang = argNumber(vm, a, 0, NAN);
    double c = mathCos(ang), s = mathSin(ang);
    // With this layout (1, 0) maps to (cos, sin), so a positive angle turns from the x axis
    // towards the y axis, which is clockwise on a stage whose y grows downwards.
    return concatWith(vm, self, {c, s, -s, c, 0, 0});
}
Value matrixScale(Vm& vm, Value self, Args a, Object*) {
    // Since the scale is concatenated after the existing matrix, it also scales the translation:
    // tx = 10 with a scale of 2 becomes 20.
    return concatWith(vm, self, {argNumber(vm, a, 0, NAN), 0, 0, argNumber(vm, a, 1, NAN), 0, 0});
}
Value matrixTranslate(Vm& vm, Value self, Args a, Object*) {
    Object* o = self.objectOrNull();
    // Unlike rotate and scale, this writes the two properties directly and needs no concat method
    // on the object.
    put(vm, o, "tx", Value(num(vm, o, "tx") + argNumber(vm, a, 0, NAN)));
    put(vm, o, "ty", Value(num(vm, o, "ty") + argNumber(vm, a, 1, NAN)));
    return Value();
}
Value matrixCreateBox(Vm& vm, Value self, Args a, Object* callee) {
    Object* o = self.objectOrNull();
    // Works through the matrix's own methods in the reference player: other objects keep
    // their scale and rotation; createBox still sets their translation, createGradientBox
    // nothing.
    bool gradient = static_cast<FunctionObject*>(callee)->nativeTag;
    if (!isMatrixObject(vm, o)) {
        if (!o || gradient) return Value();
        put(vm, o, "tx", a.has(3) ? a[3] : Value(0));
        put(vm, o, "ty", a.has(4) ? a[4] : Value(0));
        return Value();
    }
    double sx = argNumber(vm, a, 0, NAN), sy = argNumber(vm, a, 1, NAN);
    // createBox takes a missing rotation as NaN, createGradientBox as 0.
    double r = gradient && !a.has(2) ? 0 : vm.toNumber(a[2]);
    // The translation stays unconverted and may be a string; only a missing argument becomes 0.
    Value tx = a.has(3) ? a[3] : Value(0), ty = a.has(4) ? a[4] : Value(0);
    if (gradient) {
        // After the division a width of 819.2 gives a scale of 0.5. The translation below uses the
        // undivided argument again, moving the origin to the middle of the box: tx = 0 becomes
        // 409.6. It is added with asAdd, so a string tx concatenates instead.
        sx /= 1638.4;
        sy /= 1638.4;
        tx = asAdd(vm, tx, Value(argNumber(vm, a, 0, NAN) / 2));
        ty = asAdd(vm, ty, Value(argNumber(vm, a, 1, NAN) / 2));
    }
    // For createBox without a rotation, r is NaN from SWF 7 on. It then fails the comparison with
    // 0 below, and all four of a, b, c and d become NaN.
    double c = mathCos(r), s = mathSin(r);
    // Without a rotation the scales are taken as they are (not multiplied by sin 0).
    if (r == 0) setMat(vm, o, {sx, 0, 0, sy, 0, 0});
    else setMat(vm, o, {sx * c, sy * s, -sx * s, sy * c, 0, 0});
    // setMat has just written zeros to tx and ty, so the real values must follow it. They go in
    // separately because M holds only numbers, while these may be strings.
    put(vm, o, "tx", tx);
    put(vm, o, "ty", ty);
    return Value();
}
Value matrixTransformPoint(Vm& vm, Value self, Args a, Object* callee) {
    M m = matOf(vm, self.objectOrNull());
    Object* p = a[0].objectOrNull();
    double x = num(vm, p, "x"), y = num(vm, p, "y");
    bool delta = static_cast<FunctionObject*>(callee)->nativeTag;
    // deltaTransformPoint (tag 1) leaves the translation out, as suits distances and directions.
    // With a = 2, c = 0, tx = 5 and x = 3, transformPoint gives 11 and deltaTransformPoint gives
    // 6.
    double nx = m.a * x + m.c * y + (delta ? 0 : m.tx), ny = m.b * x + m.d * y + (delta ? 0 : m.ty);
    return Value(makePoint(vm, Value(nx), Value(ny)));
}

// ---- Color (SWF 5 colour transforms of a clip) ----------------------------------------------

DisplayNode* colorTarget(Vm& vm, const Value& self) {
    Object* o = self.objectOrNull();
    if (!o) return nullptr;
    // The target is resolved anew on each call and nothing is cached, so a Color made from a path
    // acts on whichever clip the path names at that moment. A missing target gives nullptr, and
    // the Color methods then do nothing and return undefined.
    Value t = vm.get(o, String("target"));
    if (t.isNullish()) return nullptr;
    if (DisplayNode* n = vm.nodeOf(t)) return n;
    // Anything else names the clip by its path; objects are asked for their string each time.
    return vm.resolveTargetPath(vm.toString(t), vm.currentTarget());
}
Value colorCtor(Vm& vm, Value self, Args a, Object*) {
    // Like the target, the new object's __proto__ is read-only.
    Object* o = self.objectOrNull();
    if (o) {
        // The argument is stored without being resolved or checked, so the clip need not exist yet
        // when the Color is created.
        vm.define(o, "target", a[0], DontEnum | DontDelete | ReadOnly);
        o->setProtoReadOnly(true);
    }
    return Value();
}
Value colorGetRgb(Vm& vm, Value self, Args, Object*) {
    DisplayNode* n = colorTarget(vm, self);
    if (!n) return Value();
    auto ct = n->colorTransform();
    // Only the offsets are reported, each cut to its low eight bits, so an offset of -1 reads as
    // 255 and 256 as 0. The multipliers play no part: a clip tinted purely by multipliers reads as
    // 0.
    std::uint32_t r = toUint32(ct.rb) & 255, g = toUint32(ct.gb) & 255, b = toUint32(ct.bb) & 255;
    return Value(static_cast<double>((r << 16) | (g << 8) | b));
}
Value colorSetRgb(Vm& vm, Value self, Args a, Object*) {
    DisplayNode* n = colorTarget(vm, self);
    if (!n) return Value();
    std::uint32_t v = toUint32(argNumber(vm, a, 0, NAN));
    auto ct = n->colorTransform();
    // With the colour multipliers at 0 the clip's own colours vanish and the offsets alone remain:
    // 0xFF8000 sets rb = 255, gb = 128 and bb = 0. The alpha pair is left as it was, so
    // transparency survives.
    ct.ra = ct.ga = ct.ba = 0;
    ct.rb = (v >> 16) & 255;
    ct.gb = (v >> 8) & 255;
    ct.bb = v & 255;
    n->setColorTransform(ct);
    return Value();
}
Value colorGetTransform(Vm& vm, Value self, Args, Object*) {
    DisplayNode* n = colorTarget(vm, self);
    if (!n) return Value();
    auto ct = n->colorTransform();
    // The result is a plain copy. Changing its properties has no effect on the clip until it is
    // passed to setTransform.
    Object* o = vm.newObject();
    const std::pair<const char*, double> kv[] = {{"ra", ct.ra}, {"rb", ct.rb}, {"ga", ct.ga}, {"gb", ct.gb},
                                                 {"ba", ct.ba}, {"bb", ct.bb}, {"aa", ct.aa}, {"ab", ct.ab}};
    for (auto& p : kv) put(vm, o, p.first, Value(p.second));
    return Value(o);
}
// The clip keeps its colour transform in 16-bit fields (multipliers in 8.8 fixed point);
// values out of their range wrap as they do in the reference player.
double wrapPercent(double percent) {
    // The value is stored in steps of 100/256 percent, so 50.1 becomes 128.256, is cut to 128 and
    // reads back as 50. Past the 16-bit range it wraps: 12800 percent is 32768, which turns into
    // -32768 and reads back as -12800.
    std::int32_t fixed = toInt32(percent * 256 / 100);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(fixed & 0xFFFF)) * 100.0 / 256.0;
}
double wrapOffset(double v) {
    // Keeps the low 16 bits as a signed number: 255 stays 255, while 40000 becomes 40000 - 65536 =
    // -25536. Any fraction is dropped.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(toInt32(v) & 0xFFFF));
}
Value colorSetTransform(Vm& vm, Value self, Args a, Object*) {
    DisplayNode* n = colorTarget(vm, self);
    Object* t = a[0].objectOrNull();
    if (!n || !t) return Value();
    auto ct = n->colorTransform();
    // The two lists must keep the same order, multiplier before offset for each channel, because
    // the loop picks wrapPercent for even indexes and wrapOffset for odd ones.
    double* fields[] = {&ct.ra, &ct.rb, &ct.ga, &ct.gb, &ct.ba, &ct.bb, &ct.aa, &ct.ab};
    const char* keys[] = {"ra", "rb", "ga", "gb", "ba", "bb", "aa", "ab"};
    for (int i = 0; i < 8; ++i) {
        // A property the object lacks leaves that part of the clip's transform as it is, so {rb:
        // 255} changes the red offset alone. A property that is present but not numeric counts as
        // 0.
        if (!vm.has(t, String(keys[i]))) continue;
        double d = vm.toNumber(vm.get(t, String(keys[i])));
        if (std::isnan(d)) d = 0;
        *fields[i] = i % 2 == 0 ? wrapPercent(d) : wrapOffset(d);
    }
    // The changes are collected in a local copy and applied to the clip once, after all eight
    // properties have been read.
    n->setColorTransform(ct);
    return Value();
}

// Serves as the constructor of the inert classes, so that scripts can still use new on them
// without an effect.
Value geomNoop(Vm&, Value, Args, Object*) { return Value(); }

FunctionObject* cls(Vm& vm, Object* owner, const char* name, NativeFn ctor) {
    Object* proto = vm.newObject();
    FunctionObject* f = makeClass(vm, owner, name, ctor, nullptr, proto);
    // protoOf, and through it newOf, depends on this entry. A class set up without it would have
    // its natively created instances fall back to Object.prototype and lack their methods.
    vm.namedRoots[std::string("geom.") + name] = proto;
    return f;
}

// The geometry classes are written in ActionScript in the reference player, so their
// methods are ordinary enumerable properties.
void method(Vm& vm, Object* proto, const char* name, NativeFn fn, int tag = 0) {
    // The tag is stored in the function object and read back by the native as nativeTag, which
    // lets one native stand behind several methods.
    vm.define(proto, name, Value(vm.newNative(fn, 0, nullptr, tag)), 0);
}

void accessor(Vm& vm, Object* proto, const char* name, NativeFn get, NativeFn set, int tag) {
    Property& p = proto->props().add(String(name), Value(), 0);
    p.getter = vm.newNative(get, 0, nullptr, tag);
    // Without a set function the property has a null setter, as with Point's length.
    Object* s = set ? vm.newNative(set, 0, nullptr, tag) : nullptr;
    proto->props().find(name, true)->setter = s;
}

Object* protoOfFn(Vm& vm, FunctionObject* f) { return vm.get(f, String("prototype")).objectOrNull(); }

}  // namespace

Object* geomPrototype(Vm& vm, const char* cls) { return protoOf(vm, cls); }
Object* makeGeomPoint(Vm& vm, const Value& x, const Value& y) { return makePoint(vm, x, y); }
Object* makeGeomRectangle(Vm& vm, double x, double y, double w, double h) { return makeRect(vm, x, y, w, h); }
Object* makeGeomMatrix(Vm& vm, const double m[6]) {
    Object* o = newOf(vm, "Matrix");
    // The array order is a, b, c, d, tx, ty, the same as in readMatrix, so the two can be used as
    // a pair.
    setMat(vm, o, {m[0], m[1], m[2], m[3], m[4], m[5]});
    return o;
}
void readMatrix(Vm& vm, Object* o, double m[6]) {
    // All six conversions finish before the output array is touched. A null object fills it with
    // NaN, so callers that need finite numbers have to check them.
    M x = matOf(vm, o);
    const double v[6] = {x.a, x.b, x.c, x.d, x.tx, x.ty};
    for (int i = 0; i < 6; ++i) m[i] = v[i];
}

void installGeom(Vm& vm) {
    Object* g = vm.global();
    // An existing flash object is reused, since replacing it would drop any packages already
    // defined on it.
    Object* flash = vm.get(g, String("flash")).objectOrNull();
    if (!flash) {
        flash = vm.newObject();
        // Hidden from older movies only once every package is in (installBuiltins): lookups
        // made while installing must find this same object whatever the movie's version.
        vm.define(g, "flash", Value(flash), DontEnum);
    }
    Object* geom = vm.newObject();
    vm.define(flash, "geom", Value(geom), DontEnum);

    FunctionObject* point = cls(vm, geom, "Point", pointCtor);
    Object* pp = protoOfFn(vm, point);
    method(vm, pp, "toString", pointToString);
    method(vm, pp, "clone", pointClone);
    method(vm, pp, "add", pointAdd, 0);
    method(vm, pp, "subtract", pointAdd, 1);
    method(vm, pp, "equals", pointEquals);
    method(vm, pp, "normalize", pointNormalize);
    method(vm, pp, "offset", pointOffset);
    accessor(vm, pp, "length", pointLength, nullptr, 0);
    // distance, interpolate and polar are static: they go on the constructor function itself, not
    // on the prototype.
    method(vm, point, "distance", pointDistance);
    method(vm, point, "interpolate", pointInterpolate);
    method(vm, point, "polar", pointPolar);

    FunctionObject* rect = cls(vm, geom, "Rectangle", rectCtor);
    Object* rp = protoOfFn(vm, rect);
    method(vm, rp, "toString", rectToString);
    method(vm, rp, "clone", rectClone);
    method(vm, rp, "isEmpty", rectIsEmpty);
    method(vm, rp, "setEmpty", rectSetEmpty);
    method(vm, rp, "contains", rectContains);
    method(vm, rp, "containsPoint", rectContainsPoint);
    method(vm, rp, "containsRectangle", rectContainsRect);
    method(vm, rp, "equals", rectEquals);
    method(vm, rp, "inflate", rectInflate, 0);
    method(vm, rp, "inflatePoint", rectInflate, 1);
    method(vm, rp, "offset", rectOffset, 0);
    method(vm, rp, "offsetPoint", rectOffset, 1);
    method(vm, rp, "intersection", rectIntersection, 0);
    method(vm, rp, "intersects", rectIntersection, 1);
    method(vm, rp, "union", rectIntersection, 2);
    // The position in this list becomes the accessor's tag, which rectGet and rectSet switch on.
    // Reordering the names without changing both switches would connect them to the wrong edges.
    const char* rnames[] = {"left", "right", "top", "bottom", "size", "topLeft", "bottomRight"};
    for (int i = 0; i < 7; ++i) accessor(vm, rp, rnames[i], rectGet, rectSet, i);

    FunctionObject* matrix = cls(vm, geom, "Matrix", matrixCtor);
    Object* mp = protoOfFn(vm, matrix);
    method(vm, mp, "toString", matrixToString);
    method(vm, mp, "clone", matrixClone);
    method(vm, mp, "identity", matrixIdentity);
    method(vm, mp, "concat", matrixConcat);
    method(vm, mp, "invert", matrixInvert);
    method(vm, mp, "rotate", matrixRotate);
    method(vm, mp, "scale", matrixScale);
    method(vm, mp, "translate", matrixTranslate);
    method(vm, mp, "createBox", matrixCreateBox, 0);
    method(vm, mp, "createGradientBox", matrixCreateBox, 1);
    method(vm, mp, "transformPoint", matrixTransformPoint, 0);
    method(vm, mp, "deltaTransformPoint", matrixTransformPoint, 1);

    installTransform(vm, geom);

    // Color is a global class outside flash.geom. It is made with makeClass directly and not with
    // cls, so it has no entry that protoOf could find.
    FunctionObject* color = makeClass(vm, g, "Color", colorCtor, nullptr);
    Object* colp = protoOfFn(vm, color);
    method(vm, colp, "getRGB", colorGetRgb);
    method(vm, colp, "setRGB", colorSetRgb);
    method(vm, colp, "getTransform", colorGetTransform);
    method(vm, colp, "setTransform", colorSetTransform);

    installTextFormat(vm);  // text_field.cpp

    // Classes whose objects need parts of the player we do not have here (camera, network,
    // printing, bitmaps, filters): present, so that scripts find them, but inert.
    for (const char* n : {"Accessibility", "CustomActions", "System.IME"}) (void)n;
    Object* accessibility = vm.newObject();
    accessibility->setProtoReadOnly(true);
    vm.define(g, "Accessibility", Value(accessibility), DontEnum);
    vm.define(g, "CustomActions", Value(vm.newObject()), DontEnum);
    // flash.automation: testing hooks of the authoring tool, inert classes.
    Object* automation = vm.newObject();
    vm.define(flash, "automation", Value(automation), DontEnum);
    for (const char* c : {"Configuration", "ActionGenerator", "StageCapture"}) makeClass(vm, automation, c, geomNoop, nullptr);
    for (const char* pkg : {"display", "external", "filters", "net", "text"}) {
        // Each package object is attached to flash before its classes are installed into it. The
        // net package gets no classes in this loop.
        Object* p = vm.newObject();
        vm.define(flash, pkg, Value(p), DontEnum);
        if (std::string(pkg) == "display") installBitmapData(vm, p);
        if (std::string(pkg) == "external") installExternalInterface(vm, p);
        // new TextRenderer() gives undefined.
        if (std::string(pkg) == "text") makeClass(vm, p, "TextRenderer", geomNoop, geomNoop);
        if (std::string(pkg) == "filters")
            for (const char* f : {"BevelFilter", "BitmapFilter", "BlurFilter", "ColorMatrixFilter", "ConvolutionFilter",
                                  "DisplacementMapFilter", "DropShadowFilter", "GlowFilter", "GradientBevelFilter",
                                  "GradientGlowFilter"})
                makeClass(vm, p, f, geomNoop, nullptr);
    }
    installDevices(vm);  // after the packages: FileReference goes into flash.net
}

}  // namespace avm1
