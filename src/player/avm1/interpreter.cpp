// The bytecode interpreter: runs one frame (an action block or a function body) record by
// record, with variables resolved along the scope chain.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "avm1/builtins.h"
#include "avm1/convert.h"
#include "avm1/vm.h"

namespace avm1 {

namespace {

// Dots separate path parts from SWF 5 on; SWF 4 paths use only slashes and colons.
bool hasPathSyntax(std::string_view s, bool dots = true) {
    // With dots off, "a.b" is a plain name while "a:b" and "a/b" still count as paths. An empty
    // name has no path syntax.
    for (char c : s)
        if (c == ':' || c == '/' || (c == '.' && dots)) return true;
    return false;
}

// Splits "path:var" / "path.var"; var is empty when the whole name is a slash target path.
void splitVariablePath(std::string_view name, std::string_view& path, std::string_view& var, bool dots = true) {
    // The variable name follows the last separator, a colon or a dot.
    std::size_t c = name.rfind(':');
    // The later of the last colon and the last dot is the split point: "a:b.c" gives "a:b" and
    // "c", and "a.b:c" gives "a.b" and "c". Slashes never split, so "/a/b" falls through to the
    // end and comes back whole with an empty var.
    if (dots) {
        std::size_t d = name.rfind('.');
        if (d != std::string_view::npos && (c == std::string_view::npos || d > c)) c = d;
    }
    if (c != std::string_view::npos) {
        // "a/b/.." is a path, not variable ".." of "a/b/".
        if (name[c] == '.' && c > 0 && name[c - 1] == '.') {
            path = name;
            var = {};
            return;
        }
        // Both results are views into name, so the string behind it must outlive them. Either part
        // can be empty: ":x" gives an empty path and the variable "x", and "a:" gives the path "a"
        // and an empty variable.
        path = name.substr(0, c);
        var = name.substr(c + 1);
        return;
    }
    path = name;
    var = {};
}

// Counts one nested call for as long as it lives. The decrement sits in the destructor, so the
// counter is also put right when a script exception unwinds through the call.
struct CallDepthGuard {
    int& d;
    explicit CallDepthGuard(int& x) : d(x) { ++d; }
    ~CallDepthGuard() { --d; }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Paths and variables

Object* Vm::resolvePathObject(const String& pathS, Object* start, bool allowVars) {
    // Walks the path from left to right, replacing obj at each segment, and gives null as soon as
    // a segment leads to no object. An empty path gives back start itself, which may be null.
    std::string_view s = pathS.view();
    Object* obj = start;
    (void)allowVars;
    if (s.empty()) return obj;
    bool cs = caseSensitive();
    auto eq = [&](std::string_view a, std::string_view b) { return cs ? a == b : equalsIgnoreCase(a, b); };
    // A leading slash starts at the root of the timeline that obj belongs to. An object without a
    // display node borrows the current target, and without that level 0 is used. The path "/"
    // alone ends here and names that root.
    if (s[0] == '/') {
        DisplayNode* n = nodeOf(Value(obj));
        if (!n) n = currentTarget();
        DisplayNode* r = n ? scriptRootOf(n) : host_.level(0);
        obj = r ? objectOf(r) : nullptr;
        s.remove_prefix(1);
        if (s.empty()) return obj;
    }
    int guard = 0;
    // Once slashSeen is true a dot no longer separates. In SWF 5, "a.b/c" reads as a, b, c, but
    // "a/b.c" reads as a, then "b.c". SWF 4 paths and paths with a leading slash start in that
    // state.
    bool slashSeen = swfVersion() < 5 || (!pathS.view().empty() && pathS.view()[0] == '/');
    while (!s.empty() && obj) {
        // The walk gives up after 1024 segments, which bounds the work a single very long path can
        // cause.
        if (++guard > 1024) return nullptr;
        chargeWork(2);  // every part of a path is a lookup
        std::string_view seg;
        // The parent step must be tested before the general scan, which would take the first dot
        // for a separator. Three characters go when a separator follows, so "../x" leaves "x". A
        // clip with no parent, or an object with no node, makes obj null and ends the loop.
        if (s.size() >= 2 && s[0] == '.' && s[1] == '.' &&
            (s.size() == 2 || s[2] == '/' || (s[2] == ':' && swfVersion() >= 5))) {
            seg = s.substr(0, 2);
            s.remove_prefix(s.size() == 2 ? 2 : 3);
            DisplayNode* n = nodeOf(Value(obj));
            DisplayNode* p = n ? n->parent() : nullptr;
            obj = p ? objectOf(p) : nullptr;
            continue;
        }
        // After a slash, dots belong to names ("a/b.c" names a child "b.c" of a).
        std::size_t e = 0;
        while (e < s.size() && s[e] != '/' && (s[e] != '.' || slashSeen) && s[e] != ':') ++e;
        // The segment is cut without its separator, and the separator is dropped as well: "a/b"
        // gives "a" and leaves "b". Without a separator the whole rest is the segment and s
        // becomes empty, which ends the loop.
        seg = s.substr(0, e);
        bool slash = e < s.size() && s[e] == '/';
        s.remove_prefix(e < s.size() ? e + 1 : e);
        // Empty segments left by a colon at the start or a doubled dot are skipped, so "a..b"
        // leads to the same place as "a.b". Slashes are stricter: once in slash mode an empty
        // segment before another slash makes the path fail.
        if (seg.empty()) {
            if (slash && slashSeen) return nullptr;  // "a//b": an empty name between slashes
            if (slash) slashSeen = true;
            continue;
        }
        if (slash) slashSeen = true;
        // The keyword jumps to the running frame's this wherever it stands in the path, whatever
        // came before it. When this is not an object the segment is passed over and obj stays as
        // it was.
        if (eq(seg, "this")) {
            if (frame_ && frame_->thisVal.isObject()) obj = frame_->thisVal.asObject();
            continue;
        }
        if (eq(seg, "_global")) { obj = global_; continue; }
        // The root is that of the object reached so far, not of the running script, so a path that
        // first crosses into another level finds that level's root.
        if (eq(seg, "_root")) {
            DisplayNode* n = nodeOf(Value(obj));
            if (!n) n = currentTarget();
            DisplayNode* r = n ? scriptRootOf(n) : host_.level(0);
            obj = r ? objectOf(r) : nullptr;
            continue;
        }
        // Here every character after the prefix has to be a digit: "_level5" picks level 5, while
        // "_level5x" goes on to the property lookup below. The size test keeps a bare "_level"
        // from counting as a level without a number.
        if (seg.size() > 6 && eq(seg.substr(0, 6), "_level")) {
            bool digits = true;
            for (char c : seg.substr(6)) digits = digits && c >= '0' && c <= '9';
            if (digits) {
                DisplayNode* l = host_.level(std::atoi(std::string(seg.substr(6)).c_str()));
                obj = l ? objectOf(l) : nullptr;
                continue;
            }
        }
        // Any other segment is an ordinary property read, so variables that hold objects can be
        // followed in the same way as child clips. A primitive or undefined value turns into null
        // and ends the walk.
        Value v = get(obj, String(seg));
        obj = v.objectOrNull();
    }
    return obj;
}

// A timeline clip of the scope chain or the target that was removed: a clip now at its path
// takes its place, else the block's own clip, else the root.
Object* Vm::standInForRemoved(Frame& f, Object* o) {
    // Null, objects that are not clips and clips that still have their node pass through
    // unchanged, so callers can hand in any scope object.
    if (!o || o->kind() != ObjKind::Clip || static_cast<ClipObject*>(o)->node) return o;
    if (DisplayNode* n = nodeOf(Value(o))) return objectOf(n);
    // The comparison with o avoids repeating the lookup that has just failed. If neither the base
    // target nor level 0 offers a clip, the caller gets the removed clip itself back, not null.
    if (f.baseTarget && f.baseTarget != o)
        if (DisplayNode* b = nodeOf(Value(f.baseTarget))) return objectOf(b);
    DisplayNode* root = host_.level(0);
    return root ? objectOf(root) : o;
}

// Reads a name as a path, then as a keyword, then along the scope chain, and last as a built-in
// root name; nothing found gives undefined. The optional outputs tell OpCallFunction what to use
// as this: pathHolder is filled for path names with a variable part, foundIn for names found on a
// scope, and neither for keywords.
Value Vm::getVariable(Frame& f, const String& name, Scope** foundIn, Object** pathHolder) {
    std::string_view n = name.view();
    bool cs = f.version >= 7;
    auto eq = [&](std::string_view a, std::string_view b) { return cs ? a == b : equalsIgnoreCase(a, b); };
    if (f.version >= 4 && hasPathSyntax(n, f.version >= 5)) {
        std::string_view path, var;
        splitVariablePath(n, path, var, f.version >= 5);
        if (f.version < 5 && path.empty()) return Value();  // ":name" names no clip
        String p(path);
        if (var.empty()) {
            // "a.b." names an empty variable: nothing.
            if (n.back() == '.') return Value();
            // A bare target path evaluates to the clip it names.
            Object* start = f.target ? f.target : nullptr;
            // The bare path starts at the current target only and does not try the scope chain. It
            // yields a value only when it ends on a clip; any other object reads as undefined.
            Object* o = resolvePathObject(p, start, false);
            if (o && o->kind() == ObjKind::Clip) return Value(o);
            return Value();
        }
        String v(var);
        // The first scope whose path leads to an object that has the variable wins.
        Object* first = nullptr;
        // Scopes are tried from the innermost outwards, so inside a with block "a.x" looks first
        // at the a of the with object. An object that lacks the variable does not end the search,
        // but the innermost one is remembered in first, to be read and reported as holder if no
        // scope does better.
        for (Scope* s = f.scope; s; s = s->parent) {
            Object* o = resolvePathObject(p, s->obj, true);
            if (o && has(o, v)) {
                if (pathHolder) *pathHolder = o;
                return get(o, v);
            }
            if (o && !first) first = o;
            // A path with a leading slash is tried from the innermost scope only, since it names
            // its starting point itself.
            if (!path.empty() && path[0] == '/') break;
        }
        if (pathHolder) *pathHolder = first;
        return first ? get(first, v) : Value();
    }
    // This test comes before the scope walk, so a variable that happens to be called "this" cannot
    // hide the keyword.
    if (eq(n, "this")) {
        // A DefineFunction2 that keeps `this` in a register (or suppresses it) leaves the
        // name to the timeline.
        if (f.callee && f.callee->body && f.callee->body->v2 && (f.callee->body->flags & (PreloadThis | SuppressThis)))
            return f.target ? Value(f.target) : Value();
        return f.thisVal;
    }
    // DefineFunction2 bodies that preload or suppress super do not see it by name.
    const bool superByName = !(f.callee && f.callee->body && f.callee->body->v2 && (f.callee->body->flags & (PreloadSuper | SuppressSuper)));
    // A new super object is built at each read from this, home and homeDepth, which
    // callFunctionObject stored in the frame. A local variable or parameter named "super" is
    // looked for first and wins; the scope walk below then returns it.
    if (eq(n, "super") && superByName && f.isFunction && f.home && f.thisVal.isObject())
        if (!f.activation || !f.activation->props().find(n, cs)) return Value(make<SuperObject>(f.thisVal.asObject(), f.home, f.homeDepth));
    for (Scope* s = f.scope; s; s = s->parent) {
        Object* o = s->sk == ScopeKind::Target ? standInForRemoved(f, s->obj) : s->obj;
        if (!o) continue;
        if (s->sk == ScopeKind::Local) {
            if (Property* p = o->props().find(n, cs)) {
                if (foundIn) *foundIn = s;
                // A plain local is returned straight from its slot. A virtual property has a
                // getter instead of a stored value and has to go through get.
                if (!p->isVirtual()) return p->value;
                return get(o, name);
            }
            continue;
        }
        // SWF 4 movies have no built-in globals.
        if (s->sk == ScopeKind::Global && f.version < 5) break;
        if (has(o, name)) {
            if (foundIn) *foundIn = s;
            return get(o, name);
        }
    }
    // The built-in names come after the scope walk, so a variable called "_root" or "_global" on
    // any scope hides the built-in one.
    if (eq(n, "_global") && f.version >= 6) return Value(global_);
    if (eq(n, "_root")) {
        DisplayNode* t = currentTarget();
        DisplayNode* r = t ? scriptRootOf(t) : host_.level(0);
        return r ? Value(objectOf(r)) : Value();
    }
    if (n.size() > 6 && eq(n.substr(0, 6), "_level")) {
        // The level number is read from the leading digits; what follows them is ignored
        // ("_level0undefined" is _level0).
        std::size_t k = 6;
        // The limit in the loop keeps the number from overflowing: digits stop being taken once
        // level reaches 100000, so it never exceeds 999999. "_level12ab" gives 12; "_levelx" has
        // no digits and falls through to undefined.
        int level = 0;
        while (k < n.size() && n[k] >= '0' && n[k] <= '9' && level < 100000) level = level * 10 + (n[k++] - '0');
        if (k > 6) {
            DisplayNode* l = host_.level(level);
            return l ? Value(objectOf(l)) : Value();
        }
    }
    return Value();
}

// The writing counterpart of getVariable, with different rules for choosing the scope. A bare
// target path such as "/a/b" has no variable part, and the assignment is dropped.
void Vm::setVariable(Frame& f, const String& name, const Value& v) {
    std::string_view n = name.view();
    if (f.version >= 4 && hasPathSyntax(n, f.version >= 5)) {
        std::string_view path, var;
        splitVariablePath(n, path, var, f.version >= 5);
        if (var.empty()) return;
        String p(path), vn(var);
        for (Scope* s = f.scope; s; s = s->parent) {
            Object* o = resolvePathObject(p, s->obj, true);
            // Unlike the read, a path write takes the first scope whose path leads to an object,
            // whether or not that object already has the variable. If no scope reaches an object
            // the value is lost, and no variable is created elsewhere.
            if (o) { set(o, vn, v); return; }
            if (!path.empty() && path[0] == '/') break;
        }
        return;
    }
    bool cs = f.version >= 7;
    // Assigning to this changes only the running frame's value. No object property is written, and
    // the caller's frame keeps its own this.
    if (cs ? n == "this" : equalsIgnoreCase(n, "this")) {
        f.thisVal = v;
        return;
    }
    // An assignment changes the innermost scope that already has the name, and the first timeline
    // scope takes it in any case. So "x = 1" in a function without a local x passes over the
    // activation and lands on the clip. The global scope ends the walk without being written here;
    // it is the last resort below.
    for (Scope* s = f.scope; s; s = s->parent) {
        Object* o = s->sk == ScopeKind::Target ? standInForRemoved(f, s->obj) : s->obj;
        if (!o) continue;
        if (s->sk == ScopeKind::Target) { set(o, name, v); return; }
        if (s->sk == ScopeKind::Global) break;
        // Locals are tested in their own table, as in getVariable, so that a read and a write of
        // one name agree on the scope they pick.
        if (s->sk == ScopeKind::Local ? o->props().find(n, cs) != nullptr : has(o, name)) {
            set(o, name, v);
            return;
        }
    }
    // No timeline in the chain (a function called by the host): the innermost local scope.
    for (Scope* s = f.scope; s; s = s->parent)
        if (s->sk == ScopeKind::Local) { set(s->obj, name, v); return; }
    set(global_, name, v);
}

Value Vm::evalPath(Frame* f, const String& path) {
    // A null frame means there is no scope chain to search, so the result is undefined.
    if (!f) return Value();
    return getVariable(*f, path);
}

// ---------------------------------------------------------------------------------------------
// Calls

void Vm::setScriptLimits(int maxRecursion, int timeoutSeconds) {
    // Zero or a negative depth leaves the current limit alone. Larger values are capped, so a
    // movie that asks for 1000 gets 256. Both callFunctionObject and OpCall test against this
    // limit.
    if (maxRecursion > 0) limits_.maxCallDepth = std::min(maxRecursion, 256);
    (void)timeoutSeconds;  // the instruction budget stays deterministic
}

// The route for the interpreter's own call actions. Functions with a bytecode body go straight to
// callFunctionObject; native functions and values that are not functions go through the general
// call.
Value Vm::callDirect(const Value& fnv, const Value& thisVal, Args args, Object* home) {
    Object* fo = fnv.objectOrNull();
    if (fo && fo->isFunction()) {
        auto* fn = static_cast<FunctionObject*>(fo);
        if (!fn->native && fn->body) {
            // Values a function called by a call action leaves on the stack stay there,
            // below its return value, as in the reference player.
            keepCalleeLeftovers_ = true;
            return callFunctionObject(fn, thisVal, args, home, false);
        }
    }
    return call(fnv, thisVal, args, home);
}

// Builds the frame for a bytecode function, fills its registers and locals from the arguments,
// runs it and hands back its return value. Scope, constant pool and home target come from the
// function object, where the define action stored them.
Value Vm::callFunctionObject(FunctionObject* fn, const Value& thisVal, Args args, Object* home, bool isConstruct) {
    (void)isConstruct;
    // The test runs before the counter goes up. With a limit of 256 a call is refused when 255
    // calls are already open, so at most 255 can nest.
    if (callDepth_ + 1 >= limits_.maxCallDepth) abort("Error: Maximum recursion depth exceeded");
    checkNativeStack();
    CallDepthGuard depth(callDepth_);
    const FunctionBody& body = *fn->body;
    // A script function's own calls are not the construction that may be running.
    ConstructingScope notConstructing(*this, nullptr);
    Frame nf;
    nf.isFunction = true;
    nf.keepLeftovers = keepCalleeLeftovers_;
    // Cleared at once, before the body can start calls of its own that would otherwise inherit the
    // setting.
    keepCalleeLeftovers_ = false;
    nf.code = body.code;
    nf.version = body.code.swfVersion;
    nf.callee = fn;
    // Called without a known holder (apply, call) or found on `this` itself: super starts
    // above this's prototype.
    if ((!home || home == thisVal.objectOrNull()) && thisVal.isObject() && thisVal.asObject()->kind() != ObjKind::Super)
        home = thisVal.asObject()->proto();
    // The home is the object on which the method was found. The super object is built from it, so
    // it decides where the search for an inherited method starts. When this is not an object the
    // depth is -1.
    nf.home = home;
    nf.homeDepth = thisVal.isObject() ? SuperObject::depthIn(thisVal.asObject(), home) : -1;
    nf.pool = fn->constantPool;
    nf.globalRegs = entryRegs_.empty() ? nullptr : entryRegs_.back()->data();
    Object* act = make<Object>(nullptr);
    nf.activation = act;
    // The new local scope sits on top of the scope in which the function was defined, not on the
    // caller's, which is what makes closures work. A function without a recorded scope sees only
    // the globals beneath its locals.
    nf.scope = make<Scope>(ScopeKind::Local, act, fn->scope ? fn->scope : globalScope_);
    Object* callerTarget = frame_ ? frame_->target : nullptr;
    // From SWF 6 on a function acts on the clip where it was defined; a SWF 5 function acts on the
    // target of its caller. Each falls back to the other when its own choice is null, so the
    // target is null only when both are.
    nf.target = (nf.version >= 6 || !callerTarget) ? fn->definedTarget : callerTarget;
    if (!nf.target) nf.target = callerTarget;
    nf.baseTarget = nf.target;
    // `this` in a plain call is undefined; functions see the target clip in that case.
    nf.thisVal = thisVal;
    nf.caller = frame_;
    if (body.v2) {
        nf.regCount = body.registerCount;
        // Only bodies with more than four registers need the extra vector. Older function bodies,
        // in the other branch, have a fixed count of four.
        if (nf.regCount > 4) nf.manyRegs.resize(nf.regCount);
    } else {
        nf.regCount = 4;
    }
    Frame* caller = frame_;
    // The arguments object.
    bool needArgs = !body.v2 || (body.flags & PreloadArguments) || !(body.flags & SuppressArguments);
    // The array is built for each older function body, and for a DefineFunction2 body unless the
    // flags suppress it without also preloading it. In that last case argsObj stays null, and the
    // code below has to check for it.
    ArrayObject* argsObj = nullptr;
    if (needArgs) {
        argsObj = make<ArrayObject>(protos.array, ObjKind::Array);
        for (std::size_t i = 0; i < args.size(); ++i) argsObj->props().add(indexName(static_cast<std::uint32_t>(i)), args[i], 0);
        argsObj->length = static_cast<std::uint32_t>(args.size());
        define(argsObj, "callee", Value(fn), DontEnum);
        // When the calling frame is timeline code it has no callee, and caller reads as null
        // instead of undefined.
        define(argsObj, "caller", caller && caller->callee ? Value(caller->callee) : Value::null(), DontEnum);
    }
    if (body.v2) {
        // Preloaded values take registers from 1 upwards in a fixed order: this, arguments, super,
        // _root, _parent, _global. With only this and _root flagged, this goes to register 1 and
        // _root to 2. The compiled body refers to these numbers, so the order of the steps below
        // must not change.
        unsigned r = 1;
        auto preload = [&](std::uint16_t flag, const Value& v) {
            if (!(body.flags & flag)) return;
            // A value that falls outside the register count is dropped, but r still moves on, so
            // the numbering of later values does not depend on the count.
            if (static_cast<int>(r) < nf.regCount) *nf.reg(r) = v;
            ++r;
        };
        // A register is taken only when the matching suppress flag is clear.
        if (body.flags & SuppressThis) {
            // With both flags set the register number is used up though nothing is stored, which
            // keeps the values after it in the registers the body expects. The super step below
            // does the same.
            if (body.flags & PreloadThis) ++r;
        } else {
            preload(PreloadThis, thisVal);
        }
        preload(PreloadArguments, argsObj ? Value(argsObj) : Value());
        if ((body.flags & PreloadSuper) && (body.flags & SuppressSuper)) {
            ++r;
        } else if (body.flags & PreloadSuper) {
            // Without an object as this there is nothing for super to stand on; the register is
            // then still taken and holds undefined.
            Value sup = thisVal.isObject() ? Value(make<SuperObject>(thisVal.asObject(), home, nf.homeDepth)) : Value();
            preload(PreloadSuper, sup);
        }
        if (body.flags & PreloadRoot) {
            DisplayNode* t = nf.target ? nodeOf(Value(nf.target)) : nullptr;
            DisplayNode* rt = t ? scriptRootOf(t) : host_.level(0);
            preload(PreloadRoot, rt ? Value(objectOf(rt)) : Value());
        }
        // On a root timeline the skipped register shifts what follows: with this, _parent and
        // _global flagged, _global lands in register 2 there, and in register 3 for a clip that
        // has a parent.
        if (body.flags & PreloadParent) {
            DisplayNode* t = nf.target ? nodeOf(Value(nf.target)) : nullptr;
            DisplayNode* p = t ? t->parent() : nullptr;
            // A missing parent takes no register.
            if (p) preload(PreloadParent, Value(objectOf(p)));
        }
        preload(PreloadGlobal, Value(global_));
        // The array gets a name among the locals only when it was neither preloaded nor
        // suppressed. A preloaded one is reachable through its register alone.
        if (!(body.flags & (PreloadArguments | SuppressArguments)) && argsObj)
            act->props().add(String("arguments"), Value(argsObj), 0);
        // A parameter with a register number goes into that register, and number 0 means it
        // becomes a named local. Parameters are stored after the preloads, so one that shares a
        // register with a preload replaces it. Missing arguments arrive as undefined; surplus ones
        // can be seen only through the arguments array.
        for (std::size_t i = 0; i < body.params.size(); ++i) {
            const auto& p = body.params[i];
            Value v = i < args.size() ? args[i] : Value();
            if (p.reg) {
                if (Value* slot = nf.reg(p.reg); slot && static_cast<int>(p.reg) < nf.regCount) *slot = v;
            } else {
                define(act, String(p.name), v, 0);
            }
        }
    } else {
        if (argsObj) act->props().add(String("arguments"), Value(argsObj), 0);
        for (std::size_t i = 0; i < body.params.size(); ++i)
            define(act, String(body.params[i].name), i < args.size() ? args[i] : Value(), 0);
    }
    // A body that ends without a return action leaves returnValue as the frame was created with
    // it.
    runFrame(nf);
    return nf.returnValue;
}

// ---------------------------------------------------------------------------------------------
// The interpreter loop

namespace {

// One open with block. The entries form a stack beside the scope chain: closing a block puts the
// saved scope back, so blocks have to be closed from the innermost outwards.
struct WithEntry {
    // Offset in the frame's code of the first byte after the block; the block is closed as soon as
    // pc is at or beyond it.
    std::size_t end;
    Scope* saved;
};

}  // namespace

// Decodes and executes one record per turn until the code ends, a return completes or an exception
// leaves the frame. An action changes the flow by setting next, which becomes pc at the bottom of
// the loop; exception handling sets pc directly and starts the next turn at once.
void Vm::runFrame(Frame& f) {
    checkNativeStack();
    f.caller = frame_;
    frame_ = &f;
    struct Restore {
        Vm& vm;
        Frame& f;
        // Running this in a destructor puts the caller's frame back on every way out, exceptions
        // included. Values a function left on the stack are cut off, unless the frame was asked to
        // keep them and also ran to its end; after a throw they always go.
        ~Restore() {
            vm.frame_ = f.caller;
            if (f.isFunction && vm.stack_.size() > f.stackBase && !(f.keepLeftovers && f.finished)) vm.stack_.resize(f.stackBase);
        }
    } restore{*this, f};
    // Everything below stackBase belongs to someone else. Function frames and nested entries start
    // at the present height and cannot consume their caller's values, while an outermost action
    // block starts at 0 and sees whatever is on the stack.
    f.stackBase = (f.isFunction || entryDepth_ > 1) ? stack_.size() : 0;
    std::vector<WithEntry> withs;
    const ActionCode& code = f.code;
    const int ver = f.version;
    std::size_t pc = 0;

    auto pop = [&]() -> Value {
        // An action that finds too few operands gets undefined for the missing ones. Nothing is
        // taken from below the frame's base, so the actions need no checks of their own.
        if (stack_.size() <= f.stackBase) return Value();
        Value v = std::move(stack_.back());
        stack_.pop_back();
        return v;
    };
    auto push = [&](Value v) {
        // The limit is tested before the value is added, so the stack never holds more than
        // maxStackValues entries.
        if (stack_.size() >= limits_.maxStackValues) abort("stack overflow");
        stack_.push_back(std::move(v));
    };
    // In SWF 4 the comparison and logic actions answer with the numbers 1 and 0; from SWF 5 on
    // they push real booleans.
    auto boolResult = [&](bool b) { return ver < 5 ? Value(b ? 1.0 : 0.0) : Value(b); };
    auto targetNode = [&]() -> DisplayNode* {
        // Gives the clip that play, stop, goto and similar actions work on. Null means those
        // actions do nothing; the one exception is a frame marked lostTargetToRoot, whose actions
        // go to the root of its base clip.
        if (f.target) return nodeOf(Value(standInForRemoved(f, f.target)));
        if (f.lostTargetToRoot && f.baseTarget)
            if (DisplayNode* b = nodeOf(Value(f.baseTarget))) return rootOf(b);
        return nullptr;
    };
    auto popArgs = [&](std::vector<Value>& out) {
        // The count lies on top of the stack and the first argument directly below it, so with c,
        // b, a, 3 pushed the list becomes a, b, c. NaN and negative counts mean no arguments.
        double n = toNumber(pop());
        std::size_t count = (std::isnan(n) || n < 0) ? 0 : static_cast<std::size_t>(std::min(n, 65535.0));
        // The count is also cut to what the frame really has: a count of 5 with two values left
        // gives two arguments. The inner minimum keeps the unsigned subtraction from wrapping if
        // the stack is shorter than the base.
        count = std::min(count, stack_.size() - std::min(stack_.size(), f.stackBase));
        out.clear();
        out.reserve(count);
        for (std::size_t i = 0; i < count; ++i) out.push_back(pop());
    };
    auto defineLocal = [&](const String& name, const Value& v) {
        // Inside a function a local always goes to the activation object, so a name with a dot or
        // colon is taken literally there. Memory is charged only when a new property is added, not
        // when an existing local is assigned again.
        if (f.activation) {
            // A function's declared locals cannot be deleted.
            if (!f.activation->props().find(name.view(), ver >= 7)) {
                chargeMemory(sizeof(Property) + name.size());
                f.activation->props().add(name, v, DontDelete);
            } else {
                set(f.activation, name, v);
            }
            return;
        }
        // On a timeline, "var /a:b" and "var _root.b" address another clip's variable.
        if (hasPathSyntax(name.view(), ver >= 5)) { setVariable(f, name, v); return; }
        // With scopes are passed over, so a var statement inside a with block on a timeline
        // creates its variable on the clip and not on the with object.
        for (Scope* s = f.scope; s; s = s->parent) {
            if (s->sk == ScopeKind::Local) { set(s->obj, name, v); return; }
            if (s->sk == ScopeKind::Target) { set(standInForRemoved(f, s->obj), name, v); return; }
        }
        set(global_, name, v);
    };
    // Turns a frame number or label from a script into a frame index that counts from 0. Strings
    // are tried as numbers first: "5" gives 4, and only text that is not a number is looked up as
    // a label. The result is false for an unknown label or NaN, and out is then left alone.
    auto frameNumberOf = [&](DisplayNode* n, const Value& fv, int& out) -> bool {
        if (fv.isString()) {
            std::string_view s = fv.asString().view();
            double d = stringToNumber(s, ver);
            if (!std::isnan(d)) { out = clampInt(d) - 1; return true; }
            int fr = n->frameOfLabel(s);
            if (fr < 0) return false;
            out = fr;
            return true;
        }
        double d = toNumber(fv);
        if (std::isnan(d)) return false;
        // Fractions are rounded down before the shift to the zero-based index: 3.7 becomes 3 and
        // then 2.
        out = clampInt(std::floor(d)) - 1;
        return true;
    };
    // Finds the innermost try block of this frame that can still take the exception and points pc
    // at its catch or finally code. Blocks that cannot take it are dropped on the way. False means
    // that no block is left and the exception must go on to the caller.
    auto handleThrow = [&](const Value& ex) -> bool {
        while (!f.tries.empty()) {
            auto& t = f.tries.back();
            if (t.phase == Frame::TryState::InTry && (t.block.hasCatch || t.block.hasFinally)) {
                // Blocks entered inside the try are closed first, so the handler runs with the
                // scope that was current when the try began. With a withDepth of 1 and three open
                // blocks, two are closed. This has to happen before the catch variable is defined,
                // because defineLocal uses f.scope.
                while (withs.size() > t.withDepth) { f.scope = withs.back().saved; withs.pop_back(); }
                if (t.block.hasCatch) {
                    t.phase = Frame::TryState::InCatch;
                    if (t.block.catchInRegister) {
                        if (Value* r = f.reg(t.block.catchRegister)) *r = ex;
                    } else {
                        defineLocal(String(t.block.catchName), ex);
                    }
                    pc = t.block.catchStart;
                } else {
                    t.phase = Frame::TryState::InFinally;
                    // Without a catch part the exception is parked while the finally code runs.
                    // The loop raises it again when that code reaches the end of the block.
                    t.pendingThrow = true;
                    t.pending = ex;
                    pc = t.block.finallyStart;
                }
                return true;
            }
            // An exception thrown by the catch code still lets the finally part run first. One
            // thrown inside the finally part matches neither test, so its block is dropped and the
            // search moves outwards.
            if (t.phase == Frame::TryState::InCatch && t.block.hasFinally) {
                while (withs.size() > t.withDepth) { f.scope = withs.back().saved; withs.pop_back(); }
                t.phase = Frame::TryState::InFinally;
                t.pendingThrow = true;
                t.pending = ex;
                pc = t.block.finallyStart;
                return true;
            }
            f.tries.pop_back();
        }
        return false;
    };

    // A script whose own clip is removed while it runs stops at its next call, as in the
    // reference player (a call on undefined does not count).
    auto* ownClip = f.baseTarget && f.baseTarget->kind() == ObjKind::Clip ? static_cast<ClipObject*>(f.baseTarget) : nullptr;
    // The state is recorded once at the start. A block that begins when its clip is already gone
    // is therefore not stopped by the checks after calls; only a removal during the run counts.
    const bool ownClipLive = ownClip && ownClip->node;
    auto ownClipRemoved = [&]() { return ownClipLive && !ownClip->node; };
    // Back from a tellTarget: a block whose clip was removed (and nothing took its place)
    // goes on with the movie's root as its target.
    auto ownTarget = [&]() -> Object* {
        if (!ownClipRemoved() || nodeOf(Value(f.baseTarget))) return f.baseTarget;
        DisplayNode* root = host_.level(0);
        return root ? objectOf(root) : f.baseTarget;
    };

    // Delete2: removes a variable found along the scope chain, or at the end of a path.
    auto deleteVariable = [&](const String& name) -> Value {
        if (hasPathSyntax(name.view(), ver >= 5)) {
            std::string_view path, var;
            splitVariablePath(name.view(), path, var, ver >= 5);
            Object* o = nullptr;
            // The first scope whose path reaches an object is the one used, even if that object
            // does not have the variable. A name without a variable part deletes nothing and gives
            // false.
            if (!var.empty())
                for (Scope* s = f.scope; s && !o; s = s->parent) o = resolvePathObject(String(path), s->obj, true);
            if (!o && !path.empty()) {
                // A path that names a primitive: the reference player warns in the trace.
                Value pv = getVariable(f, String(path));
                if (!pv.isObject() && !pv.isNullish())
                    warn("Parameters of primitive types are no longer coerced into the required type - Object.");
            }
            return Value(o ? remove(o, String(var)) : false);
        }
        // Only the innermost scope object that owns the name is touched. A variable of the same
        // name further out survives and becomes visible again.
        for (Scope* s = f.scope; s; s = s->parent)
            if (s->obj && hasOwn(s->obj, name)) return Value(remove(s->obj, name));
        return Value(false);
    };

    // Both are reused from one record to the next to save allocations. The Args handed to a call
    // point into this vector, and since each runFrame has its own, nested calls cannot overwrite
    // arguments still in use.
    std::vector<Value> args;
    ActionRecord rec;
    for (;;) {
        // Leave with blocks and try blocks whose ends were reached.
        while (!withs.empty() && pc >= withs.back().end) { f.scope = withs.back().saved; withs.pop_back(); }
        // A parked exception is only noted while the loop below walks f.tries and is raised after
        // it, because handleThrow changes the same list.
        bool rethrow = false;
        Value rethrowValue;
        // Each turn looks at the innermost block, and the loop repeats after a change because one
        // offset can end several nested blocks at once.
        while (!f.tries.empty()) {
            auto& t = f.tries.back();
            // The try code was left without an exception. With catchStart 40, finallyStart 60 and
            // end 80, reaching 40 goes on at 60 if there is a finally part and at 80 if not, so
            // the catch code is skipped either way. A jump beyond those points just drops the
            // block and keeps its own destination.
            if (t.phase == Frame::TryState::InTry && pc >= t.block.catchStart) {
                if (t.block.hasFinally && pc <= t.block.finallyStart) { t.phase = Frame::TryState::InFinally; pc = t.block.finallyStart; }
                else { if (pc == t.block.catchStart) pc = t.block.end; f.tries.pop_back(); }
                continue;
            }
            // Catch code that runs up to the finally part enters it in sequence. Without a finally
            // part, or after a jump further on, the block is finished and removed.
            if (t.phase == Frame::TryState::InCatch && pc >= t.block.finallyStart) {
                if (t.block.hasFinally && pc == t.block.finallyStart) t.phase = Frame::TryState::InFinally;
                else f.tries.pop_back();
                continue;
            }
            if (t.phase == Frame::TryState::InFinally && pc >= t.block.end) {
                // The pending state is copied out first, because t refers to the entry that
                // pop_back destroys.
                bool thr = t.pendingThrow, ret = t.pendingReturn;
                Value pv = t.pending;
                f.tries.pop_back();
                if (thr) { rethrow = true; rethrowValue = pv; break; }
                // The value itself was stored by OpReturn before the finally code began, so only
                // the flag has to be set now.
                if (ret) { f.returned = true; break; }
                continue;
            }
            // A backward jump to before the try has left the block as well. Without this the entry
            // would stay active and catch exceptions that have nothing to do with it.
            if (pc < t.block.tryStart) { f.tries.pop_back(); continue; }
            break;
        }
        if (f.returned) break;
        if (rethrow) {
            if (handleThrow(rethrowValue)) continue;
            throw ScriptThrow{rethrowValue};
        }
        // Running off the end of the code is the normal way out. Many actions below set next to
        // code.size for that reason: it ends the frame here in the ordinary way, with finished set
        // afterwards.
        if (!decodeRecord(code, pc, rec)) break;
        step();
        // The mask is zero for one in 4096 values of steps_, so safePoint runs regularly without a
        // cost for every action, and always between two records.
        if ((steps_ & 4095) == 0) safePoint();
        // The record that follows is the default successor. Jump offsets, function bodies and with
        // blocks are all measured from this point, not from the start of the current record.
        std::size_t next = rec.next;
        try {
            PayloadReader r(code.data + rec.payload, rec.length);
            switch (rec.op) {
                // ---- SWF 3 ----------------------------------------------------------------
                case OpNextFrame: if (auto* n = targetNode()) n->nextFrame(); break;
                case OpPrevFrame: if (auto* n = targetNode()) n->prevFrame(); break;
                case OpPlay: if (auto* n = targetNode()) n->play(); break;
                case OpStop: if (auto* n = targetNode()) n->stop(); break;
                case OpToggleQuality: host_.toggleQuality(); break;
                case OpStopSounds: host_.stopAllSounds(); break;
                case OpGotoFrame: {
                    int fr = r.u16();
                    // The frame operand in the record is passed on as it stands, whereas frame
                    // numbers that scripts compute start at 1 and are shifted by frameNumberOf.
                    if (auto* n = targetNode()) n->gotoFrame(fr, false);
                    break;
                }
                case OpGoToLabel: {
                    std::string label = r.cstr();
                    if (auto* n = targetNode()) {
                        int fr = n->frameOfLabel(label);
                        // A label the clip does not have is ignored and the timeline stays where
                        // it is.
                        if (fr >= 0) n->gotoFrame(fr, false);
                    }
                    break;
                }
                case OpGetURL: {
                    std::string url = r.cstr(), win = r.cstr();
                    host_.getURL(url, win, 0);
                    break;
                }
                case OpWaitForFrame: {
                    int fr = r.u16();
                    int skip = r.u8();
                    DisplayNode* n = targetNode();
                    if (n && !n->isFrameLoaded(fr)) {
                        // The operand counts records, not bytes, and records differ in length, so
                        // each one must be decoded to find the next. Skipping stops early at the
                        // end of the code.
                        for (int i = 0; i < skip; ++i) {
                            ActionRecord s;
                            if (!decodeRecord(code, next, s)) break;
                            next = s.next;
                        }
                    }
                    break;
                }
                case OpSetTarget: {
                    std::string t = r.cstr();
                    Object* nt = nullptr;
                    if (t.empty()) nt = ownTarget();
                    else {
                        // The path is resolved from the frame's own clip and not from the current
                        // target, so one tellTarget after another does not add up.
                        DisplayNode* n = resolveTargetPath(String(t), f.baseTarget ? nodeOf(Value(f.baseTarget)) : nullptr);
                        nt = n ? objectOf(n) : nullptr;
                        if (!nt) {
                            diagnostic("Target not found: Target=\"" + t + "\" Base=\"" + (f.baseTarget ? toString(Value(f.baseTarget)).str() : std::string("?")) + "\"");
                        }
                    }
                    // Inside a with block only the target changes, since rebuilding the chain
                    // would throw away the scope the block has put on top. The call also has to
                    // come before the next assignment, because setTarget resets lostTargetToRoot.
                    setTarget(f, nt, withs.empty());
                    // Movies up to SWF 6 then send their timeline actions (play, goto) to the
                    // root, while properties of the target "" read as undefined.
                    f.lostTargetToRoot = !nt && f.version <= 6;
                    break;
                }
                // ---- SWF 4 stack machine -------------------------------------------------------
                case OpPush: {
                    PushItem it;
                    // One record can carry many values. They are pushed in the order in which they
                    // are stored, so the last one ends up on top.
                    while (nextPushItem(r, it)) {
                        switch (it.kind) {
                            case PushItem::Str: push(Value(String(std::move(it.str)))); break;
                            case PushItem::Float: case PushItem::Double: case PushItem::Int: push(Value(it.num)); break;
                            case PushItem::Null: push(Value::null()); break;
                            case PushItem::Undefined: push(Value()); break;
                            // A register the frame does not have reads as undefined, and so does a
                            // constant index beyond the pool. A value is pushed in both cases,
                            // which keeps the stack in step with what the code expects.
                            case PushItem::Register: { Value* rg = f.reg(it.index); push(rg ? *rg : Value()); break; }
                            case PushItem::Bool: push(Value(it.num != 0)); break;
                            case PushItem::Const8: case PushItem::Const16:
                                if (f.pool && it.index < f.pool->size()) push(Value((*f.pool)[it.index]));
                                else push(Value());
                                break;
                        }
                    }
                    break;
                }
                case OpPop: pop(); break;
                // The arithmetic actions convert their left operand first.
                case OpAdd: { Value av = pop(), bv = pop(); double b = toNumber(bv), a = toNumber(av); push(Value(b + a)); break; }
                // The right operand lies on top of the stack: pushing 5 and then 3 gives 2. Both
                // values are popped before either is converted, so a conversion that runs script
                // finds the stack already settled.
                case OpSubtract: { Value av = pop(), bv = pop(); double b = toNumber(bv), a = toNumber(av); push(Value(b - a)); break; }
                case OpMultiply: { Value av = pop(), bv = pop(); double b = toNumber(bv), a = toNumber(av); push(Value(b * a)); break; }
                case OpDivide: {
                    Value av = pop(), bv = pop();
                    double b = toNumber(bv), a = toNumber(av);
                    // Before SWF 5 a zero divisor gives this error text. Later versions follow
                    // floating point rules, so 1 / 0 is infinity and 0 / 0 is NaN.
                    if (a == 0 && ver < 5) push(Value("#ERROR#"));
                    else push(Value(b / a));
                    break;
                }
                case OpEquals: { double a = toNumber(pop()), b = toNumber(pop()); push(boolResult(a == b)); break; }
                case OpLess: { Value av = pop(), bv = pop(); double b = toNumber(bv), a = toNumber(av); push(boolResult(b < a)); break; }
                // Both operands are popped and converted before they are combined. Writing the
                // pops directly into the && expression would leave the second operand on the stack
                // whenever the first is false.
                case OpAnd: { bool a = toBool(pop()), b = toBool(pop()); push(boolResult(a && b)); break; }
                case OpOr: { bool a = toBool(pop()), b = toBool(pop()); push(boolResult(a || b)); break; }
                case OpNot: push(boolResult(!toBool(pop()))); break;
                case OpStringEquals: { String a = toString(pop()), b = toString(pop()); push(boolResult(a == b)); break; }
                // The views are compared byte by byte, so the order follows the encoded bytes, not
                // a language's alphabet. The second value popped is the left side: "a" pushed
                // before "b" gives true.
                case OpStringLess: { String a = toString(pop()), b = toString(pop()); push(boolResult(b.view() < a.view())); break; }
                case OpStringGreater: { String a = toString(pop()), b = toString(pop()); push(boolResult(b.view() > a.view())); break; }
                case OpStringLength: case OpMBStringLength: {
                    String s = toString(pop());
                    // Before SWF 6 the plain string actions count bytes; the MB variants and later
                    // versions count characters. A letter stored as two UTF-8 bytes has length 2
                    // in the first mode and 1 in the second.
                    bool chars = rec.op == OpMBStringLength || ver >= 6;
                    push(Value(static_cast<double>(chars ? utf8Length(s.view()) : s.size())));
                    break;
                }
                case OpStringAdd: {
                    String a = toString(pop()), b = toString(pop());
                    // The size is checked before the joined string is allocated. The value popped
                    // second is the left part and is therefore appended first.
                    checkStringSize(a.size() + b.size());
                    std::string s;
                    s.reserve(a.size() + b.size());
                    s += b.view();
                    s += a.view();
                    push(Value(String(std::move(s))));
                    break;
                }
                case OpStringExtract: case OpMBStringExtract: {
                    // The count lies on top, the start index below it and the string at the
                    // bottom.
                    double count = toNumber(pop()), index = toNumber(pop());
                    String s = toString(pop());
                    bool chars = rec.op == OpMBStringExtract || ver >= 6;
                    push(Value(substringExtract(s.view(), index, count, chars)));
                    break;
                }
                case OpToInteger: push(Value(static_cast<double>(toInt32(toNumber(pop()))))); break;
                case OpCharToAscii: case OpMBCharToAscii: {
                    String s = toString(pop());
                    bool chars = rec.op == OpMBCharToAscii || ver >= 6;
                    if (s.empty()) { push(Value(0)); break; }
                    // An astral character's first UTF-16 half alone reads as U+FFFD.
                    std::uint32_t cp = chars ? firstCodePoint(s.view()) : static_cast<unsigned char>(s.view()[0]);
                    push(Value(static_cast<double>(cp > 0xFFFF ? 0xFFFD : cp)));
                    break;
                }
                case OpAsciiToChar: case OpMBAsciiToChar: {
                    double d = toNumber(pop());
                    std::uint32_t c = toUint32(d);
                    bool chars = rec.op == OpMBAsciiToChar || ver >= 6;
                    std::string s;
                    // Character mode keeps the low 16 bits of the code and byte mode the low 8:
                    // 65601 and 321 respectively both become 65, the letter A. A code of 0 gives
                    // an empty string in either mode.
                    if (chars) {
                        std::uint32_t u = c & 0xFFFF;
                        if (u) appendUtf8(s, u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u);  // a lone surrogate
                    }
                    else if (c & 0xFF) s += static_cast<char>(c & 0xFF);
                    push(Value(String(std::move(s))));
                    break;
                }
                case OpGetVariable: {
                    Value nm = pop();
                    Value v = getVariable(f, toString(nm));
                    // SWF 4 movies have no clip values: names of clips read as undefined.
                    if (ver < 5 && v.isObject() && v.asObject()->kind() == ObjKind::Clip) v = Value();
                    push(v);
                    break;
                }
                case OpSetVariable: {
                    Value v = pop();
                    String nm = toString(pop());
                    setVariable(f, nm, v);
                    break;
                }
                case OpSetTarget2: {
                    Value t = pop();
                    Object* nt = nullptr;
                    if (t.isObject() && t.asObject()->kind() == ObjKind::Clip) {
                        // A clip is found again by its path: of two siblings with the same
                        // name the first one becomes the target.
                        DisplayNode* n = nodeOf(t);
                        if (n) {
                            DisplayNode* byPath = resolveTargetPath(targetPath(n), n);
                            if (byPath) n = byPath;
                        }
                        nt = n ? objectOf(n) : nullptr;
                    } else {
                        // Other objects name their target through toString.
                        String ts = toString(t);
                        if (ts.empty()) nt = ownTarget();
                        else {
                            DisplayNode* n = resolveTargetPath(ts, f.baseTarget ? nodeOf(Value(f.baseTarget)) : nullptr);
                            nt = n ? objectOf(n) : nullptr;
                        }
                        if (!nt && !ts.empty()) diagnostic("Target not found: Target=\"" + ts.str() + "\" Base=\"" + (f.baseTarget ? toString(Value(f.baseTarget)).str() : std::string("?")) + "\"");
                    }
                    setTarget(f, nt, withs.empty());
                    break;
                }
                case OpGetProperty: {
                    double idx = toNumber(pop());
                    Value t = pop();
                    DisplayNode* n = propertyTarget(f, t);
                    // NaN has no integer value to convert to, so it is mapped to -1 before the
                    // property lookup. A target that resolves to no clip reads as undefined, and
                    // in OpSetProperty the write is ignored.
                    int i = std::isnan(idx) ? -1 : clampInt(idx);
                    push(n ? getClipProperty(n, i) : Value());
                    break;
                }
                case OpSetProperty: {
                    Value v = pop();
                    double idx = toNumber(pop());
                    Value t = pop();
                    DisplayNode* n = propertyTarget(f, t);
                    int i = std::isnan(idx) ? -1 : clampInt(idx);
                    if (n) setClipProperty(n, i, v);
                    break;
                }
                case OpCloneSprite: {
                    double depth = toNumber(pop());
                    String name = toString(pop());
                    Value src = pop();
                    DisplayNode* n = propertyTarget(f, src);
                    if (n && !std::isnan(depth)) {
                        // The depth is the timeline's (0 = ActionScript's -16384).
                        std::int64_t d = static_cast<std::int64_t>(toInt32(depth)) - 16384;
                        // The subtraction is done in 64 bits, so a very low depth cannot wrap
                        // round to a high one; it is refused instead. A script depth of 1 becomes
                        // -16383.
                        DisplayNode* c = d < INT32_MIN ? nullptr : n->duplicate(name.str(), static_cast<int>(d));
                        if (c) constructNode(c, nullptr);
                    }
                    break;
                }
                case OpRemoveSprite: {
                    Value t = pop();
                    DisplayNode* n = propertyTarget(f, t);
                    if (n) n->remove();
                    break;
                }
                case OpTrace: {
                    chargeWork(16);  // output through the host costs more than a plain action
                    Value v = pop();
                    host_.trace(v.isUndefined() ? std::string("undefined") : toString(v).str());
                    break;
                }
                case OpStartDrag: {
                    Value t = pop();
                    bool lock = toBool(pop());
                    bool constrain = toBool(pop());
                    Rect area;
                    // The four bounds are on the stack only when the constrain flag is set.
                    // Popping them unconditionally would take values that belong to later actions.
                    if (constrain) {
                        area.yMax = toNumber(pop());
                        area.xMax = toNumber(pop());
                        area.yMin = toNumber(pop());
                        area.xMin = toNumber(pop());
                    }
                    DisplayNode* n = propertyTarget(f, t);
                    if (n) n->startDrag(lock, constrain, area);
                    break;
                }
                // Without a target the request goes to level 0, so a running drag can still be
                // ended after the target was lost.
                case OpEndDrag: if (auto* n = targetNode()) n->stopDrag(); else if (auto* l = host_.level(0)) l->stopDrag(); break;
                case OpWaitForFrame2: {
                    int skip = r.u8();
                    Value fv = pop();
                    DisplayNode* n = targetNode();
                    if (n && !frameLoadedFor(*this, n, fv)) {
                        for (int i = 0; i < skip; ++i) {
                            ActionRecord s;
                            if (!decodeRecord(code, next, s)) break;
                            next = s.next;
                        }
                    }
                    break;
                }
                case OpGetTime: push(Value(std::floor(host_.timerMs()))); break;
                case OpRandomNumber: {
                    double mx = toNumber(pop());
                    std::int32_t m = toInt32(mx);
                    // A zero or negative limit gives 0 without drawing a random number. Otherwise
                    // the limit itself is exclusive, so 3 can give 0, 1 or 2.
                    push(Value(m <= 0 ? 0.0 : static_cast<double>(randomBelow(static_cast<std::uint32_t>(m)))));
                    break;
                }
                case OpJump: {
                    // The offset is signed and counts from the following record: with next at 100,
                    // an offset of -30 continues at 70. The sum is formed in a wider signed type,
                    // so a target before the start shows up as negative; targets outside the code
                    // end the frame.
                    long long target = static_cast<long long>(next) + r.s16();
                    if (target < 0 || target > static_cast<long long>(code.size)) { next = code.size; break; }
                    next = static_cast<std::size_t>(target);
                    break;
                }
                case OpIf: {
                    int off = r.s16();
                    if (toBool(pop())) {
                        long long target = static_cast<long long>(next) + off;
                        if (target < 0 || target > static_cast<long long>(code.size)) { next = code.size; break; }
                        next = static_cast<std::size_t>(target);
                    }
                    break;
                }
                case OpCall: {
                    Value fv = pop();
                    DisplayNode* n = targetNode();
                    String fs = toString(fv);
                    std::string_view sv = fs.view();
                    // The frame may be given with a clip path in front: "a/b:5" runs frame 5 of
                    // the clip a/b. The path is resolved from the current target, and if it leads
                    // nowhere no code is run.
                    std::size_t colon = sv.rfind(':');
                    if (colon != std::string_view::npos) {
                        n = resolveTargetPath(String(sv.substr(0, colon)), n);
                        fv = Value(String(sv.substr(colon + 1)));
                    }
                    int fr = 0;
                    if (n && frameNumberOf(n, fv, fr)) {
                        // Frame calls nest like function calls and share their depth limit.
                        if (callDepth_ + 1 >= limits_.maxCallDepth) abort("Error: Maximum recursion depth exceeded");
                        CallDepthGuard depth(callDepth_);
                        std::vector<ActionCode> blocks;
                        n->frameActions(fr, blocks);
                        for (auto& b : blocks) {
                            Frame cf;
                            cf.code = b;
                            cf.version = b.swfVersion;
                            // Each block of the called frame runs with the clip as its target, as
                            // its this and as its timeline scope. It has no activation object, so
                            // its var statements create variables on the clip.
                            cf.target = cf.baseTarget = objectOf(n);
                            cf.thisVal = Value(cf.target);
                            cf.scope = make<Scope>(ScopeKind::Target, cf.target, globalScope_);
                            cf.globalRegs = f.globalRegs;
                            // Marking the frame as a function gives it a stack base of its own.
                            // The called code cannot consume this script's operands, and what it
                            // leaves behind is removed.
                            cf.isFunction = true;
                            runFrame(cf);
                        }
                    }
                    if (ownClipRemoved()) next = code.size;
                    break;
                }
                case OpGetURL2: {
                    std::uint8_t flags = r.u8();
                    Value target = pop();
                    Value url = pop();
                    host_.getURL(toString(url).str(), toString(target).str(), flags & 3);
                    break;
                }
                case OpGotoFrame2: {
                    std::uint8_t flags = r.u8();
                    // The bias is in the record only when bit 2 of the flags is set, so it must
                    // not be read otherwise. It is added to the frame that gotoTarget finds: frame
                    // index 4 with a bias of 10 goes to 14.
                    int bias = (flags & 2) ? r.u16() : 0;
                    bool play = flags & 1;
                    Value fv = pop();
                    DisplayNode* n = targetNode();
                    int fr = 0;
                    if (gotoTarget(*this, n, fv, fr)) n->gotoFrame(fr + bias, play);
                    break;
                }
                case OpFSCommand2: {
                    std::vector<Value> a;
                    popArgs(a);
                    break;
                }
                // ---- SWF 5 ----------------------------------------------------------------
                case OpConstantPool: {
                    unsigned n = r.u16();
                    auto pool = std::make_shared<std::vector<String>>();
                    // The count comes from the file, so the space reserved is bounded by the
                    // record length; each string takes at least its terminating byte. Reading also
                    // stops at the end of the record, which can leave fewer entries than
                    // announced.
                    pool->reserve(std::min<unsigned>(n, static_cast<unsigned>(rec.length)));
                    for (unsigned i = 0; i < n && !r.atEnd(); ++i) pool->push_back(String(r.cstr()));
                    // The old pool is replaced, not changed. Functions defined earlier share
                    // ownership of the one they were compiled against and keep reading their
                    // constants from it.
                    f.pool = std::move(pool);
                    break;
                }
                case OpDefineFunction: case OpDefineFunction2: {
                    auto body = parseFunction(code, rec);
                    // If the header cannot be parsed, the end of the body is unknown and there is
                    // no point at which to go on, so the frame ends. Otherwise the body's bytes
                    // follow the record and are stepped over instead of being executed.
                    if (!body) { next = code.size; break; }
                    next = rec.next + body->code.size;
                    auto* fn = make<FunctionObject>(protos.function);
                    fn->body = body;
                    // The present scope, pool and target are captured here; callFunctionObject
                    // uses them when the function is called, possibly long after this frame has
                    // ended.
                    fn->scope = f.scope;
                    fn->constantPool = f.pool;
                    fn->definedTarget = f.target;
                    givePrototype(fn);
                    // Functions are Function instances with their own (hidden) constructor.
                    if (ctors.function) define(fn, "constructor", Value(ctors.function), DontEnum);
                    // A named function becomes a local variable and leaves nothing on the stack.
                    // An anonymous one is pushed as the value of the function expression.
                    if (!body->name.empty()) defineLocal(String(body->name), Value(fn));
                    else push(Value(fn));
                    break;
                }
                case OpCallFunction: {
                    String name = toString(pop());
                    popArgs(args);
                    Scope* where = nullptr;
                    Object* pathHolder = nullptr;
                    Value fn = getVariable(f, name, &where, &pathHolder);
                    Value self;
                    Object* home = nullptr;
                    // Calling super as a function runs the parent constructor. The super object
                    // brings its own this, so none is passed here.
                    if (fn.isObject() && fn.asObject()->kind() == ObjKind::Super) {
                        push(call(fn, Value(), Args{args.data(), args.size()}));
                        break;
                    }
                    // A function found on a with object (or among a function's locals) runs
                    // as a method of the object that holds it.
                    // A function named by a path ("_root.a.f") runs on the object the path led to.
                    if (pathHolder) self = Value(pathHolder);
                    else if (where && (where->sk == ScopeKind::With || where->sk == ScopeKind::Local)) self = Value(where->obj);
                    else if (f.target) self = Value(f.target);
                    // The home is left null, so callFunctionObject works it out from the prototype
                    // of this. Functions found on a timeline or global scope get the current
                    // target as this.
                    push(callDirect(fn, self, Args{args.data(), args.size()}, home));
                    if (ownClipRemoved()) next = code.size;
                    break;
                }
                case OpCallMethod: {
                    Value nm = pop();
                    Value obj = pop();
                    popArgs(args);
                    Args a{args.data(), args.size()};
                    // An empty or undefined name means that the object is itself the function to
                    // call. It runs without a this value.
                    if (nm.isUndefined() || (nm.isString() && nm.asString().empty())) {
                        push(callDirect(obj, Value(), a, nullptr));
                        break;
                    }
                    String name = toString(nm);
                    if (obj.isObject() && obj.asObject()->kind() == ObjKind::Clip &&
                        !static_cast<ClipObject*>(obj.asObject())->node) {
                        // A removed clip's reference calls on the clip now at its path, if any.
                        DisplayNode* now = nodeOf(obj);
                        obj = now ? Value(objectOf(now)) : Value();
                    }
                    if (obj.isObject()) {
                        Object* o = obj.asObject();
                        Object* holder = nullptr;
                        Value self = obj;
                        Value fn;
                        // For a super call the lookup starts at the prototype of the home object,
                        // but the method runs on the real this. A method of B that calls super.f
                        // therefore finds the f of A even when B defines its own.
                        if (o->kind() == ObjKind::Super) {
                            auto* s = static_cast<SuperObject*>(o);
                            self = Value(s->thisObj);
                            Object* sh = s->resolveHome();
                            Object* start = sh ? sh->proto() : nullptr;
                            Property* p = start ? findProperty(start, name, &holder) : nullptr;
                            if (p) fn = p->isVirtual() ? call(Value(p->getter), self, Args{}, holder) : p->value;
                            holder = superCallHome(start, holder);
                        } else {
                            // The lookup also reports which object of the prototype chain held the
                            // method. It is passed on as the home, so super inside that method
                            // starts above the holder and not above the instance.
                            Property* p = findProperty(o, name, &holder);
                            if (p) fn = p->isVirtual() ? call(Value(p->getter), self, Args{}, holder) : p->value;
                            else fn = get(o, name);
                        }
                        // A missing method, or a property that is not a function, gives undefined
                        // without a call. A result is pushed on each path, because the compiled
                        // code expects one.
                        if (!fn.isObject() || !fn.asObject()->isFunction()) push(Value());
                        else push(callDirect(fn, self, a, holder));
                        if (ownClipRemoved()) next = code.size;
                    } else {
                        Value wrapper;
                        Value fn = primitiveMember(obj, name, &wrapper);
                        // A script method called on a string, number or boolean runs on a
                        // fresh wrapper object (built-in methods read the primitive as it is).
                        Value self = wrapper.isObject() ? wrapper : obj;
                        if (Object* fo = fn.objectOrNull(); fo && fo->isFunction() && !static_cast<FunctionObject*>(fo)->native)
                            if (!self.isObject() && (obj.isString() || obj.isNumber() || obj.isBool()))
                                if (Object* box = toObject(obj)) self = Value(box);
                        push(callDirect(fn, self, a, nullptr));
                    }
                    break;
                }
                case OpDefineLocal: {
                    Value v = pop();
                    String name = toString(pop());
                    defineLocal(name, v);
                    break;
                }
                case OpDefineLocal2: {
                    // Declares a variable without giving it a value, so an existing one must keep
                    // what it holds: "var x;" after "x = 5" leaves 5. That is why each branch
                    // tests hasOwn before it writes undefined.
                    String name = toString(pop());
                    if (!f.activation && hasPathSyntax(name.view(), ver >= 5)) {
                        std::string_view path, var;
                        splitVariablePath(name.view(), path, var, ver >= 5);
                        Object* o = var.empty() ? nullptr : resolvePathObject(String(path), f.target, true);
                        if (o && !hasOwn(o, String(var))) set(o, String(var), Value());
                        break;
                    }
                    Object* scopeObj = f.activation;
                    if (!scopeObj)
                        for (Scope* s = f.scope; s; s = s->parent)
                            if (s->sk == ScopeKind::Target) { scopeObj = s->obj; break; }
                    if (scopeObj && !hasOwn(scopeObj, name)) {
                        if (scopeObj == f.activation) scopeObj->props().add(name, Value(), DontDelete);
                        else set(scopeObj, name, Value());
                    }
                    break;
                }
                case OpDelete: {
                    String name = toString(pop());
                    // "delete name" compiled with only the name on the stack deletes the
                    // variable in movies before SWF 7.
                    if (ver < 7 && stack_.size() <= f.stackBase) { push(deleteVariable(name)); break; }
                    Value obj = pop();
                    // Deleting from a value that is not an object does nothing and gives false.
                    push(Value(obj.isObject() ? remove(obj.asObject(), name) : false));
                    break;
                }
                case OpDelete2: push(deleteVariable(toString(pop()))); break;
                case OpEnumerate: case OpEnumerate2: {
                    Value ov = pop();
                    // One variant finds its object by variable name; the other takes it straight
                    // from the stack.
                    if (rec.op == OpEnumerate) ov = getVariable(f, toString(ov));
                    push(Value());  // the end marker a for..in loop stops at (undefined, so == null holds)
                    Object* o = ov.objectOrNull();
                    if (o) {
                        std::vector<String> names = enumerate(o);
                        // The names are pushed in the order enumerate gives them, so the loop that
                        // pops them sees them in reverse, with the end marker last.
                        for (auto& n : names) push(Value(n));
                    }
                    break;
                }
                case OpEquals2: { Value a = pop(), b = pop(); push(Value(looseEquals(b, a))); break; }
                case OpGetMember: {
                    Value nm = pop();
                    Value obj = pop();
                    push(getMember(obj, toString(nm)));
                    break;
                }
                case OpInitArray: {
                    popArgs(args);
                    // The memory is charged before the array is built, so a limit takes effect
                    // ahead of the allocation.
                    chargeMemory(args.size() * 80);
                    push(Value(newArray(std::move(args))));
                    // The vector was moved from, and resetting it gives a known empty state for
                    // the next action that uses it.
                    args = {};
                    break;
                }
                case OpInitObject: {
                    double n = toNumber(pop());
                    std::size_t count = (std::isnan(n) || n < 0) ? 0 : static_cast<std::size_t>(std::min(n, 65535.0));
                    Object* o = newObject();
                    Value ov(o);
                    // The new object is not on the stack yet, while toString and set below can run
                    // script. Holding it in keepAlive stops it from being collected meanwhile, and
                    // the small guard removes the entry on an exception too.
                    keepAlive.push_back(ov);
                    struct Pop { Vm& vm; ~Pop() { vm.keepAlive.pop_back(); } } popKeep{*this};
                    // Each property is a value on top of its name. The loop ends when the frame
                    // has no values left, so a count of 3 with two pairs gives two properties. The
                    // pair pushed last is stored first, so if a name occurs twice, the pair pushed
                    // first has the final word.
                    for (std::size_t i = 0; i < count && stack_.size() > f.stackBase; ++i) {
                        Value v = pop();
                        String name = toString(pop());
                        set(o, name, v);
                    }
                    push(ov);
                    break;
                }
                case OpNewMethod: {
                    Value nm = pop();
                    Value obj = pop();
                    popArgs(args);
                    // With an empty or undefined name the object itself is the constructor;
                    // otherwise it is read as a member of the object.
                    Value ctor = (nm.isUndefined() || (nm.isString() && nm.asString().empty())) ? obj : getMember(obj, toString(nm));
                    push(construct(ctor, Args{args.data(), args.size()}));
                    if (obj.isObject() && ownClipRemoved()) next = code.size;
                    break;
                }
                case OpNewObject: {
                    String name = toString(pop());
                    popArgs(args);
                    // The test comes after the arguments are popped, so the stack is balanced and
                    // the undefined result takes their place.
                    if (swfVersion() < 5) {
                        // SWF 4 movies construct nothing: the reference player warns.
                        scriptWarning(name.str() + " is not a function");
                        push(Value());
                        break;
                    }
                    Value ctor = getVariable(f, name);
                    push(construct(ctor, Args{args.data(), args.size()}));
                    if (ownClipRemoved()) next = code.size;
                    break;
                }
                case OpSetMember: {
                    Value v = pop();
                    Value nm = pop();
                    Value obj = pop();
                    setMember(obj, toString(nm), v);
                    break;
                }
                case OpTargetPath: {
                    Value v = pop();
                    DisplayNode* n = (v.isObject() && v.asObject()->kind() == ObjKind::Clip) ? nodeOf(v) : nullptr;
                    push(n ? Value(targetPath(n)) : Value());
                    break;
                }
                case OpWith: {
                    std::size_t size = r.u16();
                    Value v = pop();
                    // The block length counts from the following record and is cut at the end of
                    // the code, so the entry's end is always reachable.
                    std::size_t end = std::min(next + size, code.size);
                    Object* o = toObject(v);  // primitives are boxed
                    if (!o) { next = end; break; }  // with on undefined or null skips the block
                    // At most 16 with blocks can be open in a frame; a further one has its body
                    // skipped, as for an undefined object.
                    if (withs.size() >= 16) { next = end; break; }
                    // The current scope has to be saved before the new one is put on top, since
                    // closing the block restores exactly this value.
                    withs.push_back(WithEntry{end, f.scope});
                    f.scope = make<Scope>(ScopeKind::With, o, f.scope);
                    break;
                }
                case OpToNumber: push(Value(toNumber(pop()))); break;
                case OpToString: push(Value(toString(pop()))); break;
                case OpTypeOf: push(Value(typeOf(pop()))); break;
                case OpAdd2: {
                    // Each operand asks valueOf once; an object whose valueOf gives another
                    // object stays an object: two such operands add as numbers (NaN).
                    // Without a hint, Date objects convert through toString first.
                    // (SWF 6 on; SWF 5 asks valueOf first as for any object.)
                    auto prim = [&](const Value& v) -> Value {
                        if (!v.isObject()) return v;
                        Object* o = v.asObject();
                        bool isDate = ver >= 6 && o->kind() == ObjKind::Date;
                        // Clips, and Date objects from SWF 6 on, leave out the direct valueOf call
                        // and go to toPrimitive, as do objects whose valueOf is not a function.
                        if (!isDate && o->kind() != ObjKind::Clip) {
                            Value fn = conversionMethod(o, "valueOf");
                            if (fn.isObject() && fn.asObject()->isFunction()) {
                                Value r = call(fn, v, Args{});
                                // The original object is returned here, not the one valueOf
                                // produced, so a later conversion to text asks the operand itself.
                                return r.isObject() ? v : r;
                            }
                        }
                        return toPrimitive(v, isDate);
                    };
                    // An object that gave no primitive concatenates through toString, which
                    // must give a string (else the type name); display objects as their path.
                    auto str = [&](const Value& v) { return toString(v); };
                    // An object that is still an object at this point counts as NaN without being
                    // asked again. Clips are the exception and go through toNumber.
                    auto num = [&](const Value& v) { return v.isObject() && v.asObject()->kind() != ObjKind::Clip ? NAN : toNumber(v); };
                    Value av = pop(), bv = pop();
                    // The left operand is converted first, which matters when valueOf has side
                    // effects. One string is enough to make the action join text: "1" + 2 gives
                    // "12", while 1 + 2 gives 3.
                    Value b = prim(bv), a = prim(av);
                    if (a.isString() || b.isString()) {
                        String sb = str(b), sa = str(a);
                        checkStringSize(sa.size() + sb.size());
                        std::string s;
                        s.reserve(sa.size() + sb.size());
                        s += sb.view();
                        s += sa.view();
                        push(Value(String(std::move(s))));
                    } else {
                        push(Value(num(b) + num(a)));
                    }
                    break;
                }
                case OpLess2: {
                    Value a = pop(), b = pop();
                    // The helper answers in three ways: 1 for true, a negative number when the
                    // values cannot be ordered, and anything else for false. The middle case is
                    // pushed as undefined. OpGreater uses the same helper with the operands
                    // exchanged.
                    int lt = lessThan(b, a);
                    push(lt < 0 ? Value() : Value(lt == 1));
                    break;
                }
                case OpGreater: {
                    Value a = pop(), b = pop();
                    int lt = lessThan(a, b);
                    push(lt < 0 ? Value() : Value(lt == 1));
                    break;
                }
                case OpModulo: {
                    double a = toNumber(pop()), b = toNumber(pop());
                    // The result takes the sign of the left operand: -7 modulo 3 is -1. A divisor
                    // of zero gives NaN.
                    push(Value(std::fmod(b, a)));
                    break;
                }
                case OpBitAnd: { std::int32_t a = toInt32(toNumber(pop())), b = toInt32(toNumber(pop())); push(Value(static_cast<double>(a & b))); break; }
                case OpBitOr: { std::int32_t a = toInt32(toNumber(pop())), b = toInt32(toNumber(pop())); push(Value(static_cast<double>(a | b))); break; }
                case OpBitXor: { std::int32_t a = toInt32(toNumber(pop())), b = toInt32(toNumber(pop())); push(Value(static_cast<double>(a ^ b))); break; }
                case OpBitLShift: {
                    // Only the low five bits of the count are used, so shifting by 33 shifts by 1.
                    // C++ leaves shifts of 32 or more on a 32-bit value undefined, hence the mask
                    // in all three shift actions.
                    std::uint32_t a = toUint32(toNumber(pop())) & 31;
                    std::int32_t b = toInt32(toNumber(pop()));
                    // The shift is done on the unsigned value, where bits may leave at the top
                    // without signed overflow, and is read back as signed: 1 shifted by 31 gives
                    // -2147483648.
                    push(Value(static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(b) << a))));
                    break;
                }
                case OpBitRShift: {
                    std::uint32_t a = toUint32(toNumber(pop())) & 31;
                    std::int32_t b = toInt32(toNumber(pop()));
                    // The value is signed, so the sign is kept: -8 shifted by 1 gives -4.
                    push(Value(static_cast<double>(b >> a)));
                    break;
                }
                case OpBitURShift: {
                    std::uint32_t a = toUint32(toNumber(pop())) & 31;
                    // Read as unsigned, so zeros come in from the left. With a count of 0, -1
                    // stays -1 up to SWF 8 and becomes 4294967295 from SWF 9 on.
                    std::uint32_t b = toUint32(toNumber(pop()));
                    // Movies before SWF 9 see the result as a signed 32-bit number.
                    push(ver <= 8 ? Value(static_cast<double>(static_cast<std::int32_t>(b >> a))) : Value(static_cast<double>(b >> a)));
                    break;
                }
                case OpDecrement: push(Value(toNumber(pop()) - 1)); break;
                case OpIncrement: push(Value(toNumber(pop()) + 1)); break;
                case OpPushDuplicate: {
                    // Only the frame's own part of the stack counts: when it is empty, undefined
                    // is pushed and the caller's top value is not copied.
                    Value v = stack_.size() > f.stackBase ? stack_.back() : Value();
                    push(v);
                    break;
                }
                case OpStackSwap: {
                    Value a = pop(), b = pop();
                    push(a);
                    push(b);
                    break;
                }
                case OpStoreRegister: {
                    unsigned i = r.u8();
                    // The value is read without being popped, because an assignment is itself an
                    // expression whose result may be used next. A register that does not exist is
                    // ignored.
                    Value v = stack_.size() > f.stackBase ? stack_.back() : Value();
                    if (Value* rg = f.reg(i)) *rg = v;
                    break;
                }
                case OpReturn: {
                    f.returnValue = pop();
                    // A return inside try runs the finally block first.
                    for (auto it = f.tries.rbegin(); it != f.tries.rend(); ++it) {
                        // The innermost block whose finally part has not started yet takes over.
                        // Blocks already in that part are passed over, so a return inside finally
                        // does not run the same code again.
                        if (it->block.hasFinally && it->phase != Frame::TryState::InFinally) {
                            it->phase = Frame::TryState::InFinally;
                            it->pendingReturn = true;
                            it->pendingThrow = false;
                            // The base of a reverse iterator refers to the element after the one
                            // found, so only the blocks nested inside it are erased. With A, B, C
                            // open and the match on B, C goes and B becomes the last entry, which
                            // the next line relies on.
                            f.tries.erase(it.base(), f.tries.end());
                            next = f.tries.back().block.finallyStart;
                            // A break here would only leave the search loop and go on to set
                            // f.returned, which would end the frame before the finally code runs.
                            goto returnDeferred;
                        }
                    }
                    f.returned = true;
                returnDeferred:
                    break;
                }
                // ---- SWF 6 ----------------------------------------------------------------
                case OpInstanceOf: {
                    Value ctor = pop();
                    Value obj = pop();
                    bool res = false;
                    if (obj.isObject() && ctor.isObject()) res = instanceOf(obj.asObject(), ctor.asObject());
                    push(Value(res));
                    break;
                }
                case OpStrictEquals: { Value a = pop(), b = pop(); push(Value(strictEquals(b, a))); break; }
                // ---- SWF 7 ----------------------------------------------------------------
                case OpExtends: {
                    // The superclass lies on top and the subclass below it. If either is not an
                    // object, nothing is changed.
                    Value sup = pop();
                    Value sub = pop();
                    Object* so = sub.objectOrNull();
                    Object* supo = sup.objectOrNull();
                    if (!so || !supo) break;
                    Object* superProto = get(supo, String("prototype")).objectOrNull();
                    // The new prototype inherits from the superclass prototype without running the
                    // superclass constructor. The constructor is kept under a hidden name on the
                    // new object instead.
                    Object* proto = make<Object>(superProto);
                    define(proto, "__constructor__", sup, DontEnum);
                    set(so, String("prototype"), Value(proto));
                    break;
                }
                case OpCastOp: {
                    Value obj = pop();
                    Value ctor = pop();
                    bool ok = obj.isObject() && ctor.isObject() && instanceOf(obj.asObject(), ctor.asObject());
                    // A successful cast gives back the same object, not a converted copy;
                    // everything else, primitives included, becomes null.
                    push(ok ? obj : Value::null());
                    break;
                }
                case OpImplementsOp: {
                    Value ctor = pop();
                    popArgs(args);
                    Object* c = ctor.objectOrNull();
                    if (!c) break;
                    Object* proto = get(c, String("prototype")).objectOrNull();
                    if (!proto) break;
                    std::vector<Object*> ifs;
                    // Arguments that are not objects are left out, so the interface list can be
                    // shorter than the count on the stack.
                    for (auto& a : args) if (a.isObject()) ifs.push_back(a.asObject());
                    proto->setInterfaces(std::move(ifs));
                    break;
                }
                case OpTry: {
                    Frame::TryState t;
                    if (!parseTry(code, rec, t.block)) { next = code.size; break; }
                    // The number of open with blocks is noted so that handleThrow can return to
                    // this depth before it runs the handler.
                    t.withDepth = withs.size();
                    // At most 64 try blocks can be open in one frame; one more ends the frame
                    // instead of running the code without its handler.
                    if (f.tries.size() >= 64) { next = code.size; break; }
                    f.tries.push_back(std::move(t));
                    break;
                }
                case OpThrow: {
                    Value v = pop();
                    // Raised as a C++ exception even if the handler is in this frame. The catch
                    // below then treats it in the same way as one that comes out of a called
                    // function.
                    throw ScriptThrow{v};
                }
                default:
                    break;  // unknown actions are skipped
            }
        } catch (const ScriptThrow& t) {
            // An exception that is really in flight replaces a deferred one, so the flag is
            // cleared to keep the old one from being raised after a later action.
            deferredThrowSet_ = false;
            Value ex = t.value;
            if (handleThrow(ex)) continue;
            // No block in this frame takes it, so it goes on to the caller. The Restore destructor
            // puts the caller's frame back on the way.
            throw;
        }
        // A throw can also be recorded in the VM while an action runs and is then raised here,
        // after the action has finished. The stored value is copied and cleared first, so it is
        // handled once and not kept alive.
        if (deferredThrowSet_) {
            deferredThrowSet_ = false;
            Value ex = deferredThrow_;
            deferredThrow_ = Value();
            if (handleThrow(ex)) continue;
            throw ScriptThrow{ex};
        }
        if (f.returned) break;
        pc = next;
    }
    // Reached by running off the end or by a return, but not by an exception. Restore reads it
    // when it decides whether leftover stack values may stay.
    f.finished = true;
}

void Vm::setTarget(Frame& f, Object* target, bool rebuildScope) {
    // tellTarget changes the clip that timeline actions and variables address.
    Object* t = target;
    f.target = t;
    f.lostTargetToRoot = false;
    // With rebuildScope false only the target of timeline actions changes, and variables go on
    // being resolved through the existing chain.
    if (!rebuildScope) return;
    Scope* base = globalScope_;
    if (t) base = make<Scope>(ScopeKind::Target, t, globalScope_);
    // In a function the locals always stay innermost. Below them comes the chain the function was
    // defined in, or, when another clip is targeted, that clip with the globals, so that names
    // that are not local address it.
    if (f.activation) {
        f.scope = make<Scope>(ScopeKind::Local, f.activation, f.callee && f.callee->scope ? f.callee->scope : base);
        if (t && t != f.baseTarget) f.scope = make<Scope>(ScopeKind::Local, f.activation, base);
    } else {
        f.scope = base;
    }
    // Only the scope falls back to the frame's own clip. The target itself remains null, which is
    // how targetNode and propertyTarget know that there is no clip to act on.
    if (!t) {
        // An unknown target leaves actions without a clip; variables go to the old one.
        if (f.baseTarget) f.scope = make<Scope>(ScopeKind::Target, f.baseTarget, globalScope_);
    }
}

DisplayNode* Vm::propertyTarget(Frame& f, const Value& t) {
    // An object is taken as the clip itself, and other values are read as a path from the current
    // target. An empty string means the current target, which is null after a failed tellTarget,
    // so callers must check the result.
    if (t.isObject()) return nodeOf(t);
    String s = toString(t);
    DisplayNode* base = f.target ? nodeOf(Value(f.target)) : nullptr;
    if (s.empty()) return base;
    return resolveTargetPath(s, base);
}

}  // namespace avm1
