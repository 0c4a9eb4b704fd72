// String, Number and Boolean. Strings are UTF-8; indices and lengths count characters.
#include <algorithm>
#include <cmath>

#include "avm1/builtins.h"
#include "avm1/convert.h"

namespace avm1 {

// ScriptObject::getNative hands every native property read on an array to this function, together
// with the object's own length.
bool arrayGetNative(Vm& vm, std::uint32_t length, const String& name, Value& out);

// Turns an existing script object into a String, Number or Boolean box in place, so references to
// it stay valid. A string box also gets an own length property, counted in characters, unless it
// already has one; getNative finds that property and leaves the answer to it.
void ScriptObject::becomeBox(ObjKind k, Value v) {
    kind_ = k;
    value = std::move(v);
    if (k == ObjKind::String && value.isString() && !props_.find("length", true))
        props_.add(String("length"), Value(static_cast<double>(utf8Length(value.asString().view()))), DontEnum | DontDelete);
}

// Narrows takesNativePart to objects that can change kind. The result is null for an ordinary
// function call, and the constructors below take that as the sign to convert and return a plain
// value.
ScriptObject* takesNativeKind(Vm& vm, Object* o) {
    if (!takesNativePart(vm, o)) return nullptr;
    return dynamic_cast<ScriptObject*>(o);
}

// The object must be the very one under construction and must not have a native kind yet. This
// keeps String(x), called with some unrelated object as this, from turning that object into a box,
// and keeps a second super() call from replacing the first kind.
bool takesNativePart(Vm& vm, Object* o) { return o && o == vm.constructing() && !o->hasNativeKind(); }

bool ScriptObject::getNative(Vm& vm, const String& name, Value& out) {
    if (kind_ == ObjKind::Array) return arrayGetNative(vm, length, name, out);
    // A length the script assigned is an ordinary property and wins.
    if (kind_ == ObjKind::String && value.isString() &&
        (vm.caseSensitive() ? name.view() == "length" : equalsIgnoreCase(name.view(), "length")) &&
        !props_.find(name.view(), vm.caseSensitive())) {
        // Movies before SWF 6 count bytes and later ones characters, so "é" has length 2 in SWF 5
        // and 1 from SWF 6 on.
        std::string_view sv = value.asString().view();
        out = Value(static_cast<double>(vm.swfVersion() < 6 ? sv.size() : utf8Length(sv)));
        return true;
    }
    // Only plain objects go on to the base class; for a Number or Boolean box, or another name on
    // a string, the answer is that there is no native property.
    return kind_ == ObjKind::Plain && Object::getNative(vm, name, out);
}

// For strings this runs getNative and drops the value, so the two agree on when length exists,
// including the case where a script's own property hides it. Arrays answer false here although
// getNative serves them.
bool ScriptObject::hasNative(Vm& vm, const String& name) {
    if (kind_ == ObjKind::Plain) return Object::hasNative(vm, name);
    if (kind_ != ObjKind::String) return false;
    Value ignored;
    return getNative(vm, name, ignored);
}

namespace {

// The string a String method works on: this converted to a string.
String selfString(Vm& vm, const Value& self) {
    // A String box is read directly, without calling a toString the script may have put on it. Any
    // other this value goes through the VM's normal conversion.
    if (Object* o = self.objectOrNull())
        if (o->kind() == ObjKind::String) return vm.toString(static_cast<BoxObject*>(o)->value);
    return vm.toString(self);
}

// Index arguments are 32-bit integers, as the reference player reads them (so 2^32+1 is 1).
double intArg(Vm& vm, const Value& v) { return static_cast<double>(toInt32(vm.toNumber(v))); }

// A string as UTF-16 code units: the reference player indexes strings by these units, so an
// astral character counts two and either half can be taken apart.
struct Units {
    std::u16string u;
    bool bytes = false;  // SWF 5 movies see the bytes of a string, one unit each
    explicit Units(std::string_view s, bool asBytes = false) : bytes(asBytes) {
        // The byte count is room enough for well-formed text, since even a four-byte character
        // yields only two units.
        u.reserve(s.size());
        if (bytes) {
            // Reading through unsigned char matters: a signed 0xE9 would be sign-extended to
            // 0xFFE9 and no longer be the byte's value.
            for (unsigned char c : s) u += static_cast<char16_t>(c);
            return;
        }
        for (std::size_t i = 0; i < s.size();) {
            unsigned char c = static_cast<unsigned char>(s[i]);
            // The lead byte tells how many continuation bytes may follow, for example 0xE2 allows
            // two.
            int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
            std::uint32_t cp = firstCodePoint(s.substr(i));
            i += 1;
            // Skipping stops at the first byte that is no continuation byte, so a broken sequence
            // does not swallow what follows. For E2 41 only E2 is consumed, and the next round
            // reads the letter A.
            for (int k = 0; k < extra && i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80; ++k) ++i;
            if (cp >= 0x10000 && cp <= 0x10FFFF) {
                cp -= 0x10000;
                // The 20 bits left after subtracting 0x10000 are split into two halves. U+1F600
                // leaves 0xF600, which gives D83D and then DE00.
                u += static_cast<char16_t>(0xD800 + (cp >> 10));
                u += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
            } else {
                u += static_cast<char16_t>(cp > 0xFFFF ? 0xFFFD : cp);
            }
        }
    }
    std::size_t length() const { return u.size(); }
    // Units [a, b) as UTF-8; a surrogate without its partner becomes U+FFFD.
    String sub(std::size_t a, std::size_t b) const {
        std::string out;
        // Only the end is clamped; a start at or past it simply gives an empty string, because
        // neither loop runs.
        if (b > u.size()) b = u.size();
        if (bytes) {
            // The constructor stored one byte per unit, so narrowing gives back the same bytes,
            // even where the cut falls inside a UTF-8 character.
            for (std::size_t i = a; i < b; ++i) out += static_cast<char>(u[i]);
            return String(std::move(out));
        }
        for (std::size_t i = a; i < b; ++i) {
            std::uint32_t c = u[i];
            // The partner must lie inside the requested range as well as in the string. Taking one
            // unit of a pair, as charAt does, therefore gives U+FFFD instead of the whole
            // character.
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < b && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00u));
                ++i;
            } else {
                appendUtf8(out, c >= 0xD800 && c <= 0xDFFF ? 0xFFFD : c);
            }
        }
        return String(std::move(out));
    }
    double find(const Units& pat, std::size_t from) const {
        // A start beyond the end finds nothing, not even an empty pattern; a start exactly at the
        // end still matches an empty one there.
        if (from > u.size()) return -1;
        std::size_t p = u.find(pat.u, from);
        return p == std::u16string::npos ? -1 : static_cast<double>(p);
    }
    // Finds the last match that begins at or before from. A from past the end, npos included,
    // searches the whole string.
    double rfind(const Units& pat, std::size_t from) const {
        std::size_t p = u.rfind(pat.u, from);
        return p == std::u16string::npos ? -1 : static_cast<double>(p);
    }
};

}  // namespace

// Cuts units [a, b) for callers outside this file, in UTF-16 units whatever the movie version.
// Reversed or equal bounds give an empty string and are not swapped.
String utf16Substring(std::string_view s, std::size_t a, std::size_t b) {
    Units us(s);
    return b > a ? us.sub(a, b) : String();
}

namespace {

// Called on a plain object (super() in a subclass), a built-in constructor makes that object
// its own kind and returns it; called as a function it converts.
Value stringCall(Vm& vm, Value self, Args a, Object*) {
    // A missing argument gives an empty string, while an explicit undefined is converted like any
    // other value.
    String s = a.has(0) ? vm.toString(a[0]) : String();
    if (ScriptObject* o = takesNativeKind(vm, self.objectOrNull())) {
        o->becomeBox(ObjKind::String, Value(s));
        return self;
    }
    return Value(s);
}
// new String/Number/Boolean: a box whose __proto__ is the class's prototype as it is now
// (a script may have replaced it, even by a number).
Value newBox(Vm& vm, Object* ctor, Object* fallback, ObjKind kind, Value v) {
    // The prototype is looked up on the called constructor at this moment; the built-in fallback
    // serves only when no constructor was passed.
    Value pv = ctor ? vm.get(ctor, String("prototype")) : Value(fallback);
    auto* box = vm.make<BoxObject>(pv.objectOrNull(), kind, std::move(v));
    // The box was made with a null prototype if the class's prototype is no object. A number or
    // other primitive found there is stored separately so that it is not lost; null needs nothing
    // more.
    if (!pv.isObject() && !pv.isNull()) vm.storeProto(box, pv);
    return Value(box);
}

Value stringConstruct(Vm& vm, Value, Args a, Object* callee) {
    String s = a.has(0) ? vm.toString(a[0]) : String();
    return newBox(vm, callee, vm.protos.string, ObjKind::String, Value(s));
}

Value strToString(Vm& vm, Value self, Args, Object*) {
    // Strings and String boxes give their value back without conversion.
    if (self.isString()) return self;
    if (Object* o = self.objectOrNull())
        if (o->kind() == ObjKind::String) return static_cast<BoxObject*>(o)->value;
    // Another object (String.prototype itself): converting it would call this method again.
    if (self.isObject()) return Value("[object Object]");
    return Value(vm.toString(self));
}

Value strValueOf(Vm& vm, Value self, Args a, Object* callee) {
    // On another object (a clip, a Boolean) valueOf gives the object's string. An object
    // whose toString is this method would come back here: it reads as [object Object].
    thread_local int nesting = 0;
    if (Object* o = self.objectOrNull())
        if (o->kind() != ObjKind::String) {
            if (nesting > 0) return Value("[object Object]");
            ++nesting;
            String s = vm.toString(self);
            --nesting;
            return Value(s);
        }
    // Primitive values and String boxes have no conversion that could come back here, so they take
    // the toString path directly.
    return strToString(vm, self, a, callee);
}

Value strCharAt(Vm& vm, Value self, Args a, Object*) {
    String s = selfString(vm, self);
    // The whole string is split into units on each call, so the cost follows the string's length
    // and not the index. Versions before 6 index bytes.
    Units us(s.view(), vm.swfVersion() < 6);
    double i = a.has(0) ? intArg(vm, a[0]) : 0;
    // An index outside the string, negative or past the end, gives an empty string; strCharCodeAt
    // tells the two cases apart.
    if (i < 0 || i >= static_cast<double>(us.length())) return Value(String());
    auto k = static_cast<std::size_t>(i);
    return Value(us.sub(k, k + 1));
}

Value strCharCodeAt(Vm& vm, Value self, Args a, Object*) {
    String s = selfString(vm, self);
    Units us(s.view(), vm.swfVersion() < 6);
    double i = a.has(0) ? intArg(vm, a[0]) : 0;
    if (i < 0) return Value(NAN);
    // SWF 5 movies read past the end as the terminating NUL.
    if (i >= static_cast<double>(us.length())) return vm.swfVersion() < 6 ? Value(0) : Value(NAN);
    // This is a unit and not a code point: for U+1F600 index 0 gives 55357 (D83D) and index 1
    // gives 56832 (DE00).
    return Value(static_cast<double>(us.u[static_cast<std::size_t>(i)]));
}

Value strConcat(Vm& vm, Value self, Args a, Object*) {
    std::string s = selfString(vm, self).str();
    for (std::size_t i = 0; i < a.size(); ++i) {
        s += vm.toString(a[i]).view();
        // The size is checked after each argument and not once at the end, so the check sees the
        // growth before the next piece is added.
        vm.checkStringSize(s.size());
    }
    return Value(String(std::move(s)));
}

Value strIndexOf(Vm& vm, Value self, Args a, Object*) {
    if (!a.has(0)) return Value();
    String s = selfString(vm, self);
    bool bytes = vm.swfVersion() < 6;
    // Text and pattern must be split the same way. "é" is the single unit E9 in one mode and the
    // two units C3 A9 in the other, so mixed modes would miss matches. Units copies its input, so
    // a view of the temporary string is enough.
    Units us(s.view(), bytes), pat(vm.toString(a[0]).view(), bytes);
    double from = a.has(1) ? intArg(vm, a[1]) : 0;
    if (from < 0) from = 0;
    return Value(us.find(pat, static_cast<std::size_t>(from)));
}

Value strLastIndexOf(Vm& vm, Value self, Args a, Object*) {
    if (!a.has(0)) return Value();
    String s = selfString(vm, self);
    bool bytes = vm.swfVersion() < 6;
    Units us(s.view(), bytes), pat(vm.toString(a[0]).view(), bytes);
    std::size_t from = std::u16string::npos;
    if (a.has(1) && !a[1].isUndefined()) {
        double f = intArg(vm, a[1]);
        // A negative start finds nothing, even if the pattern stands at index 0, whereas
        // strIndexOf treats a negative start as 0.
        if (f < 0) return Value(-1);
        from = static_cast<std::size_t>(f);
    }
    return Value(us.rfind(pat, from));
}

Value strSlice(Vm& vm, Value self, Args a, Object*) {
    if (!a.has(0)) return Value();
    String s = selfString(vm, self);
    Units us(s.view(), vm.swfVersion() < 6);
    double len = static_cast<double>(us.length());
    // Negative positions count from the end and are then held within the string. For "abcdef",
    // slice(-3, -1) becomes 3 and 5 and gives "de".
    auto clamp = [&](double d) {
        if (d < 0) d = std::max(0.0, len + d);
        return std::min(d, len);
    };
    double st = clamp(intArg(vm, a[0]));
    double en = a.has(1) && !a[1].isUndefined() ? clamp(intArg(vm, a[1])) : len;
    // Bounds in the wrong order give an empty string here; strSubstring swaps them.
    if (en <= st) return Value(String());
    return Value(us.sub(static_cast<std::size_t>(st), static_cast<std::size_t>(en)));
}

Value strSubstring(Vm& vm, Value self, Args a, Object*) {
    if (!a.has(0)) return Value();
    String s = selfString(vm, self);
    Units us(s.view(), vm.swfVersion() < 6);
    double len = static_cast<double>(us.length());
    // Negative positions become 0 instead of counting from the end. For "abcdef", substring(4, -1)
    // becomes 4 and 0, is swapped, and gives "abcd".
    auto clamp = [&](double d) { return std::max(0.0, std::min(d, len)); };
    double st = clamp(intArg(vm, a[0]));
    double en = a.has(1) && !a[1].isUndefined() ? clamp(intArg(vm, a[1])) : len;
    if (st > en) std::swap(st, en);
    return Value(us.sub(static_cast<std::size_t>(st), static_cast<std::size_t>(en)));
}

Value strSubstr(Vm& vm, Value self, Args a, Object*) {
    if (!a.has(0)) return Value();
    String s = selfString(vm, self);
    Units us(s.view(), vm.swfVersion() < 6);
    double len = static_cast<double>(us.length());
    double st = intArg(vm, a[0]);
    if (st < 0) st = std::max(0.0, len + st);
    // Holding the start within the string keeps the default count, len - st, from going negative
    // and being taken for a negative length below.
    st = std::min(st, len);
    double n = a.has(1) && !a[1].isUndefined() ? intArg(vm, a[1]) : len - st;
    if (n < 0) {
        // Older players count a negative length from the end.
        n = std::max(0.0, len + n - st);
    }
    double en = std::min(len, st + n);
    if (en <= st) return Value(String());
    return Value(us.sub(static_cast<std::size_t>(st), static_cast<std::size_t>(en)));
}

Value strSplit(Vm& vm, Value self, Args a, Object*) {
    String s = selfString(vm, self);
    ArrayObject* out = vm.newArray();
    bool old = vm.swfVersion() < 6;
    bool noSep = !a.has(0) || a[0].isUndefined();
    // SWF 5 movies split by a comma when no separator is given; later ones return the whole
    // string, whatever the limit.
    if (noSep && !old) {
        out->put(vm, 0, Value(s));
        return Value(out);
    }
    String sep = noSep ? String(",") : vm.toString(a[0]);
    // From SWF 6 an empty string split by a separator gives [""], whatever the limit; in
    // SWF 5 an empty separator gives the whole string, whatever the limit.
    if (old ? sep.empty() : (!sep.empty() && s.empty())) {
        out->put(vm, 0, Value(s));
        return Value(out);
    }
    // Without a limit argument the bound is the largest 32-bit array length. A limit of zero or
    // less returns the empty array at once.
    double limit = 4294967295.0;
    if (a.has(1) && !a[1].isUndefined()) {
        limit = intArg(vm, a[1]);
        if (limit <= 0) return Value(out);
    }
    std::uint32_t n = 0;
    // Appends one part, or returns false when the limit is reached, which tells the loops below to
    // stop.
    auto add = [&](const String& part) {
        if (n >= limit) return false;
        out->put(vm, n++, Value(part));
        return true;
    };
    // SWF 5 movies split only by a single character that occurs.
    if (old && (sep.size() != 1 || s.view().find(sep.view()) == std::string_view::npos)) {
        add(s);
        return Value(out);
    }
    if (sep.empty()) {
        if (old) { add(s); return Value(out); }
        Units us(s.view(), vm.swfVersion() < 6);
        for (std::size_t i = 0; i < us.length(); ++i)
            if (!add(us.sub(i, i + 1))) break;
        return Value(out);
    }
    // This search runs on the UTF-8 bytes in all versions: in well-formed text a separator cannot
    // match in the middle of a character. The separator is not empty here, as an empty one would
    // never move start forward.
    std::string_view sv = s.view();
    std::size_t start = 0;
    for (;;) {
        vm.step();
        std::size_t p = sv.find(sep.view(), start);
        // The rest after the last separator is a part of its own even when empty, so "a,b," gives
        // "a", "b" and "".
        if (p == std::string_view::npos) { add(String(sv.substr(start))); break; }
        if (!add(String(sv.substr(start, p - start)))) break;
        start = p + sep.size();
    }
    return Value(out);
}

String caseMap(std::string_view s, bool upper, bool bytes) {
    if (bytes) {
        // SWF 5 movies change only ASCII letters of the bytes.
        std::string out(s);
        for (auto& c : out)
            if (static_cast<unsigned char>(c) < 0x80) c = static_cast<char>(caseMapUnit(static_cast<unsigned char>(c), upper));
        return String(std::move(out));
    }
    Units us(s);
    // Each unit maps to exactly one unit, so the case change keeps the length in units, and the
    // halves of a surrogate pair are mapped separately.
    for (auto& c : us.u) c = static_cast<char16_t>(caseMapUnit(c, upper));
    return us.sub(0, us.length());
}

Value strToUpper(Vm& vm, Value self, Args, Object*) { return Value(caseMap(selfString(vm, self).view(), true, vm.swfVersion() < 6)); }
Value strToLower(Vm& vm, Value self, Args, Object*) { return Value(caseMap(selfString(vm, self).view(), false, vm.swfVersion() < 6)); }

Value strFromCharCode(Vm& vm, Value, Args a, Object*) {
    Units us{std::string_view()};
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only the low 16 bits count, so 65601 gives "A" (65).
        std::uint32_t c = toUint32(vm.toNumber(a[i])) & 0xFFFF;
        if (c == 0) break;  // a NUL ends the string
        us.u += static_cast<char16_t>(c);
    }
    // Joining happens after all units are collected, so the arguments 0xD83D and 0xDE00 together
    // form the one character U+1F600.
    return Value(us.sub(0, us.length()));
}

// ---- Number ---------------------------------------------------------------------------------

double selfNumber(Vm& vm, const Value& self) {
    if (self.isNumber()) return self.asNumber();
    if (Object* o = self.objectOrNull())
        if (o->kind() == ObjKind::Number) return vm.toNumber(static_cast<BoxObject*>(o)->value);
    // NaN stands for a this value that is no number; numToString and numValueOf test for that
    // first and return undefined instead.
    return NAN;
}

Value numberCall(Vm& vm, Value self, Args a, Object*) {
    double d = a.has(0) ? vm.toNumber(a[0]) : 0.0;
    if (ScriptObject* o = takesNativeKind(vm, self.objectOrNull())) {
        o->becomeBox(ObjKind::Number, Value(d));
        return self;
    }
    return Value(d);
}
Value numberConstruct(Vm& vm, Value, Args a, Object* callee) {
    double d = a.has(0) ? vm.toNumber(a[0]) : 0.0;
    return newBox(vm, callee, vm.protos.number, ObjKind::Number, Value(d));
}
Value numToString(Vm& vm, Value self, Args a, Object*) {
    Object* o = self.objectOrNull();
    if (!self.isNumber() && !(o && o->kind() == ObjKind::Number)) return Value();
    double d = selfNumber(vm, self);
    int radix = 10;
    if (a.has(0) && !a[0].isUndefined()) {
        double r = vm.toNumber(a[0]);
        // A radix that converts to NaN falls back to 10, as does a missing or undefined one.
        radix = std::isnan(r) ? 10 : clampInt(r);
    }
    return Value(numberToRadix(d, radix));
}
Value numValueOf(Vm& vm, Value self, Args, Object*) {
    Object* o = self.objectOrNull();
    if (!self.isNumber() && !(o && o->kind() == ObjKind::Number)) return Value();
    return Value(selfNumber(vm, self));
}

// ---- Boolean --------------------------------------------------------------------------------

// Boolean() without an argument gives undefined, not false.
Value boolCall(Vm& vm, Value self, Args a, Object*) {
    if (ScriptObject* o = takesNativeKind(vm, self.objectOrNull())) {
        // Unlike the plain call, a box made without an argument holds false. Its value must be a
        // real Boolean because boolToString reads it with asBool.
        o->becomeBox(ObjKind::Boolean, Value(a.has(0) && vm.toBool(a[0])));
        return self;
    }
    return a.has(0) ? Value(vm.toBool(a[0])) : Value();
}
Value boolConstruct(Vm& vm, Value, Args a, Object* callee) {
    bool b = a.has(0) ? vm.toBool(a[0]) : false;
    return newBox(vm, callee, vm.protos.boolean, ObjKind::Boolean, Value(b));
}
Value boolToString(Vm&, Value self, Args, Object*) {
    if (self.isBool()) return Value(self.asBool() ? "true" : "false");
    if (Object* o = self.objectOrNull())
        if (o->kind() == ObjKind::Boolean) return Value(static_cast<BoxObject*>(o)->value.asBool() ? "true" : "false");
    return Value();
}
Value boolValueOf(Vm&, Value self, Args, Object*) {
    if (self.isBool()) return self;
    if (Object* o = self.objectOrNull())
        if (o->kind() == ObjKind::Boolean) return static_cast<BoxObject*>(o)->value;
    return Value();
}

}  // namespace

// For each class the prototype object is recorded in vm.protos before its constructor is built,
// and the constructor in vm.ctors afterwards. Each class gets separate functions for a plain call,
// which converts, and for new, which makes a box.
void installStringNumberBoolean(Vm& vm) {
    Object* g = vm.global();
    Object* sp = vm.newObject();
    vm.protos.string = sp;
    FunctionObject* sc = makeClass(vm, g, "String", stringCall, stringConstruct, sp);
    vm.ctors.string = sc;
    struct M { const char* n; NativeFn f; };
    const M ms[] = {{"toString", strToString}, {"valueOf", strValueOf}, {"charAt", strCharAt},
                    {"charCodeAt", strCharCodeAt}, {"concat", strConcat}, {"indexOf", strIndexOf},
                    {"lastIndexOf", strLastIndexOf}, {"slice", strSlice}, {"substring", strSubstring},
                    {"substr", strSubstr}, {"split", strSplit}, {"toUpperCase", strToUpper},
                    {"toLowerCase", strToLower}};
    // The built-in methods cannot be deleted until ASSetPropFlags clears DontDelete.
    for (auto& m : ms) vm.defineNative(sp, m.n, m.f, 0, DontEnum | DontDelete);
    // This one sits on the constructor and not on the prototype, so scripts call it as
    // String.fromCharCode.
    vm.defineNative(sc, "fromCharCode", strFromCharCode);

    Object* np = vm.newObject();
    vm.protos.number = np;
    FunctionObject* nc = makeClass(vm, g, "Number", numberCall, numberConstruct, np);
    vm.ctors.number = nc;
    // Number has its own constructor property (the Function class), as the reference player's.
    if (vm.ctors.function) vm.define(nc, "constructor", Value(vm.ctors.function), DontEnum);
    vm.defineNative(np, "toString", numToString);
    vm.defineNative(np, "valueOf", numValueOf);
    const std::uint16_t cf = DontEnum | DontDelete | ReadOnly;
    // The largest finite double; MIN_VALUE below is the smallest positive one, a subnormal, and
    // not the most negative number.
    vm.define(nc, "MAX_VALUE", Value(1.7976931348623157e308), cf);
    vm.define(nc, "MIN_VALUE", Value(4.9406564584124654e-324), cf);
    vm.define(nc, "NaN", Value::sharedNaN(), cf);
    vm.define(nc, "NEGATIVE_INFINITY", Value(-HUGE_VAL), cf);
    vm.define(nc, "POSITIVE_INFINITY", Value(HUGE_VAL), cf);

    Object* bp = vm.newObject();
    vm.protos.boolean = bp;
    FunctionObject* bc = makeClass(vm, g, "Boolean", boolCall, boolConstruct, bp);
    vm.ctors.boolean = bc;
    vm.defineNative(bp, "toString", boolToString);
    vm.defineNative(bp, "valueOf", boolValueOf);
}

}  // namespace avm1
