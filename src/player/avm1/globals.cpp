// Global functions: parseInt, parseFloat, isNaN, isFinite, escape, unescape, timers,
// getTimer, ASnative and friends, and the Error class.
#include <cmath>

#include "avm1/builtins.h"
#include "avm1/convert.h"

namespace avm1 {

namespace {

bool isParseSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

bool isHexPrefix(std::string_view s, std::size_t at) {
    return s.size() >= at + 2 && s[at] == '0' && (s[at + 1] == 'x' || s[at + 1] == 'X');
}

}  // namespace

// parseInt as the reference player reads it. A "0x" at the very start is a hex prefix
// (skipped whatever the radix; whitespace and a sign may follow it). A sign directly
// followed by "0x" loses both the sign and the '0', so the digits start at the 'x'. Without a
// radix, a string that is entirely an optionally signed octal number with a leading zero is
// octal; anything else is decimal after leading whitespace and a sign. radix < 0 means none.
double parseIntQuirks(std::string_view s, int radix) {
    std::size_t i = 0;
    bool neg = false;
    auto sign = [&] {
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    };
    if (isHexPrefix(s, 0)) {
        if (radix < 0) radix = 16;
        i = 2;
        while (i < s.size() && isParseSpace(s[i])) ++i;
        sign();
    } else if (!s.empty() && (s[0] == '-' || s[0] == '+') && isHexPrefix(s, 1)) {
        if (radix < 0) radix = 10;
        i = 2;
    } else {
        if (radix < 0) {
            std::size_t j = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
            bool octal = j + 1 < s.size() && s[j] == '0';
            for (std::size_t k = j; octal && k < s.size(); ++k) octal = s[k] >= '0' && s[k] <= '7';
            radix = octal ? 8 : 10;
        }
        while (i < s.size() && isParseSpace(s[i])) ++i;
        sign();
    }
    double v = 0;
    bool any = false;
    for (; i < s.size(); ++i) {
        int d = digitValue(s[i]);
        if (d >= radix) break;
        v = v * radix + d;
        any = true;
    }
    if (!any) return NAN;
    return neg ? -v : v;
}

// parseFloat as the reference player reads it: leading whitespace, a sign, digits with one
// decimal point; a second point is skipped (the digits go on, but no exponent may follow);
// the exponent wraps as a 32-bit integer. Fraction digits are accumulated one by one, which
// decides the last bits of some results (".1499999" is 0.14999990000000005).
double parseFloatQuirks(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && isParseSpace(s[i])) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    double v = 0, scale = 1;
    bool any = false, inFraction = false, secondPoint = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            any = true;
            if (inFraction) {
                scale /= 10;
                v += (c - '0') * scale;
            } else {
                v = v * 10 + (c - '0');
            }
        } else if (c == '.') {
            if (inFraction) secondPoint = true;
            inFraction = true;
        } else {
            break;
        }
    }
    if (!any) return NAN;
    if (!secondPoint && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        bool eneg = false;
        if (j < s.size() && (s[j] == '-' || s[j] == '+')) eneg = s[j++] == '-';
        if (j < s.size() && s[j] >= '0' && s[j] <= '9') {
            std::uint32_t e = 0;
            for (; j < s.size() && s[j] >= '0' && s[j] <= '9'; ++j) e = e * 10u + static_cast<std::uint32_t>(s[j] - '0');
            std::int32_t exp = static_cast<std::int32_t>(e);
            if (eneg) exp = -exp;
            // Past +-400 every double has overflowed or vanished; stop multiplying there.
            for (std::int32_t k = 0; k < exp && k < 400 && v != 0; ++k) v *= 10;
            for (std::int32_t k = 0; k > exp && k > -400 && v != 0; --k) v /= 10;
        }
    }
    return neg ? -v : v;
}

namespace {

Value gParseInt(Vm& vm, Value, Args a, Object*) {
    if (!a.has(0)) return Value();
    // A String object is read by its own value, whatever its toString says.
    Object* box = a[0].objectOrNull();
    String s = box && box->kind() == ObjKind::String && static_cast<BoxObject*>(box)->value.isString()
                   ? static_cast<BoxObject*>(box)->value.asString()
                   : vm.toString(a[0]);
    int radix = -1;
    if (a.has(1)) {
        double r = vm.toNumber(a[1]);
        if (!(r >= 2 && r < 37)) return Value(NAN);
        radix = static_cast<int>(r);
    }
    return Value(parseIntQuirks(s.view(), radix));
}

Value gParseFloat(Vm& vm, Value, Args a, Object*) {
    if (!a.has(0)) return Value();
    return Value(parseFloatQuirks(vm.toString(a[0]).view()));
}

Value gIsNaN(Vm& vm, Value, Args a, Object*) { return Value(std::isnan(a.has(0) ? vm.toNumber(a[0]) : NAN)); }
Value gIsFinite(Vm& vm, Value, Args a, Object*) { return Value(std::isfinite(a.has(0) ? vm.toNumber(a[0]) : NAN)); }

Value gEscape(Vm& vm, Value, Args a, Object*) {
    if (!a.has(0)) return Value();
    String s = vm.toString(a[0]);
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s.view()) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += static_cast<char>(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    vm.checkStringSize(out.size());
    return Value(String(std::move(out)));
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// unescape: "%XY" with two hex digits is that byte and '+' is a space. A '%' followed by a
// non-hex character drops both; a '%' with one hex digit and then another character drops
// all three, as the reference player does.
Value gUnescape(Vm& vm, Value, Args a, Object*) {
    if (!a.has(0)) return Value();
    String s = vm.toString(a[0]);
    std::string_view v = s.view();
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        char c = v[i];
        if (c == '+') { out += ' '; continue; }
        if (c != '%') { out += c; continue; }
        if (i + 1 >= v.size()) break;
        int h = hexDigit(v[i + 1]);
        if (h < 0) { ++i; continue; }
        if (i + 2 >= v.size()) break;
        int l = hexDigit(v[i + 2]);
        i += 2;
        if (l < 0) continue;
        char b = static_cast<char>(h * 16 + l);
        if (b) out += b;
    }
    return Value(String(std::move(out)));
}

Value gGetTimer(Vm& vm, Value, Args, Object*) { return Value(std::floor(vm.host().timerMs())); }

Value addTimer(Vm& vm, Args a, bool repeat) {
    Vm::Timer t{};
    std::size_t next;
    if (a[0].isObject() && a[0].asObject()->isFunction()) {
        t.fnOrObj = a[0];
        next = 1;
    } else if (a[0].isObject() && a.has(1)) {
        t.fnOrObj = a[0];
        t.method = vm.toString(a[1]);
        next = 2;
    } else {
        return Value();
    }
    if (!a.has(next)) return Value();
    double ms = vm.toNumber(a[next]);
    if (std::isnan(ms) || ms < 0) ms = 0;
    t.interval = ms;
    t.due = vm.host().timerMs() + std::max(ms, repeat ? 10.0 : 0.0);
    t.repeat = repeat;
    for (std::size_t i = next + 1; i < a.size(); ++i) t.args.push_back(a[i]);
    int id = vm.addTimer(std::move(t));
    return id ? Value(id) : Value();
}

Value gSetInterval(Vm& vm, Value, Args a, Object*) { return addTimer(vm, a, true); }
Value gSetTimeout(Vm& vm, Value, Args a, Object*) { return addTimer(vm, a, false); }
Value gClearInterval(Vm& vm, Value, Args a, Object*) {
    if (a.has(0)) {
        double id = vm.toNumber(a[0]);
        if (!std::isnan(id)) vm.removeTimer(clampInt(id));
    }
    return Value();
}

Value gNoop(Vm&, Value, Args, Object*) { return Value(); }
Value gGetVersion(Vm&, Value, Args, Object*) { return Value("WIN 10,0,45,2"); }

// ---- Error ----------------------------------------------------------------------------------

// Error(...) called as a function makes nothing; called by a subclass constructor (super)
// it sets the message of the object being made.
Value errorCall(Vm& vm, Value self, Args a, Object*) {
    Object* o = self.objectOrNull();
    if (o && o->kind() != ObjKind::Clip && a.has(0) && !a[0].isUndefined()) vm.set(o, String("message"), a[0]);
    return Value();
}

Value errorConstruct(Vm& vm, Value, Args a, Object* callee) {
    Object* proto = callee ? vm.get(callee, String("prototype")).objectOrNull() : nullptr;
    Object* o = vm.make<ScriptObject>(proto ? proto : vm.protos.error, ObjKind::Plain);
    Value ov(o);
    vm.define(o, "__constructor__", Value(callee), DontEnum);
    if (vm.swfVersion() < 7) vm.define(o, "constructor", Value(callee), DontEnum);
    if (a.has(0) && !a[0].isUndefined()) vm.set(o, String("message"), a[0]);
    return ov;
}

// toString gives the message as it is, not converted.
Value errorToString(Vm& vm, Value self, Args, Object*) {
    Object* o = self.objectOrNull();
    if (!o) return Value("Error");
    return vm.get(o, String("message"));
}

// ASnative(class, index): built-in functions by their number. Only well-known numbers are
// mapped; they resolve to the functions the built-ins installed.
Value gASnative(Vm& vm, Value, Args a, Object*) {
    if (a.size() < 2) return Value();
    double c = vm.toNumber(a[0]), i = vm.toNumber(a[1]);
    if (std::isnan(c) || std::isnan(i) || i < 0 || i > 64) return Value();
    static const char* const kObject[] = {"watch", "unwatch", "addProperty", "valueOf", "toString",
                                          "hasOwnProperty", "isPrototypeOf", "isPropertyEnumerable"};
    static const char* const kGlobal100[] = {"escape", "unescape", "parseInt", "parseFloat"};
    static const char* const kMath[] = {"abs", "min", "max", "sin", "cos", "atan2", "tan", "exp", "log", "sqrt",
                                        "round", "random", "floor", "ceil", "atan", "asin", "acos", "pow"};
    auto n = static_cast<std::size_t>(i);
    Object* holder = nullptr;
    const char* name = nullptr;
    switch (clampInt(c)) {
        case 100: if (n < 4) { holder = vm.global(); name = kGlobal100[n]; } break;
        case 101: if (n < 8) { holder = vm.protos.object; name = kObject[n]; } break;
        case 200:
            if (n < 18) { holder = vm.get(vm.global(), String("Math")).objectOrNull(); name = kMath[n]; }
            else if (n == 18 || n == 19) { holder = vm.global(); name = n == 18 ? "isNaN" : "isFinite"; }
            break;
        case 251:
            if (n == 3 || n == 4) { holder = vm.protos.string; name = n == 3 ? "toUpperCase" : "toLowerCase"; }
            break;
        default: break;
    }
    if (!holder || !name) return Value();
    Property* p = holder->props().find(name, true);
    return p && !p->isVirtual() ? p->value : Value();
}

}  // namespace

void installError(Vm& vm) {
    Object* ep = vm.newObject();
    vm.protos.error = ep;
    makeClass(vm, vm.global(), "Error", errorCall, errorConstruct, ep);
    vm.define(ep, "name", Value("Error"), DontEnum);
    vm.define(ep, "message", Value("Error"), DontEnum);
    vm.defineNative(ep, "toString", errorToString);
}

void installGlobalFunctions(Vm& vm) {
    Object* g = vm.global();
    vm.defineNative(g, "parseInt", gParseInt);
    vm.defineNative(g, "parseFloat", gParseFloat);
    vm.defineNative(g, "isNaN", gIsNaN);
    vm.defineNative(g, "isFinite", gIsFinite);
    vm.defineNative(g, "escape", gEscape);
    vm.defineNative(g, "unescape", gUnescape);
    vm.defineNative(g, "getTimer", gGetTimer);
    vm.defineNative(g, "setInterval", gSetInterval);
    vm.defineNative(g, "clearInterval", gClearInterval);
    vm.defineNative(g, "setTimeout", gSetTimeout);
    vm.defineNative(g, "clearTimeout", gClearInterval);
    vm.defineNative(g, "updateAfterEvent", gNoop);
    vm.defineNative(g, "getVersion", gGetVersion);
    vm.defineNative(g, "ASnative", gASnative);
    // Their native tables are not ours to fill; they exist so that movies testing them work on.
    vm.defineNative(g, "ASconstructor", gNoop);
    vm.defineNative(g, "ASSetNative", gNoop);
    vm.defineNative(g, "ASSetNativeAccessor", gNoop);
    vm.define(g, "NaN", Value::sharedNaN(), DontEnum | DontDelete | ReadOnly);
    vm.define(g, "Infinity", Value(HUGE_VAL), DontEnum | DontDelete | ReadOnly);
}

}  // namespace avm1
