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
};

const char* kRootKey = "ASnative";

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

Value asNative(Vm& vm, Value, Args a, Object*) {
    if (a.size() < 2) return Value();
    double t = vm.toNumber(a[0]), i = vm.toNumber(a[1]);
    if (!std::isfinite(t) || !std::isfinite(i)) return Value();
    Object* tab = tableObject(vm);
    if (!tab) return Value();
    const Property* p = tab->props().find(idName(toInt32(t), toInt32(i)).view(), true);
    return p ? p->value : Value();
}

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
        const Property* p = o->props().find(part, true);
        if (!p) return Value();
        cur = p->value;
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
    Object* tab = vm.newObject();
    for (const auto& id : kNatives) {
        Value fn = resolvePath(vm, id.path, helpers);
        if (fn.isObject()) vm.define(tab, idName(id.table, id.index), fn, 0);
    }
    vm.define(tab, "Date", resolvePath(vm, "Date", helpers), DontEnum);
    vm.namedRoots[kRootKey] = tab;
    vm.defineNative(vm.global(), "ASnative", asNative, 2);
}

}  // namespace avm1
