// Classes for things a screensaver never has or never uses: context menus, camera,
// microphone, local connections, sockets, network streams, printing, video and files.
//
// Their objects have the reference player's shape (methods on the prototypes, the properties
// instances carry, the answers a player gives when the device or the network is not there),
// so that movies which probe for them run on; none of them reaches a device, a file, the
// network or another program.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "avm1/builtins.h"
#include "avm1/convert.h"
#include "avm1/geom.h"

namespace avm1 {

namespace {

Value returnUndefined(Vm&, Value, Args, Object*) { return Value(); }
// A constructor whose objects carry no native state here but are of a native kind in the
// reference player (no other built-in constructor may turn them into its own).
Value markedNative(Vm& vm, Value self, Args, Object*) {
    Object* o = self.objectOrNull();
    if (!takesNativePart(vm, o)) return Value();
    o->markNative();
    return self;
}
Value returnFalse(Vm&, Value, Args, Object*) { return Value(false); }
Value returnTrue(Vm&, Value, Args, Object*) { return Value(true); }
Value returnNull(Vm&, Value, Args, Object*) { return Value::null(); }

void methods(Vm& vm, Object* proto, std::initializer_list<const char*> names, NativeFn fn,
             std::uint16_t flags = DontEnum) {
    for (const char* n : names) vm.define(proto, n, Value(vm.newNative(fn)), flags);
}

void virtualProp(Vm& vm, Object* o, const char* name, NativeFn get, NativeFn set, int tag, std::uint16_t flags) {
    Property& p = o->props().add(String(name), Value(), flags);
    p.getter = vm.newNative(get, 0, nullptr, tag);
    Object* s = set ? vm.newNative(set, 0, nullptr, tag) : nullptr;
    o->props().find(name, true)->setter = s;
}

Object* protoOf(Vm& vm, Object* cls) { return vm.get(cls, String("prototype")).objectOrNull(); }

// ---- ContextMenu and ContextMenuItem ------------------------------------------------------

const char* const kBuiltInItems[] = {"save", "zoom", "quality", "play", "loop", "rewind", "forward_back", "print"};

Object* newBuiltInItems(Vm& vm, Object* copyFrom) {
    Object* items = vm.newObject();
    // for..in lists the newest property first: add them backwards to list "save" first.
    for (int i = 7; i >= 0; --i) {
        Value v = copyFrom ? vm.get(copyFrom, String(kBuiltInItems[i])) : Value(true);
        vm.set(items, String(kBuiltInItems[i]), v);
    }
    return items;
}

Value contextMenuCtor(Vm& vm, Value self, Args a, Object*) {
    Object* o = self.objectOrNull();
    if (!o) return Value();
    vm.set(o, String("onSelect"), a[0]);
    vm.set(o, String("builtInItems"), Value(newBuiltInItems(vm, nullptr)));
    vm.set(o, String("customItems"), Value(vm.newArray()));
    return Value();
}
// Replaces builtInItems with a new object that turns every item off.
Value contextMenuHideBuiltIns(Vm& vm, Value self, Args, Object*) {
    Object* o = self.objectOrNull();
    if (!o) return Value();
    Object* items = vm.newObject();
    for (int i = 7; i >= 0; --i) vm.set(items, String(kBuiltInItems[i]), Value(false));
    vm.set(o, String("builtInItems"), Value(items));
    return Value();
}
Value contextMenuCopy(Vm& vm, Value self, Args, Object*) {
    Object* o = self.objectOrNull();
    if (!o) return Value();
    Value ctor = vm.get(vm.global(), String("ContextMenu"));
    Value onSelect = vm.get(o, String("onSelect"));
    Value copy = vm.construct(ctor, Args{&onSelect, 1});
    Object* c = copy.objectOrNull();
    if (!c) return copy;
    // builtInItems is shared, not copied: the copy sees later changes to the object.
    vm.set(c, String("builtInItems"), vm.get(o, String("builtInItems")));
    Object* custom = vm.get(o, String("customItems")).objectOrNull();
    ArrayObject* out = vm.newArray();
    vm.set(c, String("customItems"), Value(out));
    if (custom && custom->kind() == ObjKind::Array) {
        auto* arr = static_cast<ArrayObject*>(custom);
        std::uint32_t n = std::min<std::uint32_t>(arr->length, 1u << 16);
        for (std::uint32_t i = 0; i < n; ++i) {
            Value item = arr->at(vm, i);
            // Items are copied through their own copy(); what is not an object has none.
            Value itemCopy = item.isObject() ? vm.callMethod(item, String("copy"), Args{}) : Value();
            out->put(vm, i, itemCopy);
        }
    }
    return copy;
}

Value contextMenuItemCtor(Vm& vm, Value self, Args a, Object*) {
    Object* o = self.objectOrNull();
    if (!o) return Value();
    vm.set(o, String("caption"), a[0]);
    vm.set(o, String("onSelect"), a[1]);
    vm.set(o, String("separatorBefore"), a.has(2) ? Value(vm.toBool(a[2])) : Value(false));
    vm.set(o, String("enabled"), a.has(3) ? Value(vm.toBool(a[3])) : Value(true));
    vm.set(o, String("visible"), a.has(4) ? Value(vm.toBool(a[4])) : Value(true));
    return Value();
}
Value contextMenuItemCopy(Vm& vm, Value self, Args, Object*) {
    Object* o = self.objectOrNull();
    if (!o) return Value();
    Value args[5];
    const char* keys[5] = {"caption", "onSelect", "separatorBefore", "enabled", "visible"};
    for (int i = 0; i < 5; ++i) args[i] = vm.get(o, String(keys[i]));
    return vm.construct(vm.get(vm.global(), String("ContextMenuItem")), Args{args, 5});
}

// ---- Camera and Microphone: there is never a device -------------------------------------

struct DeviceProp {
    const char* name;
    Value value;
};

// Camera.get / Microphone.get: one shared object per class; its properties appear on the
// prototype with the first request, as they do in the reference player.
Value deviceGet(Vm& vm, Value self, Args, Object* callee) {
    bool camera = static_cast<FunctionObject*>(callee)->nativeTag == 0;
    std::string key = camera ? "device.camera" : "device.microphone";
    auto it = vm.namedRoots.find(key);
    if (it != vm.namedRoots.end()) return Value(it->second);
    Object* cls = self.objectOrNull();
    Object* proto = cls ? protoOf(vm, cls) : nullptr;
    if (!proto) return Value::null();
    if (camera) {
        const DeviceProp props[] = {{"activityLevel", Value(-1)}, {"bandwidth", Value(16384)}, {"currentFps", Value(0)},
                                    {"fps", Value(-1)},           {"height", Value(-1)},      {"index", Value("0")},
                                    {"motionLevel", Value(50)},   {"motionTimeout", Value(2000)}, {"muted", Value(true)},
                                    {"name", Value("")},          {"quality", Value(0)},       {"width", Value(-1)}};
        for (auto& p : props) vm.define(proto, p.name, p.value, DontEnum);
    } else {
        const DeviceProp props[] = {{"activityLevel", Value(-1)}, {"gain", Value(50)},      {"index", Value(0)},
                                    {"muted", Value(true)},       {"name", Value("")},      {"rate", Value(8)},
                                    {"silenceLevel", Value(10)},  {"silenceTimeout", Value(2000)},
                                    {"useEchoSuppression", Value(0)}};
        for (auto& p : props) vm.define(proto, p.name, p.value, DontEnum);
    }
    Object* dev = vm.make<ScriptObject>(proto, ObjKind::Plain);
    vm.namedRoots[key] = dev;
    return Value(dev);
}

// Without a camera there is no capture mode to change: the size and rate stay unknown (-1).
Value cameraSetMode(Vm&, Value, Args, Object*) { return Value(); }
Value cameraSetMotionLevel(Vm& vm, Value self, Args a, Object*) {
    Object* o = self.objectOrNull();
    if (!o) return Value();
    if (a.has(0)) vm.set(o, String("motionLevel"), Value(std::min(100.0, std::max(0.0, vm.toNumber(a[0])))));
    if (a.has(1)) vm.set(o, String("motionTimeout"), Value(vm.toNumber(a[1])));
    return Value();
}
Value cameraSetQuality(Vm& vm, Value self, Args a, Object*) {
    Object* o = self.objectOrNull();
    if (!o) return Value();
    if (a.has(0)) vm.set(o, String("bandwidth"), Value(vm.toNumber(a[0])));
    if (a.has(1)) vm.set(o, String("quality"), Value(std::min(100.0, std::max(0.0, vm.toNumber(a[1])))));
    return Value();
}
Value micSetter(Vm& vm, Value self, Args a, Object* callee) {
    Object* o = self.objectOrNull();
    if (!o || !a.has(0)) return Value();
    switch (static_cast<FunctionObject*>(callee)->nativeTag) {
        case 0: vm.set(o, String("gain"), Value(std::min(100.0, std::max(0.0, vm.toNumber(a[0]))))); break;
        case 1: {
            // The rates a microphone offers, in kHz: the nearest one is taken.
            const double rates[] = {5, 8, 11, 22, 44};
            double want = vm.toNumber(a[0]), best = 8;
            for (double r : rates) if (want >= r) best = r;
            vm.set(o, String("rate"), Value(best));
            break;
        }
        case 2:
            vm.set(o, String("silenceLevel"), Value(std::min(100.0, std::max(0.0, vm.toNumber(a[0])))));
            if (a.has(1)) vm.set(o, String("silenceTimeout"), Value(vm.toNumber(a[1])));
            break;
        case 3: vm.set(o, String("useEchoSuppression"), Value(vm.toBool(a[0]))); break;
    }
    return Value();
}

// ---- LocalConnection: only connections inside this movie ---------------------------------
//
// No other movie or program is ever reached. Connections of the same movie talk to each
// other as in the reference player: send() queues the message, and at the end of the frame the
// sender hears onStatus ("status" when a receiver held the name when it was sent and still
// does, else "error") and the receiver's method runs.

class LocalConnections : public NativeObject {
public:
    using NativeObject::NativeObject;
    const char* nativeClass() const override { return "LocalConnection"; }
    struct Message {
        Object* sender;
        std::string name;
        String method;
        std::vector<Value> args;
        bool hadReceiver;
    };
    std::vector<std::pair<std::string, Object*>> receivers;  // lower-cased name, connection
    std::vector<Message> queue;
    bool deliveryPending = false;
    Object* find(const std::string& name) {
        for (auto& r : receivers)
            if (r.first == name) return r.second;
        return nullptr;
    }
    const std::string* nameOf(Object* o) {
        for (auto& r : receivers)
            if (r.second == o) return &r.first;
        return nullptr;
    }
    void trace(Marker& m) override {
        Object::trace(m);
        for (auto& r : receivers) m.mark(r.second);
        for (auto& q : queue) {
            m.mark(q.sender);
            for (auto& v : q.args) m.mark(v);
        }
    }
};

LocalConnections& connections(Vm& vm) {
    auto it = vm.namedRoots.find("localconnection.registry");
    if (it != vm.namedRoots.end()) return *static_cast<LocalConnections*>(it->second);
    auto* r = vm.make<LocalConnections>(nullptr);
    vm.namedRoots["localconnection.registry"] = r;
    return *r;
}

// Connection names compare without case; those not starting with "_" belong to the movie's
// domain ("localhost:name"), which a sender may also spell out.
std::string connectionKey(const String& s) {
    std::string k = s.str();
    for (char& c : k) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!k.empty() && k[0] != '_' && k.find(':') == std::string::npos) k = "localhost:" + k;
    return k;
}

bool validConnectionName(const std::string& n) {
    if (n.empty()) return false;
    for (char c : n)
        if (c == ':') return false;
    return true;
}
Value lcConnect(Vm& vm, Value self, Args a, Object*) {
    Object* o = self.objectOrNull();
    if (!o || !a.has(0) || !a[0].isString()) return Value(false);
    LocalConnections& lc = connections(vm);
    if (!validConnectionName(a[0].asString().str())) return Value(false);
    std::string key = connectionKey(a[0].asString());
    if (lc.nameOf(o) || lc.find(key)) return Value(false);
    if (lc.receivers.size() >= 4096) return Value(false);
    lc.receivers.push_back({key, o});
    return Value(true);
}
Value lcClose(Vm& vm, Value self, Args, Object*) {
    LocalConnections& lc = connections(vm);
    Object* o = self.objectOrNull();
    lc.receivers.erase(std::remove_if(lc.receivers.begin(), lc.receivers.end(),
                                      [o](const std::pair<std::string, Object*>& r) { return r.second == o; }),
                       lc.receivers.end());
    return Value();
}

Value lcDeliver(Vm& vm, Value, Args, Object*) {
    LocalConnections& lc = connections(vm);
    lc.deliveryPending = false;
    std::vector<LocalConnections::Message> queue;
    queue.swap(lc.queue);
    for (auto& m : queue) {
        Object* receiver = lc.find(m.name);
        bool ok = m.hadReceiver && receiver;
        Object* info = vm.newObject();
        vm.set(info, String("level"), Value(ok ? "status" : "error"));
        vm.callMethodIfExists(m.sender, String("onStatus"), {Value(info)});
        if (ok) vm.callMethodIfExists(receiver, m.method, m.args);
    }
    return Value();
}

Value lcSend(Vm& vm, Value self, Args a, Object*) {
    Object* sender = self.objectOrNull();
    if (!sender || a.size() < 2 || !a[0].isString() || a[0].asString().empty() || !a[1].isString())
        return Value(false);
    String method = a[1].asString();
    if (method.empty()) return Value(false);
    // The connection's own methods cannot be called remotely, in any case of letters.
    for (const char* reserved : {"send", "connect", "close", "allowDomain", "allowInsecureDomain", "domain", "onStatus"})
        if (equalsIgnoreCase(method.view(), reserved)) return Value(false);
    LocalConnections& lc = connections(vm);
    if (lc.queue.size() >= 4096) return Value(false);
    std::string key = connectionKey(a[0].asString());
    std::vector<Value> args;
    for (std::size_t i = 2; i < a.size() && i < 66; ++i) args.push_back(a[i]);
    lc.queue.push_back({sender, key, method, std::move(args), lc.find(key) != nullptr});
    if (!lc.deliveryPending) {
        lc.deliveryPending = true;
        Vm::Timer t;
        t.id = 0;
        t.fnOrObj = Value(vm.newNative(lcDeliver));
        t.interval = 0;
        t.due = vm.host().timerMs();
        t.repeat = false;
        vm.addTimer(std::move(t));
    }
    return Value(true);
}
Value lcDomain(Vm&, Value, Args, Object*) { return Value("localhost"); }

// ---- MovieClipLoader: the player loads nothing from outside -------------------------------

Value mclCtor(Vm& vm, Value self, Args, Object*) {
    Object* o = self.objectOrNull();
    if (!o) return Value();
    if (takesNativePart(vm, o)) o->markNative();
    ArrayObject* listeners = vm.newArray();
    listeners->put(vm, 0, self);
    vm.define(o, "_listeners", Value(listeners), DontEnum);
    return Value();
}
// The clip a loader call names: a clip, a target path, or a level number (_levelN).
// named is false when the argument is no clip, path or number at all.
DisplayNode* mclTarget(Vm& vm, const Value& v, bool& named) {
    named = true;
    if (DisplayNode* n = vm.nodeOf(v)) return n;
    if (v.isString()) return vm.resolveTargetPath(v.asString(), vm.currentTarget());
    if (v.isNumber()) {
        double d = std::floor(vm.toNumber(v));
        return d >= 0 && d < 2147483647.0 ? vm.host().level(static_cast<int>(d)) : nullptr;
    }
    named = false;
    return nullptr;
}

// loadClip starts a request that always fails: the movie never reaches files or the network.
// As the reference player does for a file that is not there, the listeners hear
// onLoadError(target, "URLNotFound", 0) once the current frame's scripts have run, and nothing
// else (no onLoadStart, no onLoadInit); the target clip stays as it was. The URL must be a
// string: other values are refused at once.
Value mclLoadClip(Vm& vm, Value self, Args a, Object*) {
    Object* loader = self.objectOrNull();
    if (!loader || a.size() < 2 || !a[0].isString()) return Value(false);
    bool named = false;
    DisplayNode* n = mclTarget(vm, a[1], named);
    if (!n && !a[1].isNumber()) return Value(false);
    Vm::Timer t{};
    t.fnOrObj = self;
    t.method = String("broadcastMessage");
    t.args = {Value("onLoadError"), n ? Value(vm.objectOf(n)) : Value(), Value("URLNotFound"), Value(0)};
    t.interval = 0;
    t.due = vm.host().timerMs();
    t.repeat = false;
    vm.addTimer(std::move(t));
    return Value(true);
}

// getProgress(target): undefined unless the argument names a clip or a level; an unknown
// path or an empty level gives an object whose counts are undefined.
Value mclGetProgress(Vm& vm, Value, Args a, Object*) {
    if (!a.has(0)) return Value();
    bool named = false;
    DisplayNode* n = mclTarget(vm, a[0], named);
    if (!named) return Value();
    Object* o = vm.make<Object>(nullptr);
    Value loaded, total;
    if (n) {
        Value clip(vm.objectOf(n));
        loaded = vm.callMethod(clip, String("getBytesLoaded"), Args{});
        total = vm.callMethod(clip, String("getBytesTotal"), Args{});
    }
    vm.set(o, String("bytesLoaded"), loaded);
    vm.set(o, String("bytesTotal"), total);
    return Value(o);
}

// ---- XMLSocket, NetConnection, NetStream --------------------------------------------------

// A movie in the local-with-filesystem sandbox may not open sockets: connect() is refused at
// once. One that asked for network access starts the attempt (true) and hears it fail on a
// later frame with onConnect(false); nothing ever leaves the player.
Value socketConnect(Vm& vm, Value self, Args, Object*) {
    if (!self.isObject() || !(vm.host().movieFileAttributes() & 1)) return Value(false);
    Vm::Timer t{};
    t.fnOrObj = self;
    t.method = String("onConnect");
    t.args = {Value(false)};
    t.interval = 0;
    t.due = vm.host().timerMs();
    t.repeat = false;
    vm.addTimer(std::move(t));
    return Value(true);
}
Value socketOnData(Vm& vm, Value self, Args a, Object*) {
    // The default handler parses the text and hands it to onXML.
    Value xmlCtor = vm.get(vm.global(), String("XML"));
    Value doc = vm.construct(xmlCtor, a);
    vm.callMethod(self, String("onXML"), Args{&doc, 1});
    return Value();
}

// A new connection is not connected. Its __proto__ refuses every change, even after
// ASSetPropFlags clears the read-only flag, as in the reference player.
Value netConnectionCtor(Vm& vm, Value self, Args, Object*) {
    if (Object* o = self.objectOrNull()) {
        vm.set(o, String("isConnected"), Value(false));
        if (o == vm.constructing()) o->lockProto();
    }
    return Value();
}

Value netConnectionConnect(Vm& vm, Value self, Args a, Object*) {
    Object* o = self.objectOrNull();
    if (!o) return Value(false);
    // Only the "null" connection (local streams) succeeds; remote servers are never reached.
    bool local = a.has(0) && a[0].isNull();
    vm.set(o, String("isConnected"), Value(local));
    if (local) {
        Object* info = vm.newObject();
        vm.set(info, String("code"), Value("NetConnection.Connect.Success"));
        vm.set(info, String("level"), Value("status"));
        Value arg(info);
        vm.callMethodIfExists(o, String("onStatus"), {arg});
    }
    return Value(local);
}

Value netStreamSetBufferTime(Vm& vm, Value self, Args a, Object*) {
    Object* o = self.objectOrNull();
    if (o && a.has(0)) vm.define(o, "__bufferTime", Value(vm.toNumber(a[0])), DontEnum);
    return Value();
}
Value netStreamGet(Vm& vm, Value self, Args, Object* callee) {
    Object* o = self.objectOrNull();
    if (!o) return Value();
    switch (static_cast<FunctionObject*>(callee)->nativeTag) {
        case 0: {
            Value v = vm.get(o, String("__bufferTime"));
            return v.isUndefined() ? Value(0.1) : v;
        }
        default: return Value(0);
    }
}

// ---- FileReference and FileReferenceList: no file dialog ever opens ------------------------

Value fileRefListCtor(Vm& vm, Value self, Args, Object*) {
    if (Object* o = self.objectOrNull()) vm.initBroadcaster(o);
    return Value();
}
Value fileRefCtor(Vm& vm, Value self, Args, Object*) {
    if (Object* o = self.objectOrNull()) {
        if (takesNativePart(vm, o)) o->markNative();
        vm.initBroadcaster(o);
    }
    return Value();
}

// ---- System.IME: there is never an input method editor -----------------------------------

Value imeUnknownMode(Vm&, Value, Args, Object*) { return Value("UNKNOWN"); }

void installIme(Vm& vm) {
    const Property* sysProp = vm.global()->props().find("System", true);
    Object* sys = sysProp ? sysProp->value.objectOrNull() : nullptr;
    if (!sys) return;
    Object* ime = vm.newObject();
    ime->setProtoReadOnly(true);
    vm.define(sys, "IME", Value(ime), DontEnum);
    vm.initBroadcaster(ime);
    methods(vm, ime, {"getEnabled", "setEnabled", "setConversionMode", "setCompositionString", "doConversion"},
            returnFalse);
    vm.defineNative(ime, "getConversionMode", imeUnknownMode);
    for (const char* mode : {"ALPHANUMERIC_FULL", "ALPHANUMERIC_HALF", "CHINESE", "JAPANESE_HIRAGANA",
                             "JAPANESE_KATAKANA_FULL", "JAPANESE_KATAKANA_HALF", "KOREAN", "UNKNOWN"})
        vm.define(ime, mode, Value(mode), DontEnum);
}

// ---- PrintJob: printing is never available -------------------------------------------------

Value printJobStart(Vm&, Value, Args, Object*) { return Value(false); }
// Page sizes stay 0: no job ever starts.
Value printJobZero(Vm&, Value, Args, Object*) { return Value(0); }

}  // namespace

void installDevices(Vm& vm) {
    Object* g = vm.global();

    FunctionObject* cm = makeClass(vm, g, "ContextMenu", contextMenuCtor, nullptr);
    Object* cmp = protoOf(vm, cm);
    vm.defineNative(cmp, "copy", contextMenuCopy);
    vm.defineNative(cmp, "hideBuiltInItems", contextMenuHideBuiltIns);
    FunctionObject* cmi = makeClass(vm, g, "ContextMenuItem", contextMenuItemCtor, nullptr);
    vm.defineNative(protoOf(vm, cmi), "copy", contextMenuItemCopy);

    FunctionObject* camera = makeClass(vm, g, "Camera", returnUndefined, nullptr);
    vm.define(camera, "get", Value(vm.newNative(deviceGet, 0, nullptr, 0)), DontEnum);
    vm.define(camera, "names", Value(vm.newArray()), DontEnum);
    Object* camp = protoOf(vm, camera);
    vm.defineNative(camp, "setMode", cameraSetMode);
    vm.defineNative(camp, "setMotionLevel", cameraSetMotionLevel);
    vm.defineNative(camp, "setQuality", cameraSetQuality);
    methods(vm, camp, {"setCursor", "setKeyFrameInterval", "setLoopback"}, returnUndefined);

    FunctionObject* mic = makeClass(vm, g, "Microphone", returnUndefined, nullptr);
    vm.define(mic, "get", Value(vm.newNative(deviceGet, 0, nullptr, 1)), DontEnum);
    vm.define(mic, "names", Value(vm.newArray()), DontEnum);
    Object* micp = protoOf(vm, mic);
    const char* micSetters[] = {"setGain", "setRate", "setSilenceLevel", "setUseEchoSuppression"};
    for (int i = 0; i < 4; ++i) vm.define(micp, micSetters[i], Value(vm.newNative(micSetter, 0, nullptr, i)), DontEnum);

    FunctionObject* lc = makeClass(vm, g, "LocalConnection", markedNative, nullptr);
    Object* lcp = protoOf(vm, lc);
    vm.defineNative(lcp, "connect", lcConnect);
    vm.defineNative(lcp, "send", lcSend);
    vm.defineNative(lcp, "close", lcClose);
    vm.defineNative(lcp, "domain", lcDomain);

    FunctionObject* mcl = makeClass(vm, g, "MovieClipLoader", mclCtor, nullptr);
    Object* mclp = protoOf(vm, mcl);
    vm.defineNative(mclp, "loadClip", mclLoadClip);
    vm.defineNative(mclp, "unloadClip", returnUndefined);
    vm.defineNative(mclp, "getProgress", mclGetProgress);
    Object* bc = vm.get(g, String("AsBroadcaster")).objectOrNull();
    for (const char* n : {"addListener", "removeListener", "broadcastMessage"})
        vm.define(mclp, n, bc ? vm.get(bc, String(n)) : Value(), DontEnum);

    installIme(vm);

    FunctionObject* sock = makeClass(vm, g, "XMLSocket", returnUndefined, nullptr);
    Object* sockp = protoOf(vm, sock);
    vm.defineNative(sockp, "connect", socketConnect);
    vm.defineNative(sockp, "send", returnUndefined);
    vm.defineNative(sockp, "close", returnUndefined);
    vm.defineNative(sockp, "onData", socketOnData);

    FunctionObject* nc = makeClass(vm, g, "NetConnection", netConnectionCtor, nullptr);
    Object* ncp = protoOf(vm, nc);
    vm.defineNative(ncp, "connect", netConnectionConnect);
    vm.defineNative(ncp, "call", returnUndefined);
    vm.defineNative(ncp, "close", returnUndefined);
    vm.defineNative(ncp, "addHeader", returnUndefined);

    FunctionObject* ns = makeClass(vm, g, "NetStream", returnUndefined, nullptr);
    Object* nsp = protoOf(vm, ns);
    methods(vm, nsp, {"close", "pause", "play", "seek"}, returnUndefined);
    vm.defineNative(nsp, "setBufferTime", netStreamSetBufferTime);
    (void)netStreamGet;

    FunctionObject* video = makeClass(vm, g, "Video", returnUndefined, nullptr);
    methods(vm, protoOf(vm, video), {"attachVideo", "clear"}, returnUndefined);

    // flash.* is hidden from older movies: look it up past the version flags.
    const Property* flashProp = g->props().find("flash", true);
    Object* flash = flashProp ? flashProp->value.objectOrNull() : nullptr;
    const Property* netProp = flash ? flash->props().find("net", true) : nullptr;
    if (Object* net = netProp ? netProp->value.objectOrNull() : nullptr) {
        FunctionObject* fr = makeClass(vm, net, "FileReference", fileRefCtor, nullptr);
        Object* frp = protoOf(vm, fr);
        methods(vm, frp, {"browse", "upload", "download"}, returnFalse);
        methods(vm, frp, {"cancel"}, returnUndefined);
        FunctionObject* frl = makeClass(vm, net, "FileReferenceList", fileRefListCtor, nullptr);
        methods(vm, protoOf(vm, frl), {"browse"}, returnFalse);
    }

    // The reference player's PrintJob prototype does not inherit from Object.prototype.
    Object* pjp = vm.make<Object>(nullptr);
    makeClass(vm, g, "PrintJob", markedNative, nullptr, pjp);
    vm.defineNative(pjp, "start", printJobStart, 0, DontEnum | Version7);
    vm.defineNative(pjp, "addPage", returnFalse, 0, DontEnum | Version7);
    vm.defineNative(pjp, "send", returnUndefined, 0, DontEnum | Version7);
    for (const char* n : {"paperHeight", "paperWidth", "pageHeight", "pageWidth", "orientation"})
        virtualProp(vm, pjp, n, printJobZero, nullptr, 0, 0);

    (void)returnTrue;
    (void)returnNull;
}

}  // namespace avm1
