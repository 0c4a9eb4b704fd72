// TextFormat: the ActionScript view of a text format, and TextFormat.getTextExtent, which the
// host measures with the player's fonts. TextField itself is a display node: its properties
// and methods reach the display layer through DisplayNode::getExtra/setExtra/nativeCall.
#include "avm1/text_field.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>

#include "avm1/builtins.h"
#include "avm1/object.h"

namespace avm1 {

namespace {

using flash::text::Align;
using flash::text::TextFormat;

// How a TextFormat property converts what it is given; null and undefined always make null.
enum class Coerce { String, Whole, Rounded, RoundedNonNegative, Indent, Color, Bool, Align, Number, TabStops, Keep };

// One row per TextFormat property. The row's index ties everything together: slotName uses it to
// pick the hidden slot, installTextFormat stores it as the nativeTag of the getter and setter, and
// the constructor uses it as the argument position. The two conversions can differ for one
// property: a size of 12.7 becomes 12 through the constructor but 13 through an assignment.
struct FormatKey {
    const char* name;
    Coerce byConstructor;  // the constructor's arguments drop fractions
    Coerce bySetter;       // assignments round half to even
};
// The constructor's 13 arguments, in order, then the properties it leaves null.
const FormatKey kFormatKeys[] = {
    {"font", Coerce::String, Coerce::String},
    {"size", Coerce::Whole, Coerce::Rounded},
    {"color", Coerce::Color, Coerce::Color},
    {"bold", Coerce::Bool, Coerce::Bool},
    {"italic", Coerce::Bool, Coerce::Bool},
    {"underline", Coerce::Bool, Coerce::Bool},
    {"url", Coerce::String, Coerce::String},
    {"target", Coerce::String, Coerce::String},
    {"align", Coerce::Align, Coerce::Align},
    {"leftMargin", Coerce::Whole, Coerce::RoundedNonNegative},
    {"rightMargin", Coerce::Whole, Coerce::RoundedNonNegative},
    {"indent", Coerce::Whole, Coerce::Indent},
    {"leading", Coerce::Whole, Coerce::Indent},
    {"blockIndent", Coerce::Rounded, Coerce::Indent},
    {"bullet", Coerce::Bool, Coerce::Bool},
    {"kerning", Coerce::Bool, Coerce::Bool},
    {"letterSpacing", Coerce::Number, Coerce::Number},
    {"tabStops", Coerce::TabStops, Coerce::TabStops},
    {"display", Coerce::Keep, Coerce::Keep},
};
// Must equal the number of leading rows of kFormatKeys that are constructor arguments. Moving a
// row across this boundary changes what a positional argument means.
constexpr int kCtorArgs = 13;

// Goes through vm.set rather than vm.define, so on an object with the TextFormat prototype the
// accessors, and with them the conversions of formatSet, apply.
void put(Vm& vm, Object* o, const char* k, const Value& v) { vm.set(o, String(k), v); }

// Where a TextFormat keeps the value of a property.
String slotName(int key) { return String(std::string("\x01") + kFormatKeys[key].name); }

// Shared by the constructor and the setters, which differ only in the Coerce they pass. The null
// test comes first, so no case below has to deal with null or undefined.
Value coerce(Vm& vm, Coerce c, const Value& v) {
    if (v.isNullish()) return Value::null();
    // For margins and colours, what is not a finite number becomes 0 whatever the movie's version,
    // unlike in the integer lambda below.
    auto number = [&] {
        double d = vm.toNumber(v);
        return std::isfinite(d) ? std::clamp(d, -2147483648.0, 2147483647.0) : 0.0;
    };
    // Whole numbers as the reference player stores them: what is no number at all becomes
    // the lowest 32-bit integer from version 8 on, zero before.
    auto integer = [&](const Value& x, bool round) {
        double d = vm.toNumber(x);
        if (!std::isfinite(d)) return vm.swfVersion() >= 8 ? -2147483648.0 : 0.0;
        // Clamping comes before rounding, so the result fits a 32-bit integer. With the default
        // rounding mode nearbyint takes 2.5 to 2 and 3.5 to 4, while trunc takes -2.7 to -2.
        d = std::clamp(d, -2147483648.0, 2147483647.0);
        return round ? std::nearbyint(d) : std::trunc(d);
    };
    switch (c) {
    case Coerce::String: return Value(vm.toString(v));
    case Coerce::Whole: return Value(integer(v, false));
    case Coerce::Rounded: return Value(integer(v, true));
    // Negative margins become zero: -5 gives 0 and 7.5 gives 8.
    case Coerce::RoundedNonNegative: return Value(std::max(0.0, std::nearbyint(number())));
    // Movies before version 8 keep indents and leading at zero or more.
    case Coerce::Indent: return Value(vm.swfVersion() < 8 ? std::max(0.0, integer(v, true)) : integer(v, true));
    case Coerce::TabStops: {
        // An array becomes a new array of whole numbers; anything else is kept as given.
        Object* src = v.objectOrNull();
        if (!src || src->kind() != ObjKind::Array) return v;
        auto* arr = static_cast<ArrayObject*>(src);
        std::vector<Value> stops;
        // The cap bounds the loop, since a script can set length far beyond the elements it
        // stored. Stops past the first 10000 are dropped.
        std::uint32_t n = std::min<std::uint32_t>(arr->length, 10000);
        for (std::uint32_t i = 0; i < n; ++i) stops.push_back(Value(integer(arr->at(vm, i), true)));
        return Value(vm.newArray(std::move(stops)));
    }
    case Coerce::Color: {
        // The step through a 64-bit integer lets negative numbers wrap, as converting a negative
        // double straight to an unsigned type is undefined: -1 becomes 4294967295. Bits above the
        // low 24 stay in the slot; textFormatFromObject masks them off when the layout needs the
        // colour.
        double d = std::trunc(number());
        return Value(static_cast<double>(static_cast<std::uint32_t>(static_cast<std::int64_t>(d))));
    }
    case Coerce::Bool: return Value(vm.toBool(v));
    case Coerce::Align: {
        // Only ASCII letters are folded, so "CENTER" matches "center" and the stored value is the
        // lowercase name from the list.
        std::string s = vm.toString(v).str();
        for (char& ch : s) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
        for (const char* a : {"left", "right", "center", "justify"})
            if (s == a) return Value(String(a));
        // Null tells formatSet to leave the old alignment alone; the constructor stores it as an
        // unset alignment.
        return Value::null();
    }
    case Coerce::Number: return Value(vm.toNumber(v));  // NaN stays NaN
    case Coerce::Keep: return v;
    }
    return v;
}

// One native function body serves every property: the tag of the called function object says which
// row of kFormatKeys is meant. A slot that was never written reads as null, not undefined.
Value formatGet(Vm& vm, Value self, Args, Object* callee) {
    Object* o = self.objectOrNull();
    if (!o) return Value();
    Value v = vm.get(o, slotName(static_cast<FunctionObject*>(callee)->nativeTag));
    return v.isUndefined() ? Value::null() : v;
}

// Finds its row by the same tag as formatGet. A call without an argument counts as undefined and
// so stores null, except for align.
Value formatSet(Vm& vm, Value self, Args a, Object* callee) {
    Object* o = self.objectOrNull();
    if (!o) return Value();
    int key = static_cast<FunctionObject*>(callee)->nativeTag;
    Value v = coerce(vm, kFormatKeys[key].bySetter, a.has(0) ? a[0] : Value());
    // An alignment that names none (null included) leaves the alignment as it was.
    if (kFormatKeys[key].bySetter == Coerce::Align && v.isNull()) return Value();
    // The slot's name differs from the public one by its leading control character, so this write
    // doesn't run into the accessor again. DontEnum keeps the slot out of for..in.
    vm.define(o, slotName(key), v, DontEnum);
    return Value();
}

Value textFormatCtor(Vm& vm, Value self, Args a, Object*) {
    // Only a new instance (or a plain object, through super()) becomes a text format.
    Object* o = self.objectOrNull();
    if (!takesNativePart(vm, o)) return Value();
    o->markNative();
    int n = static_cast<int>(std::size(kFormatKeys));
    // Every row gets a slot, whether or not an argument was given: with two arguments only font
    // and size take values, and the rest get null apart from display.
    for (int i = 0; i < n; ++i) {
        Value v = i < kCtorArgs && a.has(static_cast<std::size_t>(i)) ? a[static_cast<std::size_t>(i)] : Value::null();
        // display can't be given to the constructor. Its conversion is Keep, so the string is
        // stored as it is.
        if (std::string_view(kFormatKeys[i].name) == "display") v = Value(String("block"));
        // Writes the slots directly instead of assigning to the properties, because an assignment
        // would apply bySetter in place of byConstructor.
        vm.define(o, slotName(i), coerce(vm, kFormatKeys[i].byConstructor, v), DontEnum);
    }
    // Each format has getTextExtent of its own; the prototype has none.
    auto it = vm.namedRoots.find("text.getTextExtent");
    // The property is the instance's own, but its value is one function object shared by all
    // formats, which installTextFormat puts into namedRoots.
    if (it != vm.namedRoots.end()) vm.define(o, "getTextExtent", Value(it->second), DontEnum);
    return self;
}

// Returns undefined when there is no object, no text argument, or when the host reports that it
// could not measure. The host gets the script object itself, not a converted TextFormat.
Value getTextExtent(Vm& vm, Value self, Args a, Object*) {
    Object* o = self.objectOrNull();
    if (!o || a.size() < 1) return Value();
    std::string text = vm.toString(a[0]).str();
    // A width of -1 tells the host that none was given; an omitted, undefined or NaN argument ends
    // up as that too.
    double width = a.has(1) && !a[1].isUndefined() ? vm.toNumber(a[1]) : -1;
    if (std::isnan(width)) width = -1;
    Host::TextExtent e;
    if (!vm.host().measureText(o, text, width, e)) return Value();
    Object* r = vm.make<Object>(nullptr);  // a bare object, without even Object.prototype
    put(vm, r, "ascent", Value(e.ascent));
    put(vm, r, "descent", Value(e.descent));
    put(vm, r, "width", Value(e.width));
    put(vm, r, "height", Value(e.height));
    put(vm, r, "textFieldHeight", Value(e.fieldHeight));
    put(vm, r, "textFieldWidth", Value(e.fieldWidth));
    return Value(r);
}

// Null counts as unset because a TextFormat reports null for the properties nobody set; the
// optional fields of the plain format then stay empty.
bool present(const Value& v) { return !v.isUndefined() && !v.isNull(); }

// The reverse of the name matching in textFormatFromObject; Left is reached through the default
// case.
const char* alignName(Align a) {
    switch (a) {
    case Align::Right: return "right";
    case Align::Center: return "center";
    case Align::Justify: return "justify";
    default: return "left";
    }
}

// ---- TextSnapshot: the static text of a clip, read when asked --------------------------------

const char* const kSnapshotClip = "\x01clip";  // where a snapshot keeps its clip
const char* const kSnapshotText = "\x01text";  // the clip's text when the snapshot was made

// Fills out with one entry per code point, so that the positions scripts pass and receive count
// characters rather than UTF-8 bytes. Returns false when there is neither a clip that resolves nor
// a kept text.
bool snapshotText(Vm& vm, const Value& self, std::u32string& out) {
    Object* o = self.objectOrNull();
    if (!o) return false;
    // The snapshot holds on to its clip itself: when the clip's reference no longer finds it
    // (a duplicate took its name, say), the text it had is still there.
    std::string s;
    // A clip that still resolves is asked again on each call, so the answer follows its current
    // text; the kept copy is only the fallback.
    if (DisplayNode* n = vm.nodeOf(vm.get(o, String(kSnapshotClip)))) {
        s = vm.host().staticTextOf(n);
    } else {
        Value kept = vm.get(o, String(kSnapshotText));
        if (!kept.isString()) return false;
        s = kept.asString().str();
    }
    out.clear();
    for (std::size_t i = 0; i < s.size();) {
        std::uint32_t cp = firstCodePoint(std::string_view(s).substr(i));
        std::size_t len = utf8Offset(std::string_view(s).substr(i), 1);
        out.push_back(cp);
        // A length of zero still advances by one byte, otherwise the loop would never end. A
        // two-byte character adds one entry and moves i by 2.
        i += len ? len : 1;
    }
    return true;
}

// Takes the half-open range from b to e in code points; an e beyond the end is cut off by the loop
// condition.
std::string toUtf8(const std::u32string& s, std::size_t b, std::size_t e) {
    std::string out;
    for (std::size_t i = b; i < e && i < s.size(); ++i) appendUtf8(out, s[i]);
    return out;
}

Value snapshotCtor(Vm& vm, Value self, Args a, Object*) {
    Object* o = self.objectOrNull();
    if (o && a.size() == 1) {  // with more arguments the snapshot holds nothing
        // The clip is kept as a script value and resolved again by snapshotText, not held as a
        // node pointer that could outlive its node.
        vm.define(o, kSnapshotClip, a[0], DontEnum);
        // This copy of the text can only be taken while the clip resolves, which is why it happens
        // here and not on first use.
        if (DisplayNode* n = vm.nodeOf(a[0])) vm.define(o, kSnapshotText, Value(vm.host().staticTextOf(n)), DontEnum);
    }
    // Only a snapshot of one movie clip is a native object in the reference player.
    if (DisplayNode* n = a.size() == 1 ? vm.nodeOf(a[0]) : nullptr; n && n->kind() == NodeKind::MovieClip && takesNativePart(vm, o))
        o->markNative();
    return Value();
}

// Each TextSnapshot method answers only calls with its own number of arguments; any other
// call returns undefined.
Value snapshotGetCount(Vm& vm, Value self, Args a, Object*) {
    std::u32string t;
    if (a.size() != 0 || !snapshotText(vm, self, t)) return Value();
    return Value(static_cast<double>(t.size()));
}

// Accepts a third argument but doesn't read it.
Value snapshotGetText(Vm& vm, Value self, Args a, Object*) {
    std::u32string t;
    if (a.size() < 2 || a.size() > 3 || !snapshotText(vm, self, t)) return Value();
    double b = a.has(0) ? vm.toNumber(a[0]) : 0, e = a.has(1) ? vm.toNumber(a[1]) : 0;
    if (!std::isfinite(b)) b = 0;
    if (!std::isfinite(e)) e = 0;
    b = std::clamp(b, 0.0, static_cast<double>(t.size()));
    // Using b as the lower bound keeps the range from running backwards, and b is already at most
    // the text's size, as clamp requires. For "Hello", 1 and 3 give "el", while 4 and 2 give an
    // empty range at 4. The casts below drop fractions, so 1.9 starts at 1.
    e = std::clamp(e, b, static_cast<double>(t.size()));
    return Value(toUtf8(t, static_cast<std::size_t>(b), static_cast<std::size_t>(e)));
}

// Returns the code point index of the first match at or after the start position. A snapshot
// without any text to read answers -1, whereas a wrong number of arguments answers undefined.
Value snapshotFindText(Vm& vm, Value self, Args a, Object*) {
    std::u32string t;
    if (a.size() != 3) return Value();
    if (!snapshotText(vm, self, t)) return Value(-1);
    double from = vm.toNumber(a[0]);
    if (!std::isfinite(from) || from < 0) from = 0;
    std::string needle8 = vm.toString(a[1]).str();
    bool caseSensitive = a.has(2) && vm.toBool(a[2]);
    std::u32string needle;
    // Decodes the search text in the same way as snapshotText, so that both sides are compared
    // code point by code point.
    for (std::size_t i = 0; i < needle8.size();) {
        needle.push_back(firstCodePoint(std::string_view(needle8).substr(i)));
        std::size_t len = utf8Offset(std::string_view(needle8).substr(i), 1);
        i += len ? len : 1;
    }
    // Ignoring case covers A to Z only; accented letters have to match exactly.
    auto fold = [&](char32_t c) { return !caseSensitive && c >= 'A' && c <= 'Z' ? c + 32 : c; };
    // The bound is written as a sum because t.size() - needle.size() would wrap around for a
    // needle longer than the text. Searching "Hello World" for "WORLD" from 0 without case
    // sensitivity stops at 6.
    for (std::size_t i = static_cast<std::size_t>(std::min<double>(from, t.size())); i + needle.size() <= t.size(); ++i) {
        bool match = true;
        for (std::size_t k = 0; k < needle.size() && match; ++k) match = fold(t[i + k]) == fold(needle[k]);
        if (match) return Value(static_cast<double>(i));
    }
    return Value(-1);
}

// No selection is stored anywhere, so with the right number of arguments nothing is ever reported
// as selected.
Value snapshotFalse(Vm&, Value, Args a, Object*) { return a.size() == 2 ? Value(false) : Value(); }
Value snapshotEmpty(Vm&, Value, Args a, Object*) { return a.size() <= 1 ? Value("") : Value(); }
// MovieClip.getTextSnapshot(): a TextSnapshot of the clip's static text.
Value clipTextSnapshot(Vm& vm, Value self, Args, Object*) {
    // A receiver that doesn't resolve to a display node gets undefined instead of an empty
    // snapshot.
    if (!vm.nodeOf(self)) return Value();
    auto it = vm.namedRoots.find("text.TextSnapshot");
    if (it == vm.namedRoots.end()) return Value();
    Object* o = vm.make<Object>(it->second);
    Value arg[1] = {self};
    // The object is made from the prototype without running a script constructor, so the native
    // one is called by hand with the clip as its single argument; any other count would leave the
    // snapshot without a clip.
    snapshotCtor(vm, Value(o), Args{arg, 1}, nullptr);
    return Value(o);
}

Value snapshotNothing(Vm&, Value, Args, Object*) { return Value(); }
// Reports that no character was hit, whatever the position; other argument counts give undefined.
Value snapshotMinusOne(Vm&, Value, Args a, Object*) { return a.size() == 2 || a.size() == 3 ? Value(-1) : Value(); }

}  // namespace

// Has to run before the rest of the code here is useful: it fills the namedRoots entries that
// textFormatCtor, newTextFormatObject and clipTextSnapshot look up.
void installTextFormat(Vm& vm) {
    // TextField.StyleSheet comes with the XML classes (style_sheet.cpp).
    FunctionObject* tf = makeClass(vm, vm.global(), "TextFormat", textFormatCtor, nullptr);
    Object* proto = vm.get(tf, String("prototype")).objectOrNull();
    if (proto) {
        vm.namedRoots["text.getTextExtent"] = vm.newNative(getTextExtent, 2, nullptr, 0);
        // The properties are accessors of the prototype that convert what they are given.
        for (int i = 0; i < static_cast<int>(std::size(kFormatKeys)); ++i) {
            Property& p = proto->props().add(String(kFormatKeys[i].name), Value(), 0);
            // The last argument becomes the function's nativeTag, by which formatGet and formatSet
            // find their row again.
            p.getter = vm.newNative(formatGet, 0, nullptr, i);
            proto->props().find(kFormatKeys[i].name, true)->setter = vm.newNative(formatSet, 0, nullptr, i);
        }
    }
    vm.namedRoots["text.TextFormat"] = proto;

    FunctionObject* ts = makeClass(vm, vm.global(), "TextSnapshot", snapshotCtor, nullptr);
    if (Object* tp = vm.get(ts, String("prototype")).objectOrNull()) {
        vm.defineNative(tp, "getCount", snapshotGetCount);
        vm.defineNative(tp, "getText", snapshotGetText, 3);
        vm.defineNative(tp, "findText", snapshotFindText, 3);
        vm.defineNative(tp, "getSelected", snapshotFalse, 2);
        vm.defineNative(tp, "getSelectedText", snapshotEmpty, 1);
        vm.defineNative(tp, "setSelected", snapshotNothing, 3);
        vm.defineNative(tp, "setSelectColor", snapshotNothing, 1);
        vm.defineNative(tp, "hitTestTextNearPos", snapshotMinusOne, 3);
        vm.namedRoots["text.TextSnapshot"] = tp;
        // getTextSnapshot is added only if the MovieClip prototype exists by now, so that
        // prototype has to be set up first.
        if (vm.protos.movieClip)
            vm.define(vm.protos.movieClip, "getTextSnapshot", Value(vm.newNative(clipTextSnapshot)), DontEnum);
    }
}

// Reads by the public property names, so a plain object with the same names works as well as a
// real TextFormat. A null object gives a format with nothing set.
TextFormat textFormatFromObject(Vm& vm, Object* o) {
    TextFormat f;
    if (!o) return f;
    auto get = [&](const char* k) { return vm.get(o, String(k)); };
    // A value that is not a finite number leaves the field unset instead of making it zero.
    auto number = [&](const char* k, std::optional<double>& out) {
        Value v = get(k);
        if (!present(v)) return;
        double d = vm.toNumber(v);
        if (std::isfinite(d)) out = d;
    };
    auto boolean = [&](const char* k, std::optional<bool>& out) {
        Value v = get(k);
        if (present(v)) out = vm.toBool(v);
    };
    auto string = [&](const char* k, std::optional<std::string>& out) {
        Value v = get(k);
        if (present(v)) out = vm.toString(v).str();
    };
    string("font", f.font);
    number("size", f.size);
    // Sizes are rounded down, not to nearest like the margins: 12.9 becomes 12. This matters for
    // plain objects, whose values have been through no setter.
    if (f.size) f.size = std::floor(*f.size);
    {
        Value v = get("color");
        if (present(v)) {
            double d = vm.toNumber(v);
            // Keeps the low 24 bits only, so -1 becomes 0xFFFFFF.
            if (std::isfinite(d)) f.color = static_cast<uint32_t>(static_cast<int64_t>(d)) & 0xFFFFFF;
        }
    }
    boolean("bold", f.bold);
    boolean("italic", f.italic);
    boolean("underline", f.underline);
    string("url", f.url);
    string("target", f.target);
    {
        // A name that matches none of the four leaves the alignment unset, so it is not mistaken
        // for left.
        Value v = get("align");
        if (present(v)) {
            std::string s = vm.toString(v).str();
            for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
            if (s == "left") f.align = Align::Left;
            else if (s == "right") f.align = Align::Right;
            else if (s == "center") f.align = Align::Center;
            else if (s == "justify") f.align = Align::Justify;
        }
    }
    number("leftMargin", f.leftMargin);
    number("rightMargin", f.rightMargin);
    number("indent", f.indent);
    number("blockIndent", f.blockIndent);
    number("leading", f.leading);
    // Not part of the rounding at the end, so a fractional spacing such as 0.5 survives.
    number("letterSpacing", f.letterSpacing);
    boolean("bullet", f.bullet);
    boolean("kerning", f.kerning);
    {
        Value v = get("tabStops");
        Object* arr = v.objectOrNull();
        if (arr && arr->kind() == ObjKind::Array) {
            auto* a = static_cast<ArrayObject*>(arr);
            std::vector<double> stops;
            // At most 1000 stops reach the layout. Entries that are not finite numbers are
            // skipped, which moves the later stops forward.
            for (std::uint32_t i = 0; i < a->length && i < 1000; ++i) {
                double d = vm.toNumber(a->at(vm, i));
                if (std::isfinite(d)) stops.push_back(d);
            }
            // An empty array still sets the field. An empty list is thus different from no list,
            // and newTextFormatObject turns it back into an empty array, not null.
            f.tabStops = stops;
        }
    }
    // Whole pixels, rounded half to even.
    for (auto* field : {&f.leftMargin, &f.rightMargin, &f.indent, &f.blockIndent, &f.leading})
        if (*field) *field = std::nearbyint(**field);
    return f;
}

Object* newTextFormatObject(Vm& vm, const TextFormat& f) {
    auto it = vm.namedRoots.find("text.TextFormat");
    // Without an installed TextFormat class the result is a plain object with the same property
    // names.
    Object* proto = it == vm.namedRoots.end() ? vm.protos.object : it->second;
    Object* o = vm.make<Object>(proto);
    // Runs the conversion only on a field that is set; an unset one becomes null.
    auto opt = [](const auto& v, auto conv) { return v ? conv(*v) : Value::null(); };
    auto num = [](double d) { return Value(d); };
    auto boolean = [](bool b) { return Value(b); };
    auto str = [](const std::string& s) { return Value(String(s)); };
    // The constructor doesn't run for this object. Each put is an assignment, so with the
    // TextFormat prototype formatSet converts the value once more, for instance raising a negative
    // margin to zero.
    put(vm, o, "font", opt(f.font, str));
    put(vm, o, "size", opt(f.size, num));
    put(vm, o, "color", f.color ? Value(static_cast<double>(*f.color)) : Value::null());
    put(vm, o, "bold", opt(f.bold, boolean));
    put(vm, o, "italic", opt(f.italic, boolean));
    put(vm, o, "underline", opt(f.underline, boolean));
    put(vm, o, "url", opt(f.url, str));
    put(vm, o, "target", opt(f.target, str));
    // formatSet ignores a null alignment, so the slot stays unwritten here; formatGet still
    // reports null for it.
    put(vm, o, "align", f.align ? Value(String(alignName(*f.align))) : Value::null());
    // Whole pixels, rounded half to even (a field's tag may give fractions of a pixel).
    auto px = [](double d) { return Value(std::nearbyint(d)); };
    put(vm, o, "leftMargin", opt(f.leftMargin, px));
    put(vm, o, "rightMargin", opt(f.rightMargin, px));
    put(vm, o, "indent", opt(f.indent, px));
    put(vm, o, "leading", opt(f.leading, px));
    put(vm, o, "blockIndent", opt(f.blockIndent, px));
    put(vm, o, "bullet", opt(f.bullet, boolean));
    put(vm, o, "kerning", opt(f.kerning, boolean));
    put(vm, o, "letterSpacing", opt(f.letterSpacing, num));
    if (f.tabStops) {
        std::vector<Value> stops;
        // The stops are copied into a new script array, so changes a script makes to it don't
        // reach f.
        for (double d : *f.tabStops) stops.push_back(Value(d));
        put(vm, o, "tabStops", Value(vm.newArray(std::move(stops))));
    } else {
        put(vm, o, "tabStops", Value::null());
    }
    // The plain format has no display field, so a value set by a script is not carried through a
    // conversion there and back.
    put(vm, o, "display", Value(String("block")));
    return o;
}

}  // namespace avm1
