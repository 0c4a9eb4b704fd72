// Core of the VM: heap and collection, property access, conversions, calls, entry points.
#include "avm1/vm.h"

#include <algorithm>
#include <limits>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_set>

#include "avm1/builtins.h"
#include "avm1/case_fold.h"
#include "avm1/convert.h"

namespace avm1 {

// ---------------------------------------------------------------------------------------------
// Heap

void Marker::mark(Object* o) {
    if (!o || o->gcMarked) return;
    o->gcMarked = true;
    work.push_back(o);
}

void Scope::trace(Marker& m) {
    m.mark(obj);
    m.mark(parent);
}

void SuperObject::trace(Marker& m) {
    Object::trace(m);
    m.mark(thisObj);
    m.mark(home);
}

void Vm::track(Object* o) {
    o->gcNext = heap_;
    heap_ = o;
    ++heapCount_;
    heapBytes_ += 96;
}

void Vm::chargeWork(std::size_t units) {
    steps_ += units;
    if (steps_ > limits_.instructionsPerEntry) budgetExceeded();
}

void Vm::chargeMemory(std::size_t bytes) {
    // Building large things takes time too: it counts against the instruction budget.
    chargeWork(bytes >> 8);
    heapBytes_ += bytes;
    if (liveAfterGc_ + heapBytes_ + static_cast<std::size_t>(std::max<std::int64_t>(0, liveStringBytes())) >
        limits_.maxHeapBytes) {
        if (nativeDepth_ == 0 && frame_) safePoint();
        if (liveAfterGc_ + heapBytes_ + static_cast<std::size_t>(std::max<std::int64_t>(0, liveStringBytes())) >
            limits_.maxHeapBytes)
            abort("memory limit");
    }
}

void Vm::checkStringSize(std::size_t bytes) {
    chargeWork(bytes >> 8);  // copying long strings is work: loops that grow one stop in time
    if (bytes > limits_.maxHeapBytes / 4 ||
        static_cast<std::size_t>(std::max<std::int64_t>(0, liveStringBytes())) + bytes > limits_.maxHeapBytes)
        abort("memory limit");
}

void Vm::markRoots(Marker& m) {
    m.mark(global_);
    m.mark(globalScope_);
    for (auto& p : protos_list()) m.mark(p);
    for (auto& v : stack_) m.mark(v);
    for (auto& v : keepAlive) m.mark(v);
    m.mark(deferredThrow_);
    for (auto& a : activeAccessors_) m.mark(a.first);
    for (auto* c : bound_) m.mark(c);
    for (auto& kv : classes_) m.mark(kv.second);
    for (auto& kv : namedRoots) m.mark(kv.second);
    for (auto& t : timers_) { m.mark(t.fnOrObj); for (auto& a : t.args) m.mark(a); }
    for (Frame* f = frame_; f; f = f->caller) {
        m.mark(f->scope);
        m.mark(f->thisVal);
        m.mark(f->target);
        m.mark(f->baseTarget);
        m.mark(f->callee);
        m.mark(f->activation);
        m.mark(f->home);
        for (auto& r : f->localRegs) m.mark(r);
        for (auto& r : f->manyRegs) m.mark(r);
        m.mark(f->returnValue);
        if (f->globalRegs)
            for (int i = 0; i < 4; ++i) m.mark(f->globalRegs[i]);
    }
    for (auto& regs : entryRegs_)
        for (auto& r : *regs) m.mark(r);
    for (auto& v : pendingValues_) m.mark(v);
}

void Vm::collectGarbage() {
    if (nativeDepth_ > 0) return;
    Marker m;
    markRoots(m);
    while (!m.work.empty()) {
        Object* o = m.work.back();
        m.work.pop_back();
        o->trace(m);
    }
    Object** link = &heap_;
    std::size_t live = 0, bytes = 0;
    while (*link) {
        Object* o = *link;
        if (o->gcMarked) {
            o->gcMarked = false;
            ++live;
            bytes += o->footprint();
            link = &o->gcNext;
        } else {
            *link = o->gcNext;
            delete o;
        }
    }
    heapCount_ = live;
    liveAfterGc_ = bytes;
    heapBytes_ = 0;
    gcThreshold_ = std::max<std::size_t>(4u << 20, bytes);
}

void Vm::safePoint() {
    if (nativeDepth_ == 0 && heapBytes_ > gcThreshold_) collectGarbage();
}

// ---------------------------------------------------------------------------------------------
// Construction

Vm::Vm(Host& host, int rootSwfVersion, VmLimits limits)
    : host_(host), limits_(limits), rootVersion_(rootSwfVersion), rng_(0x5EED1234u) {
    protos.object = make<Object>(nullptr);
    protos.function = make<Object>(protos.object);
    global_ = make<Object>(nullptr);
    globalScope_ = make<Scope>(ScopeKind::Global, global_, nullptr);
    installBuiltins(*this);
}

Vm::~Vm() {
    for (auto* c : bound_) if (c->node) c->node->scriptObject_ = nullptr;
    Object* o = heap_;
    while (o) {
        Object* n = o->gcNext;
        delete o;
        o = n;
    }
}

std::vector<Object*> Vm::protos_list() const {
    return {protos.object, protos.function, protos.array, protos.string, protos.number, protos.boolean,
            protos.date, protos.movieClip, protos.button, protos.textField, protos.error, protos.xmlNode,
            protos.xml, protos.sound, ctors.object, ctors.function, ctors.array, ctors.string,
            ctors.number, ctors.boolean};
}

int Vm::swfVersion() const { return frame_ ? frame_->version : rootVersion_; }

Object* Vm::newObject() { return make<ScriptObject>(protos.object, ObjKind::Plain); }

ArrayObject* Vm::newArray(std::vector<Value> elems) {
    auto* a = make<ArrayObject>(protos.array, ObjKind::Array);
    chargeMemory(elems.size() * 80);
    for (std::size_t i = 0; i < elems.size(); ++i) a->props().add(indexName(static_cast<std::uint32_t>(i)), elems[i], 0);
    a->length = static_cast<std::uint32_t>(elems.size());
    return a;
}

FunctionObject* Vm::newNative(NativeFn fn, int length, NativeFn construct, int tag) {
    auto* f = make<FunctionObject>(protos.function);
    f->native = fn;
    f->nativeConstruct = construct;
    f->nativeTag = tag;
    (void)length;
    return f;
}

Object* Vm::givePrototype(FunctionObject* fn, Object* proto) {
    if (!proto) proto = newObject();
    define(proto, "constructor", Value(fn), DontEnum);
    define(fn, "prototype", Value(proto), DontEnum | DontDelete);
    return proto;
}

void Vm::define(Object* o, const String& name, const Value& v, std::uint16_t flags) {
    if (Property* p = o->props().find(name.view(), true)) {
        p->value = v;
        p->getter = p->setter = nullptr;
        p->flags = flags;
        return;
    }
    o->props().add(name, v, flags);
}

void Vm::defineNative(Object* o, const char* name, NativeFn fn, int length, std::uint16_t flags) {
    define(o, name, Value(newNative(fn, length)), flags);
}

// ---------------------------------------------------------------------------------------------
// Property access

static bool isProtoName(const String& n, bool cs) {
    return cs ? n.view() == "__proto__" : equalsIgnoreCase(n.view(), "__proto__");
}

// SWF 5 functions inherit nothing: their __proto__ carries the SWF 6 flag, so
// Function.prototype (and Object.prototype's valueOf and toString) is out of their reach
// and __proto__ reads undefined.
Object* Vm::lookupProto(Object* o) const {
    Object* p = o->proto();
    if (p && swfVersion() < 6 && o->protoHiddenBeforeSwf6()) return nullptr;
    return p;
}

Property* Vm::findProperty(Object* o, const String& name, Object** holder) {
    bool cs = caseSensitive();
    int v = swfVersion();
    for (int depth = 0; o && depth < 256; ++depth, o = lookupProto(o)) {
        Property* p = o->props().find(name.view(), cs);
        if (p && propertyVisible(p->flags, v)) {
            if (holder) *holder = o;
            return p;
        }
    }
    return nullptr;
}

Value Vm::get(Object* o, const String& name) { return getProperty(o, name, true); }

Value Vm::getProperty(Object* o, const String& name, bool askResolve) {
    if (!o) return Value();
    bool cs = caseSensitive();
    if (isProtoName(name, cs)) {
        if (o->kind() == ObjKind::Super) {
            // super stands for the prototype above the method's home object.
            Object* h = static_cast<SuperObject*>(o)->resolveHome();
            o = h ? h->proto() : nullptr;
        }
        if (o && lookupProto(o)) return Value(o->proto());
        if (o && o->primitiveProto()) return *o->primitiveProto();
        return o && o->protoIsNull() ? Value::null() : Value();
    }
    if (o->kind() == ObjKind::Clip && !static_cast<ClipObject*>(o)->node) {
        // A reference to a removed clip reaches whatever clip now has its path, or nothing.
        DisplayNode* n = nodeOf(Value(o));
        if (!n) return Value();
        o = objectOf(n);
    }
    Object* self = o;
    if (o->kind() == ObjKind::Super) {
        auto* s = static_cast<SuperObject*>(o);
        self = s->thisObj;
        Object* h = s->resolveHome();
        o = h ? h->proto() : nullptr;
    }
    int v = swfVersion();
    for (int depth = 0; o; ++depth, o = lookupProto(o)) {
        if (depth >= 256) abort("prototype chain too long");
        Property* p = o->props().find(name.view(), cs);
        if (p && propertyVisible(p->flags, v)) {
            if (p->isVirtual()) {
                // A getter that reads its own property again gets the stored value once the
                // nesting limit is reached.
                if (accessorNesting(o, p->name) >= accessorNestingLimit()) return p->value;
                AccessorGuard guard(*this, o, p->name);
                return call(Value(p->getter), Value(self), Args{}, o);
            }
            return p->value;
        }
        Value out;
        if (o->getNative(*this, name, out)) return out;
    }
    // __resolve is asked for names that are not found anywhere.
    if (askResolve && !equalsIgnoreCase(name.view(), "__resolve")) {
        // The first __resolve up the chain that holds an object decides: a function is
        // called, any other object means no resolver. Primitives and clips there are passed
        // over, and a getter named __resolve is not asked.
        String resolveName("__resolve");
        int depth = 0;
        for (Object* q = self; q && depth < 256; q = q->proto(), ++depth) {
            Property* r = q->props().find(resolveName.view(), cs);
            if (!r || !propertyVisible(r->flags, v) || r->isVirtual()) continue;
            const Value& fn = r->value;
            if (!fn.isObject() || fn.asObject()->kind() == ObjKind::Clip) continue;
            if (!fn.asObject()->isFunction()) break;
            Value callee = fn;
            Value arg(name);
            return call(callee, Value(self), Args{&arg, 1});
        }
    }
    return Value();
}

Value Vm::getMember(const Value& base, const String& name) {
    if (base.isObject()) return get(base.asObject(), name);
    return primitiveMember(base, name);
}

Value Vm::primitiveMember(const Value& base, const String& name, Value* wrapper) {
    Object* proto = nullptr;
    Object* ctor = nullptr;
    const char* ctorName = nullptr;
    if (base.isString()) {
        if (caseSensitive() ? name.view() == "length" : equalsIgnoreCase(name.view(), "length"))
            return Value(static_cast<double>(swfVersion() < 6 ? base.asString().size()  // SWF 5: bytes
                                                              : utf8Length(base.asString().view())));
        proto = protos.string, ctor = ctors.string, ctorName = "String";
    } else if (base.isNumber()) {
        proto = protos.number, ctor = ctors.number, ctorName = "Number";
    } else if (base.isBool()) {
        proto = protos.boolean, ctor = ctors.boolean, ctorName = "Boolean";
    } else {
        return Value();
    }
    // A movie that replaced the class gets an instance of its own constructor as the
    // wrapper (the constructor runs on every use, as in the reference player).
    Property* cp = global_ ? global_->props().find(ctorName, caseSensitive()) : nullptr;
    if (cp && !cp->isVirtual() && cp->value.objectOrNull() != ctor) {
        Value fn = cp->value;
        if (!fn.isObject() || !fn.asObject()->isFunction()) return Value();
        Value box = construct(fn, Args{&base, 1});
        if (!box.isObject()) return Value();
        if (wrapper) *wrapper = box;
        return get(box.asObject(), name);
    }
    if (isProtoName(name, caseSensitive())) return Value(proto);
    return getFromProtoWithThis(proto, name, base);
}

Value Vm::getFromProtoWithThis(Object* proto, const String& name, const Value& self) {
    Property* p = findProperty(proto, name);
    if (!p) return Value();
    if (p->isVirtual()) return call(Value(p->getter), self, Args{});
    return p->value;
}

// Runs the watcher of o.name, if any, on the value about to be stored (it may replace it).
void Vm::callWatcher(Object* o, const String& name, Value& v) {
    bool cs = caseSensitive();
    for (auto& w : *o->watchers()) {
        if (!(cs ? w.name.view() == name.view() : equalsIgnoreCase(w.name.view(), name.view()))) continue;
        // Watchers and accessors of one property share a nesting count: beyond its
        // limit neither runs and the property acts as a plain one.
        if (accessorNesting(o, name) >= accessorNestingLimit()) break;
        Value old;
        // The old value may be inherited.
        // (A getter is not asked: a virtual property's slot is its old value.)
        // A text field's own values (text, ...) are not properties: a watcher sees undefined
        // as their old value.
        if (Property* p = findProperty(o, name)) old = p->value;
        else if (DisplayNode* dn = nodeOf(Value(o)); !dn || dn->kind() != NodeKind::TextField)
            o->getNative(*this, name, old);
        Object* cb = w.callback;
        Value ud = w.userData;
        Value argv[4] = {Value(name), old, v, ud};
        AccessorGuard guard(*this, o, name);
        try {
            v = call(Value(cb), Value(o), Args{argv, 4});
        } catch (const ScriptThrow&) {
            // A watcher that throws leaves the property undefined.
            if (Property* p = o->props().find(name.view(), cs); p && !p->isVirtual() && !(p->flags & ReadOnly))
                p->value = Value();
            throw;
        }
        break;
    }
}

void Vm::set(Object* o, const String& name, const Value& vIn) {
    if (!o) return;
    bool cs = caseSensitive();
    if (o->kind() == ObjKind::Super) o = static_cast<SuperObject*>(o)->thisObj;
    if (!o) return;
    if (isProtoName(name, cs)) {
        if (o->protoReadOnly()) return;
        // Cycles are allowed; lookups stop the script when a chain is too long.
        storeProto(o, vIn);
        return;
    }
    Value v = vIn;
    if (o->hasWatchers()) callWatcher(o, name, v);
    int ver = swfVersion();
    Property* p = o->props().find(name.view(), cs);
    if (p && propertyVisible(p->flags, ver)) {
        if (p->isVirtual()) {
            setVirtual(o, o, p, v);
            return;
        }
        if (p->flags & ReadOnly) return;
        p->value = v;
        return;
    }
    if (o->setNative(*this, name, v)) return;
    // A getter/setter pair higher up the chain intercepts the assignment, unless the object
    // has the name itself (hidden from this version: the assignment replaces it).
    int depth = 0;
    for (Object* q = p ? nullptr : o->proto(); q && depth < 256; q = q->proto(), ++depth) {
        Property* pp = q->props().find(name.view(), cs);
        if (pp && propertyVisible(pp->flags, ver)) {
            if (pp->isVirtual()) {
                setVirtual(o, q, pp, v);
                return;
            }
            break;
        }
    }
    if (p) {  // hidden by its version flags: replace
        o->props().remove(p);
    }
    chargeMemory(sizeof(Property) + name.size());
    o->props().add(name, v, 0);
}

int Vm::accessorNestingLimit() const { return swfVersion() >= 7 ? 65 : 1; }

int Vm::accessorNesting(Object* holder, const String& name) const {
    int n = 0;
    bool cs = caseSensitive();
    for (auto& a : activeAccessors_)
        if (a.first == holder && (cs ? a.second.view() == name.view() : equalsIgnoreCase(a.second.view(), name.view()))) ++n;
    return n;
}

// The setter runs first; the value is kept in the property's slot after it returns (and
// instead of it beyond the nesting limit), which is what a getter at that limit reads.
void Vm::setVirtual(Object* self, Object* holder, Property* p, const Value& v) {
    String pname = p->name;
    if (accessorNesting(holder, pname) >= accessorNestingLimit()) {
        p->value = v;
        return;
    }
    if (Object* setter = p->setter) {
        AccessorGuard guard(*this, holder, pname);
        call(Value(setter), Value(self), Args{&v, 1}, holder);
    }
    if (Property* again = holder->props().find(pname.view(), true); again && again->isVirtual()) again->value = v;
}

void Vm::storeProto(Object* o, const Value& v) {
    o->setProto(v.objectOrNull());
    o->setProtoNull(v.isNull());
    bool primitive = v.isNumber() || v.isString() || v.isBool();
    o->setPrimitiveProto(primitive ? &v : nullptr);
}

void Vm::setMember(const Value& base, const String& name, const Value& v) {
    if (base.isObject()) set(base.asObject(), name, v);
}

bool Vm::hasOwn(Object* o, const String& name) {
    if (!o) return false;
    bool cs = caseSensitive();
    if (isProtoName(name, cs)) return o->proto() != nullptr || o->primitiveProto();
    const Property* p = o->props().find(name.view(), cs);
    if (p && propertyVisible(p->flags, swfVersion())) return true;
    return o->hasNative(*this, name);
}

bool Vm::has(Object* o, const String& name) {
    for (int depth = 0; o && depth < 256; ++depth, o = o->proto())
        if (hasOwn(o, name)) return true;
    return false;
}

bool Vm::remove(Object* o, const String& name) {
    if (!o) return false;
    bool cs = caseSensitive();
    if (isProtoName(name, cs)) {
        // __proto__ can be deleted, after which the object has no prototype.
        if (!o->proto() && !o->protoIsNull() && !o->primitiveProto()) return false;
        storeProto(o, Value());
        return true;
    }
    Property* p = o->props().find(name.view(), cs);
    if (p && propertyVisible(p->flags, swfVersion())) {
        if (p->flags & DontDelete) return false;
        o->props().remove(p);
        return true;
    }
    return o->deleteNative(*this, name);
}

namespace {

// Names already listed (or hidden), compared as the movie's version compares identifiers. A
// hash set keeps enumerating an object with many properties linear in their number.
class NameSet {
public:
    explicit NameSet(bool caseSensitive)
        : names_(16, Hash{caseSensitive}, Equal{caseSensitive}) {}
    bool contains(const String& n) const { return names_.count(std::string(n.view())) != 0; }
    void add(const String& n) { names_.insert(std::string(n.view())); }

private:
    struct Hash {
        bool cs;
        size_t operator()(const std::string& s) const { return cs ? std::hash<std::string>()(s) : foldHash(s); }
    };
    struct Equal {
        bool cs;
        bool operator()(const std::string& a, const std::string& b) const { return cs ? a == b : equalsIgnoreCase(a, b); }
    };
    std::unordered_set<std::string, Hash, Equal> names_;
};

}  // namespace

std::vector<String> Vm::enumerate(Object* o) {
    std::vector<String> out;
    const bool cs = caseSensitive();
    NameSet listed(cs);
    NameSet shadow(cs);  // DontEnum names still hide the same name further up
    for (int depth = 0; o && depth < 256; ++depth, o = o->proto()) {
        std::vector<String> names;
        o->props().forEach([&](const Property& p) {
            // Properties hidden from older movies by their version bits are still listed
            // (only reading them gives undefined), as in the reference player.
            if (p.flags & DontEnum) { shadow.add(p.name); return; }
            names.push_back(p.name);
        });
        o->nativeKeys(*this, names);
        for (auto& n : names) {
            if (listed.contains(n) || shadow.contains(n)) continue;
            listed.add(n);
            out.push_back(n);
        }
        if (out.size() > 1u << 22) break;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Conversions

double Vm::toNumber(const Value& v) {
    int ver = swfVersion();
    switch (v.type()) {
        case Type::Undefined: return ver >= 7 ? NAN : 0.0;
        case Type::Null: return ver >= 7 ? NAN : 0.0;
        case Type::Boolean: return v.asBool() ? 1.0 : 0.0;
        case Type::Number: return v.asNumber();
        case Type::String: return stringToNumber(v.asString().view(), ver);
        case Type::Object: {
            Value p = toPrimitive(v, false);
            if (p.isObject()) return NAN;
            // An object whose primitive value is undefined is NaN, except in SWF 5 where
            // undefined is 0 everywhere.
            if (p.isUndefined() || p.isNull()) return ver < 6 ? 0.0 : NAN;
            return toNumber(p);
        }
    }
    return NAN;
}

String Vm::toString(const Value& v) {
    switch (v.type()) {
        case Type::Undefined: return swfVersion() >= 7 ? String("undefined") : String();
        case Type::Null: return String("null");
        case Type::Boolean: return String(v.asBool() ? "true" : "false");
        case Type::Number: return String(numberToString(v.asNumber()));
        case Type::String: return v.asString();
        case Type::Object: {
            Object* o = v.asObject();

            if (o->kind() == ObjKind::Clip) {
                auto* c = static_cast<ClipObject*>(o);
                (void)c;
                DisplayNode* n = nodeOf(v);
                return n ? targetPath(n) : String();
            }
            // Only toString is asked; unless it gives a string the object is its type name.
            Value fn = conversionMethod(o, "toString");
            if (fn.isObject() && fn.asObject()->isFunction()) {
                // super converts with the method found above its home, run on `this`.
                Value self = o->kind() == ObjKind::Super ? Value(static_cast<SuperObject*>(o)->thisObj) : v;
                Value r = call(fn, self, Args{});
                if (r.isString()) return r.asString();  // any other result names the type
            }
            return String(o->isFunction() ? "[type Function]" : "[type Object]");
        }
    }
    return String();
}

bool Vm::toBool(const Value& v) {
    switch (v.type()) {
        case Type::Undefined: case Type::Null: return false;
        case Type::Boolean: return v.asBool();
        case Type::Number: return !std::isnan(v.asNumber()) && v.asNumber() != 0;
        case Type::String:
            if (swfVersion() >= 7) return !v.asString().empty();
            {
                double d = stringToNumber(v.asString().view(), swfVersion());
                return !std::isnan(d) && d != 0;
            }
        case Type::Object: return true;
    }
    return false;
}

Value Vm::toPrimitive(const Value& v, bool hintString) {
    Value out;
    bool found = false;
    if (tryToPrimitive(v, hintString, out, found)) return out;
    // No conversion method at all (an object without a prototype) gives undefined.
    return found ? v : Value();
}

// Conversions never ask __resolve. A getter that throws counts as a missing method; its
// exception is raised once the running action is done.
Value Vm::conversionMethod(Object* o, const char* name) {
    try {
        return getProperty(o, String(name), false);
    } catch (const ScriptThrow& t) {
        if (!deferredThrowSet_) {
            deferredThrow_ = t.value;
            deferredThrowSet_ = true;
        }
    }
    return Value();
}

bool Vm::tryToPrimitive(const Value& v, bool hintString, Value& out, bool& foundMethod) {
    foundMethod = false;
    if (!v.isObject()) { out = v; return true; }
    Object* o = v.asObject();
    if (o->kind() == ObjKind::Clip) {
        // Display objects have no primitive value, whatever valueOf says: they add as NaN,
        // concatenate as their target path (toString) and equal no primitive.
        out = v;
        foundMethod = true;
        return true;
    }
    const char* first = hintString ? "toString" : "valueOf";
    const char* second = hintString ? "valueOf" : "toString";
    for (const char* name : {first, second}) {
        Value fn = conversionMethod(o, name);
        if (fn.isObject() && fn.asObject()->isFunction()) {
            foundMethod = true;
            Value r = call(fn, v, Args{});
            if (!r.isObject()) { out = r; return true; }
        } else if (!hintString && name == first && swfVersion() < 6) {
            // SWF 5: an object without valueOf has the primitive value undefined.
            foundMethod = true;
            out = Value();
            return true;
        }
    }
    return false;
}

Object* Vm::toObject(const Value& v) {
    // The box takes the class's prototype as it is now (a script may have replaced it).
    auto box = [&](Object* ctor, Object* fallback, ObjKind kind) -> Object* {
        Value pv = ctor ? get(ctor, String("prototype")) : Value(fallback);
        Object* o = make<BoxObject>(pv.objectOrNull(), kind, v);
        if (!pv.isObject() && !pv.isNull()) storeProto(o, pv);
        return o;
    };
    switch (v.type()) {
        case Type::Object: return v.asObject();
        case Type::Boolean: return box(ctors.boolean, protos.boolean, ObjKind::Boolean);
        case Type::Number: return box(ctors.number, protos.number, ObjKind::Number);
        case Type::String: return box(ctors.string, protos.string, ObjKind::String);
        default: return nullptr;
    }
}

String Vm::typeOf(const Value& v) {
    switch (v.type()) {
        case Type::Undefined: return String("undefined");
        case Type::Null: return String("null");
        case Type::Boolean: return String("boolean");
        case Type::Number: return String("number");
        case Type::String: return String("string");
        case Type::Object: {
            Object* o = v.asObject();
            if (o->isFunction()) return String("function");
            if (o->kind() == ObjKind::Clip) {
                auto* c = static_cast<ClipObject*>(o);
                return String(c->nodeKind == NodeKind::MovieClip ? "movieclip" : "object");
            }
            return String("object");
        }
    }
    return String("undefined");
}

bool Vm::strictEquals(const Value& a, const Value& b) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case Type::Undefined: case Type::Null: return true;
        case Type::Boolean: return a.asBool() == b.asBool();
        case Type::Number:
            // A NaN equals only itself (the same stored value).
            if (Value::sameNaN(a, b)) return true;
            return a.asNumber() == b.asNumber();
        case Type::String: return a.asString() == b.asString();
        case Type::Object: return a.asObject() == b.asObject();
    }
    return false;
}

bool Vm::looseEquals(const Value& a, const Value& b) {
    if (a.type() == b.type()) {
        if (a.isObject() && a.asObject() != b.asObject()) {
            bool clipA = a.asObject()->kind() == ObjKind::Clip, clipB = b.asObject()->kind() == ObjKind::Clip;
            if (clipA && clipB) {
                DisplayNode* na = nodeOf(a);
                return na && na == nodeOf(b);
            }
            // A display object meets another object through that object's valueOf.
            if (clipA != clipB) {
                const Value& other = clipA ? b : a;
                Value fn = conversionMethod(other.asObject(), "valueOf");
                if (!fn.isObject() || !fn.asObject()->isFunction()) return false;
                Value p = call(fn, other, Args{});
                if (!p.isObject() || p.asObject()->kind() != ObjKind::Clip) return false;
                return looseEquals(clipA ? a : p, clipA ? p : b);
            }
            // SWF 5 compares two distinct objects by what valueOf gives (left first); an
            // object without valueOf counts as undefined.
            if (swfVersion() < 6) {
                auto value = [&](const Value& v) -> Value {
                    Value fn = conversionMethod(v.asObject(), "valueOf");
                    if (fn.isObject() && fn.asObject()->isFunction()) return call(fn, v, Args{});
                    return toPrimitive(v, false);
                };
                Value pa = value(a);
                Value pb = value(b);
                if (pa.isObject() || pb.isObject()) return pa.isObject() && pb.isObject() && pa.asObject() == pb.asObject();
                return looseEquals(pa, pb);
            }
        }
        return strictEquals(a, b);
    }
    // An object meets a primitive through valueOf alone: when that gives an object, it
    // equals no primitive whatever its toString says.
    auto prim = [&](const Value& v) -> Value {
        Object* o = v.asObject();
        if (o->kind() != ObjKind::Clip) {
            Value fn = conversionMethod(o, "valueOf");
            if (fn.isObject() && fn.asObject()->isFunction()) return call(fn, v, Args{});
        }
        return toPrimitive(v, false);
    };
    if (a.isObject() && !b.isObject()) {
        Value p = prim(a);
        if (p.isObject()) return false;
        return looseEquals(p, b);
    }
    if (b.isObject() && !a.isObject()) {
        Value p = prim(b);
        if (p.isObject()) return false;
        return looseEquals(a, p);
    }
    if (a.isNullish() && b.isNullish()) return true;
    if (a.isNullish() || b.isNullish()) return false;
    // Mixed primitives compare as numbers (converted NaN never equals anything).
    return toNumber(a) == toNumber(b);
}

int Vm::lessThan(const Value& a0, const Value& b0) {
    // Operands convert left first, through valueOf only. An operand that stays an object
    // makes the comparison false at once; display objects compare as NaN.
    auto prim = [&](const Value& v) -> Value {
        if (!v.isObject()) return v;
        if (v.asObject()->kind() == ObjKind::Clip) return Value(NAN);
        Value fn = get(v.asObject(), String("valueOf"));
        if (!fn.isObject() || !fn.asObject()->isFunction()) return Value();
        return call(fn, v, Args{});
    };
    Value a = prim(a0);
    if (a.isObject()) return 0;
    Value b = prim(b0);
    if (b.isObject()) return 0;
    // Strings compare by their bytes, except that the empty string is less than none.
    if (a.isString() && b.isString())
        return !a.asString().empty() && a.asString().view() < b.asString().view() ? 1 : 0;
    double x = toNumber(a), y = toNumber(b);
    if (std::isnan(x) || std::isnan(y)) return -1;
    return x < y ? 1 : 0;
}

bool Vm::instanceOf(Object* o, Object* ctor) {
    if (!o || !ctor) return false;
    Value pv = get(ctor, String("prototype"));
    Object* proto = pv.objectOrNull();
    if (!proto) return false;
    int depth = 0;
    for (Object* p = o->proto(); p && depth < 256; p = p->proto(), ++depth) {
        if (p == proto) return true;
        // An interface matches by its prototype: another constructor given the same
        // prototype object counts as the interface.
        if (auto* ifs = p->interfaces())
            for (Object* i : *ifs) {
                if (i == ctor) return true;
                auto* ip = get(i, String("prototype")).objectOrNull();
                if (ip == proto) return true;
                // Interfaces may extend interfaces.
                if (ip && ip->interfaces())
                    for (Object* j : *ip->interfaces())
                        if (j == ctor || get(j, String("prototype")).objectOrNull() == proto) return true;
            }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Calls

// The home of a method reached through super.name(): the object the lookup started at when
// it holds the method, else the one above it, however much higher the method was found (the
// reference player's super takes one step per call).
Object* Vm::superCallHome(Object* start, Object* holder) {
    if (!start || !holder || holder == start) return holder;
    return start->proto() ? start->proto() : holder;
}

Value Vm::call(const Value& fnv, const Value& thisVal, Args args, Object* home) {
    Object* fo = fnv.objectOrNull();
    if (!fo) return Value();
    if (fo->kind() == ObjKind::Super) {
        // super(...): the base class constructor, run on this.
        auto* s = static_cast<SuperObject*>(fo);
        Object* h = s->resolveHome();
        if (!h) return Value();
        Value ctor = get(h, String("__constructor__"));
        ConstructingScope cs(*this, s->thisObj);
        return call(ctor, Value(s->thisObj), args, h->proto());
    }
    if (!fo->isFunction()) return Value();
    auto* fn = static_cast<FunctionObject*>(fo);
    checkNativeStack();
    if (fn->native) {
        NativeScope ns(*this);
        step();
        return fn->native(*this, thisVal, args, fn);
    }
    if (!fn->body) return Value();
    return callFunctionObject(fn, thisVal, args, home, false);
}

Value Vm::callMethod(const Value& obj, const String& name, Args args) {
    if (obj.isObject()) {
        Object* o = obj.asObject();
        Object* holder = nullptr;
        Value fn;
        Value self = obj;
        if (o->kind() == ObjKind::Super) {
            auto* s = static_cast<SuperObject*>(o);
            self = Value(s->thisObj);
            Object* sh = s->resolveHome();
            Object* start = sh ? sh->proto() : nullptr;
            Property* p = start ? findProperty(start, name, &holder) : nullptr;
            if (p) fn = p->isVirtual() ? call(Value(p->getter), self, Args{}, holder) : p->value;
            holder = superCallHome(start, holder);
        } else {
            Property* p = findProperty(o, name, &holder);
            if (p) fn = p->isVirtual() ? call(Value(p->getter), self, Args{}, holder) : p->value;
            else fn = get(o, name);
        }
        return call(fn, self, args, holder);
    }
    Value wrapper;
    Value fn = primitiveMember(obj, name, &wrapper);
    return call(fn, wrapper.isObject() ? wrapper : obj, args);
}

Object* Vm::createInstanceFor(Object* proto) {
    int depth = 0;
    for (Object* p = proto; p && depth < 256; p = p->proto(), ++depth) {
        if (p == protos.array) return make<ArrayObject>(proto, ObjKind::Array);
        // Only Date itself makes dates: an object made by a function whose prototype is a
        // Date has no time of its own, and the Date methods called on it give undefined.
        if (p == protos.date && depth == 0) return make<DateObject>(proto, ObjKind::Date);
        for (auto& m : instanceMakers_)
            if (p == m.first) return m.second(*this, proto);
        if (p == protos.object) break;
    }
    return make<ScriptObject>(proto, ObjKind::Plain);
}

Value Vm::construct(const Value& fnv, Args args) {
    Object* fo = fnv.objectOrNull();
    if (!fo || !fo->isFunction()) return Value();
    auto* fn = static_cast<FunctionObject*>(fo);
    if (fn->native && fn->nativeConstruct) {
        NativeScope ns(*this);
        step();
        return fn->nativeConstruct(*this, Value(), args, fn);
    }
    Value pv = get(fn, String("prototype"));
    Object* proto = pv.objectOrNull();
    // A function without a prototype object (a native method) makes an object without one;
    // a primitive prototype is kept as the instance's __proto__.
    Object* obj = proto ? createInstanceFor(proto) : make<ScriptObject>(nullptr, ObjKind::Plain);
    if (!proto && !pv.isNull()) storeProto(obj, pv);
    // __constructor__ is a SWF 6 name: older movies do not see it.
    define(obj, "__constructor__", Value(fn), DontEnum | Version6);
    if (swfVersion() < 7) define(obj, "constructor", Value(fn), DontEnum);
    Value self(obj);
    if (fn->native) {
        NativeScope ns(*this);
        ConstructingScope cs(*this, obj);
        step();
        Value r = fn->native(*this, self, args, fn);
        if (r.isObject()) return r;
        return self;
    }
    if (fn->body) {
        keepAlive.push_back(self);
        struct Pop { Vm& vm; ~Pop() { vm.keepAlive.pop_back(); } } pop{*this};
        callFunctionObject(fn, self, args, proto, true);
    }
    return self;
}

// ---------------------------------------------------------------------------------------------
// Errors and limits

void Vm::throwValue(const Value& v) { throw ScriptThrow{v}; }

void Vm::abort(const std::string& reason) { throw ScriptAbort{reason}; }

void Vm::budgetExceeded() {
    abort("A script in this movie is causing Flash Player to run slowly");
}

double Vm::random01() {
    // 53 random bits, the same sequence on every platform.
    std::uint64_t a = rng_() >> 5, b = rng_() >> 6;
    return static_cast<double>(a * 67108864u + b) * (1.0 / 9007199254740992.0);
}

std::uint32_t Vm::randomBelow(std::uint32_t n) {
    if (n == 0) return 0;
    return rng_() % n;
}

// ---------------------------------------------------------------------------------------------
// Timers

int Vm::addTimer(Timer t) {
    t.id = nextTimerId_++;
    if (timers_.size() > 100000) return 0;
    timers_.push_back(std::move(t));
    return timers_.back().id;
}

void Vm::removeTimer(int id) {
    for (auto& t : timers_)
        if (t.id == id) t.repeat = false, t.due = INFINITY, t.id = -1;
}

void Vm::scriptWarning(const std::string& message) {
    constexpr int kWarningLimit = 100;
    if (warnings_ > kWarningLimit) return;
    if (++warnings_ > kWarningLimit) warn("Warning: Reached warning limit of " + std::to_string(kWarningLimit));
    else warn("Warning: " + message);
}

double Vm::nextTimerDue(double beforeMs) const {
    double due = std::numeric_limits<double>::infinity();
    for (const Timer& t : timers_)
        if (t.id > 0 && t.due < beforeMs) due = std::min(due, t.due);
    return due;
}

bool Vm::runNextTimer(double beforeMs) {
    // All timer fires of a tick share one entry's instruction budget, so that a short interval
    // cannot multiply a heavy script's work.
    if (timerWorkThisTick_ >= limits_.instructionsPerEntry) return false;
    auto next = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it)
        if (it->id > 0 && it->due < beforeMs && (next == timers_.end() || it->due < next->due)) next = it;
    if (next == timers_.end()) return false;
    Timer t = *next;
    if (t.repeat) next->due = t.due + std::max(10.0, t.interval);
    else next->id = -1;
    Args args{t.args.data(), t.args.size()};
    if (t.method.empty()) {
        runEntry(nullptr, nullptr, &t.fnOrObj, Value(), args);
    } else {
        Value fn = getMember(t.fnOrObj, t.method);
        runEntry(nullptr, nullptr, &fn, t.fnOrObj, args);
    }
    timerWorkThisTick_ += std::max<std::uint64_t>(steps_, 1);
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [](const Timer& x) { return x.id <= 0; }), timers_.end());
    return true;
}

void Vm::runTimers() {
    double now = host_.timerMs();
    // Each due timer fires at most once per call, in order of their due times.
    std::vector<int> due;
    for (auto& t : timers_)
        if (t.id > 0 && t.due <= now) due.push_back(t.id);
    for (int id : due) {
        auto it = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.id == id; });
        if (it == timers_.end() || it->id <= 0) continue;
        Timer t = *it;
        if (t.repeat) {
            it->due = now + std::max(1.0, t.interval);
        } else {
            it->id = -1;
        }
        Args args{t.args.data(), t.args.size()};
        if (t.method.empty()) {
            runEntry(nullptr, nullptr, &t.fnOrObj, Value(), args);
        } else {
            Value fn = getMember(t.fnOrObj, t.method);
            runEntry(nullptr, nullptr, &fn, t.fnOrObj, args);
        }
    }
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [](const Timer& t) { return t.id <= 0; }),
                  timers_.end());
}

// ---------------------------------------------------------------------------------------------
// Entries from the host

Value Vm::runEntry(DisplayNode* target, const ActionCode* code, const Value* fn, const Value& thisVal, Args args) {
    bool outermost = entryDepth_ == 0;
    if (entryDepth_ > 32) return Value();
    ++entryDepth_;
    if (outermost) {
        steps_ = 0;
        stackTop_ = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    }
    int savedCallDepth = callDepth_;
    Frame* savedFrame = frame_;
    std::size_t savedStack = stack_.size();
    (void)savedStack;
    Value result;
    try {
        if (code) {
            Frame f;
            auto regs = std::make_unique<std::array<Value, 4>>();
            entryRegs_.push_back(regs.get());
            struct PopRegs { Vm& vm; ~PopRegs() { vm.entryRegs_.pop_back(); } } popRegs{*this};
            f.code = *code;
            f.version = code->swfVersion;
            Object* tobj = target ? objectOf(target) : nullptr;
            f.target = f.baseTarget = tobj;
            f.thisVal = tobj ? Value(tobj) : Value();
            f.scope = tobj ? make<Scope>(ScopeKind::Target, tobj, globalScope_) : globalScope_;
            f.globalRegs = regs->data();
            f.regCount = 0;
            f.caller = frame_;
            runFrame(f);
        } else if (fn) {
            result = call(*fn, thisVal, args);
        }
    } catch (const ScriptThrow& t) {
        frame_ = savedFrame;
        callDepth_ = savedCallDepth;
        pendingValues_.push_back(t.value);
        String s = toString(t.value);
        pendingValues_.pop_back();
        warn("Warning: Uncaught exception, " + s.str());
    } catch (const ScriptAbort& a) {
        frame_ = savedFrame;
        callDepth_ = savedCallDepth;
        if (!outermost) {
            --entryDepth_;
            throw;
        }
        diagnostic("script stopped: " + a.reason);
    }
    frame_ = savedFrame;
    callDepth_ = savedCallDepth;
    --entryDepth_;
    if (stack_.size() > limits_.maxStackValues) stack_.clear();
    if (outermost) {
        deferredThrowSet_ = false;  // raised by a conversion outside any action
        deferredThrow_ = Value();
        safePoint();
    }
    return result;
}

void Vm::runActions(DisplayNode* target, const ActionCode& code) { runEntry(target, &code, nullptr, Value(), Args{}); }

bool Vm::callMethodIfExists(Object* obj, const String& name, const std::vector<Value>& args, Value* result) {
    if (!obj) return false;
    Value fn;
    int saved = entryDepth_;
    (void)saved;
    try {
        fn = get(obj, name);
    } catch (...) {
        return false;
    }
    if (!fn.isObject() || !fn.asObject()->isFunction()) return false;
    Object* holder = nullptr;
    findProperty(obj, name, &holder);
    Value r = runEntry(nullptr, nullptr, &fn, Value(obj), Args{args.data(), args.size()});
    if (result) *result = r;
    return true;
}

bool Vm::dispatchEvent(DisplayNode* target, const char* handler, const std::vector<Value>& args) {
    if (!target) return false;
    return callMethodIfExists(objectOf(target), String(handler), args);
}

void Vm::broadcast(const char* globalName, const char* event, const std::vector<Value>& args) {
    Value g = global_->props().find(globalName, true) ? global_->props().find(globalName, true)->value : Value();
    Object* o = g.objectOrNull();
    if (!o) return;
    Value ev(event);
    std::vector<Value> a;
    a.push_back(ev);
    for (auto& x : args) a.push_back(x);
    callMethodIfExists(o, String("broadcastMessage"), a);
}

Value Vm::getVariableAt(DisplayNode* base, const std::string& path) {
    Value out;
    try {
        Frame f;
        f.version = rootVersion_;
        Object* tobj = base ? objectOf(base) : nullptr;
        f.target = f.baseTarget = tobj;
        f.thisVal = tobj ? Value(tobj) : Value();
        f.scope = tobj ? make<Scope>(ScopeKind::Target, tobj, globalScope_) : globalScope_;
        f.caller = frame_;
        Frame* saved = frame_;
        frame_ = &f;
        struct Restore { Vm& vm; Frame* s; ~Restore() { vm.frame_ = s; } } restore{*this, saved};
        NativeScope ns(*this);
        out = getVariable(f, String(path));
    } catch (...) {
    }
    return out;
}

void Vm::setVariableAt(DisplayNode* base, const std::string& path, const Value& v) {
    try {
        Frame f;
        f.version = rootVersion_;
        Object* tobj = base ? objectOf(base) : nullptr;
        f.target = f.baseTarget = tobj;
        f.thisVal = tobj ? Value(tobj) : Value();
        f.scope = tobj ? make<Scope>(ScopeKind::Target, tobj, globalScope_) : globalScope_;
        f.caller = frame_;
        Frame* saved = frame_;
        frame_ = &f;
        struct Restore { Vm& vm; Frame* s; ~Restore() { vm.frame_ = s; } } restore{*this, saved};
        NativeScope ns(*this);
        setVariable(f, String(path), v);
    } catch (...) {
    }
}

}  // namespace avm1
