// Display objects as ActionScript objects: binding nodes to objects, their native
// properties (_x .. _ymouse, children by name, _parent, _root), target paths, and the
// MovieClip / Button / TextField prototypes whose methods route to avm1::DisplayNode.
#include <cmath>
#include <cstdlib>

#include "avm1/builtins.h"
#include "avm1/convert.h"
#include "avm1/filters.h"
#include "avm1/geom.h"
#include "avm1/vm.h"

namespace avm1 {

namespace {

// Ties display nodes to script objects and answers script access to them. bindNode makes a
// ClipObject and links it with its node in both directions; unbindNode cuts both links and leaves
// the object a path, by which nodeOf can later find another clip in the same place. Property
// access on a ClipObject starts at nodeOf and goes on to the numbered properties, the node's extra
// values and its children. The native methods take the same route through selfNode, convert their
// arguments and pass the call to the node. Methods that create a clip run constructNode on it
// before they return its object.
const char* const kPropNames[] = {"_x", "_y", "_xscale", "_yscale", "_currentframe", "_totalframes",
                                  "_alpha", "_visible", "_width", "_height", "_rotation", "_target",
                                  "_framesloaded", "_name", "_droptarget", "_url", "_highquality",
                                  "_focusrect", "_soundbuftime", "_quality", "_xmouse", "_ymouse"};

// Gives the position in kPropNames, which getClipProperty and setClipProperty cast straight to
// ClipProp, so the table and the enum must keep the same order. Case is ignored in every movie
// version: "_X" gives 0 even where "_parent" and "_root" are matched case-sensitively.
int propIndex(std::string_view name) {
    if (name.size() < 2 || name[0] != '_') return -1;
    // The bound comes from the enum and not from the table, so a new ClipProp value needs its name
    // added to kPropNames or this loop reads past the end.
    for (int i = 0; i < static_cast<int>(ClipProp::Count); ++i)
        if (equalsIgnoreCase(name, kPropNames[i])) return i;
    return -1;
}

// Accepts only "_level" followed by digits up to the end of the name: "_level12" gives 12, while
// "_level" and "_level5x" fail. On failure level keeps its old value.
bool levelName(std::string_view n, int& level, bool caseSensitive = false) {
    if (n.size() <= 6 || !(caseSensitive ? n.substr(0, 6) == "_level" : equalsIgnoreCase(n.substr(0, 6), "_level")))
        return false;
    int v = 0;
    for (char c : n.substr(6)) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        // Tested after each digit, so v reaches at most 10000009 before it is refused and the int
        // cannot overflow. Level 1000000 is still accepted, 1000001 is not.
        if (v > 1000000) return false;
    }
    level = v;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Binding

Object* Vm::clipPrototype(NodeKind k) {
    // Buttons and text fields fall back to the plain object prototype as long as theirs is unset;
    // movie clips have no such fallback and get whatever protos.movieClip holds.
    switch (k) {
        case NodeKind::Button: return protos.button ? protos.button : protos.object;
        case NodeKind::TextField: return protos.textField ? protos.textField : protos.object;
        case NodeKind::MovieClip: return protos.movieClip;
        default: return protos.object;
    }
}

// Returns the existing object when the node already has one, and then ignores linkageName. The
// linkage name therefore has to come with the first binding; objectOf binds without one.
Object* Vm::bindNode(DisplayNode* node, const std::string& linkageName) {
    if (!node) return nullptr;
    if (node->scriptObject_) return node->scriptObject_;
    Object* proto = clipPrototype(node->kind());
    if (!linkageName.empty()) {
        // A class registered by now supplies its prototype at once. One registered between binding
        // and construction is picked up by applyRegisteredClass.
        if (Object* ctor = registeredClass(linkageName)) {
            Value pv = get(ctor, String("prototype"));
            if (pv.isObject()) proto = pv.asObject();
        }
    }
    auto* o = make<ClipObject>(proto, node);
    o->nodeKind = node->kind();
    node->scriptObject_ = o;
    bound_.insert(o);
    // Recorded even when the class was found above, because constructNode needs the name again to
    // run the constructor.
    if (!linkageName.empty()) pendingClass_[o] = linkageName;
    return o;
}

// Second chance for a class registered after the node was bound. The prototype is replaced only
// while it is still the default for the node's kind, so one set by bindNode or by a script stays.
void Vm::applyRegisteredClass(DisplayNode* node) {
    if (!node || !node->scriptObject_) return;
    Object* o = node->scriptObject_;
    auto it = pendingClass_.find(o);
    if (it == pendingClass_.end() || o->proto() != clipPrototype(node->kind())) return;
    if (Object* ctor = registeredClass(it->second)) {
        Value pv = get(ctor, String("prototype"));
        if (pv.isObject()) o->setProto(pv.asObject());
    }
}

// The order matters to scripts: the object exists and has its class prototype first, then receives
// the properties of initObject, and only then does the constructor run, so the constructor can
// already read those properties.
void Vm::constructNode(DisplayNode* node, Object* initObject) {
    if (!node) return;
    Object* o = objectOf(node);
    applyRegisteredClass(node);
    auto* clipObject = static_cast<ClipObject*>(o);
    // Read before the flag is set, so that a second call for the same object does not run
    // onConstruct again.
    const bool again = clipObject->constructed;
    clipObject->constructed = true;
    if (initObject) {
        // Getters and setters may run script here. An exception ends the copying, which leaves the
        // remaining properties unset, but construction goes on.
        try {
            for (auto& n : enumerate(initObject)) set(o, n, get(initObject, n));
        } catch (...) {
        }
    }
    // The entry is taken out before the constructor runs, so a class constructor runs at most once
    // per binding. A name without a registered class is dropped too: registering the class
    // afterwards no longer constructs this object.
    auto it = pendingClass_.find(o);
    Object* ctor = nullptr;
    if (it != pendingClass_.end()) {
        ctor = registeredClass(it->second);
        pendingClass_.erase(it);
    }
    if (!ctor) {
        // Without a class of its own a clip runs MovieClip.prototype.onConstruct, when a
        // script defined one.
        if (!again && node->kind() == NodeKind::MovieClip) callMethodIfExists(o, String("onConstruct"), {});
        return;
    }
    // Both links are kept out of for..in loops. From SWF 7 on the object gets no "constructor"
    // property of its own here.
    define(o, "__constructor__", Value(ctor), DontEnum);
    if (swfVersion() < 7) define(o, "constructor", Value(ctor), DontEnum);
    Value fn(ctor);
    runEntry(node, nullptr, &fn, Value(o), Args{});
}

// Has to run while the node still hangs under its parent, since the path left to the object is
// built by walking up the parents.
void Vm::unbindNode(DisplayNode* node) {
    if (!node || !node->scriptObject_) return;
    auto* o = static_cast<ClipObject*>(node->scriptObject_);
    o->lastTargetPath = targetPath(node);
    // A renamed clip leaves the path with its first name: one made as "a" on level 0 and later
    // renamed "b" leaves "_level0.a". Without a parent the path is empty, and nodeOf then finds
    // nothing.
    if (o->renamed) {
        DisplayNode* parent = node->parent();
        o->lastTargetPath = parent ? String(targetPath(parent).str() + "." + o->originalName.str()) : String();
    }
    // Scripts may hold the object longer than the node exists. Clearing this pointer is what sends
    // nodeOf to the stored path.
    o->node = nullptr;
    node->scriptObject_ = nullptr;
    bound_.erase(o);
    pendingClass_.erase(o);
}

// Binds on first use, so nodes that no script touches need no object. A node bound this way has no
// linkage name and gets the default prototype of its kind. Null comes back for a null node.
Object* Vm::objectOf(DisplayNode* node) {
    if (!node) return nullptr;
    if (!node->scriptObject_) bindNode(node);
    return node->scriptObject_;
}

// Keys are lowered for ASCII letters only, so "Ball" and "ball" are one class while letters beyond
// ASCII keep their case. A null ctor removes the registration.
void Vm::registerClass(const String& linkage, Object* ctor) {
    std::string k = linkage.str();
    for (auto& c : k) if (c >= 'A' && c <= 'Z') c += 32;
    if (ctor) classes_[k] = ctor;
    else classes_.erase(k);
}

// Must lower the name exactly as registerClass does, or registered classes would not be found.
Object* Vm::registeredClass(const std::string& linkage) {
    std::string k = linkage;
    for (auto& c : k) if (c >= 'A' && c <= 'Z') c += 32;
    auto it = classes_.find(k);
    return it == classes_.end() ? nullptr : it->second;
}

// Gives the node behind a clip object, or null for anything else. An object whose node is gone is
// looked up by its last path: "_level0.a.b" starts at level 0, takes child a, then its child b.
// The result is not stored in the object, so each call searches again and can find a different
// clip, or none, as the movie changes.
DisplayNode* Vm::nodeOf(const Value& v) {
    Object* o = v.objectOrNull();
    if (!o || o->kind() != ObjKind::Clip) return nullptr;
    auto* c = static_cast<ClipObject*>(o);
    if (c->node) return c->node;
    if (c->lastTargetPath.empty()) return nullptr;
    // A removed clip's reference finds a clip that now has the same path.
    std::string_view p = c->lastTargetPath.view();
    DisplayNode* n = nullptr;
    int level = 0;
    std::size_t dot = p.find('.');
    std::string_view head = p.substr(0, dot);
    // The search can only start at a level. Without "_levelN" at the head there is no node to
    // begin from.
    if (!levelName(head, level)) return nullptr;
    n = host_.level(level);
    while (n && dot != std::string_view::npos) {
        // For the last segment e is npos, which becomes dot and ends the loop. A missing child
        // makes n null and ends it as well.
        std::size_t e = p.find('.', dot + 1);
        std::string_view seg = p.substr(dot + 1, e == std::string_view::npos ? std::string_view::npos : e - dot - 1);
        n = n->childByName(seg, caseSensitive());
        dot = e;
    }
    return n;
}

// The frame holds its target as an object, not as a node, so a clip removed while its code runs is
// looked up again by path. The result is null when no clip has that path any more.
DisplayNode* Vm::currentTarget() {
    if (frame_ && frame_->target) return nodeOf(Value(frame_->target));
    return host_.level(0);
}

// Climbs to the top of the parent chain and pays no heed to _lockroot, unlike scriptRootOf. The
// guard bounds the climb.
DisplayNode* Vm::rootOf(DisplayNode* node) {
    int guard = 0;
    while (node && node->parent() && ++guard < 10000) node = node->parent();
    return node;
}

// What a script sees as _root: the nearest clip, starting with node itself, whose _lockroot is the
// boolean true, else the top of the chain. With _lockroot set on a, code in _level0.a.b gets a. A
// _lockroot of 1 does not count, since only a boolean is accepted.
DisplayNode* Vm::scriptRootOf(DisplayNode* node) {
    int guard = 0;
    Value lock;
    for (DisplayNode* n = node; n && ++guard < 10000; n = n->parent()) {
        if (n->getExtra("_lockroot", lock) && lock.isBool() && lock.asBool()) return n;
        if (!n->parent()) return n;
    }
    // Reached for a null node, which gives null, or when the guard runs out, which gives the node
    // asked about.
    return node;
}

// Dot path of a node, such as "_level0.a.b". The chain is gathered from the node upwards and
// written in reverse. The top clip appears by its level number and not by its name; a negative
// level number is written as 0. A null node gives an empty string.
String Vm::targetPath(DisplayNode* node) {
    std::vector<DisplayNode*> chain;
    int guard = 0;
    for (DisplayNode* n = node; n && ++guard < 10000; n = n->parent()) chain.push_back(n);
    if (chain.empty()) return String();
    int lvl = chain.back()->levelNumber();
    std::string s = "_level" + std::to_string(lvl < 0 ? 0 : lvl);
    for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it) {
        s += '.';
        s += (*it)->name();
    }
    return String(std::move(s));
}

// Slash path of a node, the value of _target. Level 0 is left out: its root is "/" and a clip in
// it "/a/b". On level 2 the same clips read "_level2" and "_level2/a/b".
String Vm::slashPath(DisplayNode* node) {
    std::vector<DisplayNode*> chain;
    int guard = 0;
    for (DisplayNode* n = node; n && ++guard < 10000; n = n->parent()) chain.push_back(n);
    if (chain.empty()) return String();
    std::string s;
    int lvl = chain.back()->levelNumber();
    if (lvl > 0) s = "_level" + std::to_string(lvl);
    if (chain.size() == 1) return String(s.empty() ? std::string("/") : s);
    for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it) {
        s += '/';
        s += (*it)->name();
    }
    return String(std::move(s));
}

namespace {

// "_levelN" or "_flashN" at the head of p: the level number, with p advanced past the digits.
bool levelHead(std::string_view& p, int& level) {
    // Unlike levelName this allows text after the digits and leaves it in p: "_flash3x/a" gives
    // level 3 and p becomes "x/a". When it fails, p and level are unchanged.
    if (p.size() < 7 || !(equalsIgnoreCase(p.substr(0, 6), "_level") || equalsIgnoreCase(p.substr(0, 6), "_flash")))
        return false;
    std::size_t e = 6;
    long long n = 0;
    while (e < p.size() && p[e] >= '0' && p[e] <= '9' && e < 16) n = n * 10 + (p[e++] - '0');
    if (e == 6) return false;
    // At most ten digits are read, so n stays below 10^10 and fits the long long; the minimum then
    // brings it into int range.
    level = static_cast<int>(std::min<long long>(n, INT32_MAX));
    p.remove_prefix(e);
    return true;
}

}  // namespace

// SWF 4 target paths: clip names separated by slashes from the current clip, "/" first for the
// root and ".." for a parent. "_levelN" (or "_flashN") opens a path only at its very start;
// whatever follows its number up to the next slash is passed over. Nothing else is special:
// colons, dots, "_root" and "this" name no clip, and an empty name between slashes ends the
// search.
DisplayNode* Vm::resolveSwf4TargetPath(std::string_view p, DisplayNode* base) {
    // An empty path names the base itself, because the loop below then has nothing to do.
    DisplayNode* n = base;
    int level = 0;
    if (levelHead(p, level)) {
        n = host_.level(level);
        std::size_t slash = p.find('/');
        // "_level1" and "_level1x" both end here with the root of level 1; "_level1x/a" goes on
        // with "a".
        if (slash == std::string_view::npos) return n;
        p.remove_prefix(slash + 1);
    } else if (!p.empty() && p[0] == '/') {
        // A leading slash starts at the script root, so _lockroot applies to slash paths too. "/"
        // alone leaves p empty and gives that root.
        n = n ? scriptRootOf(n) : host_.level(0);
        p.remove_prefix(1);
    }
    for (int guard = 0; n && !p.empty(); ++guard) {
        // Bounds the number of segments taken from one path; a longer path finds nothing. Each
        // segment is also charged as work.
        if (guard > 1024) return nullptr;
        chargeWork(2);
        std::size_t e = p.find('/');
        std::string_view seg = p.substr(0, e);
        // A trailing slash does no harm: "a/" leaves p empty after "a" and the loop ends there. In
        // "a//b" the second segment is empty, so the search fails.
        p.remove_prefix(e == std::string_view::npos ? p.size() : e + 1);
        if (seg.empty()) return nullptr;  // "a//b"
        n = seg == ".." ? n->parent() : n->childByName(seg, false);
    }
    return n;
}

DisplayNode* Vm::resolveTargetPath(const String& path, DisplayNode* base) {
    // A null base stands for level 0. Movies before SWF 5 use the slash rules above; later ones
    // resolve the path as a script expression would, and a path that ends at an object other than
    // a clip gives null.
    if (!base) base = host_.level(0);
    if (swfVersion() < 5) return resolveSwf4TargetPath(path.view(), base);
    Object* start = base ? objectOf(base) : nullptr;
    // "_levelN" alone or as the head of a path.
    Object* o = resolvePathObject(path, start, false);
    return nodeOf(Value(o));
}

// ---------------------------------------------------------------------------------------------
// Display properties

Value Vm::getClipProperty(DisplayNode* n, int i) {
    // An index outside the enum reads as undefined. The node must not be null: it is used without
    // a check.
    if (i < 0 || i >= static_cast<int>(ClipProp::Count)) return Value();
    auto p = static_cast<ClipProp>(i);
    switch (p) {
        case ClipProp::Visible: {
            bool shown = n->getNumber(p) != 0;
            return swfVersion() < 5 ? Value(shown ? 1.0 : 0.0) : Value(shown);  // SWF 4 has no booleans
        }
        case ClipProp::Target: return Value(slashPath(n));
        case ClipProp::Name: return Value(n->name());
        case ClipProp::DropTarget: case ClipProp::Url: return Value(n->getString(p));
        case ClipProp::Quality: return Value(host_.quality());
        case ClipProp::HighQuality: {
            std::string q = host_.quality();
            // Turns the quality name back into the numbers that setClipProperty accepts: BEST is
            // 2, HIGH is 1 and every other quality is 0.
            return Value(q == "BEST" ? 2.0 : q == "HIGH" ? 1.0 : 0.0);
        }
        case ClipProp::SoundBufTime: return Value(soundBufTime_);
        case ClipProp::FocusRect: {
            // Before SWF 6 this is one number for the whole player. Later each node has its own
            // setting, and a node that reports NaN reads as null.
            if (swfVersion() < 6) return Value(focusRect_);
            double d = n->getNumber(p);
            if (std::isnan(d)) return Value::null();
            return swfVersion() >= 6 ? Value(d != 0) : Value(d);
        }
        default: return Value(n->getNumber(p));
    }
}

namespace {

// The number a display property setter takes from a value: undefined and null give NaN (the
// property keeps its value); an object gives what its valueOf returns, and nothing else is
// asked of it.
double propertyNumber(Vm& vm, const Value& v, int depth = 0) {
    // The depth argument lets valueOf be called once only: an object whose valueOf returns "12"
    // gives 12, but if it returns another object the result is NaN. Clip objects give NaN without
    // valueOf being looked up.
    if (v.isUndefined() || v.isNull()) return NAN;
    // Text is read as a number the SWF 5 way even in older movies ("10x" is no number).
    if (v.isString()) return stringToNumber(v.asString().view(), std::max(vm.swfVersion(), 5));
    if (!v.isObject()) return vm.toNumber(v);
    Object* o = v.asObject();
    if (o->kind() == ObjKind::Clip || depth > 0) return NAN;
    Value fn = vm.get(o, String("valueOf"));
    if (!fn.isObject() || !fn.asObject()->isFunction()) return NAN;
    return propertyNumber(vm, vm.call(fn, v, Args{}), depth + 1);
}

// The x86 conversion the reference player applies to whole-number properties: values out of
// the 32-bit range (infinities included) become -2^31.
double truncateInt32(double d) {
    // The test is written in the negative so that NaN, for which both comparisons are false, also
    // becomes -2^31. -2147483648.7 passes the test and truncates to -2147483648.
    if (!(d > -2147483649.0 && d < 2147483648.0)) return -2147483648.0;
    return std::trunc(d);
}

}  // namespace

// Values are converted before anything is stored, and a conversion can run a script's valueOf. A
// value that gives NaN leaves the numeric properties as they were.
void Vm::setClipProperty(DisplayNode* n, int i, const Value& v) {
    if (i < 0 || i >= static_cast<int>(ClipProp::Count)) return;
    auto p = static_cast<ClipProp>(i);
    switch (p) {
        case ClipProp::X: case ClipProp::Y: case ClipProp::XScale: case ClipProp::YScale:
        case ClipProp::Alpha: case ClipProp::Width: case ClipProp::Height: case ClipProp::Rotation: {
            double d = propertyNumber(*this, v);
            if (std::isnan(d)) return;
            n->setNumber(p, d);
            return;
        }
        case ClipProp::Visible: {
            double d = propertyNumber(*this, v);
            // Any number other than 0 shows the clip, negative ones and fractions included.
            if (!std::isnan(d)) n->setNumber(p, d != 0 ? 1 : 0);
            return;
        }
        case ClipProp::Name: {
            // A reference to the clip keeps the name it was made with: once the clip is gone
            // it finds a clip of that name again.
            if (auto* c = static_cast<ClipObject*>(n->scriptObject_); c && !c->renamed) {
                // Only the first renaming records a name: a clip renamed from "a" to "b" and then
                // to "c" still keeps "a", which unbindNode puts into the path.
                c->renamed = true;
                c->originalName = String(n->name());
            }
            // SWF 7 names a clip "0" when given NaN.
            if (swfVersion() >= 7 && v.isNumber() && std::isnan(v.asNumber())) { n->setName("0"); return; }
            n->setName(toString(v).str());
            return;
        }
        case ClipProp::Quality: host_.setQuality(toString(v).str()); return;
        case ClipProp::HighQuality: {
            double d = propertyNumber(*this, v);
            if (std::isnan(d)) return;
            // Numbers from 2 up give BEST, those strictly between -1 and 1 give LOW, and the rest
            // HIGH: 0.9 is LOW, 1.5 and -3 are HIGH.
            host_.setQuality(d >= 2 ? "BEST" : std::trunc(d) == 0 ? "LOW" : "HIGH");
            return;
        }
        case ClipProp::SoundBufTime: {
            double d = propertyNumber(*this, v);
            // One value for the whole player, whichever clip it is set on. 1e10 is stored as
            // -2147483648.
            if (!std::isnan(d)) soundBufTime_ = truncateInt32(d);
            return;
        }
        case ClipProp::FocusRect: {
            // Objects turn it off without being asked for a value; SWF 5 has one setting
            // for the whole player, later movies one per object.
            double d = v.isObject() ? 0 : propertyNumber(*this, v);
            if (std::isnan(d)) return;
            if (swfVersion() < 6) focusRect_ = d != 0 ? 1 : 0;
            else n->setNumber(p, d != 0 ? 1 : 0);
            return;
        }
        // The assignment is dropped without an error, and setNative still reports the name as
        // handled, so no ordinary variable called "_target" or "_xmouse" comes into being.
        default: return;  // read-only
    }
}

// $version, the player's version string, is a variable of every level's root.
static bool playerVersionVariable(Vm& vm, DisplayNode* n, std::string_view name, Value& out) {
    // Only nodes with a level number of 0 or more have the variable. The value is read from
    // System.capabilities at each access; when that object is absent the variable still exists but
    // is undefined.
    if (n->levelNumber() < 0 || !equalsIgnoreCase(name, "$version")) return false;
    Object* sys = vm.get(vm.global(), String("System")).objectOrNull();
    Object* caps = sys ? vm.get(sys, String("capabilities")).objectOrNull() : nullptr;
    out = caps ? vm.get(caps, String("version")) : Value();
    return true;
}

// The first match wins, in this order: numbered properties, the special underscore names, visual
// properties, extra values, children, $version. A child called "_x" is therefore out of reach by
// name, and an extra value hides a child with the same name. False leaves the name unanswered.
// Going through nodeOf lets a reference to a removed clip read from its successor.
bool ClipObject::getNative(Vm& vm, const String& name, Value& out) {
    DisplayNode* n = vm.nodeOf(Value(this));
    if (!n) return false;
    std::string_view s = name.view();
    if (!s.empty() && s[0] == '_') {
        int i = propIndex(s);
        if (i >= 0) { out = vm.getClipProperty(n, i); return true; }
        // From SWF 7 on these names are case-sensitive like any other.
        bool cs = vm.caseSensitive();
        auto is = [&](const char* k) { return cs ? s == k : equalsIgnoreCase(s, k); };
        if (is("_parent")) {
            DisplayNode* p = n->parent();
            // For a top clip _parent is found but undefined, while hasNative reports it as absent.
            out = p ? Value(vm.objectOf(p)) : Value();
            return true;
        }
        if (is("_root")) { out = Value(vm.objectOf(vm.scriptRootOf(n))); return true; }
        // In movies before SWF 6 the name gets no special meaning and goes on to the lookups
        // below.
        if (is("_global") && vm.swfVersion() >= 6) { out = Value(vm.global()); return true; }
        int level;
        if (levelName(s, level, cs)) {
            DisplayNode* l = vm.host().level(level);
            if (l) { out = Value(vm.objectOf(l)); return true; }
            // A level that does not exist ends the lookup here, so children and extra values are
            // not asked for such a name.
            return false;
        }
    }
    if (getVisualProperty(vm, n, s, out)) return true;
    if (n->getExtra(s, out)) return true;
    if (DisplayNode* c = n->childByName(s, vm.caseSensitive())) {
        out = Value(vm.objectOf(c));
        return true;
    }
    if (playerVersionVariable(vm, n, s, out)) return true;
    return false;
}

// Only the numbered and the visual properties are caught here. Names such as "_parent" or "_root"
// are offered to setExtra like any other, and its result tells the caller whether the node took
// the value.
bool ClipObject::setNative(Vm& vm, const String& name, const Value& v) {
    DisplayNode* n = vm.nodeOf(Value(this));
    if (!n) return false;
    std::string_view s = name.view();
    if (!s.empty() && s[0] == '_') {
        int i = propIndex(s);
        if (i >= 0) { vm.setClipProperty(n, i, v); return true; }
    }
    if (setVisualProperty(vm, n, s, v)) return true;
    return n->setExtra(s, v);
}

// Answers without binding anything: a child is only looked for, whereas getNative would create its
// script object.
bool ClipObject::hasNative(Vm& vm, const String& name) {
    DisplayNode* n = vm.nodeOf(Value(this));
    if (!n) return false;
    std::string_view s = name.view();
    if (!s.empty() && s[0] == '_') {
        bool cs = vm.caseSensitive();
        auto is = [&](const char* k) { return cs ? s == k : equalsIgnoreCase(s, k); };
        if (propIndex(s) >= 0 || is("_root") || (is("_parent") && n->parent())) return true;
        int level;
        // As in getNative, a level name is settled at this point and never looked for among the
        // children.
        if (levelName(s, level, cs)) return vm.host().level(level) != nullptr;
    }
    Value tmp;
    if (hasVisualProperty(vm, n, s)) return true;
    if (n->getExtra(s, tmp)) return true;
    if (playerVersionVariable(vm, n, s, tmp)) return true;
    return n->childByName(s, vm.caseSensitive()) != nullptr;
}

// Lists the named children only; properties such as _x are not listed, and children without a name
// are skipped.
void ClipObject::nativeKeys(Vm& vm, std::vector<String>& out) {
    DisplayNode* n = vm.nodeOf(Value(this));
    if (!n) return;
    std::vector<DisplayNode*> kids;
    n->children(kids);
    for (auto* k : kids) {
        std::string nm = k->name();
        if (!nm.empty()) out.push_back(String(nm));
    }
}

// ---------------------------------------------------------------------------------------------
// MovieClip methods

namespace {

// Null when self is not a clip, or is a removed clip whose path leads nowhere. Callers must check
// for it before they use the node.
DisplayNode* selfNode(Vm& vm, const Value& self) { return vm.nodeOf(self); }


Value mcPlay(Vm& vm, Value self, Args, Object*) { if (auto* n = selfNode(vm, self)) n->play(); return Value(); }
Value mcStop(Vm& vm, Value self, Args, Object*) { if (auto* n = selfNode(vm, self)) n->stop(); return Value(); }
Value mcNextFrame(Vm& vm, Value self, Args, Object*) { if (auto* n = selfNode(vm, self)) n->nextFrame(); return Value(); }
Value mcPrevFrame(Vm& vm, Value self, Args, Object*) { if (auto* n = selfNode(vm, self)) n->prevFrame(); return Value(); }
Value mcGoto(Vm& vm, Value self, Args a, Object* callee) {
    DisplayNode* n = selfNode(vm, self);
    if (!n || !a.has(0)) return Value();
    int f = 0;
    // gotoTarget may replace n by the clip named before a colon: gotoAndStop("a:5") called on a
    // parent moves its child a to frame index 4 and leaves the parent where it is. Tag 1 marks
    // gotoAndPlay, so one function serves both methods.
    if (gotoTarget(vm, n, a[0], f)) n->gotoFrame(f, static_cast<FunctionObject*>(callee)->nativeTag == 1);
    return Value();
}

Value mcDuplicate(Vm& vm, Value self, Args a, Object*) {
    DisplayNode* n = selfNode(vm, self);
    if (!n || a.size() < 2) return Value();
    std::string name = vm.toString(a[0]).str();  // the arguments convert in order
    double depth = vm.toNumber(a[1]);
    // A depth that is no number creates nothing here and in attachMovie; createEmptyMovieClip uses
    // depth 0 instead.
    if (std::isnan(depth)) return Value();
    DisplayNode* c = n->duplicate(name, toInt32(depth));
    if (!c) return Value();
    // Only movie clips take the initialisation object's properties.
    vm.constructNode(c, c->kind() == NodeKind::MovieClip ? a[2].objectOrNull() : nullptr);
    return Value(vm.objectOf(c));
}

Value mcAttachMovie(Vm& vm, Value self, Args a, Object*) {
    DisplayNode* n = selfNode(vm, self);
    // Linkage name, instance name and depth are required. The fourth argument, the initialisation
    // object, is optional, and its properties are copied before the class constructor runs.
    if (!n || a.size() < 3) return Value();
    std::string linkage = vm.toString(a[0]).str(), name = vm.toString(a[1]).str();
    double depth = vm.toNumber(a[2]);
    if (std::isnan(depth)) return Value();
    DisplayNode* c = n->attachMovie(linkage, name, toInt32(depth));
    if (!c) return Value();
    vm.constructNode(c, a[3].objectOrNull());
    return Value(vm.objectOf(c));
}

Value mcCreateEmpty(Vm& vm, Value self, Args a, Object*) {
    DisplayNode* n = selfNode(vm, self);
    if (!n || a.size() < 2) return Value();
    // The depth is converted before the name, the reverse of duplicateMovieClip. A script can
    // notice this when the arguments are objects with conversion methods of their own.
    double depth = vm.toNumber(a[1]);
    if (std::isnan(depth)) depth = 0;
    DisplayNode* c = n->createEmptyMovieClip(vm.toString(a[0]).str(), toInt32(depth));
    if (!c) return Value();
    vm.constructNode(c, nullptr);
    return Value(vm.objectOf(c));
}

Value mcCreateTextField(Vm& vm, Value self, Args a, Object*) {
    DisplayNode* n = selfNode(vm, self);
    if (!n || a.size() < 6) return Value();
    double d[5];
    // Arguments 1 to 5 are depth, x, y, width and height. All are converted before the name in
    // argument 0, and NaN becomes 0, so an odd value does not prevent the field.
    for (int i = 0; i < 5; ++i) {
        d[i] = vm.toNumber(a[i + 1]);
        if (std::isnan(d[i])) d[i] = 0;
    }
    DisplayNode* c = n->createTextField(vm.toString(a[0]).str(), clampInt(d[0]), d[1], d[2], d[3], d[4]);
    if (!c) return Value();
    vm.constructNode(c, nullptr);
    // Movies before SWF 8 get undefined even though the field was created, and have to reach it by
    // its name.
    return vm.swfVersion() >= 8 ? Value(vm.objectOf(c)) : Value();
}

Value mcRemove(Vm& vm, Value self, Args, Object*) {
    DisplayNode* n = selfNode(vm, self);
    if (!n) return Value();
    // Only clips at script depths can be removed (see DisplayNode::remove).
    int d = n->depth();
    if (n->parent() && d >= 0 && d < 2130690045) focusLeavesRemovedNode(vm, n);
    // The node is looked up again after the focus call, in place of reusing n, in case another
    // node or none stands behind self by then.
    if (DisplayNode* again = selfNode(vm, self)) again->remove();
    return Value();
}

Value mcSwapDepths(Vm& vm, Value self, Args a, Object*) {
    DisplayNode* n = selfNode(vm, self);
    if (!n || !a.has(0)) return Value();
    // An object must be a clip; any other object is ignored and is not converted to a depth.
    if (a[0].isObject()) {
        if (DisplayNode* o = vm.nodeOf(a[0])) n->swapDepths(o);
        return Value();
    }
    if (a[0].isUndefined()) return Value();
    if (a[0].isString()) {
        // A string is tried as a path first and as a number second: "5" swaps with a clip of that
        // name if the path finds one, and otherwise moves to depth 5. Text that is neither ends up
        // at depth 0.
        DisplayNode* o = vm.resolveTargetPath(a[0].asString(), n);
        if (o) { n->swapDepths(o); return Value(); }
    }
    n->swapDepths(toInt32(vm.toNumber(a[0])));  // NaN is depth 0
    return Value();
}

Value mcGetDepth(Vm& vm, Value self, Args, Object*) {
    DisplayNode* n = selfNode(vm, self);
    return n ? Value(static_cast<double>(n->depth())) : Value();
}

Value mcNextDepth(Vm& vm, Value self, Args, Object*) {
    DisplayNode* n = selfNode(vm, self);
    return n ? Value(static_cast<double>(n->nextHighestDepth())) : Value();
}

Value mcInstanceAtDepth(Vm& vm, Value self, Args a, Object*) {
    DisplayNode* n = selfNode(vm, self);
    if (!n || !a.has(0)) return Value();
    double d = vm.toNumber(a[0]);
    if (std::isnan(d)) return Value();
    // Fractions round down, not towards zero: 2.7 looks at depth 2 and -0.5 at depth -1.
    DisplayNode* c = n->childAtDepth(clampInt(std::floor(d)));
    return c ? Value(vm.objectOf(c)) : Value();
}

Object* rectObject(Vm& vm, const Rect& r) {
    Object* o = vm.newObject();
    vm.set(o, String("xMin"), Value(r.xMin));
    vm.set(o, String("xMax"), Value(r.xMax));
    vm.set(o, String("yMin"), Value(r.yMin));
    vm.set(o, String("yMax"), Value(r.yMax));
    return o;
}

// Serves getRect as well, so both methods return the same rectangle.
Value mcGetBounds(Vm& vm, Value self, Args a, Object*) {
    DisplayNode* n = selfNode(vm, self);
    if (!n) return Value();
    // Without an argument the bounds are in the clip's own coordinates. An object or a path picks
    // another clip's coordinates; an argument of another type, or one that finds no clip, gives
    // undefined.
    DisplayNode* space = n;
    if (a.has(0)) {
        if (a[0].isObject()) space = vm.nodeOf(a[0]);
        else if (a[0].isString()) space = vm.resolveTargetPath(a[0].asString(), n);
        else space = nullptr;
        if (!space) return Value();
    }
    return Value(rectObject(vm, n->bounds(space)));
}

Value mcHitTest(Vm& vm, Value self, Args a, Object*) {
    DisplayNode* n = selfNode(vm, self);
    if (!n) return Value(false);
    // Two or more arguments mean a point, with the third choosing the shape test; a single one
    // means another clip. A call with no argument, or with a coordinate that is NaN, answers
    // false.
    if (a.size() >= 2) {
        double x = vm.toNumber(a[0]), y = vm.toNumber(a[1]);
        if (std::isnan(x) || std::isnan(y)) return Value(false);
        return Value(n->hitTestPoint(x, y, vm.toBool(a[2])));
    }
    if (a.size() == 1) {
        String path = a[0].isObject() ? String() : vm.toString(a[0]);
        if (!a[0].isObject() && path.view().empty()) return Value(false);  // "" names no clip here
        DisplayNode* o = a[0].isObject() ? vm.nodeOf(a[0]) : vm.resolveTargetPath(path, n);
        return Value(o ? n->hitTestNode(o) : false);
    }
    return Value(false);
}

Value mcPointConvert(Vm& vm, Value self, Args a, Object* callee) {
    DisplayNode* n = selfNode(vm, self);
    Object* o = a[0].objectOrNull();
    if (!n || !o) return Value();
    // Only a point of its own numbers x and y is converted; anything else is left alone.
    String xs("x"), ys("y");
    // Inherited members do not count, and neither does a number held as text: a point with x = "5"
    // stays as it is. The result goes back into the same object and the method returns undefined.
    if (!vm.hasOwn(o, xs) || !vm.hasOwn(o, ys)) return Value();
    Value xv = vm.get(o, xs), yv = vm.get(o, ys);
    if (!xv.isNumber() || !yv.isNumber()) return Value();
    Point p{xv.asNumber(), yv.asNumber()};
    // Tag 1 marks localToGlobal, tag 0 globalToLocal.
    Point q = static_cast<FunctionObject*>(callee)->nativeTag == 1 ? n->localToGlobal(p) : n->globalToLocal(p);
    vm.set(o, String("x"), Value(q.x));
    vm.set(o, String("y"), Value(q.y));
    return Value();
}

Value mcStartDrag(Vm& vm, Value self, Args a, Object*) {
    DisplayNode* n = selfNode(vm, self);
    if (!n) return Value();
    bool lock = vm.toBool(a[0]);
    Rect r;
    // The limits count only when all four are given after the lock flag, in the order left, top,
    // right, bottom. With fewer arguments the drag is free.
    bool constrain = a.size() >= 5;
    if (constrain) {
        r.xMin = vm.toNumber(a[1]);
        r.yMin = vm.toNumber(a[2]);
        r.xMax = vm.toNumber(a[3]);
        r.yMax = vm.toNumber(a[4]);
    }
    n->startDrag(lock, constrain, r);
    return Value();
}

Value mcStopDrag(Vm& vm, Value self, Args, Object*) {
    if (auto* n = selfNode(vm, self)) n->stopDrag();
    return Value();
}

Value mcSetMask(Vm& vm, Value self, Args a, Object*) {
    DisplayNode* n = selfNode(vm, self);
    if (!n) return Value();
    // An argument that names no clip hands null to setMask, which is how setMask(null) takes a
    // mask off. The method returns true either way.
    DisplayNode* m = a[0].isObject() ? vm.nodeOf(a[0]) : (a[0].isString() ? vm.resolveTargetPath(a[0].asString(), n) : nullptr);
    n->setMask(m);
    return Value(true);
}

// Keeps the low 24 bits, so bits above the colour are dropped: 0xFF123456 gives 0x123456, and -1
// gives 0xFFFFFF.
std::uint32_t rgbArg(Vm& vm, const Value& v) { return toUint32(vm.toNumber(v)) & 0xFFFFFF; }

Value mcClear(Vm& vm, Value self, Args, Object*) { if (auto* n = selfNode(vm, self)) n->clearDrawing(); return Value(); }
Value mcLineStyle(Vm& vm, Value self, Args a, Object*) {
    DisplayNode* n = selfNode(vm, self);
    if (!n) return Value();
    LineStyle ls;
    double t = a.has(0) ? vm.toNumber(a[0]) : NAN;
    // Without a usable thickness the style means no line, and the other arguments are not looked
    // at. A thickness of 0 is a line all the same; 300 is reduced to 255.
    ls.none = !a.has(0) || a[0].isUndefined() || std::isnan(t);
    if (!ls.none) {
        ls.thickness = std::max(0.0, std::min(255.0, t));
        ls.rgb = a.has(1) ? rgbArg(vm, a[1]) : 0;
        double al = a.has(2) && !a[2].isUndefined() ? vm.toNumber(a[2]) : 100;
        // A missing or undefined alpha is 100, but one that converts to NaN is 0. The fill methods
        // treat alpha by the same rules.
        ls.alpha = std::isnan(al) ? 0 : std::max(0.0, std::min(100.0, al));
        ls.pixelHinting = vm.toBool(a[3]);
        if (a.has(4) && a[4].isString()) ls.scaleMode = a[4].asString().str();
        if (a.has(5) && a[5].isString()) ls.caps = a[5].asString().str();
        if (a.has(6) && a[6].isString()) ls.joints = a[6].asString().str();
        // A miter limit that is NaN keeps the default of LineStyle; other values are held between
        // 1 and 255.
        if (a.has(7)) { double m = vm.toNumber(a[7]); if (!std::isnan(m)) ls.miterLimit = std::max(1.0, std::min(255.0, m)); }
    }
    n->lineStyle(ls);
    return Value();
}
Value mcBeginFill(Vm& vm, Value self, Args a, Object*) {
    DisplayNode* n = selfNode(vm, self);
    if (!n) return Value();
    // A missing or undefined colour ends the current fill and starts no new one.
    if (!a.has(0) || a[0].isUndefined()) { n->endFill(); return Value(); }
    double al = a.has(1) && !a[1].isUndefined() ? vm.toNumber(a[1]) : 100;
    if (std::isnan(al)) al = 0;
    n->beginFill(rgbArg(vm, a[0]), std::max(0.0, std::min(100.0, al)));
    return Value();
}
// The arguments of beginGradientFill and lineGradientStyle: type, colors, alphas, ratios,
// matrix, then optional spreadMethod, interpolationMethod and focalPointRatio.
// A call that breaks a rule (argument count, type name, array lengths, a ratio out of 0..255)
// is ignored, as the reference player ignores it.
bool readGradient(Vm& vm, Args a, GradientFill& g) {
    // Fills g as it reads and can fail halfway, for instance at a bad ratio, so callers must use g
    // only when the result is true. The type name has to match in case as well.
    if (a.size() < 5 || a.size() > 8) return false;
    String type = vm.toString(a[0]);
    if (type.view() != "linear" && type.view() != "radial") return false;
    g.radial = type.view() == "radial";
    Object* cols = a[1].objectOrNull();
    Object* alps = a[2].objectOrNull();
    Object* rats = a[3].objectOrNull();
    Object* mat = a[4].objectOrNull();
    if (!cols || !alps || !rats || !mat) return false;
    double len = vm.toNumber(vm.get(cols, String("length")));
    if (std::isnan(len) || len <= 0) return false;
    // The three arrays must have exactly the same length; if one length is NaN the comparison
    // fails and the call is ignored.
    if (vm.toNumber(vm.get(alps, String("length"))) != len || vm.toNumber(vm.get(rats, String("length"))) != len)
        return false;
    // Only the first 15 entries are read, which also bounds the loop when a script claims a huge
    // length. A bad ratio after the fifteenth entry is not noticed.
    std::size_t count = static_cast<std::size_t>(std::min(len, 15.0));
    for (std::size_t i = 0; i < count; ++i) {
        String idx = indexName(static_cast<std::uint32_t>(i));
        g.colors.push_back(rgbArg(vm, vm.get(cols, idx)));
        double al = vm.toNumber(vm.get(alps, idx));
        g.alphas.push_back(std::isnan(al) ? 0 : std::max(0.0, std::min(100.0, al)));
        double ra = vm.toNumber(vm.get(rats, idx));
        ra = std::isnan(ra) ? 0 : std::trunc(ra);  // 255.9 is 255, -0.99 is 0
        if (ra < 0 || ra > 255) return false;
        g.ratios.push_back(ra);
    }
    Value mt = vm.get(mat, String("matrixType"));
    if (mt.isString() && mt.asString().view() == "box") {
        double w = vm.toNumber(vm.get(mat, String("w"))), h = vm.toNumber(vm.get(mat, String("h")));
        double x = vm.toNumber(vm.get(mat, String("x"))), y = vm.toNumber(vm.get(mat, String("y")));
        double r = vm.toNumber(vm.get(mat, String("r")));
        double c = mathCos(r), s = mathSin(r);
        // Scales the 1638.4-pixel gradient square to w by h, rotates it by r and moves it to the
        // middle of the box. With w = h = 163.84, r = 0, x = 10 and y = 20 the scale is 0.1 and
        // the centre lies at (91.92, 101.92).
        g.matrix[0] = c * w / 1638.4; g.matrix[1] = s * h / 1638.4;
        g.matrix[2] = -s * w / 1638.4; g.matrix[3] = c * h / 1638.4;
        g.matrix[4] = x + w / 2; g.matrix[5] = y + h / 2;
    } else if (vm.get(mat, String("tx")).isUndefined() && !vm.get(mat, String("g")).isUndefined()) {
        // The 3x3 form a..i of Flash 6 maps the unit square centred on the origin, where the
        // other forms map the 1638.4-pixel gradient square.
        const char* k9[6] = {"a", "b", "d", "e", "g", "h"};
        for (int i = 0; i < 6; ++i) g.matrix[i] = vm.toNumber(vm.get(mat, String(k9[i])));
        // Only the four scale and rotation terms are divided; g and h are the offset and stay in
        // pixels. An a of 163.84 becomes 0.1, as in the box form.
        for (int i = 0; i < 4; ++i) g.matrix[i] /= 1638.4;
    } else {
        const char* keys[6] = {"a", "b", "c", "d", "tx", "ty"};
        for (int i = 0; i < 6; ++i) g.matrix[i] = vm.toNumber(vm.get(mat, String(keys[i])));
    }
    if (a.has(5) && a[5].isString()) g.spreadMethod = a[5].asString().str();
    if (a.has(6) && a[6].isString()) g.interpolationMethod = a[6].asString().str();
    // Held between -1 and 1, with NaN read as 0: 1.5 becomes 1.
    if (a.has(7)) { double fp = vm.toNumber(a[7]); g.focalPointRatio = std::isnan(fp) ? 0 : std::max(-1.0, std::min(1.0, fp)); }
    return true;
}
Value mcBeginGradientFill(Vm& vm, Value self, Args a, Object*) {
    DisplayNode* n = selfNode(vm, self);
    if (!n) return Value();
    if (!a.has(0) || a[0].isUndefined()) { n->endFill(); return Value(); }
    GradientFill g;
    // Arguments that break a rule leave the current fill untouched, while an undefined first
    // argument has already ended it above.
    if (readGradient(vm, a, g)) n->beginGradientFill(g);
    return Value();
}
Value mcLineGradientStyle(Vm& vm, Value self, Args a, Object*) {
    DisplayNode* n = selfNode(vm, self);
    GradientFill g;
    if (n && readGradient(vm, a, g)) n->lineGradientStyle(g);
    return Value();
}
Value mcBeginBitmapFill(Vm& vm, Value self, Args a, Object*) {
    DisplayNode* n = selfNode(vm, self);
    if (!n) return Value();
    BitmapFill f;
    f.bitmap = sharedBitmapData(a[0]);
    // An argument without bitmap data is ignored and does not end the current fill, unlike an
    // undefined colour in beginFill.
    if (!f.bitmap) return Value();
    if (Object* mat = a[1].objectOrNull()) {
        const char* keys[6] = {"a", "b", "c", "d", "tx", "ty"};
        for (int i = 0; i < 6; ++i) f.matrix[i] = vm.toNumber(vm.get(mat, String(keys[i])));
    }
    // Repeat and smooth keep the defaults of BitmapFill unless a defined value is given, so
    // passing undefined for one still allows setting the other.
    if (a.has(2) && !a[2].isUndefined()) f.repeat = vm.toBool(a[2]);
    if (a.has(3) && !a[3].isUndefined()) f.smooth = vm.toBool(a[3]);
    n->beginBitmapFill(f);
    return Value();
}
Value mcMoveTo(Vm& vm, Value self, Args a, Object*) {
    DisplayNode* n = selfNode(vm, self);
    if (n && a.size() >= 2) n->moveTo(vm.toNumber(a[0]), vm.toNumber(a[1]));
    return Value();
}
Value mcLineTo(Vm& vm, Value self, Args a, Object*) {
    DisplayNode* n = selfNode(vm, self);
    if (n && a.size() >= 2) n->lineTo(vm.toNumber(a[0]), vm.toNumber(a[1]));
    return Value();
}
Value mcCurveTo(Vm& vm, Value self, Args a, Object*) {
    DisplayNode* n = selfNode(vm, self);
    if (n && a.size() >= 4) n->curveTo(vm.toNumber(a[0]), vm.toNumber(a[1]), vm.toNumber(a[2]), vm.toNumber(a[3]));
    return Value();
}
Value mcEndFill(Vm& vm, Value self, Args, Object*) { if (auto* n = selfNode(vm, self)) n->endFill(); return Value(); }

Value mcGetURL(Vm& vm, Value, Args a, Object*) {
    // Goes to the host whatever object the method is called on; self is not looked at.
    vm.host().getURL(vm.toString(a[0]).str(), vm.toString(a[1]).str(), 0);
    return Value();
}
// Stands behind the MovieClip constructor and behind loadMovie, loadVariables and unloadMovie:
// scripts can call them, nothing happens and the result is undefined.
Value mcNoop(Vm&, Value, Args, Object*) { return Value(); }
// new Button() and new TextField() make objects of a native kind in the reference player,
// though they stand for no display object: no other built-in constructor may take them over.
Value markNativeCtor(Vm& vm, Value self, Args, Object*) {
    if (Object* o = self.objectOrNull(); takesNativePart(vm, o)) o->markNative();
    return Value();
}
// Serves both getBytesLoaded and getBytesTotal, so the two are equal and a preloader that compares
// them sees a finished load. Without a stored total both are 1, which keeps loaded / total at 1
// and avoids 0 / 0.
Value mcBytes(Vm& vm, Value self, Args, Object*) {
    DisplayNode* n = selfNode(vm, self);
    if (!n) return Value();
    Value v;
    if (n->getExtra("__bytesTotal", v)) return v;
    return Value(1.0);
}
Value mcSwfVersion(Vm& vm, Value self, Args, Object*) {
    DisplayNode* n = selfNode(vm, self);
    // -1 means the receiver is no clip. A clip that reports a negative version gets that of the
    // root movie.
    if (!n) return Value(-1);
    int v = n->swfVersion();
    return Value(v < 0 ? vm.host().rootSwfVersion() : v);
}

// Methods the VM does not know are offered to the node (TextField, BitmapData hooks, ...).
Value nodeForward(Vm& vm, Value self, Args a, Object* callee) {
    DisplayNode* n = selfNode(vm, self);
    if (!n) return Value();
    Value r;
    // One function stands behind many script names. The tag given at installation is the interned
    // name, and it is turned back into text here so that the node knows which method was called.
    // If the node writes no result, the script gets undefined.
    const char* name = vm.nativeName(static_cast<FunctionObject*>(callee)->nativeTag);
    n->nativeCall(name, a.v, a.n, r);
    return r;
}

}  // namespace

namespace {

// Splits a frame reference: the clip it addresses (a "path:" prefix picks another one) and
// either a whole number (wrapping at 2^32) or a label.
enum class FrameRef { None, Number, Label };
// Returns which of the two outputs is valid: number, still counted from 1, or labelFrame, counted
// from 0. It may replace n by another clip, and n is null if the path finds none, so callers must
// not use n after None.
FrameRef parseFrameRef(Vm& vm, DisplayNode*& n, const Value& v, std::uint32_t& number, int& labelFrame) {
    if (!n) return FrameRef::None;
    // A String object names its frame by its own text: its toString is not called.
    const Value* textSource = &v;
    if (v.isObject() && v.asObject()->kind() == ObjKind::String) textSource = &static_cast<BoxObject*>(v.asObject())->value;
    String text = vm.toString(*textSource);
    std::string_view s = text.view();
    // Splits at the last colon, so "a:b:3" is the path "a:b" and frame 3. Only text is split.
    std::size_t colon = s.rfind(':');
    if (textSource->isString() && colon != std::string_view::npos) {
        n = vm.resolveTargetPath(String(s.substr(0, colon)), n);
        if (!n) return FrameRef::None;
        s = s.substr(colon + 1);
    }
    // One character that is no digit makes the whole text a label, so -3 and 3.5 are looked up as
    // labels "-3" and "3.5". Empty text is a label too. The unsigned arithmetic is what makes the
    // number wrap.
    bool digits = !s.empty();
    number = 0;
    for (char ch : s) {
        if (ch < '0' || ch > '9') {
            digits = false;
            break;
        }
        number = number * 10u + static_cast<std::uint32_t>(ch - '0');
    }
    if (digits) return FrameRef::Number;
    labelFrame = n->frameOfLabel(s);
    return labelFrame >= 0 ? FrameRef::Label : FrameRef::None;
}

}  // namespace

bool gotoTarget(Vm& vm, DisplayNode*& n, const Value& v, int& frame) {
    std::uint32_t number = 0;
    switch (parseFrameRef(vm, n, v, number, frame)) {
    case FrameRef::Number:
        // Frames count from 1 in scripts, so 0 names none; 4294967296 wraps to 0 and is refused as
        // well.
        if (number == 0) return false;
        // Limited before the cast so that large numbers stay positive: 4294967295 becomes index
        // 2147483646.
        frame = static_cast<int>(std::min<std::uint32_t>(number, 0x7fffffffu)) - 1;
        return true;
    // The label's index is already in frame, which was passed as the labelFrame output.
    case FrameRef::Label: return true;
    default: return false;
    }
}

bool frameLoadedFor(Vm& vm, DisplayNode* n, const Value& v) {
    std::uint32_t number = 0;
    int frame = -1;
    switch (parseFrameRef(vm, n, v, number, frame)) {
    case FrameRef::Number: {
        // The 0-based index as a 32-bit integer: 2147483649 wraps below zero (loaded).
        std::int64_t i = static_cast<std::int32_t>(number - 1u);
        // Frame 0 becomes index -1 and so counts as loaded, whereas gotoTarget refuses it.
        return i < 0 || n->isFrameLoaded(static_cast<int>(i));
    }
    case FrameRef::Label: return n->isFrameLoaded(frame);
    default: return true;  // names no frame: nothing to wait for
    }
}

// Builds the three prototypes and stores them in vm.protos, where clipPrototype finds them. It has
// to run before the first movie clip is bound, because a clip takes its prototype at binding and
// there is no substitute for a missing protos.movieClip.
void installMovieClip(Vm& vm) {
    Object* g = vm.global();
    Object* mcProto = vm.newObject();
    vm.protos.movieClip = mcProto;
    FunctionObject* mc = makeClass(vm, g, "MovieClip", mcNoop, nullptr, mcProto);
    (void)mc;
    struct M { const char* name; NativeFn fn; int tag; };
    // The third column becomes nativeTag, by which mcGoto and mcPointConvert tell apart the two
    // methods they each serve.
    const M methods[] = {
        {"play", mcPlay, 0}, {"stop", mcStop, 0}, {"nextFrame", mcNextFrame, 0}, {"prevFrame", mcPrevFrame, 0},
        {"gotoAndPlay", mcGoto, 1}, {"gotoAndStop", mcGoto, 0},
        {"duplicateMovieClip", mcDuplicate, 0}, {"attachMovie", mcAttachMovie, 0},
        {"createEmptyMovieClip", mcCreateEmpty, 0}, {"createTextField", mcCreateTextField, 0},
        {"removeMovieClip", mcRemove, 0}, {"swapDepths", mcSwapDepths, 0}, {"getDepth", mcGetDepth, 0},
        {"getNextHighestDepth", mcNextDepth, 0}, {"getInstanceAtDepth", mcInstanceAtDepth, 0},
        {"getBounds", mcGetBounds, 0}, {"getRect", mcGetBounds, 0}, {"hitTest", mcHitTest, 0},
        {"localToGlobal", mcPointConvert, 1}, {"globalToLocal", mcPointConvert, 0},
        {"startDrag", mcStartDrag, 0}, {"stopDrag", mcStopDrag, 0}, {"setMask", mcSetMask, 0},
        {"clear", mcClear, 0}, {"lineStyle", mcLineStyle, 0}, {"beginFill", mcBeginFill, 0},
        {"beginGradientFill", mcBeginGradientFill, 0}, {"beginBitmapFill", mcBeginBitmapFill, 0},
        {"lineGradientStyle", mcLineGradientStyle, 0}, {"moveTo", mcMoveTo, 0}, {"lineTo", mcLineTo, 0},
        {"curveTo", mcCurveTo, 0}, {"endFill", mcEndFill, 0}, {"getURL", mcGetURL, 0},
        {"loadMovie", mcNoop, 0}, {"loadVariables", mcNoop, 0}, {"unloadMovie", mcNoop, 0},
        {"getBytesLoaded", mcBytes, 0}, {"getBytesTotal", mcBytes, 0}, {"getSWFVersion", mcSwfVersion, 0},
    };
    for (auto& m : methods) {
        auto* f = vm.newNative(m.fn, 0, nullptr, m.tag);
        vm.define(mcProto, m.name, Value(f), DontEnum);
    }
    // Forwarded to DisplayNode::nativeCall.
    for (const char* name : {"attachBitmap", "attachAudio",
                             "getTextSnapshot", "setScale9Grid"}) {
        // The interned name serves as the tag, and nodeForward reads it back to learn which method
        // was called.
        auto* f = vm.newNative(nodeForward, 0, nullptr, vm.internNativeName(name));
        vm.define(mcProto, name, Value(f), DontEnum);
    }
    // Methods that later players added are hidden from older movies (hasOwnProperty
    // still sees them).
    const std::pair<const char*, std::uint16_t> later[] = {
        {"createEmptyMovieClip", Version6}, {"createTextField", Version6}, {"setMask", Version6},
        {"clear", Version6}, {"lineStyle", Version6}, {"beginFill", Version6}, {"beginGradientFill", Version6},
        {"moveTo", Version6}, {"lineTo", Version6}, {"curveTo", Version6}, {"endFill", Version6},
        {"attachAudio", Version6}, {"getNextHighestDepth", Version7}, {"getInstanceAtDepth", Version7},
        {"getTextSnapshot", Version7}, {"beginBitmapFill", Version8}, {"lineGradientStyle", Version8},
        {"getRect", Version8}, {"attachBitmap", Version8}, {"setScale9Grid", Version8}};
    // Runs after the definitions above because it only adds flags to properties that already
    // exist; a name not found on the prototype is passed over.
    for (const auto& [name, flag] : later)
        if (Property* p = mcProto->props().find(name, true)) p->flags |= flag;

    // Button and TextField: their own prototypes; methods go to the node.
    Object* btnProto = vm.newObject();
    vm.protos.button = btnProto;
    makeClass(vm, g, "Button", markNativeCtor, nullptr, btnProto);
    // getDepth works for buttons and text fields as it stands, since it asks nothing of the node
    // but its depth.
    vm.define(btnProto, "getDepth", Value(vm.newNative(mcGetDepth)), DontEnum);
    Object* tfProto = vm.newObject();
    vm.protos.textField = tfProto;
    FunctionObject* tf = makeClass(vm, g, "TextField", markNativeCtor, nullptr, tfProto);
    vm.define(tfProto, "getDepth", Value(vm.newNative(mcGetDepth)), DontEnum);
    // A text field is removed by the same code as a clip, with the same second lookup and the same
    // handling of focus.
    vm.define(tfProto, "removeTextField", Value(vm.newNative(mcRemove)), DontEnum);
    vm.define(tfProto, "swapDepths", Value(vm.newNative(mcSwapDepths)), DontEnum);
    for (const char* name : {"setTextFormat", "getTextFormat", "setNewTextFormat", "getNewTextFormat",
                             "replaceSel", "replaceText", "getLineMetrics", "getLineOffset", "getLineText",
                             "getLineLength", "getLineIndexAtPoint", "getCharBoundaries", "getCharIndexAtPoint",
                             "getFirstCharInParagraph", "getParagraphLength", "getFontList"}) {
        auto* f = vm.newNative(nodeForward, 0, nullptr, vm.internNativeName(name));
        vm.define(tfProto, name, Value(f), DontEnum);
    }
    (void)tf;
}

}  // namespace avm1
