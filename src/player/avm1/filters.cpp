/*
 * Gives scripts the flash.filters classes and the visual properties of display nodes (filters,
 * blendMode, scrollRect and so on). One object type holds the values for all nine filter kinds,
 * and tables say which properties a kind exposes, so shared native constructors, getters and
 * setters find their kind or property in the function's tag. Assigning a node's filters turns
 * script objects into render records held in its VisualEffects; reading them builds new script
 * objects from those records. installFilters has to run first for filters made here to get their
 * class prototypes, since they are looked up among the roots it registers.
 */
#include "avm1/filters.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "avm1/bitmap_pixels.h"
#include "avm1/builtins.h"
#include "avm1/convert.h"
#include "avm1/geom.h"
#include "render/effects.h"

namespace avm1 {

namespace render = flash::render;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The order is relied on in three places: it indexes the table in classInfo, it is the tag stored
// in the constructors, and fromRecord casts the index of a render::Filter variant straight to it.
// Reordering or inserting a kind means changing the table and the variant in step. Count also ends
// the install loop.
enum class FKind : std::uint8_t {
    DropShadow, Blur, Glow, Bevel, GradientGlow, Convolution, ColorMatrix, GradientBevel, DisplacementMap, Count
};

// Every property a filter class may have; each class lists its own, in constructor order.
enum Prop : int {
    // These numbers index kPropNames and are stored as tags in the accessor functions, so a new
    // entry needs its name at the same position there and a case in both getProp and setProp.
    PDistance, PAngle, PColor, PAlpha, PHighlightColor, PHighlightAlpha, PShadowColor, PShadowAlpha,
    PBlurX, PBlurY, PStrength, PQuality, PInner, PKnockout, PHideObject, PType, PColors, PAlphas,
    PRatios, PMatrixX, PMatrixY, PMatrix, PDivisor, PBias, PPreserveAlpha, PClamp, PMapBitmap,
    PMapPoint, PComponentX, PComponentY, PScaleX, PScaleY, PMode, PCount
};

// Indexed by Prop, so it must keep that enum's order; a swapped pair would install accessors under
// each other's names.
const char* const kPropNames[PCount] = {
    "distance", "angle", "color", "alpha", "highlightColor", "highlightAlpha", "shadowColor", "shadowAlpha",
    "blurX", "blurY", "strength", "quality", "inner", "knockout", "hideObject", "type", "colors", "alphas",
    "ratios", "matrixX", "matrixY", "matrix", "divisor", "bias", "preserveAlpha", "clamp", "mapBitmap",
    "mapPoint", "componentX", "componentY", "scaleX", "scaleY", "mode"};

// The position of a property in props is also the position of its constructor argument, so sorting
// a list would change what scripts pass.
struct ClassInfo {
    const char* name;
    std::vector<Prop> props;
};

// Expects a kind below Count, because the index is not checked. The table is built once, on the
// first call, and callers may keep the reference.
const ClassInfo& classInfo(FKind k) {
    static const ClassInfo infos[] = {
        {"DropShadowFilter", {PDistance, PAngle, PColor, PAlpha, PBlurX, PBlurY, PStrength, PQuality, PInner,
                              PKnockout, PHideObject}},
        {"BlurFilter", {PBlurX, PBlurY, PQuality}},
        {"GlowFilter", {PColor, PAlpha, PBlurX, PBlurY, PStrength, PQuality, PInner, PKnockout}},
        {"BevelFilter", {PDistance, PAngle, PHighlightColor, PHighlightAlpha, PShadowColor, PShadowAlpha, PBlurX,
                         PBlurY, PStrength, PQuality, PType, PKnockout}},
        {"GradientGlowFilter", {PDistance, PAngle, PColors, PAlphas, PRatios, PBlurX, PBlurY, PStrength, PQuality,
                                PType, PKnockout}},
        {"ConvolutionFilter", {PMatrixX, PMatrixY, PMatrix, PDivisor, PBias, PPreserveAlpha, PClamp, PColor,
                               PAlpha}},
        {"ColorMatrixFilter", {PMatrix}},
        {"GradientBevelFilter", {PDistance, PAngle, PColors, PAlphas, PRatios, PBlurX, PBlurY, PStrength, PQuality,
                                 PType, PKnockout}},
        {"DisplacementMapFilter", {PMapBitmap, PMapPoint, PComponentX, PComponentY, PScaleX, PScaleY, PMode,
                                   PColor, PAlpha}},
    };
    return infos[static_cast<int>(k)];
}

// A filter object: the values of one filter as scripts see them.
class FilterObject : public NativeObject {
public:
    FilterObject(Object* proto, FKind k) : NativeObject(proto), kind(k) { setDefaults(); }
    const char* nativeClass() const override { return classInfo(kind).name; }

    FKind kind;
    // Fields are shared by all kinds, and a kind simply ignores those it does not list. Numbers
    // are kept as double, the script's number type, and narrowed only in toRecord.
    double distance = 4, angle = 45, color = 0, alpha = 1;
    double highlightColor = 0xFFFFFF, highlightAlpha = 1, shadowColor = 0, shadowAlpha = 1;
    double blurX = 4, blurY = 4, strength = 1, quality = 1;
    bool inner = false, knockout = false, hideObject = false;
    std::string type = "inner";
    // In gradients, colors decides the length of alphas and ratios. matrix serves both the
    // convolution and the colour matrix kinds.
    std::vector<double> colors, alphas, ratios, matrix;
    double matrixX = 0, matrixY = 0, divisor = 1, bias = 0;
    bool preserveAlpha = true, clamp = true;
    // A reference to a script object, so it has to be reported in trace.
    Value mapBitmap;
    double mapX = 0, mapY = 0;  // mapPoint, whole numbers
    double componentX = 0, componentY = 0, scaleX = 0, scaleY = 0;
    std::string mode = "wrap";

    // Runs in the constructor after the member initializers and changes only what differs for a
    // kind; the rest keep the values written at the fields.
    void setDefaults() {
        switch (kind) {
        case FKind::Glow:
            color = 0xFF0000;
            blurX = blurY = 6;
            strength = 2;
            break;
        case FKind::ColorMatrix:
            // The identity: four rows of five, with ones at indices 0, 6, 12 and 18, so each
            // channel maps to itself and nothing is added.
            matrix = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
            break;
        case FKind::Convolution:
        case FKind::DisplacementMap:
            // With colour 0 this makes the default fill fully transparent, while the other kinds
            // start at alpha 1.
            alpha = 0;
            break;
        default:
            break;
        }
    }
    // Copies the values but not kind or prototype, which filterClone hands to the constructor. A
    // field added to the class must be added here too, or clones silently fall back to its
    // default.
    void copyFrom(const FilterObject& o) {
        distance = o.distance, angle = o.angle, color = o.color, alpha = o.alpha;
        highlightColor = o.highlightColor, highlightAlpha = o.highlightAlpha;
        shadowColor = o.shadowColor, shadowAlpha = o.shadowAlpha;
        blurX = o.blurX, blurY = o.blurY, strength = o.strength, quality = o.quality;
        inner = o.inner, knockout = o.knockout, hideObject = o.hideObject, type = o.type;
        colors = o.colors, alphas = o.alphas, ratios = o.ratios, matrix = o.matrix;
        matrixX = o.matrixX, matrixY = o.matrixY, divisor = o.divisor, bias = o.bias;
        preserveAlpha = o.preserveAlpha, clamp = o.clamp;
        mapBitmap = o.mapBitmap, mapX = o.mapX, mapY = o.mapY;
        componentX = o.componentX, componentY = o.componentY, scaleX = o.scaleX, scaleY = o.scaleY;
        mode = o.mode;
    }
    void trace(Marker& m) override {
        Object::trace(m);
        // mapBitmap is the one script value this class adds; without the mark, a bitmap reachable
        // only through the filter could be collected while still in use.
        m.mark(mapBitmap);
    }
    std::size_t footprint() const override {
        // An estimate: a flat 256 bytes for the fixed fields plus 8 for each stored double.
        return Object::footprint() + 256 + 8 * (colors.size() + alphas.size() + ratios.size() + matrix.size());
    }
};

// Returns null for non-objects and for objects that are not filters. Going through nativeSelf lets
// it also accept an object that received its filter as a native part in filterCall.
FilterObject* asFilter(const Value& v) {
    Object* o = nativeSelf(v.objectOrNull());
    return o ? dynamic_cast<FilterObject*>(o) : nullptr;
}

// NaN fails both comparisons and comes back unchanged, so callers must deal with it first;
// infinities land on the nearer bound.
double clampD(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Colours are 24-bit unsigned, as the reference player keeps them.
double colorValue(Vm& vm, const Value& v) {
    double d = vm.toNumber(v);
    if (!std::isfinite(d)) return 0;
    // Wraps to 32 bits before masking, because casting a negative or too large double to an
    // unsigned integer is undefined. For example -1 becomes 4294967295 and then 0xFFFFFF, and
    // 0x1FF0000 becomes 0xFF0000.
    double m = std::fmod(std::trunc(d), 4294967296.0);
    if (m < 0) m += 4294967296.0;
    return static_cast<double>(static_cast<std::uint32_t>(m) & 0xFFFFFFu);
}

// Anything but an array gives an empty list, the same as an empty array, so setProp checks for an
// array before calling. At most 1024 elements are read, which bounds the work for a script that
// sets a huge length. Elements may come out as NaN, and callers replace those.
std::vector<double> numberArray(Vm& vm, const Value& v) {
    std::vector<double> out;
    Object* o = v.objectOrNull();
    if (!o || o->kind() != ObjKind::Array) return out;
    auto* a = static_cast<ArrayObject*>(o);
    std::uint32_t n = std::min<std::uint32_t>(a->length, 1024);
    for (std::uint32_t i = 0; i < n; ++i) out.push_back(vm.toNumber(a->at(vm, i)));
    return out;
}

// Builds a new array on each call, so a script that changes an element of filter.colors changes
// only its own copy; it has to assign the array back to affect the filter.
Value arrayOf(Vm& vm, const std::vector<double>& v) {
    std::vector<Value> elems;
    elems.reserve(v.size());
    for (double d : v) elems.emplace_back(d);
    return Value(vm.newArray(std::move(elems)));
}

// Falls back to the plain object prototype when no geom.Point is registered, so the script still
// gets an object with x and y.
Value pointValue(Vm& vm, double x, double y) {
    auto it = vm.namedRoots.find("geom.Point");
    Object* pt = vm.make<Object>(it == vm.namedRoots.end() ? vm.protos.object : it->second);
    vm.set(pt, String("x"), Value(x));
    vm.set(pt, String("y"), Value(y));
    return Value(pt);
}

// mapPoint takes the x and y of any object that has both, as 32-bit integers; anything else
// gives (0, 0). A coordinate whose conversion throws becomes the smallest integer, the other
// one is still read, and the first error then goes on to the script.
void setMapPoint(Vm& vm, FilterObject& f, const Value& v) {
    Object* o = v.objectOrNull();
    const bool hasX = o && vm.has(o, String("x")), hasY = o && vm.has(o, String("y"));
    double x = 0, y = 0;
    bool threw = false;
    ScriptThrow first;
    // Reads one coordinate and holds back a script error instead of letting it escape, so that
    // both reads take place. Only the first error is kept.
    auto read = [&](bool present, const char* name, double& out) {
        if (!present) return;
        try {
            out = toInt32(vm.toNumber(vm.get(o, String(name))));
        } catch (const ScriptThrow& t) {
            out = -2147483648.0;
            if (!threw) first = t;
            threw = true;
        }
    };
    read(hasX, "x", x);
    struct Hold {  // the error stays alive while y is read, however that ends
        Vm& vm;
        bool on;
        // on is a copy taken before y is read, so an error from y alone does not pop an entry that
        // was never pushed.
        ~Hold() { if (on) vm.keepAlive.pop_back(); }
    } hold{vm, threw};
    if (threw) vm.keepAlive.push_back(first.value);
    read(hasY, "y", y);
    // Both coordinates must be present: {x: 5} reads 5 and then stores (0, 0).
    if (!(hasX && hasY)) x = y = 0;
    f.mapX = x;
    f.mapY = y;
    // Thrown only after mapX and mapY are stored, so a script that catches the error sees the new
    // point on the filter.
    if (threw) throw first;
}

Value getProp(Vm& vm, FilterObject& f, Prop p) {
    switch (p) {
    case PDistance: return Value(f.distance);
    case PAngle: return Value(f.angle);
    case PColor: return Value(f.color);
    case PAlpha: return Value(f.alpha);
    case PHighlightColor: return Value(f.highlightColor);
    case PHighlightAlpha: return Value(f.highlightAlpha);
    case PShadowColor: return Value(f.shadowColor);
    case PShadowAlpha: return Value(f.shadowAlpha);
    case PBlurX: return Value(f.blurX);
    case PBlurY: return Value(f.blurY);
    case PStrength: return Value(f.strength);
    case PQuality: return Value(f.quality);
    case PInner: return Value(f.inner);
    case PKnockout: return Value(f.knockout);
    case PHideObject: return Value(f.hideObject);
    case PType: return Value(f.type);
    case PColors: return arrayOf(vm, f.colors);
    case PAlphas: return arrayOf(vm, f.alphas);
    case PRatios: return arrayOf(vm, f.ratios);
    case PMatrixX: return Value(f.matrixX);
    case PMatrixY: return Value(f.matrixY);
    case PMatrix: return arrayOf(vm, f.matrix);
    case PDivisor: return Value(f.divisor);
    case PBias: return Value(f.bias);
    case PPreserveAlpha: return Value(f.preserveAlpha);
    case PClamp: return Value(f.clamp);
    case PMapBitmap: return f.mapBitmap;
    case PMapPoint: return pointValue(vm, f.mapX, f.mapY);
    case PComponentX: return Value(f.componentX);
    case PComponentY: return Value(f.componentY);
    case PScaleX: return Value(f.scaleX);
    case PScaleY: return Value(f.scaleY);
    case PMode: return Value(f.mode);
    case PCount: break;
    }
    return Value();
}

// Gradient arrays follow the colours: alphas and ratios get as many entries as there are colours.
void fitGradient(FilterObject& f) {
    size_t n = f.colors.size();
    // Missing alphas are opaque and missing ratios are 0, while surplus entries are cut. With
    // three colours and alphas [0.5], the alphas become [0.5, 1, 1].
    f.alphas.resize(n, 1);
    f.ratios.resize(n, 0);
}

// Works in two passes: the first converts numeric properties once and drops NaN, the second limits
// and stores the value. Accessors and constructors both come through here, so these limits hold
// for what scripts set by either way, and toRecord relies on them when narrowing.
void setProp(Vm& vm, FilterObject& f, Prop p, const Value& v) {
    double d = 0;
    bool finite = false;
    switch (p) {
    // These properties are not plain numbers and do their own conversion below; a number
    // conversion here would turn a string such as "outer" into NaN and lose the assignment.
    case PColors: case PAlphas: case PRatios: case PMatrix: case PType: case PMode: case PMapBitmap:
    case PMapPoint: case PInner: case PKnockout: case PHideObject: case PPreserveAlpha: case PClamp:
        break;
    default:
        d = vm.toNumber(v);
        finite = std::isfinite(d);
        if (std::isnan(d)) return;  // a NaN assignment leaves the value
        break;
    }
    switch (p) {
    case PDistance: f.distance = finite ? d : 0; break;
    // fmod keeps the sign, so 450 becomes 90 and -450 becomes -90. An infinite angle is stored as
    // 0.
    case PAngle: f.angle = finite ? std::fmod(d, 360.0) : 0; break;
    case PColor: f.color = colorValue(vm, v); break;
    case PHighlightColor: f.highlightColor = colorValue(vm, v); break;
    case PShadowColor: f.shadowColor = colorValue(vm, v); break;
    case PAlpha: f.alpha = clampD(d, 0, 1); break;
    case PHighlightAlpha: f.highlightAlpha = clampD(d, 0, 1); break;
    case PShadowAlpha: f.shadowAlpha = clampD(d, 0, 1); break;
    case PBlurX: f.blurX = clampD(d, 0, 255); break;
    case PBlurY: f.blurY = clampD(d, 0, 255); break;
    case PStrength: f.strength = clampD(d, 0, 255); break;
    // A whole number from 0 to 15, rounded down, so 2.9 gives 2. It becomes the number of passes
    // in the render record.
    case PQuality: f.quality = std::floor(clampD(d, 0, 15)); break;
    case PInner: f.inner = vm.toBool(v); break;
    case PKnockout: f.knockout = vm.toBool(v); break;
    case PHideObject: f.hideObject = vm.toBool(v); break;
    case PType: {
        std::string t = vm.toString(v).str();
        // An unknown word, or a known one in other letter case, leaves the current type as it is.
        if (t == "inner" || t == "outer" || t == "full") f.type = t;
        break;
    }
    case PColors:
        // A value that is not an array is ignored, not treated as an empty list; the other list
        // properties do the same.
        if (v.objectOrNull() && v.objectOrNull()->kind() == ObjKind::Array) {
            f.colors.clear();
            for (double c : numberArray(vm, v)) f.colors.push_back(colorValue(vm, Value(c)));
            fitGradient(f);
        }
        break;
    case PAlphas:
        if (v.objectOrNull() && v.objectOrNull()->kind() == ObjKind::Array) {
            f.alphas.clear();
            for (double a : numberArray(vm, v)) f.alphas.push_back(std::isnan(a) ? 1 : clampD(a, 0, 1));
            // Cut or padded to the number of colours already set. Alphas assigned while there are
            // no colours are therefore dropped, which is why colors comes before alphas and ratios
            // in the class lists.
            f.alphas.resize(f.colors.size(), 1);
        }
        break;
    case PRatios:
        if (v.objectOrNull() && v.objectOrNull()->kind() == ObjKind::Array) {
            f.ratios.clear();
            for (double r : numberArray(vm, v)) f.ratios.push_back(std::isnan(r) ? 0 : clampD(r, 0, 255));
            f.ratios.resize(f.colors.size(), 0);
        }
        break;
    // Whole numbers up to 15 on each side keep the matrix that toRecord allocates to at most 225
    // entries.
    case PMatrixX: f.matrixX = std::floor(clampD(d, 0, 15)); break;
    case PMatrixY: f.matrixY = std::floor(clampD(d, 0, 15)); break;
    case PMatrix:
        if (v.objectOrNull() && v.objectOrNull()->kind() == ObjKind::Array) {
            f.matrix = numberArray(vm, v);
            // A colour matrix has exactly 20 entries. A convolution matrix keeps the length it was
            // given, and toRecord fits it to matrixX by matrixY, so the size and the values can be
            // set in either order.
            if (f.kind == FKind::ColorMatrix) f.matrix.resize(20, 0);
            for (double& m : f.matrix)
                if (std::isnan(m)) m = 0;
        }
        break;
    case PDivisor: f.divisor = d; break;
    case PBias: f.bias = d; break;
    case PPreserveAlpha: f.preserveAlpha = vm.toBool(v); break;
    case PClamp: f.clamp = vm.toBool(v); break;
    // A value that is not an object clears the map. The object is not checked to be a bitmap here;
    // toRecord looks for pixels when the filter is assigned to a node.
    case PMapBitmap: f.mapBitmap = v.isObject() ? v : Value(); break;
    case PMapPoint: setMapPoint(vm, f, v); break;
    // Drops the fraction, and infinities become 0.
    case PComponentX: f.componentX = finite ? std::trunc(d) : 0; break;
    case PComponentY: f.componentY = finite ? std::trunc(d) : 0; break;
    case PScaleX: f.scaleX = clampD(d, -65535, 65535); break;
    case PScaleY: f.scaleY = clampD(d, -65535, 65535); break;
    case PMode: {
        std::string m = vm.toString(v).str();
        if (m == "wrap" || m == "clamp" || m == "ignore" || m == "color") f.mode = m;
        break;
    }
    case PCount: break;
    }
}

// Looks up the prototype that installFilters registered for the kind, or falls back to the plain
// object prototype if there is none.
Object* filterProto(Vm& vm, FKind k) {
    auto it = vm.namedRoots.find(std::string("filters.") + classInfo(k).name);
    return it == vm.namedRoots.end() ? vm.protos.object : it->second;
}

FilterObject* newFilter(Vm& vm, FKind k) { return vm.make<FilterObject>(filterProto(vm, k), k); }

Value filterConstruct(Vm& vm, Value, Args a, Object* callee) {
    auto k = static_cast<FKind>(static_cast<FunctionObject*>(callee)->nativeTag);
    // The constructor's current prototype property is used, so a script that replaced it gets
    // instances with the new one; the registered prototype serves when the property holds no
    // object.
    Value pv = vm.get(callee, String("prototype"));
    Object* proto = pv.objectOrNull();
    auto* f = vm.make<FilterObject>(proto ? proto : filterProto(vm, k), k);
    const ClassInfo& info = classInfo(k);
    // Arguments go through the same rules as assignments, from left to right. Missing ones leave
    // the defaults and extra ones are ignored: BlurFilter(10) sets blurX to 10 and leaves blurY at
    // 4 and quality at 1.
    for (size_t i = 0; i < info.props.size() && i < a.size(); ++i) setProp(vm, *f, info.props[i], a[i]);
    return Value(f);
}

// Run on a plain object (super() in a subclass) the filter becomes that object's native part.
Value filterCall(Vm& vm, Value self, Args a, Object* callee) {
    Object* o = self.objectOrNull();
    // When the target cannot take a native part, a call without new behaves like new and returns a
    // fresh filter.
    if (!takesNativePart(vm, o)) return filterConstruct(vm, self, a, callee);
    auto k = static_cast<FKind>(static_cast<FunctionObject*>(callee)->nativeTag);
    auto* f = vm.make<FilterObject>(filterProto(vm, k), k);
    // Attached before the arguments are converted, so if a conversion throws, the object is
    // already a filter holding the values set so far.
    o->setNativePart(f);
    const ClassInfo& info = classInfo(k);
    for (size_t i = 0; i < info.props.size() && i < a.size(); ++i) setProp(vm, *f, info.props[i], a[i]);
    return self;
}

// Accessor natives: the tag holds the property.
Value filterGet(Vm& vm, Value self, Args, Object* callee) {
    FilterObject* f = asFilter(self);
    if (!f) return Value();
    return getProp(vm, *f, static_cast<Prop>(static_cast<FunctionObject*>(callee)->nativeTag));
}

Value filterSet(Vm& vm, Value self, Args a, Object* callee) {
    FilterObject* f = asFilter(self);
    // Called on something that is not a filter, the setter does nothing, just as the getter gives
    // undefined.
    if (f) setProp(vm, *f, static_cast<Prop>(static_cast<FunctionObject*>(callee)->nativeTag), a[0]);
    return Value();
}

// The new filter has the kind and prototype of the one found by asFilter. Its lists are separate
// copies, so later changes to one filter's colours or matrix leave the other alone.
Value filterClone(Vm& vm, Value self, Args, Object*) {
    FilterObject* f = asFilter(self);
    if (!f) return Value();
    auto* c = vm.make<FilterObject>(f->proto(), f->kind);
    c->copyFrom(*f);
    return Value(c);
}

Value bitmapFilterCtor(Vm&, Value, Args, Object*) { return Value(); }

// ---- records ---------------------------------------------------------------------------------

render::Rgba rgba(double rgb, double alpha) {
    auto c = static_cast<std::uint32_t>(rgb);
    // Adding a half rounds to the nearest step when the cast cuts the fraction: 0.5 gives 128 and
    // 1 gives 255.5, stored as 255.
    double a = clampD(alpha, 0, 1) * 255 + 0.5;
    return render::Rgba{static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                        static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(a)};
}
double rgbOf(const render::Rgba& c) { return static_cast<double>((c.r << 16) | (c.g << 8) | c.b); }
// Alpha comes back in steps of 1/255, so 0.5 set on a node's filter reads as 128/255, about 0.502.
double alphaOf(const render::Rgba& c) { return c.a / 255.0; }
double toRadians(double deg) { return deg * (kPi / 180); }
double toDegrees(double rad) { return rad * (180 / kPi); }

// Fills the part that gradient glow and gradient bevel have in common. Colours and alphas merge
// into one list, and ratios lose their fraction, so 127.9 becomes 127.
void gradientRecord(const FilterObject& f, render::GradientFilter& g) {
    for (size_t i = 0; i < f.colors.size(); ++i) {
        g.colors.push_back(rgba(f.colors[i], i < f.alphas.size() ? f.alphas[i] : 1));
        g.ratios.push_back(static_cast<std::uint8_t>(i < f.ratios.size() ? clampD(f.ratios[i], 0, 255) : 0));
    }
    g.blurX = f.blurX;
    g.blurY = f.blurY;
    g.angle = toRadians(f.angle);
    g.distance = f.distance;
    g.strength = f.strength;
    // The three types become two flags: "inner" sets innerShadow, "full" sets onTop, and "outer"
    // sets neither. bevelType turns them back.
    g.innerShadow = f.type == "inner";
    g.onTop = f.type == "full";
    g.knockout = f.knockout;
    g.compositeSource = true;
    g.passes = static_cast<int>(f.quality);
}

// Makes a record that no longer depends on the script object, so changing a filter after assigning
// it does not affect the node until the list is assigned again. Angles go from degrees to radians,
// and fromRecord must undo each conversion made here.
render::Filter toRecord(const FilterObject& f) {
    switch (f.kind) {
    case FKind::DropShadow: {
        render::DropShadowFilter d;
        d.color = rgba(f.color, f.alpha);
        d.blurX = f.blurX;
        d.blurY = f.blurY;
        d.angle = toRadians(f.angle);
        d.distance = f.distance;
        d.strength = f.strength;
        d.innerShadow = f.inner;
        d.knockout = f.knockout;
        // The record's flag has the opposite sense: it says whether the source is drawn, so it is
        // inverted here and again in fromRecord.
        d.compositeSource = !f.hideObject;
        d.passes = static_cast<int>(f.quality);
        return d;
    }
    case FKind::Blur: {
        render::BlurFilter b;
        b.blurX = f.blurX;
        b.blurY = f.blurY;
        b.passes = static_cast<int>(f.quality);
        return b;
    }
    case FKind::Glow: {
        render::GlowFilter g;
        g.color = rgba(f.color, f.alpha);
        g.blurX = f.blurX;
        g.blurY = f.blurY;
        g.strength = f.strength;
        g.innerGlow = f.inner;
        g.knockout = f.knockout;
        g.passes = static_cast<int>(f.quality);
        return g;
    }
    case FKind::Bevel: {
        render::BevelFilter b;
        b.highlightColor = rgba(f.highlightColor, f.highlightAlpha);
        b.shadowColor = rgba(f.shadowColor, f.shadowAlpha);
        b.blurX = f.blurX;
        b.blurY = f.blurY;
        b.angle = toRadians(f.angle);
        b.distance = f.distance;
        b.strength = f.strength;
        b.innerShadow = f.type == "inner";
        b.onTop = f.type == "full";
        b.knockout = f.knockout;
        b.passes = static_cast<int>(f.quality);
        return b;
    }
    case FKind::GradientGlow: {
        render::GradientGlowFilter g;
        gradientRecord(f, g);
        return g;
    }
    case FKind::GradientBevel: {
        render::GradientBevelFilter g;
        gradientRecord(f, g);
        return g;
    }
    case FKind::Convolution: {
        render::ConvolutionFilter c;
        c.matrixX = static_cast<int>(f.matrixX);
        c.matrixY = static_cast<int>(f.matrixY);
        // Sized by the dimensions, not by the script's array: a 3 by 3 matrix given four values
        // gets five zeros at the end, and values past the ninth are dropped.
        c.matrix.assign(static_cast<size_t>(c.matrixX * c.matrixY), 0.0f);
        for (size_t i = 0; i < c.matrix.size() && i < f.matrix.size(); ++i) c.matrix[i] = static_cast<float>(f.matrix[i]);
        c.divisor = static_cast<float>(f.divisor);
        c.bias = static_cast<float>(f.bias);
        c.preserveAlpha = f.preserveAlpha;
        c.clamp = f.clamp;
        c.defaultColor = rgba(f.color, f.alpha);
        return c;
    }
    case FKind::ColorMatrix: {
        render::ColorMatrixFilter m;
        for (size_t i = 0; i < 20; ++i) m.matrix[i] = i < f.matrix.size() ? static_cast<float>(f.matrix[i]) : 0.0f;
        return m;
    }
    case FKind::DisplacementMap:
    case FKind::Count: {
        render::DisplacementMapFilter d;
        d.mapPointX = f.mapX;
        d.mapPointY = f.mapY;
        d.componentX = static_cast<int>(f.componentX);
        d.componentY = static_cast<int>(f.componentY);
        d.scaleX = f.scaleX;
        d.scaleY = f.scaleY;
        // These numbers index the modes table in fromRecord, so the two must agree. "wrap" falls
        // through to 0.
        d.mode = f.mode == "clamp" ? 1 : f.mode == "ignore" ? 2 : f.mode == "color" ? 3 : 0;
        d.color = rgba(f.color, f.alpha);
        // The drawing uses the map's pixels as they are when the filter is assigned.
        if (const pixels::Bitmap* bm = bitmapDataPixels(f.mapBitmap)) {
            // If mapBitmap has no pixels, this step is skipped and the record goes out without a
            // map. The shared pointer lets copies of the record use one set of pixels.
            auto map = std::make_shared<render::Bitmap>();
            map->width = bm->width();
            map->height = bm->height();
            map->pixels = bm->data();
            d.map = std::move(map);
        }
        return d;
    }
    }
    return render::BlurFilter{};
}

// onTop is tested first, so a record with both flags set reads as "full".
const char* bevelType(bool inner, bool onTop) { return onTop ? "full" : inner ? "inner" : "outer"; }

// Appends to the lists, so it needs a filter whose lists are still empty, as newFilter gives for
// the gradient kinds.
void fromGradient(FilterObject& f, const render::GradientFilter& g) {
    for (size_t i = 0; i < g.colors.size(); ++i) {
        f.colors.push_back(rgbOf(g.colors[i]));
        f.alphas.push_back(alphaOf(g.colors[i]));
        f.ratios.push_back(i < g.ratios.size() ? g.ratios[i] : 0);
    }
    f.blurX = g.blurX;
    f.blurY = g.blurY;
    f.angle = toDegrees(g.angle);
    f.distance = g.distance;
    f.strength = g.strength;
    f.quality = g.passes;
    f.type = bevelType(g.innerShadow, g.onTop);
    f.knockout = g.knockout;
}

FilterObject* fromRecord(Vm& vm, const render::Filter& r) {
    // Works only while the variant lists its alternatives in the order of FKind; otherwise the
    // object would get the wrong class and property set for the values filled in below.
    FKind k = static_cast<FKind>(r.index());
    FilterObject* f = newFilter(vm, k);
    if (const auto* d = std::get_if<render::DropShadowFilter>(&r)) {
        f->color = rgbOf(d->color), f->alpha = alphaOf(d->color);
        f->blurX = d->blurX, f->blurY = d->blurY, f->angle = toDegrees(d->angle), f->distance = d->distance;
        f->strength = d->strength, f->quality = d->passes;
        f->inner = d->innerShadow, f->knockout = d->knockout, f->hideObject = !d->compositeSource;
    } else if (const auto* b = std::get_if<render::BlurFilter>(&r)) {
        f->blurX = b->blurX, f->blurY = b->blurY, f->quality = b->passes;
    } else if (const auto* g = std::get_if<render::GlowFilter>(&r)) {
        f->color = rgbOf(g->color), f->alpha = alphaOf(g->color);
        f->blurX = g->blurX, f->blurY = g->blurY, f->strength = g->strength, f->quality = g->passes;
        f->inner = g->innerGlow, f->knockout = g->knockout;
    } else if (const auto* bv = std::get_if<render::BevelFilter>(&r)) {
        f->highlightColor = rgbOf(bv->highlightColor), f->highlightAlpha = alphaOf(bv->highlightColor);
        f->shadowColor = rgbOf(bv->shadowColor), f->shadowAlpha = alphaOf(bv->shadowColor);
        f->blurX = bv->blurX, f->blurY = bv->blurY, f->angle = toDegrees(bv->angle), f->distance = bv->distance;
        f->strength = bv->strength, f->quality = bv->passes;
        f->type = bevelType(bv->innerShadow, bv->onTop);
        f->knockout = bv->knockout;
    } else if (const auto* gg = std::get_if<render::GradientGlowFilter>(&r)) {
        fromGradient(*f, *gg);
    } else if (const auto* gb = std::get_if<render::GradientBevelFilter>(&r)) {
        fromGradient(*f, *gb);
    } else if (const auto* c = std::get_if<render::ConvolutionFilter>(&r)) {
        f->matrixX = c->matrixX, f->matrixY = c->matrixY;
        f->matrix.assign(c->matrix.begin(), c->matrix.end());
        f->divisor = c->divisor, f->bias = c->bias;
        f->preserveAlpha = c->preserveAlpha, f->clamp = c->clamp;
        f->color = rgbOf(c->defaultColor), f->alpha = alphaOf(c->defaultColor);
    } else if (const auto* m = std::get_if<render::ColorMatrixFilter>(&r)) {
        f->matrix.assign(m->matrix, m->matrix + 20);
    } else if (const auto* dm = std::get_if<render::DisplacementMapFilter>(&r)) {
        f->mapX = dm->mapPointX;
        f->mapY = dm->mapPointY;
        f->componentX = dm->componentX, f->componentY = dm->componentY;
        f->scaleX = dm->scaleX, f->scaleY = dm->scaleY;
        static const char* const modes[] = {"wrap", "clamp", "ignore", "color"};
        // The mask keeps the index within the four names whatever number the record holds.
        f->mode = modes[dm->mode & 3];
        f->color = rgbOf(dm->color), f->alpha = alphaOf(dm->color);
        // The record keeps the map's pixels as they were when the filter was assigned; the
        // filter read back carries them in a BitmapData, so that assigning it again (the usual
        // read, change, write back) keeps the displacement.
        if (dm->map) f->mapBitmap = bitmapDataFromPixels(vm, dm->map->width, dm->map->height, dm->map->pixels);
    }
    return f;
}

// ---- MovieClip properties ----------------------------------------------------------------------

enum class VisualProp { None, Filters, BlendMode, CacheAsBitmap, OpaqueBackground, ScrollRect, Scale9Grid };

VisualProp visualProp(Vm& vm, std::string_view name) {
    // Below SWF 8 no name is recognised, so the has, get and set functions all answer false and
    // such names are left to the caller.
    if (vm.swfVersion() < 8) return VisualProp::None;
    bool cs = vm.caseSensitive();
    // Follows the movie's own rule for names: where case does not count, "BLENDMODE" matches
    // blendMode.
    auto is = [&](const char* n) { return cs ? name == n : equalsIgnoreCase(name, n); };
    if (is("filters")) return VisualProp::Filters;
    if (is("blendMode")) return VisualProp::BlendMode;
    if (is("cacheAsBitmap")) return VisualProp::CacheAsBitmap;
    if (is("opaqueBackground")) return VisualProp::OpaqueBackground;
    if (is("scrollRect")) return VisualProp::ScrollRect;
    if (is("scale9Grid")) return VisualProp::Scale9Grid;
    return VisualProp::None;
}

// Indexed by the blend mode number. Both 0 and 1 are "normal", so reading either gives the same
// name.
const char* const kBlendNames[] = {"normal", "normal", "layer", "multiply", "screen", "lighten", "darken",
                                   "difference", "add", "subtract", "invert", "alpha", "erase", "overlay",
                                   "hardlight"};

Value rectangleValue(Vm& vm, const render::EffectRect& r) {
    auto it = vm.namedRoots.find("geom.Rectangle");
    Object* o = vm.make<Object>(it == vm.namedRoots.end() ? vm.protos.object : it->second);
    vm.set(o, String("x"), Value(r.x));
    vm.set(o, String("y"), Value(r.y));
    vm.set(o, String("width"), Value(r.width));
    vm.set(o, String("height"), Value(r.height));
    return Value(o);
}

// A rectangle from an object with x, y, width and height; false for anything else.
bool rectangleFrom(Vm& vm, const Value& v, render::EffectRect& out) {
    Object* o = v.objectOrNull();
    if (!o) return false;
    double x = vm.toNumber(vm.get(o, String("x"))), y = vm.toNumber(vm.get(o, String("y")));
    double w = vm.toNumber(vm.get(o, String("width"))), h = vm.toNumber(vm.get(o, String("height")));
    // One coordinate that is NaN or infinite rejects the whole rectangle, and out is left as it
    // was.
    if (!(std::isfinite(x) && std::isfinite(y) && std::isfinite(w) && std::isfinite(h))) return false;
    // Keeps the numbers within ten million either way, width and height included, so negative
    // sizes pass through.
    const double lim = 1e7;
    out = {clampD(x, -lim, lim), clampD(y, -lim, lim), clampD(w, -lim, lim), clampD(h, -lim, lim)};
    return true;
}

}  // namespace

// Returns false only when the value is not an array, which lets the caller tell a wrong value from
// an empty list. Elements that are not filters are skipped without an error, and nothing past the
// first 256 elements is read.
bool filtersFromValue(Vm& vm, const Value& v, std::vector<render::Filter>& out) {
    out.clear();
    Object* o = v.objectOrNull();
    if (!o || o->kind() != ObjKind::Array) return false;
    auto* a = static_cast<ArrayObject*>(o);
    std::uint32_t n = std::min<std::uint32_t>(a->length, 256);
    for (std::uint32_t i = 0; i < n; ++i)
        if (FilterObject* f = asFilter(a->at(vm, i))) out.push_back(toRecord(*f));
    return true;
}

// Builds new filter objects on each read, so a script has to write the array back for its changes
// to show on the node.
Value filtersToValue(Vm& vm, const std::vector<render::Filter>& list) {
    std::vector<Value> elems;
    for (const render::Filter& r : list) elems.emplace_back(fromRecord(vm, r));
    return Value(vm.newArray(std::move(elems)));
}

bool hasVisualProperty(Vm& vm, DisplayNode* n, std::string_view name) {
    return n && n->visualEffects() && visualProp(vm, name) != VisualProp::None;
}

// False means the name is not handled here; true with undefined in out means the property exists
// but is not set, as with a scrollRect that was never given.
bool getVisualProperty(Vm& vm, DisplayNode* n, std::string_view name, Value& out) {
    render::VisualEffects* fx = n ? n->visualEffects() : nullptr;
    if (!fx) return false;
    switch (visualProp(vm, name)) {
    case VisualProp::None: return false;
    case VisualProp::Filters: out = filtersToValue(vm, fx->filters); return true;
    // A stored number above 14 has no name and reads as "normal".
    case VisualProp::BlendMode: out = Value(kBlendNames[fx->blendMode <= 14 ? fx->blendMode : 1]); return true;
    case VisualProp::CacheAsBitmap: out = Value(fx->cacheAsBitmap); return true;
    case VisualProp::OpaqueBackground:
        out = fx->hasOpaqueBackground ? Value(static_cast<double>(fx->opaqueBackground)) : Value();
        return true;
    case VisualProp::ScrollRect: out = fx->hasScrollRect ? rectangleValue(vm, fx->scrollRect) : Value(); return true;
    case VisualProp::Scale9Grid: out = fx->hasScale9Grid ? rectangleValue(vm, fx->scale9Grid) : Value(); return true;
    }
    return false;
}

// Returns true once the name is recognised, even if the value was unsuitable and changed nothing,
// so the result says who handles the name and not whether the assignment took effect.
bool setVisualProperty(Vm& vm, DisplayNode* n, std::string_view name, const Value& v) {
    render::VisualEffects* fx = n ? n->visualEffects() : nullptr;
    if (!fx) return false;
    switch (visualProp(vm, name)) {
    case VisualProp::None: return false;
    case VisualProp::Filters: {
        std::vector<render::Filter> list;
        // The list is built aside and moved in only when complete, so an error while reading the
        // array leaves the node's filters as they were. Null or undefined removes the filters;
        // other values that are not arrays are ignored.
        if (filtersFromValue(vm, v, list)) fx->filters = std::move(list);
        else if (v.isNullish()) fx->filters.clear();
        return true;
    }
    case VisualProp::BlendMode: {
        if (v.isString()) {
            std::string s = vm.toString(v).str();
            // Starts at 1 so that "normal" is stored as 1, not 0. The match is exact, and an
            // unknown name keeps the current mode.
            for (int i = 1; i <= 14; ++i)
                if (s == kBlendNames[i]) fx->blendMode = static_cast<std::uint8_t>(i);
        } else {
            double d = vm.toNumber(v);
            // NaN fails both tests and is ignored, as are 0 and 15; a fraction is cut, so 3.7
            // selects mode 3.
            if (d >= 1 && d <= 14) fx->blendMode = static_cast<std::uint8_t>(d);
        }
        return true;
    }
    case VisualProp::CacheAsBitmap: fx->cacheAsBitmap = vm.toBool(v); return true;
    case VisualProp::OpaqueBackground:
        if (v.isNullish()) {
            fx->hasOpaqueBackground = false;
        } else {
            fx->hasOpaqueBackground = true;
            fx->opaqueBackground = static_cast<std::uint32_t>(colorValue(vm, v));
        }
        return true;
    case VisualProp::ScrollRect:
        // An unsuitable value, including null, switches the rectangle off. The old numbers stay in
        // the field, so readers must check the flag first.
        fx->hasScrollRect = rectangleFrom(vm, v, fx->scrollRect);
        return true;
    case VisualProp::Scale9Grid:
        fx->hasScale9Grid = rectangleFrom(vm, v, fx->scale9Grid);
        return true;
    }
    return false;
}

// Puts the BitmapFilter base and the nine filter classes into flash.filters, reusing the flash and
// filters objects if they exist so that what is already in them survives.
void installFilters(Vm& vm) {
    // flash is hidden from movies before SWF 8: look it up past the version flags, or this
    // would replace the package that flash.geom lives in.
    const Property* flashProp = vm.global()->props().find("flash", true);
    Object* flash = flashProp ? flashProp->value.objectOrNull() : nullptr;
    if (!flash) {
        flash = vm.newObject();
        vm.define(vm.global(), "flash", Value(flash), DontEnum);
    }
    Object* pkg = vm.get(flash, String("filters")).objectOrNull();
    if (!pkg) {
        pkg = vm.newObject();
        vm.define(flash, "filters", Value(pkg), DontEnum);
    }
    Object* baseProto = vm.newObject();
    FunctionObject* base = makeClass(vm, pkg, "BitmapFilter", bitmapFilterCtor, nullptr, baseProto);
    (void)base;
    vm.define(baseProto, "clone", Value(vm.newNative(filterClone)), DontEnum);
    for (int k = 0; k < static_cast<int>(FKind::Count); ++k) {
        const ClassInfo& info = classInfo(static_cast<FKind>(k));
        Object* proto = vm.make<Object>(baseProto);
        // The same two natives serve all the classes and tell them apart by the tag k. A plain
        // call, such as super() from a subclass, goes to filterCall, and new goes to
        // filterConstruct.
        FunctionObject* ctor = vm.newNative(filterCall, 0, filterConstruct, k);
        vm.givePrototype(ctor, proto);
        vm.define(pkg, info.name, Value(ctor), DontEnum);
        // filterProto looks the prototype up under this key, so the "filters." prefix must be the
        // same in both places.
        vm.namedRoots[std::string("filters.") + info.name] = proto;
        vm.define(proto, "clone", Value(vm.newNative(filterClone)), DontEnum);
        // Properties live on the prototype as getter and setter pairs with the property number as
        // tag; instances hold their values in native fields, and names a kind does not list are
        // not defined for it.
        for (Prop p : info.props) {
            Property& prop = proto->props().add(String(kPropNames[p]), Value(), DontEnum);
            prop.getter = vm.newNative(filterGet, 0, nullptr, p);
            proto->props().find(kPropNames[p], true)->setter = vm.newNative(filterSet, 0, nullptr, p);
        }
    }
}

}  // namespace avm1
