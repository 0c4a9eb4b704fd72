// The ActionScript 1/2 virtual machine.
//
// One Vm runs the scripts of one movie. The display layer hands it action blocks to run
// (frame actions, clip events, button actions) and events to deliver; the Vm calls back into
// the display layer through avm1::Host and avm1::DisplayNode (host.h).
//
// Safety: every entry from the host runs under an instruction budget, a call depth limit and
// a memory limit. A script that exceeds one of them is stopped (that entry only), the stop is
// logged through Host::trace as the reference player's warning, and the movie goes on.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "avm1/actions.h"
#include "avm1/host.h"
#include "avm1/object.h"
#include "avm1/value.h"

namespace avm1 {

struct VmLimits {
    std::uint64_t instructionsPerEntry = 20'000'000;  // about a second of work
    int maxCallDepth = 256;                             // the reference player's limit
    std::size_t maxHeapBytes = 256u << 20;              // objects and strings together
    std::size_t maxStackValues = 1u << 20;
    // Native stack the VM may use below its entry point (nested calls, getters, ...). The
    // thread that runs the VM needs this much plus its own use: 1 MB stacks are enough.
    std::size_t maxNativeStackBytes = 640u << 10;
};

// Scope chain link: the objects searched for a variable, innermost first.
enum class ScopeKind : std::uint8_t { Global, Target, Local, With };
class Scope : public Object {
public:
    Scope(ScopeKind k, Object* o, Scope* parent) : Object(nullptr), sk(k), obj(o), parent(parent) {}
    ObjKind kind() const override { return ObjKind::Other; }
    ScopeKind sk;
    Object* obj;
    Scope* parent;
    void trace(Marker& m) override;
};

// The ActionScript object of a display node.
class ClipObject : public Object {
public:
    ClipObject(Object* proto, DisplayNode* n) : Object(proto), node(n) {}
    ObjKind kind() const override { return ObjKind::Clip; }
    DisplayNode* node;        // nullptr once the display object was removed
    String lastTargetPath;    // where it was, for re-resolving a removed clip
    String originalName;      // its name before a script renamed it
    bool renamed = false;
    NodeKind nodeKind = NodeKind::MovieClip;
    bool constructed = false;  // Vm::constructNode ran for it
    bool getNative(Vm& vm, const String& name, Value& out) override;
    bool setNative(Vm& vm, const String& name, const Value& v) override;
    bool hasNative(Vm& vm, const String& name) override;
    void nativeKeys(Vm& vm, std::vector<String>& out) override;
};

// `super` inside a method: looks up from the prototype above the method's home object.
// The home is remembered as a number of steps up this's chain, so that a method that changes
// this.__proto__ before calling super() reaches the new prototype's constructor.
class SuperObject : public Object {
public:
    // depth: the home's place in this's chain when the method was called (depthIn()).
    SuperObject(Object* thisObj, Object* home, int depth) : Object(nullptr), thisObj(thisObj), home(home), depth(depth) {}
    static int depthIn(Object* thisObj, Object* home) {
        int d = 0;
        for (Object* p = thisObj; p && d < 256; p = p->proto(), ++d)
            if (p == home) return d;
        return -1;
    }
    ObjKind kind() const override { return ObjKind::Super; }
    // The object at the home's place in this's chain now (the home itself when it was not there).
    Object* resolveHome() const {
        if (depth < 0) return home;
        Object* p = thisObj;
        for (int d = 0; p && d < depth; ++d) p = p->proto();
        return p;
    }
    Object* thisObj;
    Object* home;
    int depth;
    void trace(Marker& m) override;
};

// A thrown ActionScript value travelling up through native frames.
struct ScriptThrow {
    Value value;
};
// A safety limit stopped the running entry.
struct ScriptAbort {
    std::string reason;
};

// Registers and constant pool live per execution frame.
struct Frame;

class Marker {
public:
    void mark(Object* o);
    void mark(const Value& v) { if (v.isObject()) mark(v.asObject()); }
    std::vector<Object*> work;
};

class Vm {
public:
    Vm(Host& host, int rootSwfVersion, VmLimits limits = {});
    ~Vm();
    Vm(const Vm&) = delete;
    Vm& operator=(const Vm&) = delete;

    Host& host() { return host_; }
    const VmLimits& limits() const { return limits_; }

    // ---- Entry points for the display layer ---------------------------------------------------
    // Binds a new display node to a fresh ActionScript object. className is the symbol's
    // linkage name (for registerClass), or empty.
    Object* bindNode(DisplayNode* node, const std::string& linkageName = {});
    // Runs the registered class's constructor (or nothing) for a bound node; initObject's
    // properties are copied onto the clip first (attachMovie / duplicateMovieClip).
    void constructNode(DisplayNode* node, Object* initObject = nullptr);
    // Gives a bound node the prototype of the class registered for its symbol now (the class
    // may have been registered after the node was bound); constructNode does it too.
    void applyRegisteredClass(DisplayNode* node);
    // The display object is going away; scripts keep a detached reference.
    void unbindNode(DisplayNode* node);
    Object* objectOf(DisplayNode* node);  // binds on demand

    // Runs a block of actions with the node as target (frame actions, onClipEvent, buttons).
    void runActions(DisplayNode* target, const ActionCode& code);
    // Calls obj[handler](args) when it is a function (onEnterFrame, onPress, ...).
    // Returns true when a handler ran.
    bool dispatchEvent(DisplayNode* target, const char* handler, const std::vector<Value>& args = {});
    bool callMethodIfExists(Object* obj, const String& name, const std::vector<Value>& args, Value* result = nullptr);
    // Broadcasts to the listeners of a built-in broadcaster (Key, Mouse, Stage): name is the
    // global name ("Key"), event the method ("onKeyDown").
    void broadcast(const char* globalName, const char* event, const std::vector<Value>& args = {});
    // Advances timers (setInterval/setTimeout) to the host's current timerMs().
    void runTimers();
    // Fires the timer that is due first, if one is due before the given time (the end of the
    // frame being run: intervals shorter than a frame fire several times in it). Returns
    // whether one fired; the host drains its queued actions between calls.
    bool runNextTimer(double beforeMs);
    // The due time of the timer runNextTimer would fire next, or infinity when none is due
    // before beforeMs.
    double nextTimerDue(double beforeMs) const;
    // Runs a DoInitAction block (once, before the frame's actions).
    void runInitActions(DisplayNode* target, const ActionCode& code) { runActions(target, code); }
    // Variable access for text fields bound to variables ("path:var" or "var").
    Value getVariableAt(DisplayNode* base, const std::string& path);
    void setVariableAt(DisplayNode* base, const std::string& path, const Value& v);
    // Frees unreachable objects. Called by the host between frames; the VM also collects at
    // safe points inside long scripts.
    void collectGarbage();
    // The end of a tick: values the tick's scripts left on the shared operand stack are
    // dropped (the next tick's first block starts empty).
    void endTick() {
        if (entryDepth_ == 0) stack_.clear();
        timerWorkThisTick_ = 0;
    }
    std::size_t heapObjects() const { return heapCount_; }

    // ---- Services for built-ins ---------------------------------------------------------------
    int swfVersion() const;  // of the running code
    bool caseSensitive() const { return swfVersion() >= 7; }
    Object* global() const { return global_; }

    template <class T, class... A> T* make(A&&... a) {
        T* o = new T(std::forward<A>(a)...);
        track(o);
        return o;
    }
    Object* newObject();
    ArrayObject* newArray(std::vector<Value> elems = {});
    FunctionObject* newNative(NativeFn fn, int length = 0, NativeFn construct = nullptr, int tag = 0);
    // Gives a function its prototype object (prototype.constructor = fn).
    Object* givePrototype(FunctionObject* fn, Object* proto = nullptr);

    // Property access with prototype chain, getters/setters, watchers and __resolve.
    Value get(Object* o, const String& name);
    Value getMember(const Value& base, const String& name);
    // get() without asking __resolve for a missing name (conversions look up this way).
    Value getProperty(Object* o, const String& name, bool askResolve);
    void set(Object* o, const String& name, const Value& v);
    void setMember(const Value& base, const String& name, const Value& v);
    bool has(Object* o, const String& name);      // anywhere in the chain
    bool hasOwn(Object* o, const String& name);
    bool remove(Object* o, const String& name);   // delete, honouring DontDelete
    // Stores v as o's __proto__: an object links the chain, null and primitives are kept as
    // values that read back (a constructor's prototype may be a number).
    void storeProto(Object* o, const Value& v);
    // A string, number or boolean used as an object: the member of its wrapper. The wrapper
    // is made by the current _global String/Number/Boolean when a script replaced it.
    Value primitiveMember(const Value& base, const String& name, Value* wrapper = nullptr);
    // Defines or replaces an own property without setters or watchers (built-in setup).
    void define(Object* o, const String& name, const Value& v, std::uint16_t flags = DontEnum);
    void defineNative(Object* o, const char* name, NativeFn fn, int length = 0, std::uint16_t flags = DontEnum);
    // Enumerable property names in for..in order.
    std::vector<String> enumerate(Object* o);
    // The property where name is found in o's chain, and the object that holds it.
    Property* findProperty(Object* o, const String& name, Object** holder = nullptr);
    // The next object of o's chain for property lookups.
    Object* lookupProto(Object* o) const;

    // Calls and construction; both may throw ScriptThrow / ScriptAbort.
    Value call(const Value& fn, const Value& thisVal, Args args, Object* home = nullptr);
    Value callMethod(const Value& obj, const String& name, Args args);
    Value construct(const Value& fn, Args args);
    Object* createInstanceFor(Object* proto);
    Object* superCallHome(Object* start, Object* holder);
    // The object a native constructor is running on for new or super(), else nullptr.
    Object* constructing() const { return constructing_; }
    // Instances of classes whose prototype chain reaches proto are made by make (XML
    // documents and nodes), so that super() in a script subclass fills in a native object.
    using InstanceMaker = Object* (*)(Vm& vm, Object* proto);
    void addInstanceMaker(Object* proto, InstanceMaker make) { instanceMakers_.emplace_back(proto, make); }

    // Conversions, per the running code's SWF version.
    double toNumber(const Value& v);
    String toString(const Value& v);
    bool toBool(const Value& v);
    Value toPrimitive(const Value& v, bool hintString = false);
    // false when no conversion method gave a primitive; foundMethod tells whether any existed.
    bool tryToPrimitive(const Value& v, bool hintString, Value& out, bool& foundMethod);
    Object* toObject(const Value& v);  // boxes primitives, nullptr for undefined/null
    String typeOf(const Value& v);
    bool looseEquals(const Value& a, const Value& b);
    bool strictEquals(const Value& a, const Value& b);
    // a < b: 1 true, 0 false, -1 undefined (NaN involved)
    int lessThan(const Value& a, const Value& b);
    bool instanceOf(Object* o, Object* ctor);

    // Display objects
    DisplayNode* nodeOf(const Value& v);  // resolves removed clips again
    DisplayNode* currentTarget();
    String targetPath(DisplayNode* node);  // "_level0.a.b"
    String slashPath(DisplayNode* node);   // "/a/b"
    DisplayNode* rootOf(DisplayNode* node);
    // What _root names from node: the nearest clip (node included) whose _lockroot is set,
    // else the root of its level.
    DisplayNode* scriptRootOf(DisplayNode* node);
    DisplayNode* resolveTargetPath(const String& path, DisplayNode* base);
    DisplayNode* resolveSwf4TargetPath(std::string_view path, DisplayNode* base);
    Object* resolvePathObject(const String& path, Object* start, bool allowVars);
    Object* clipPrototype(NodeKind k);
    void registerClass(const String& linkage, Object* ctor);
    Object* registeredClass(const std::string& linkage);

    // Errors
    [[noreturn]] void throwValue(const Value& v);
    [[noreturn]] void abort(const std::string& reason);
    void warn(const std::string& line) { host_.trace(line); }   // into the trace, as Flash does
    // A "Warning: ..." line of the trace; the reference player stops them after 100.
    void scriptWarning(const std::string& message);
    void diagnostic(const std::string& line) { host_.log(line); }
    void chargeMemory(std::size_t bytes);   // may abort; also charges the work (bytes / 256)
    // Counts work done by natives (loops over data, copies) against the instruction budget:
    // one unit is about one instruction. May abort.
    void chargeWork(std::size_t units);
    void checkStringSize(std::size_t bytes);

    // Deterministic random numbers (Math.random, random()).
    double random01();
    std::uint32_t randomBelow(std::uint32_t n);

    // Per-class prototypes that built-ins need to reach.
    struct Protos {
        Object* object = nullptr;
        Object* function = nullptr;
        Object* array = nullptr;
        Object* string = nullptr;
        Object* number = nullptr;
        Object* boolean = nullptr;
        Object* date = nullptr;
        Object* movieClip = nullptr;
        Object* button = nullptr;
        Object* textField = nullptr;
        Object* error = nullptr;
        Object* xmlNode = nullptr;
        Object* xml = nullptr;
        Object* sound = nullptr;
    } protos;
    struct Ctors {
        Object* object = nullptr;
        Object* function = nullptr;
        Object* array = nullptr;
        Object* string = nullptr;
        Object* number = nullptr;
        Object* boolean = nullptr;
    } ctors;

    // Timers (setInterval/setTimeout)
    struct Timer {
        int id;
        Value fnOrObj;
        String method;  // when called as setInterval(obj, "name", ms)
        std::vector<Value> args;
        double interval;
        double due;
        bool repeat;
    };
    int addTimer(Timer t);
    void removeTimer(int id);

    // Frame machinery, for the interpreter (interpreter.cpp).
    Frame* topFrame() const { return frame_; }
    void runFrame(Frame& f);
    Value callFunctionObject(FunctionObject* fn, const Value& thisVal, Args args, Object* home, bool isConstruct);
    // Like call(), but lets the collector run inside the callee (only for callers that hold
    // no unrooted object pointers across the call: the interpreter's call actions).
    Value callDirect(const Value& fn, const Value& thisVal, Args args, Object* home);
    void setScriptLimits(int maxRecursion, int timeoutSeconds);
    // foundIn, when given, receives the scope link where a plain name was found.
    // pathHolder, when given, receives the object a "path.name" or "path:name" led to.
    Value getVariable(Frame& f, const String& name, Scope** foundIn = nullptr, Object** pathHolder = nullptr);
    void setVariable(Frame& f, const String& name, const Value& v);
    Object* standInForRemoved(Frame& f, Object* o);
    Scope* globalScope() const { return globalScope_; }
    std::vector<Value>& stack() { return stack_; }
    // Parses "a.b.c" style property paths (eval and text field variables).
    Value evalPath(Frame* f, const String& path);

    void setTarget(Frame& f, Object* target, bool rebuildScope);
    DisplayNode* propertyTarget(Frame& f, const Value& t);
    Value getClipProperty(DisplayNode* n, int index);
    void setClipProperty(DisplayNode* n, int index, const Value& v);

    // Broadcaster helpers (AsBroadcaster)
    void initBroadcaster(Object* o);

    // Counts instructions of the running entry; throws ScriptAbort over budget.
    void step() {
        if (++steps_ > limits_.instructionsPerEntry) budgetExceeded();
    }
    struct NativeScope {  // natives on the C++ stack: no collection at safe points
        explicit NativeScope(Vm& v) : vm(v) { ++vm.nativeDepth_; }
        ~NativeScope() { --vm.nativeDepth_; }
        Vm& vm;
    };
    void safePoint();
    // Stops the running script when nested calls have used up the native stack budget.
    void checkNativeStack() {
        auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
        if (stackTop_ && stackTop_ > here && stackTop_ - here > limits_.maxNativeStackBytes) abort("stack exhausted");
    }
    int callDepth() const { return callDepth_; }

    // Names for natives that forward to DisplayNode::nativeCall.
    int internNativeName(const char* name) { nativeNames_.push_back(name); return static_cast<int>(nativeNames_.size()) - 1; }
    const char* nativeName(int tag) const { return tag >= 0 && tag < static_cast<int>(nativeNames_.size()) ? nativeNames_[tag].c_str() : ""; }

    // Unique per-Vm object state for built-ins (Stage listeners, Key listeners ...).
    std::unordered_map<std::string, Object*> namedRoots;
    std::vector<Value> keepAlive;  // temporary roots

private:
    friend struct EntryGuard;
    friend class ClipObject;
    void track(Object* o);
    void budgetExceeded();
    std::vector<Object*> protos_list() const;
    Value conversionMethod(Object* o, const char* name);
    // Getters and setters running now, by holder and property name: a property's accessor
    // re-enters itself up to a limit (once before SWF 7).
    int accessorNestingLimit() const;
    int accessorNesting(Object* holder, const String& name) const;
    void setVirtual(Object* self, Object* holder, Property* p, const Value& v);
public:
    void callWatcher(Object* o, const String& name, Value& v);
private:
    struct AccessorGuard {
        AccessorGuard(Vm& vm, Object* holder, const String& name) : vm(vm) { vm.activeAccessors_.emplace_back(holder, name); }
        ~AccessorGuard() { vm.activeAccessors_.pop_back(); }
        Vm& vm;
    };
    std::vector<std::pair<Object*, String>> activeAccessors_;
    std::vector<std::pair<Object*, InstanceMaker>> instanceMakers_;
    Object* constructing_ = nullptr;
    struct ConstructingScope {
        ConstructingScope(Vm& vm, Object* o) : vm(vm), saved(vm.constructing_) { vm.constructing_ = o; }
        ~ConstructingScope() { vm.constructing_ = saved; }
        Vm& vm;
        Object* saved;
    };  // prototypes are roots already
    Value getFromProtoWithThis(Object* proto, const String& name, const Value& self);
    void markRoots(Marker& m);
    Value runEntry(DisplayNode* target, const ActionCode* code, const Value* fn, const Value& thisVal, Args args);

    Host& host_;
    VmLimits limits_;
    int rootVersion_;
    Object* heap_ = nullptr;
    std::size_t heapCount_ = 0;
    std::size_t heapBytes_ = 0;       // estimate since the last collection
    std::size_t liveAfterGc_ = 0;
    std::size_t gcThreshold_ = 4u << 20;
    Object* global_ = nullptr;
    Scope* globalScope_ = nullptr;
    Frame* frame_ = nullptr;
    std::vector<Value> stack_;
    std::uint64_t steps_ = 0;
    int entryDepth_ = 0;
    int callDepth_ = 0;
    int nativeDepth_ = 0;
    std::unordered_set<ClipObject*> bound_;
    std::unordered_map<std::string, Object*> classes_;  // registerClass, lower-cased ids
    std::vector<Timer> timers_;
    int nextTimerId_ = 1;
    std::mt19937 rng_;
    std::vector<std::array<Value, 4>*> entryRegs_;
    std::unordered_map<Object*, std::string> pendingClass_;  // bound, not yet constructed
    double soundBufTime_ = 5;
    double focusRect_ = 1;  // _focusrect of SWF 5 movies: one for the whole player
    std::vector<std::string> nativeNames_;
    std::vector<Value> pendingValues_;
    std::uintptr_t stackTop_ = 0;
    // An exception raised by a conversion's getter, thrown when the running action ends.
    Value deferredThrow_;
    bool deferredThrowSet_ = false;
    bool keepCalleeLeftovers_ = false;
    std::uint64_t timerWorkThisTick_ = 0;  // instructions of the timers fired this tick
    int warnings_ = 0;  // "Warning: ..." lines written so far
    friend class Interpreter;
};

// The frame of one running action block or function call.
struct Frame {
    Frame* caller = nullptr;
    ActionCode code;
    int version = 8;
    Scope* scope = nullptr;
    Value thisVal;
    Object* target = nullptr;      // clip object that timeline actions address
    Object* baseTarget = nullptr;  // the block's own clip (SetTarget "" returns to it)
    bool lostTargetToRoot = false; // SWF 6-: after an unknown tellTarget, timeline actions go to the root
    FunctionObject* callee = nullptr;
    Object* activation = nullptr;
    Object* home = nullptr;        // where the running method was found, for super
    int homeDepth = -1;            // its place in this's chain at the call (-1: not there)
    Value localRegs[4];
    std::vector<Value> manyRegs;   // DefineFunction2 with more than 4 registers
    int regCount = 0;              // registers local to this frame
    Value* globalRegs = nullptr;   // the entry's 4 registers
    std::shared_ptr<const std::vector<String>> pool;
    std::size_t stackBase = 0;
    bool isFunction = false;
    bool keepLeftovers = false;  // called by a call action: what it leaves stays on the stack
    bool finished = false;       // ran to its end or returned (no exception)
    Value returnValue;
    bool returned = false;
    struct TryState {
        TryBlock block;
        enum Phase : std::uint8_t { InTry, InCatch, InFinally } phase = InTry;
        std::size_t withDepth = 0;
        bool pendingThrow = false;
        bool pendingReturn = false;
        Value pending;
    };
    std::vector<TryState> tries;

    Value* reg(unsigned i) {
        if (static_cast<int>(i) < regCount) return regCount <= 4 ? &localRegs[i] : &manyRegs[i];
        if (i < 4 && globalRegs) return &globalRegs[i];
        return nullptr;
    }
};

}  // namespace avm1
