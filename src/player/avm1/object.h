// ActionScript objects: a property table in insertion order, a prototype link, and the kinds
// of built-in objects that carry native state (functions, arrays, boxed primitives, dates,
// display objects, ...). Objects live on the garbage-collected heap of one Vm.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "avm1/case_fold.h"
#include "avm1/value.h"

namespace avm1 {

class Vm;
class Object;
class DisplayNode;

// Property attributes, with the values ASSetPropFlags uses. The version bits hide a property
// from movies older than that SWF version.
enum PropFlag : std::uint16_t {
    DontEnum = 1 << 0,
    DontDelete = 1 << 1,
    ReadOnly = 1 << 2,
    Version6 = 1 << 7,
    Version7 = 1 << 10,
    Version8 = 1 << 12,
    Version9 = 1 << 13,
    Version10 = 1 << 14,
};
constexpr std::uint16_t kVersionFlags = Version6 | Version7 | Version8 | Version9 | Version10;

bool propertyVisible(std::uint16_t flags, int swfVersion);


struct Property {
    String name;
    Value value;
    Object* getter = nullptr;  // addProperty: when getter is set the property is virtual
    Object* setter = nullptr;
    std::uint16_t flags = 0;
    bool alive = true;
    bool isVirtual() const { return getter != nullptr; }
};

// Properties in insertion order with a hash index (built once an object has many).
class PropertyMap {
public:
    Property* find(std::string_view name, bool caseSensitive);
    const Property* find(std::string_view name, bool caseSensitive) const {
        return const_cast<PropertyMap*>(this)->find(name, caseSensitive);
    }
    // Adds a property at the end; the caller checked that it does not exist yet.
    Property& add(const String& name, const Value& v, std::uint16_t flags);
    // Marks a property dead; pointers to other properties stay valid until the next add().
    void remove(Property* p);
    std::size_t size() const { return live_; }
    // Live properties in insertion order.
    template <class F> void forEach(F&& f) {
        for (auto& p : slots_) if (p.alive) f(p);
    }
    template <class F> void forEach(F&& f) const {
        for (auto& p : slots_) if (p.alive) f(p);
    }
    void clear() { slots_.clear(); index_.clear(); live_ = 0; }

private:
    void rebuild();
    std::vector<Property> slots_;
    std::vector<std::int32_t> index_;  // open addressing into slots_, -1 = empty
    std::size_t live_ = 0;
};

struct Watcher {
    String name;
    Object* callback = nullptr;
    Value userData;
};

// What an object is, for typeof, instanceof of native types, and native method checks.
enum class ObjKind : std::uint8_t {
    Plain, Function, Array, Boolean, Number, String, Date, Clip, Super, XmlNode, Activation,
    Arguments, Other
};

class Marker;  // heap.h

class Object {
public:
    explicit Object(Object* proto) : proto_(proto) {}
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    virtual ObjKind kind() const { return ObjKind::Plain; }
    bool isFunction() const { return kind() == ObjKind::Function; }

    Object* proto() const { return proto_; }
    void setProto(Object* p) { proto_ = p; }

    PropertyMap& props() { return props_; }
    const PropertyMap& props() const { return props_; }

    // Native hooks for objects whose properties are partly virtual (arrays, display objects).
    // getNative returns true when it produced the value.
    // By default they ask the native part a constructor gave the object, if any.
    virtual bool getNative(Vm& vm, const String& name, Value& out) { return native_ && native_->getNative(vm, name, out); }
    // setNative returns true when it consumed the assignment.
    virtual bool setNative(Vm& vm, const String& name, const Value& v) { return native_ && native_->setNative(vm, name, v); }
    virtual bool hasNative(Vm& vm, const String& name) { return native_ && native_->hasNative(vm, name); }
    virtual bool deleteNative(Vm& vm, const String& name) { (void)vm; (void)name; return false; }
    // Names of native enumerable properties, appended after the ordinary ones.
    virtual void nativeKeys(Vm& vm, std::vector<String>& out) { (void)vm; (void)out; }

    virtual void trace(Marker& m);
    // Approximate bytes held, for the memory limit.
    virtual std::size_t footprint() const;

    std::vector<Watcher>* watchers() { return watchers_.get(); }
    std::vector<Watcher>& ensureWatchers();
    // The constructor that registerClass or new recorded, for super() calls.
    bool hasWatchers() const { return watchers_ && !watchers_->empty(); }

    // Set by Object.prototype.registerClass-free plumbing: interfaces for implementsOp.
    std::vector<Object*>* interfaces() { return interfaces_.get(); }
    void setInterfaces(std::vector<Object*> v) { interfaces_ = std::make_unique<std::vector<Object*>>(std::move(v)); }

    // The native part a built-in constructor gave this object when it ran on it as an
    // existing object (super() in a subclass of a filter, BitmapData, XML, ...).
    Object* nativePart() const { return native_; }
    void setNativePart(Object* n) { native_ = n; }
    // Built-ins whose objects are plain in this VM mark them, so that no other built-in
    // constructor turns them into its own kind.
    void markNative() { objFlags_ |= kNativeMark; }
    // Whether a constructor gave this object a native kind (its class, a part or the mark).
    bool hasNativeKind() const { return kind() != ObjKind::Plain || native_ || (objFlags_ & kNativeMark); }

    // __proto__ behaves as a property: a script may store null in it (read back as null, not
    // undefined) and a few built-in objects have it read-only until ASSetPropFlags clears that.
    bool protoIsNull() const { return objFlags_ & kProtoNull; }
    void setProtoNull(bool b) { objFlags_ = b ? (objFlags_ | kProtoNull) : (objFlags_ & ~kProtoNull); }
    // SWF 5 movies see no __proto__ of a function (nor what it leads to) until
    // ASSetPropFlags clears its SWF 6 flag; it can set that flag on any object.
    bool protoHiddenBeforeSwf6() const {
        return (objFlags_ & kProtoV6Set) || (isFunction() && !(objFlags_ & kProtoV6Cleared));
    }
    void setProtoSwf6Flag(bool b) {
        objFlags_ = static_cast<std::uint8_t>((objFlags_ & ~(kProtoV6Set | kProtoV6Cleared)) | (b ? kProtoV6Set : kProtoV6Cleared));
    }
    bool protoReadOnly() const { return objFlags_ & kProtoReadOnly; }
    void setProtoReadOnly(bool b) {
        if (!b && (objFlags_ & kProtoLocked)) return;
        objFlags_ = b ? (objFlags_ | kProtoReadOnly) : (objFlags_ & ~kProtoReadOnly);
    }
    // A read-only __proto__ that ASSetPropFlags cannot free (NetConnection objects).
    void lockProto() { objFlags_ |= kProtoReadOnly | kProtoLocked; }
    // A number, string or boolean stored in __proto__ (or taken from a constructor whose
    // prototype is one) reads back as it is; the object then inherits nothing.
    const Value* primitiveProto() const { return primitiveProto_.get(); }
    void setPrimitiveProto(const Value* v) { primitiveProto_ = v ? std::make_unique<Value>(*v) : nullptr; }

    // Garbage collector bookkeeping.
    Object* gcNext = nullptr;
    bool gcMarked = false;

protected:
    Object* proto_;
    PropertyMap props_;
    std::unique_ptr<std::vector<Watcher>> watchers_;
    std::unique_ptr<std::vector<Object*>> interfaces_;
    Object* native_ = nullptr;
    std::unique_ptr<Value> primitiveProto_;

private:
    enum : std::uint8_t {
        kNativeMark = 1,
        kProtoNull = 2,
        kProtoReadOnly = 4,
        kProtoV6Set = 8,
        kProtoV6Cleared = 16,
        kProtoLocked = 32
    };
    std::uint8_t objFlags_ = 0;
};

// Whether a built-in constructor running now may give o a native part: o is the object new
// or super() runs the constructor on (not a function call's this) and has no native kind yet.
bool takesNativePart(Vm& vm, Object* o);
// o, or the native part a constructor gave it: where natives look for their kind's state.
inline Object* nativeSelf(Object* o) { return o && o->nativePart() ? o->nativePart() : o; }

// Array index names: "0".."4294967294" in canonical form.
bool arrayIndex(std::string_view name, std::uint32_t& out);
String indexName(std::uint32_t i);
// Length in characters of UTF-8 text (strings are stored as UTF-8).
std::size_t utf8Length(std::string_view s);

// Arguments passed to native functions.
struct Args {
    const Value* v = nullptr;
    std::size_t n = 0;
    std::size_t size() const { return n; }
    const Value& operator[](std::size_t i) const;
    bool has(std::size_t i) const { return i < n; }
};

using NativeFn = Value (*)(Vm& vm, Value self, Args args, Object* callee);

struct ActionCode;  // actions.h

class FunctionObject : public Object {
public:
    using Object::Object;
    ObjKind kind() const override { return ObjKind::Function; }

    // Native function
    NativeFn native = nullptr;
    NativeFn nativeConstruct = nullptr;  // when called with new (else native is used)
    int nativeTag = 0;                   // extra data for natives shared between several names

    // Bytecode function
    std::shared_ptr<const struct FunctionBody> body;
    struct Scope* scope = nullptr;       // captured scope chain
    std::shared_ptr<const std::vector<String>> constantPool;
    Object* definedTarget = nullptr;     // the clip whose timeline defined it

    void trace(Marker& m) override;
};

// Plain script objects, arrays, Boolean/Number/String objects and dates share one class:
// a built-in constructor run on an existing plain object (super() in a subclass, or
// Array.call(obj)) turns it into its own kind in place, keeping the object's identity.
class ScriptObject : public Object {
public:
    // The kind is always given, so that make<ArrayObject>(proto) cannot make a plain object.
    ScriptObject(Object* proto, ObjKind k) : Object(proto), kind_(k) {}
    // A Boolean, Number or String object (new Number(5)).
    ScriptObject(Object* proto, ObjKind k, Value v) : Object(proto), kind_(k) { becomeBox(k, std::move(v)); }
    ObjKind kind() const override { return kind_; }

    // The in-place changes; callers check takesNativeKind() first.
    void becomeArray() { kind_ = ObjKind::Array; }
    void becomeDate(double t) { kind_ = ObjKind::Date; time = t; }
    // String objects carry their length as an own property (hidden, not deletable, writable).
    void becomeBox(ObjKind k, Value v);

    // Arrays: elements are ordinary properties named "0", "1", ... (so that enumeration
    // order and flags work as for any property); only the length is native.
    std::uint32_t length = 0;
    Value at(Vm& vm, std::uint32_t i);
    void put(Vm& vm, std::uint32_t i, const Value& v);
    void setLength(Vm& vm, double newLength);

    Value value;      // Boolean, Number and String objects
    double time = 0;  // dates: ms since epoch UTC, NaN for invalid

    bool getNative(Vm& vm, const String& name, Value& out) override;
    bool setNative(Vm& vm, const String& name, const Value& v) override;
    bool hasNative(Vm& vm, const String& name) override;  // a String object's own length

private:
    ObjKind kind_;
};
using ArrayObject = ScriptObject;
using BoxObject = ScriptObject;
using DateObject = ScriptObject;

// The object a built-in constructor run by new or super() may give a native kind in place: a
// plain script object that no constructor gave one yet.
ScriptObject* takesNativeKind(Vm& vm, Object* o);

// An object with native state owned by a built-in class (XML nodes, SharedObject data, ...).
// Built-ins derive from it and implement traceExtra for the objects they hold.
class NativeObject : public Object {
public:
    using Object::Object;
    ObjKind kind() const override { return ObjKind::Other; }
    virtual const char* nativeClass() const = 0;
};

}  // namespace avm1
