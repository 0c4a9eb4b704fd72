// Selection: which text field, button or clip has the keyboard focus. The headless player and
// the screensaver never move the focus themselves, so it changes only through setFocus; the
// focus events (onKillFocus, onSetFocus and Selection's onSetFocus broadcast) follow it at
// once, the roll over and out of buttons and clips after the running actions.
#include "avm1/builtins.h"
#include "avm1/convert.h"
#include "avm1/geom.h"

namespace avm1 {

namespace {

// The focused object, kept as its script object so that a removed clip is noticed.
class FocusState : public NativeObject {
public:
    using NativeObject::NativeObject;
    const char* nativeClass() const override { return "Selection"; }
    Value focus;  // a clip or text field object, or null
    bool seenVisible = false;  // the focused object has been visible since it took the focus
    void trace(Marker& m) override {
        Object::trace(m);
        m.mark(focus);
    }
};

FocusState& focusState(Vm& vm) {
    auto it = vm.namedRoots.find("selection.focus");
    if (it != vm.namedRoots.end()) return *static_cast<FocusState*>(it->second);
    auto* st = vm.make<FocusState>(nullptr);
    st->focus = Value::null();
    vm.namedRoots["selection.focus"] = st;
    return *st;
}

DisplayNode* focusedNode(Vm& vm) {
    FocusState& st = focusState(vm);
    DisplayNode* n = st.focus.isObject() ? vm.nodeOf(st.focus) : nullptr;
    // Hiding the focused object takes the focus away; an object focused while hidden keeps
    // it until it has been shown.
    if (n) {
        bool visible = n->getNumber(ClipProp::Visible) != 0;
        if (visible) st.seenVisible = true;
        else if (st.seenVisible) n = nullptr;
    }
    if (!n) st.focus = Value::null();
    return n;
}

// Text fields and buttons take the focus; clips when they act as buttons or ask for it.
bool focusable(Vm& vm, DisplayNode* n) {
    if (!n) return false;
    if (n->kind() == NodeKind::TextField || n->kind() == NodeKind::Button) return true;
    Object* o = vm.objectOf(n);
    if (!o) return false;
    // A clip with button handlers takes it whatever focusEnabled says.
    for (const char* h : {"onPress", "onRelease", "onReleaseOutside", "onRollOver", "onRollOut", "onDragOver",
                          "onDragOut"}) {
        Value f = vm.get(o, String(h));
        if (f.isObject() && f.asObject()->isFunction()) return true;
    }
    return vm.toBool(vm.get(o, String("focusEnabled")));
}

// Text fields take the focus without rolling over.
bool rollsWithFocus(DisplayNode* n) {
    return n && (n->kind() == NodeKind::Button || n->kind() == NodeKind::MovieClip);
}

Value selGetFocus(Vm& vm, Value, Args, Object*) {
    DisplayNode* n = focusedNode(vm);
    return n ? Value(vm.targetPath(n)) : Value::null();
}

Value selSetFocus(Vm& vm, Value self, Args a, Object*) {
    // Exactly one argument: a call with more changes nothing and fails.
    if (a.size() != 1) return Value(false);
    DisplayNode* target = nullptr;
    if (!a[0].isNullish()) {
        target = vm.nodeOf(a[0]);
        if (!target && a[0].isString()) target = vm.resolveTargetPath(a[0].asString(), vm.currentTarget());
        if (!focusable(vm, target)) return Value(false);
    }
    DisplayNode* old = focusedNode(vm);
    // A button or clip rolls over when it takes the focus and out when it loses it; focusing
    // it again rolls it out and over again, without the focus events.
    if (rollsWithFocus(old)) vm.host().queueHandler(old, "onRollOut");
    if (rollsWithFocus(target)) vm.host().queueHandler(target, "onRollOver");
    if (old == target) return Value(true);
    Value oldObj = old ? Value(vm.objectOf(old)) : Value::null();
    Value newObj = target ? Value(vm.objectOf(target)) : Value::null();
    focusState(vm).focus = newObj;
    focusState(vm).seenVisible = target && target->getNumber(ClipProp::Visible) != 0;
    if (target && target->kind() == NodeKind::TextField) {
        Value ignored;
        target->nativeCall("\x01focus", nullptr, 0, ignored);  // a focused field selects all its text
    }
    if (old) vm.callMethodIfExists(oldObj.asObject(), String("onKillFocus"), {newObj});
    if (target) vm.callMethodIfExists(newObj.asObject(), String("onSetFocus"), {oldObj});
    Value args[3] = {Value("onSetFocus"), oldObj, newObj};
    vm.callMethod(self, String("broadcastMessage"), Args{args, 3});
    return Value(true);
}

// The selection of the focused text field, as the field reports it: [begin, end, caret]
// (-1 each until a script sets a selection); -1 without a focused field.
Value selIndex(Vm& vm, Value, Args, Object* fn) {
    DisplayNode* n = focusedNode(vm);
    if (!n || n->kind() != NodeKind::TextField) return Value(-1);
    Value r;
    if (!n->nativeCall("\x01selection", nullptr, 0, r)) return Value(-1);
    Object* arr = r.objectOrNull();
    if (!arr || arr->kind() != ObjKind::Array) return Value(-1);
    int which = static_cast<FunctionObject*>(fn)->nativeTag;
    return static_cast<ArrayObject*>(arr)->at(vm, static_cast<std::uint32_t>(which));
}
// setSelection(begin, end): a call with any other number of arguments changes nothing, except
// that movies after version 8 may leave out the end (the end of the text).
Value selSetSelection(Vm& vm, Value, Args a, Object*) {
    bool counts = a.size() == 2 || (a.size() == 1 && vm.swfVersion() > 8);
    DisplayNode* n = counts ? focusedNode(vm) : nullptr;
    if (n && n->kind() == NodeKind::TextField) {
        Value ignored;
        n->nativeCall("\x01setSelection", a.v, a.n, ignored);
    }
    return Value();
}

}  // namespace

void focusLeavesRemovedNode(Vm& vm, DisplayNode* n) {
    if (!n || vm.namedRoots.find("selection.focus") == vm.namedRoots.end()) return;
    DisplayNode* f = focusedNode(vm);
    DisplayNode* p = f;
    for (int guard = 0; p && p != n && guard < 10000; ++guard) p = p->parent();
    if (!f || p != n) return;
    Value old(vm.objectOf(f));
    focusState(vm).focus = Value::null();
    Value sel = vm.get(vm.global(), String("Selection"));
    if (!sel.isObject()) return;
    Value args[3] = {Value("onSetFocus"), old, Value::null()};
    vm.callMethod(sel, String("broadcastMessage"), Args{args, 3});
}

void installSelection(Vm& vm) {
    Object* sel = vm.newObject();
    sel->setProtoReadOnly(true);
    vm.define(vm.global(), "Selection", Value(sel), DontEnum);
    vm.initBroadcaster(sel);
    vm.defineNative(sel, "getFocus", selGetFocus);
    vm.defineNative(sel, "setFocus", selSetFocus);
    vm.define(sel, "getBeginIndex", Value(vm.newNative(selIndex, 0, nullptr, 0)), DontEnum);
    vm.define(sel, "getEndIndex", Value(vm.newNative(selIndex, 0, nullptr, 1)), DontEnum);
    vm.define(sel, "getCaretIndex", Value(vm.newNative(selIndex, 0, nullptr, 2)), DontEnum);
    vm.defineNative(sel, "setSelection", selSetSelection);
}

}  // namespace avm1
