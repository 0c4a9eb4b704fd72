// Object, Function, AsBroadcaster and ASSetPropFlags, plus the helpers every built-in uses.
#include "avm1/builtins.h"
#include "avm1/filters.h"

#include <cmath>

#include "avm1/convert.h"

namespace avm1 {

// ---------------------------------------------------------------------------------------------
// Helpers

void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) out += static_cast<char>(cp);
    else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::size_t utf8Length(std::string_view s) {
    // Lengths count UTF-16 units, as the reference player does: astral characters count two.
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) n += c >= 0xF0 ? 2 : 1;
    return n;
}

std::uint32_t firstCodePoint(std::string_view s) {
    if (s.empty()) return 0;
    unsigned char c = static_cast<unsigned char>(s[0]);
    if (c < 0x80) return c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    std::uint32_t cp = c & (0x3F >> extra);
    for (int i = 1; i <= extra && i < static_cast<int>(s.size()); ++i) cp = (cp << 6) | (s[i] & 0x3F);
    return cp;
}

std::size_t utf8Offset(std::string_view s, std::size_t charIndex) {
    std::size_t i = 0, n = 0;
    while (i < s.size()) {
        if (n == charIndex) return i;
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
        ++n;
    }
    return s.size();
}

std::string substringExtract(std::string_view s, double index1, double count, bool chars) {
    // StringExtract: 1-based index; out-of-range values clamp as the reference player does.
    double len = static_cast<double>(chars ? utf8Length(s) : s.size());
    if (std::isnan(index1)) index1 = 1;
    if (std::isnan(count)) count = 0;
    // Both are read as 32-bit integers (so 2^32 + 7 is 7).
    index1 = static_cast<double>(toInt32(index1));
    count = static_cast<double>(toInt32(count));
    double start = std::floor(index1) - 1;
    if (start < 0) start = 0;
    if (start > len) return {};
    double n = std::floor(count);
    if (n < 0 || start + n > len) n = len - start;
    std::size_t a = static_cast<std::size_t>(start), b = static_cast<std::size_t>(start + n);
    if (!chars) return std::string(s.substr(a, b - a));
    return utf16Substring(s, a, b).str();
}

double argNumber(Vm& vm, Args a, std::size_t i, double dflt) { return a.has(i) ? vm.toNumber(a[i]) : dflt; }
String argString(Vm& vm, Args a, std::size_t i) { return a.has(i) ? vm.toString(a[i]) : String(); }

FunctionObject* makeClass(Vm& vm, Object* owner, const char* name, NativeFn call, NativeFn construct, Object* proto) {
    FunctionObject* fn = vm.newNative(call, 0, construct);
    vm.givePrototype(fn, proto ? proto : vm.newObject());
    if (owner) vm.define(owner, name, Value(fn), DontEnum);
    return fn;
}

bool arrayIndex(std::string_view s, std::uint32_t& out) {
    if (s.empty() || s.size() > 10) return false;
    if (s.size() > 1 && s[0] == '0') return false;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (v >= 4294967295u) return false;
    out = static_cast<std::uint32_t>(v);
    return true;
}

String indexName(std::uint32_t i) {
    static const int kCached = 1024;
    static String* cache = [] {
        auto* c = new String[kCached];
        for (int k = 0; k < kCached; ++k) c[k] = String(std::to_string(k));
        return c;
    }();
    if (i < static_cast<std::uint32_t>(kCached)) return cache[i];
    return String(std::to_string(i));
}

// ---------------------------------------------------------------------------------------------
// Object

namespace {

Value objectCall(Vm& vm, Value, Args a, Object*) {
    if (a.has(0) && !a[0].isNullish()) return Value(vm.toObject(a[0]));
    return Value(vm.newObject());
}

Value objectToString(Vm&, Value self, Args, Object*) {
    Object* o = self.objectOrNull();
    if (o && o->isFunction()) return Value("[type Function]");
    return Value("[object Object]");
}

Value objectValueOf(Vm&, Value self, Args, Object*) { return self; }

Value objectHasOwn(Vm& vm, Value self, Args a, Object*) {
    Object* o = self.objectOrNull();
    if (!o || !a.has(0)) return Value(false);
    String n = vm.toString(a[0]);
    if (n.empty()) return Value(false);
    // hasOwnProperty sees properties hidden from the movie's version too (a SWF 6 movie
    // finds MovieClip.prototype.transform although reading it gives undefined).
    if (o->props().find(n.view(), vm.caseSensitive())) return Value(true);
    // A clip's children are found by name but are not properties of the clip.
    if (o->kind() == ObjKind::Clip)
        if (DisplayNode* node = vm.nodeOf(self)) {
            Value tmp;
            if (!node->getExtra(n.view(), tmp) && node->childByName(n.view(), vm.caseSensitive())) return Value(false);
        }
    return Value(vm.hasOwn(o, n));
}

Value objectIsEnumerable(Vm& vm, Value self, Args a, Object*) {
    Object* o = self.objectOrNull();
    if (!o || !a.has(0)) return Value(false);
    String n = vm.toString(a[0]);
    const Property* p = o->props().find(n.view(), vm.caseSensitive());
    if (p) return Value(!(p->flags & DontEnum) && propertyVisible(p->flags, vm.swfVersion()));
    return Value(false);
}

Value objectIsPrototypeOf(Vm&, Value self, Args a, Object*) {
    Object* o = self.objectOrNull();
    Object* x = a[0].objectOrNull();
    if (!o || !x) return Value(false);
    int depth = 0;
    for (Object* p = x->proto(); p && depth < 256; p = p->proto(), ++depth)
        if (p == o) return Value(true);
    return Value(false);
}

Value objectAddProperty(Vm& vm, Value self, Args a, Object*) {
    Object* o = self.objectOrNull();
    if (!o || a.size() < 2) return Value(false);
    String name = vm.toString(a[0]);
    if (name.empty()) return Value(false);
    Object* getter = a[1].objectOrNull();
    if (!getter || !getter->isFunction()) return Value(false);
    // The setter must be a function or null (a read-only property).
    Object* setter = a[2].objectOrNull();
    if (!a[2].isNull() && (!setter || !setter->isFunction())) return Value(false);
    Property* p = o->props().find(name.view(), vm.caseSensitive());
    if (p) {
        p->getter = getter;
        p->setter = setter;
        // The old value stays in the slot: Array.pop still returns it.
        p->flags &= ~ReadOnly;
    } else {
        Property& np = o->props().add(name, Value(), 0);
        np.getter = getter;
        np.setter = setter;
    }
    // A watcher of the name sees the property become undefined; what it returns goes
    // into the slot.
    if (o->hasWatchers()) {
        Value v;
        vm.callWatcher(o, name, v);
        if (Property* q = o->props().find(name.view(), vm.caseSensitive()); q && q->isVirtual()) q->value = v;
    }
    return Value(true);
}

Value objectWatch(Vm& vm, Value self, Args a, Object*) {
    Object* o = self.objectOrNull();
    if (!o || a.size() < 2) return Value(false);
    Object* cb = a[1].objectOrNull();
    if (!cb || !cb->isFunction()) return Value(false);
    String name = vm.toString(a[0]);
    auto& ws = o->ensureWatchers();
    for (auto& w : ws)
        if (vm.caseSensitive() ? w.name == name : equalsIgnoreCase(w.name.view(), name.view())) {
            w.callback = cb;
            w.userData = a[2];
            return Value(true);
        }
    ws.push_back(Watcher{name, cb, a[2]});
    return Value(true);
}

Value objectUnwatch(Vm& vm, Value self, Args a, Object*) {
    Object* o = self.objectOrNull();
    if (!o || !o->watchers()) return Value(false);
    String name = vm.toString(a[0]);
    // A getter/setter property keeps its watcher.
    if (Property* p = o->props().find(name.view(), vm.caseSensitive()); p && p->isVirtual()) return Value(false);
    auto& ws = *o->watchers();
    for (auto it = ws.begin(); it != ws.end(); ++it)
        if (vm.caseSensitive() ? it->name == name : equalsIgnoreCase(it->name.view(), name.view())) {
            ws.erase(it);
            return Value(true);
        }
    return Value(false);
}

Value objectRegisterClass(Vm& vm, Value, Args a, Object*) {
    if (a.size() < 2) return Value(false);
    String name = vm.toString(a[0]);
    Object* ctor = a[1].objectOrNull();
    if (ctor && !ctor->isFunction()) return Value(false);
    vm.registerClass(name, ctor);
    return Value(true);
}

// ---------------------------------------------------------------------------------------------
// Function

// Function(x) gives x back; without an argument it makes a plain object (the player
// compiles no code at run time).
// new Function() is the object new made, on Function.prototype.
Value functionCall(Vm& vm, Value self, Args a, Object*) {
    if (a.has(0)) return a[0];
    if (takesNativePart(vm, self.objectOrNull())) return self;
    return Value(vm.newObject());
}

// call/apply: a missing this is the global object; primitives are boxed.
Value callThis(Vm& vm, const Value& v) {
    if (v.isNullish()) return Value(vm.global());
    if (v.isPrimitive()) return Value(vm.toObject(v));
    return v;
}

Value functionProtoCall(Vm& vm, Value self, Args a, Object*) {
    Value thisArg = callThis(vm, a.has(0) ? a[0] : Value());
    Args rest{a.n > 1 ? a.v + 1 : nullptr, a.n > 1 ? a.n - 1 : 0};
    return vm.call(self, thisArg, rest);
}

Value functionApply(Vm& vm, Value self, Args a, Object*) {
    Value thisArg = a.has(0) ? a[0] : Value();
    std::vector<Value> args;
    if (Object* arr = a[1].objectOrNull()) {
        double len = vm.toNumber(vm.get(arr, String("length")));
        if (!std::isnan(len) && len > 0) {
            std::size_t n = static_cast<std::size_t>(std::min(len, 65535.0));
            for (std::size_t i = 0; i < n; ++i) args.push_back(vm.get(arr, indexName(static_cast<std::uint32_t>(i))));
        }
    }
    return vm.call(self, callThis(vm, thisArg), Args{args.data(), args.size()});
}

// ---------------------------------------------------------------------------------------------
// ASSetPropFlags

Value asSetPropFlags(Vm& vm, Value, Args a, Object*) {
    Object* o = a[0].objectOrNull();
    if (!o || a.size() < 3) return Value();
    std::uint16_t setF = static_cast<std::uint16_t>(toUint32(vm.toNumber(a[2])));
    std::uint16_t clearF = a.has(3) ? static_cast<std::uint16_t>(toUint32(vm.toNumber(a[3]))) : 0;
    auto apply = [&](Property& p) { p.flags = static_cast<std::uint16_t>((p.flags & ~clearF) | setF); };
    if (a[1].isNull()) {
        o->props().forEach([&](Property& p) { apply(p); });
        if (clearF & ReadOnly) o->setProtoReadOnly(false);
        if (setF & ReadOnly) o->setProtoReadOnly(true);
        if (clearF & Version6) o->setProtoSwf6Flag(false);
        if (setF & Version6) o->setProtoSwf6Flag(true);
        return Value();
    }
    std::vector<String> names;
    // An array lists the names; anything else is a comma-separated list (converted after
    // the flags, as the reference player does).
    if (Object* list = a[1].objectOrNull(); list && list->kind() == ObjKind::Array) {
        double len = vm.toNumber(vm.get(list, String("length")));
        if (!std::isnan(len))
            for (std::uint32_t i = 0; i < len && i < 65536; ++i) names.push_back(vm.toString(vm.get(list, indexName(i))));
    } else {
        std::string s = vm.toString(a[1]).str();
        std::size_t start = 0;
        for (;;) {
            std::size_t c = s.find(',', start);
            names.push_back(String(s.substr(start, c == std::string::npos ? std::string::npos : c - start)));
            if (c == std::string::npos) break;
            start = c + 1;
        }
    }
    for (auto& n : names) {
        if (Property* p = o->props().find(n.view(), vm.caseSensitive())) apply(*p);
        else if (vm.caseSensitive() ? n.view() == "__proto__" : equalsIgnoreCase(n.view(), "__proto__")) {
            // __proto__ is no entry in the table; only its read-only and SWF 6 flags are kept.
            if (clearF & ReadOnly) o->setProtoReadOnly(false);
            if (setF & ReadOnly) o->setProtoReadOnly(true);
            if (clearF & Version6) o->setProtoSwf6Flag(false);
            if (setF & Version6) o->setProtoSwf6Flag(true);
        }
    }
    return Value();
}

// ---------------------------------------------------------------------------------------------
// AsBroadcaster

// The reference player's broadcaster methods work through the object's own members:
// addListener calls this.removeListener and then this._listeners.push, removeListener calls
// _listeners.splice, so scripts that replace those see the calls.
Value listenerArg(Args a) { return a.has(0) ? a[0] : Value(); }

Value bcAddListener(Vm& vm, Value self, Args a, Object*) {
    Object* o = self.objectOrNull();
    if (!o) return Value(true);
    Value l = listenerArg(a);
    vm.callMethod(self, String("removeListener"), Args{&l, 1});
    Value list = vm.get(o, String("_listeners"));
    if (list.isObject()) vm.callMethod(list, String("push"), Args{&l, 1});
    return Value(true);
}

Value bcRemoveListener(Vm& vm, Value self, Args a, Object*) {
    Object* o = self.objectOrNull();
    if (!o) return Value(false);
    Value list = vm.get(o, String("_listeners"));
    Object* lo = list.objectOrNull();
    if (!lo) return Value(false);
    Value l = listenerArg(a);
    double len = vm.toNumber(vm.get(lo, String("length")));
    if (!(len > 0)) return Value(false);
    len = std::min(len, 4294967295.0);
    for (double i = 0; i < len; ++i) {
        vm.step();
        if (vm.looseEquals(vm.get(lo, indexName(static_cast<std::uint32_t>(i))), l)) {
            Value args[2] = {Value(i), Value(1)};
            vm.callMethod(list, String("splice"), Args{args, 2});
            return Value(true);
        }
    }
    return Value(false);
}

// Calls listener[name](args...) for each listener; true when there were any, else undefined.
Value bcBroadcast(Vm& vm, Value self, Args a, Object*) {
    Object* o = self.objectOrNull();
    if (!o || !a.has(0)) return Value();
    Object* list = vm.get(o, String("_listeners")).objectOrNull();
    if (!list) return Value();
    double len = vm.toNumber(vm.get(list, String("length")));
    if (!(len > 0)) return Value();
    len = std::min(len, 4294967295.0);
    std::vector<Value> ls;
    for (double i = 0; i < len; ++i) {
        vm.step();
        ls.push_back(vm.get(list, indexName(static_cast<std::uint32_t>(i))));
    }
    String method = vm.toString(a[0]);
    Args rest{a.n > 1 ? a.v + 1 : nullptr, a.n > 1 ? a.n - 1 : 0};
    std::size_t base = vm.keepAlive.size();
    for (auto& l : ls) vm.keepAlive.push_back(l);
    struct Pop { Vm& vm; std::size_t n; ~Pop() { vm.keepAlive.resize(n); } } pop{vm, base};
    for (auto& l : ls) {
        if (l.isObject()) vm.callMethod(l, method, rest);
    }
    return Value(true);
}

Value bcConstruct(Vm&, Value self, Args, Object*) { return self; }

Value bcInitialize(Vm& vm, Value, Args a, Object*) {
    Object* o = a.has(0) ? a[0].objectOrNull() : nullptr;
    // A removed movie clip takes no new members.
    if (o && o->kind() == ObjKind::Clip) {
        // A removed clip takes no new members; a reference to one whose path names a clip
        // again gives them to that clip.
        DisplayNode* live = vm.nodeOf(a[0]);
        if (!live) return Value();
        o = vm.objectOf(live);
    }
    if (o) vm.initBroadcaster(o);
    return Value();
}

}  // namespace

void Vm::initBroadcaster(Object* o) {
    Object* bc = get(global_, String("AsBroadcaster")).objectOrNull();
    for (const char* n : {"addListener", "removeListener", "broadcastMessage"}) {
        Value fn = bc ? get(bc, String(n)) : Value();
        define(o, n, fn, DontEnum);
    }
    define(o, "_listeners", Value(newArray()), DontEnum);
}

void installObjectAndFunction(Vm& vm) {
    Object* g = vm.global();
    Object* op = vm.protos.object;
    Object* fp = vm.protos.function;
    FunctionObject* objCtor = vm.newNative(objectCall, 1, objectCall);
    vm.givePrototype(objCtor, op);
    vm.define(objCtor, "prototype", Value(op), DontEnum | DontDelete | ReadOnly);  // fixed, unlike other classes'
    vm.define(g, "Object", Value(objCtor), DontEnum);
    vm.ctors.object = objCtor;
    // Object.prototype's methods cannot be deleted (until ASSetPropFlags allows it).
    const std::uint16_t kFixed = DontEnum | DontDelete;
    vm.defineNative(op, "toString", objectToString, 0, kFixed);
    vm.defineNative(op, "toLocaleString", objectToString, 0, kFixed);
    vm.defineNative(op, "valueOf", objectValueOf, 0, kFixed);
    vm.define(op, "hasOwnProperty", Value(vm.newNative(objectHasOwn)), kFixed | Version6);
    vm.define(op, "isPropertyEnumerable", Value(vm.newNative(objectIsEnumerable)), kFixed | Version6);
    vm.define(op, "isPrototypeOf", Value(vm.newNative(objectIsPrototypeOf)), kFixed | Version6);
    vm.defineNative(op, "addProperty", objectAddProperty, 0, kFixed);
    vm.defineNative(op, "watch", objectWatch, 0, kFixed);
    vm.defineNative(op, "unwatch", objectUnwatch, 0, kFixed);
    vm.defineNative(objCtor, "registerClass", objectRegisterClass);

    // new Function() makes a plain object on Function.prototype (no callable body).
    FunctionObject* fnCtor = vm.newNative(functionCall, 1);
    vm.givePrototype(fnCtor, fp);
    vm.define(g, "Function", Value(fnCtor), DontEnum);
    vm.ctors.function = fnCtor;
    vm.defineNative(fp, "call", functionProtoCall);
    vm.defineNative(fp, "apply", functionApply);

    vm.defineNative(g, "ASSetPropFlags", asSetPropFlags);
    vm.define(g, "o", Value::null(), DontEnum);  // the reference player's global "o" is null

    // AsBroadcaster is a function; its prototype shows from SWF 6 on.
    FunctionObject* bc = vm.newNative(bcConstruct, 0);
    vm.givePrototype(bc);
    vm.define(g, "AsBroadcaster", Value(bc), DontEnum);
    if (Property* p = bc->props().find("prototype", true)) p->flags |= Version6;
    vm.defineNative(bc, "initialize", bcInitialize);
    vm.defineNative(bc, "addListener", bcAddListener);
    vm.defineNative(bc, "removeListener", bcRemoveListener);
    vm.defineNative(bc, "broadcastMessage", bcBroadcast);
}

void installBuiltins(Vm& vm) {
    installObjectAndFunction(vm);
    installArray(vm);
    installStringNumberBoolean(vm);
    installMath(vm);
    installDate(vm);
    installError(vm);
    installGlobalFunctions(vm);
    installMovieClip(vm);
    installSystemObjects(vm);
    installXml(vm);
    installGeom(vm);
    installFilters(vm);  // replaces the inert flash.filters placeholders
    // Globals that movies of older versions do not see, and names the reference player
    // does not define.
    Object* g = vm.global();
    struct Gate { const char* name; std::uint16_t flag; };
    for (const Gate& gate : {Gate{"Function", Version6}, Gate{"flash", Version8}})
        if (Property* p = g->props().find(gate.name, true)) p->flags |= gate.flag;
    if (Property* p = g->props().find("CustomActions", true)) g->props().remove(p);
    // SWF 5 movies see the TextField class but not its prototype.
    if (Property* tf = g->props().find("TextField", true))
        if (Object* tfo = tf->value.objectOrNull())
            if (Property* p = tfo->props().find("prototype", true)) p->flags |= Version6;
    installAsNative(vm);
    // Object.prototype's own DontEnum flags are set; ASSetPropFlags on _global hides builtins.
}

}  // namespace avm1
