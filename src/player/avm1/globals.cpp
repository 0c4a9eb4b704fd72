// Global functions: parseInt, parseFloat, isNaN, isFinite, escape, unescape, timers,
// getTimer, ASnative and friends, and the Error class.
#include <cmath>

#include "avm1/builtins.h"
#include "avm1/convert.h"

namespace avm1 {

namespace {

Value gParseInt(Vm& vm, Value, Args a, Object*) {
    if (!a.has(0)) return Value();
    String s = vm.toString(a[0]);
    int radix = 0;
    if (a.has(1) && !a[1].isUndefined()) {
        double r = vm.toNumber(a[1]);
        if (std::isnan(r)) r = 0;
        radix = clampInt(r);
        if (radix != 0 && (radix < 2 || radix > 36)) return Value(NAN);
    }
    return Value(parseIntString(s.view(), radix, true));
}

Value gParseFloat(Vm& vm, Value, Args a, Object*) {
    if (!a.has(0)) return Value();
    return Value(parseFloatPrefix(vm.toString(a[0]).view()));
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

Value gUnescape(Vm& vm, Value, Args a, Object*) {
    if (!a.has(0)) return Value();
    String s = vm.toString(a[0]);
    std::string_view v = s.view();
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '%' && i + 2 >= v.size()) break;  // an escape cut off at the end is dropped
        if (v[i] == '%') {
            int h = hexDigit(v[i + 1]), l = hexDigit(v[i + 2]);
            if (h >= 0 && l >= 0) {
                char c = static_cast<char>(h * 16 + l);
                if (c) out += c;
                i += 2;
                continue;
            }
        }
        out += v[i];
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
    Object* o = vm.make<Object>(proto ? proto : vm.protos.error);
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
    vm.define(g, "NaN", Value(NAN), DontEnum | DontDelete | ReadOnly);
    vm.define(g, "Infinity", Value(HUGE_VAL), DontEnum | DontDelete | ReadOnly);
}

}  // namespace avm1
