// ASnative(table, index): the reference player's numbered built-in functions, which movies
// (and test suites) fetch directly to get the original methods whatever scripts did to the
// public names. Each number pair maps to the built-in installed under a known name; the
// functions are captured once the library is installed.
#include <cmath>
#include <string>

#include "avm1/builtins.h"
#include "avm1/convert.h"

namespace avm1 {

namespace {

struct NativeId {
    int table, index;
    const char* path;  // dotted path from _global
};

const NativeId kNatives[] = {
    {100, 0, "escape"},
    {100, 1, "unescape"},
    {100, 2, "parseInt"},
    {100, 3, "parseFloat"},
    {2, 0, "ASnative.isConstructing"},
    {101, 5, "Object.prototype.hasOwnProperty"},
    {102, 0, "ASnative.asciiUpper"},
    {102, 1, "ASnative.asciiLower"},
    {103, 0, "Date.prototype.getFullYear"},
    {103, 1, "Date.prototype.getYear"},
    {103, 2, "Date.prototype.getMonth"},
    {103, 3, "Date.prototype.getDate"},
    {103, 4, "Date.prototype.getDay"},
    {103, 5, "Date.prototype.getHours"},
    {103, 6, "Date.prototype.getMinutes"},
    {103, 7, "Date.prototype.getSeconds"},
    {103, 8, "Date.prototype.getMilliseconds"},
    {103, 16, "Date.prototype.getTime"},
    {103, 18, "Date.prototype.getTimezoneOffset"},
    {103, 19, "Date.prototype.toString"},
    {103, 128, "Date.prototype.getUTCFullYear"},
    {103, 129, "Date.prototype.getUTCYear"},
    {103, 130, "Date.prototype.getUTCMonth"},
    {103, 131, "Date.prototype.getUTCDate"},
    {103, 132, "Date.prototype.getUTCDay"},
    {103, 133, "Date.prototype.getUTCHours"},
    {103, 134, "Date.prototype.getUTCMinutes"},
    {103, 135, "Date.prototype.getUTCSeconds"},
    {103, 136, "Date.prototype.getUTCMilliseconds"},
    {103, 256, "ASnative.dateString"},
    {103, 257, "Date.UTC"},
    {106, 0, "Number.prototype.valueOf"},
    {106, 1, "Number.prototype.toString"},
    {106, 2, "Number"},
    {107, 0, "Boolean.prototype.valueOf"},
    {107, 1, "Boolean.prototype.toString"},
    {107, 2, "Boolean"},
    {200, 0, "Math.abs"},
    {200, 1, "Math.min"},
    {200, 2, "Math.max"},
    {200, 3, "Math.sin"},
    {200, 4, "Math.cos"},
    {200, 5, "Math.atan2"},
    {200, 6, "Math.tan"},
    {200, 7, "Math.exp"},
    {200, 8, "Math.log"},
    {200, 9, "Math.sqrt"},
    {200, 10, "Math.round"},
    {200, 11, "Math.random"},
    {200, 12, "Math.floor"},
    {200, 13, "Math.ceil"},
    {200, 14, "Math.atan"},
    {200, 15, "Math.asin"},
    {200, 16, "Math.acos"},
    {200, 17, "Math.pow"},
    {200, 18, "isNaN"},
    {200, 19, "isFinite"},
    {251, 3, "String.prototype.toUpperCase"},
    {252, 0, "Array"},
    {251, 4, "String.prototype.toLowerCase"},
    // Stage: each property's getter and setter ("#get" / "#set" name the accessor functions).
    {666, 1, "Stage.scaleMode#get"},
    {666, 2, "Stage.scaleMode#set"},
    {666, 3, "Stage.align#get"},
    {666, 4, "Stage.align#set"},
    {666, 5, "Stage.width#get"},
    {666, 7, "Stage.height#get"},
    {666, 9, "Stage.showMenu#get"},
    {666, 10, "Stage.showMenu#set"},
    {2106, 202, "ASnative.sharedObjectFind"},
    {2106, 204, "ASnative.sharedObjectInit"},
};

const char* kRootKey = "ASnative";
// On a table entry: ASnative gives a new function object for it on each call (SWF 6 on).
// The table object is never seen by scripts, so the DontEnum bit is free to mean this.
constexpr std::uint16_t kFreshEachCall = DontEnum;

String idName(int table, int index) { return String(std::to_string(table) + "," + std::to_string(index)); }

Object* tableObject(Vm& vm) {
    auto it = vm.namedRoots.find(kRootKey);
    return it == vm.namedRoots.end() ? nullptr : it->second;
}

// The String methods of table 102 change only ASCII letters.
Value asciiCase(Vm& vm, Value self, Args, Object* callee) {
    std::string s = vm.toString(self).str();
    bool upper = static_cast<FunctionObject*>(callee)->nativeTag == 1;
    for (auto& c : s) {
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        else if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return Value(String(std::move(s)));
}

// Table 103's function 256 is Date as a plain function: it always gives the current time as a
// string, and new on it makes an ordinary object (it has no prototype).
Value dateString(Vm& vm, Value, Args, Object*) {
    Object* tab = tableObject(vm);
    const Property* p = tab ? tab->props().find("Date", true) : nullptr;
    if (!p) return Value();
    return vm.call(p->value, Value(), Args{});
}

// Table 2's function 0: whether the script function that calls it runs for new.
Value isConstructing(Vm& vm, Value, Args, Object*) {
    const Frame* f = vm.topFrame();
    return Value(f && f->isConstruct);
}

// SharedObject's internals: 202 looks a stored object up by name and path (none is ever
// stored: null); 204 readies an object as a shared object, with an empty data object.
Value sharedObjectFind(Vm&, Value, Args, Object*) { return Value::null(); }
Value sharedObjectInit(Vm& vm, Value, Args a, Object*) {
    Object* o = a.has(0) ? a[0].objectOrNull() : nullptr;
    if (!o) return Value(false);
    vm.set(o, String("data"), Value(vm.newObject()));
    return Value(true);
}

Value asNative(Vm& vm, Value, Args a, Object*) {
    if (a.size() < 2) return Value();
    double t = vm.toNumber(a[0]), i = vm.toNumber(a[1]);
    if (!std::isfinite(t) || !std::isfinite(i)) return Value();
    Object* tab = tableObject(vm);
    if (!tab) return Value();
    const Property* p = tab->props().find(idName(toInt32(t), toInt32(i)).view(), true);
    if (!p) return Value();
    // From SWF 6 on each call for a function with no public name gives a function object of
    // its own (SWF 5 gets the same one); the public built-ins stay the objects they are.
    Object* o = p->value.objectOrNull();
    if (vm.swfVersion() >= 6 && o && o->isFunction() && (p->flags & kFreshEachCall)) {
        auto* fn = static_cast<FunctionObject*>(o);
        if (fn->native) return Value(vm.newNative(fn->native, 0, fn->nativeConstruct, fn->nativeTag));
    }
    return p->value;
}

// ASconstructor(table, index): the numbered built-in as a class of its own: a new function
// with a fresh prototype object, whose instances new makes as that built-in would.
Value asConstructor(Vm& vm, Value, Args a, Object*) {
    if (a.size() < 2) return Value();
    double t = vm.toNumber(a[0]), i = vm.toNumber(a[1]);
    if (!std::isfinite(t) || !std::isfinite(i)) return Value();
    Object* tab = tableObject(vm);
    const Property* p = tab ? tab->props().find(idName(toInt32(t), toInt32(i)).view(), true) : nullptr;
    Object* o = p ? p->value.objectOrNull() : nullptr;
    if (!o || !o->isFunction() || !static_cast<FunctionObject*>(o)->native) return Value();
    auto* fn = static_cast<FunctionObject*>(o);
    FunctionObject* made = vm.newNative(fn->native, 0, fn->nativeConstruct, fn->nativeTag);
    vm.givePrototype(made);
    return Value(made);
}

Value nativeAt(Vm& vm, int table, int index) {
    Object* tab = tableObject(vm);
    const Property* p = tab ? tab->props().find(idName(table, index).view(), true) : nullptr;
    return p ? p->value : Value();
}

// One name of an ASSetNative list: a leading "10" or '6'..'9' restricts the property to
// movies of at least that SWF version; a leading '1' is dropped.
struct NativeName {
    std::string name;
    std::uint16_t flags = 0;
};

NativeName parseNativeName(std::string_view piece) {
    NativeName n;
    if (piece.substr(0, 2) == "10") {
        n.flags = Version10;
        piece.remove_prefix(2);
    } else if (!piece.empty() && piece[0] >= '6' && piece[0] <= '9') {
        static const std::uint16_t byDigit[] = {Version6, Version7, Version8, Version9};
        n.flags = byDigit[piece[0] - '6'];
        piece.remove_prefix(1);
    } else if (!piece.empty() && piece[0] == '1') {
        piece.remove_prefix(1);
    }
    n.name = std::string(piece);
    return n;
}

// Arguments shared by ASSetNative and ASSetNativeAccessor: (object, table, "a,b,c", first).
template <class Each>
Value forEachNativeName(Vm& vm, Args a, Each each) {
    if (a.size() < 3) return Value();
    Object* o = a[0].objectOrNull();
    if (!o) return Value();
    int table = toInt32(vm.toNumber(a[1]));
    String names = vm.toString(a[2]);
    int index = a.has(3) ? toInt32(vm.toNumber(a[3])) : 0;
    std::string_view rest = names.view();
    for (;;) {
        std::size_t comma = rest.find(',');
        NativeName n = parseNativeName(rest.substr(0, comma));
        if (!n.name.empty()) each(o, table, index, n);
        index = each.advance(index);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return Value();
}

// ASSetNative(o, table, "names", first): o[name] = ASnative(table, first + k). An existing
// property keeps its place and flags.
struct SetNativeEach {
    Vm& vm;
    void operator()(Object* o, int table, int index, const NativeName& n) const {
        Value fn = nativeAt(vm, table, index);
        if (Property* p = o->props().find(n.name, vm.caseSensitive())) {
            if (!p->isVirtual()) p->value = fn;
            return;
        }
        vm.chargeMemory(sizeof(Property) + n.name.size());
        o->props().add(String(n.name), fn, n.flags);
    }
    int advance(int i) const { return i + 1; }
};

// ASSetNativeAccessor(o, table, "names", first): each name becomes a property whose getter
// is ASnative(table, i) and setter ASnative(table, i + 1), i advancing by two.
struct SetAccessorEach {
    Vm& vm;
    void operator()(Object* o, int table, int index, const NativeName& n) const {
        Object* getter = nativeAt(vm, table, index).objectOrNull();
        Object* setter = nativeAt(vm, table, index + 1).objectOrNull();
        Property* p = o->props().find(n.name, vm.caseSensitive());
        if (!p) {
            vm.chargeMemory(sizeof(Property) + n.name.size());
            p = &o->props().add(String(n.name), Value(), n.flags);
        }
        p->value = Value();
        p->getter = getter;
        p->setter = setter;
        p->flags = n.flags;
        if (!getter) p->setter = nullptr;
    }
    int advance(int i) const { return i + 2; }
};

Value asSetNative(Vm& vm, Value, Args a, Object*) { return forEachNativeName(vm, a, SetNativeEach{vm}); }
Value asSetNativeAccessor(Vm& vm, Value, Args a, Object*) { return forEachNativeName(vm, a, SetAccessorEach{vm}); }

Value resolvePath(Vm& vm, const char* path, Object* helpers) {
    std::string_view rest(path);
    Value cur(vm.global());
    if (rest.substr(0, 9) == "ASnative.") {
        cur = Value(helpers);
        rest.remove_prefix(9);
    }
    while (!rest.empty()) {
        std::size_t dot = rest.find('.');
        std::string_view part = rest.substr(0, dot);
        Object* o = cur.objectOrNull();
        if (!o) return Value();
        std::size_t hash = part.find('#');
        const Property* p = o->props().find(part.substr(0, hash), true);
        if (!p) return Value();
        cur = p->value;
        if (hash != std::string_view::npos) {
            Object* accessor = part.substr(hash + 1) == "get" ? p->getter : p->setter;
            cur = accessor ? Value(accessor) : Value();
        }
        rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    }
    return cur;
}

}  // namespace

void installAsNative(Vm& vm) {
    Object* helpers = vm.newObject();
    vm.define(helpers, "asciiUpper", Value(vm.newNative(asciiCase, 0, nullptr, 1)));
    vm.define(helpers, "asciiLower", Value(vm.newNative(asciiCase, 0, nullptr, 0)));
    vm.define(helpers, "dateString", Value(vm.newNative(dateString, 0)));
    vm.define(helpers, "isConstructing", Value(vm.newNative(isConstructing, 0)));
    vm.define(helpers, "sharedObjectFind", Value(vm.newNative(sharedObjectFind, 0)));
    vm.define(helpers, "sharedObjectInit", Value(vm.newNative(sharedObjectInit, 0)));
    Object* tab = vm.newObject();
    for (const auto& id : kNatives) {
        Value fn = resolvePath(vm, id.path, helpers);
        // Number's and Boolean's numbered functions come as functions of their own too (so
        // ASnative(106, 2) is a Number constructor without a prototype).
        bool fresh = std::string_view(id.path).substr(0, 9) == "ASnative." || id.table == 106 || id.table == 107;
        if (fn.isObject()) vm.define(tab, idName(id.table, id.index), fn, fresh ? kFreshEachCall : 0);
    }
    vm.define(tab, "Date", resolvePath(vm, "Date", helpers), DontEnum);
    vm.namedRoots[kRootKey] = tab;
    vm.defineNative(vm.global(), "ASnative", asNative, 2);
    vm.defineNative(vm.global(), "ASconstructor", asConstructor, 2);
    vm.defineNative(vm.global(), "ASSetNative", asSetNative, 4);
    vm.defineNative(vm.global(), "ASSetNativeAccessor", asSetNativeAccessor, 4);
}

}  // namespace avm1
