// Objects that describe the player and its input: Key, Mouse, Stage, System (capabilities,
// security), SharedObject (kept in memory), Selection; Sound lives in sound.cpp.
#include <cctype>
#include <cmath>

#include "avm1/builtins.h"
#include "avm1/convert.h"
#include "avm1/sound_control.h"
#include "avm1/geom.h"

namespace avm1 {

namespace {

// A missing argument, or one that is not a number, gives false without asking the host.
Value keyIsDown(Vm& vm, Value, Args a, Object*) {
    double k = argNumber(vm, a, 0, NAN);
    if (std::isnan(k)) return Value(false);
    return Value(vm.host().isKeyDown(clampInt(k)));
}
// Answers false for every key, CAPSLOCK included.
Value keyIsToggled(Vm&, Value, Args, Object*) { return Value(false); }
Value keyGetCode(Vm& vm, Value, Args, Object*) { return Value(vm.host().lastKeyCode()); }
Value keyGetAscii(Vm& vm, Value, Args, Object*) { return Value(vm.host().lastKeyAscii()); }

// show and hide return the fixed numbers 1 and 0, whatever the pointer's state was before.
Value mouseShow(Vm& vm, Value, Args, Object*) { vm.host().setMouseVisible(true); return Value(1); }
Value mouseHide(Vm& vm, Value, Args, Object*) { vm.host().setMouseVisible(false); return Value(0); }

// Stage properties are virtual (addProperty style getters and setters). The scale mode and
// alignment a script set are kept here and passed on to the host.
class StageState : public NativeObject {
public:
    using NativeObject::NativeObject;
    const char* nativeClass() const override { return "Stage"; }
    // Tested by exact text against "noScale", so stageSet stores only the four canonical
    // spellings, never the script's own.
    std::string scaleMode = "showAll";
    std::string align;
};

// Creates the state on first use from the host's current values. After that scripts read this
// copy, so a change made only on the host's side would not show up in Stage.scaleMode or
// Stage.align.
StageState& stageState(Vm& vm) {
    auto it = vm.namedRoots.find("stage.state");
    // The cast relies on nothing else being stored under this key.
    if (it != vm.namedRoots.end()) return *static_cast<StageState*>(it->second);
    auto* st = vm.make<StageState>(nullptr);
    st->scaleMode = vm.host().stageScaleMode();
    st->align = vm.host().stageAlign();
    vm.namedRoots["stage.state"] = st;
    return *st;
}

// Stage.align keeps the letters L, T, R and B it finds, in that order, whatever else the
// string holds.
std::string normalizeAlign(std::string_view s) {
    // Flags drop duplicates and fix the order: "rtl" gives "LTR". Words are read letter by letter,
    // so "bottom" gives "TB" because of its t.
    bool l = false, t = false, r = false, b = false;
    for (char c : s) {
        switch (c) {
            case 'l': case 'L': l = true; break;
            case 't': case 'T': t = true; break;
            case 'r': case 'R': r = true; break;
            case 'b': case 'B': b = true; break;
            default: break;
        }
    }
    std::string out;
    if (l) out += 'L';
    if (t) out += 'T';
    if (r) out += 'R';
    if (b) out += 'B';
    return out;
}

Value stageGet(Vm& vm, Value, Args, Object* callee) {
    StageState& st = stageState(vm);
    bool noScale = st.scaleMode == "noScale";
    // One getter serves six properties. The tag given to virtualProp picks the case, so these
    // numbers must match those in installSystemObjects.
    switch (static_cast<FunctionObject*>(callee)->nativeTag) {
        // Under "noScale" scripts see the size of the viewport; in the other modes they see the
        // stage's own size.
        case 0: return Value(noScale ? vm.host().viewportWidth() : vm.host().stageWidth());
        case 1: return Value(noScale ? vm.host().viewportHeight() : vm.host().stageHeight());
        case 2: return Value(st.scaleMode);
        case 3: return Value(st.align);
        case 4: return Value(true);  // showMenu
        case 5: return Value("normal");  // displayState
    }
    return Value();
}
Value stageSet(Vm& vm, Value self, Args a, Object* callee) {
    StageState& st = stageState(vm);
    // Tags 4 and 5 have no case, so assignments to showMenu and displayState are accepted and
    // ignored, and their getters go on giving the fixed values.
    switch (static_cast<FunctionObject*>(callee)->nativeTag) {
        case 2: {
            String m = vm.toString(a[0]);
            std::string mode = "showAll";  // anything unknown means the default
            for (const char* ok : {"showAll", "noBorder", "exactFit", "noScale"})
                if (equalsIgnoreCase(m.view(), ok)) mode = ok;
            // Setting the current mode again stops here, so neither the host nor the listeners are
            // told.
            if (mode == st.scaleMode) break;
            // Worked out before st.scaleMode is overwritten, because it needs both the old and the
            // new mode. Only a move into or out of "noScale" changes what stageGet reports, and
            // only if the sizes differ: a 550x400 stage in an 800x600 viewport goes from width 550
            // to 800.
            bool resized = (mode == "noScale" || st.scaleMode == "noScale") &&
                           (vm.host().viewportWidth() != vm.host().stageWidth() ||
                            vm.host().viewportHeight() != vm.host().stageHeight());
            st.scaleMode = mode;
            vm.host().setStageScaleMode(mode);
            // The stage's size as scripts see it changed: listeners hear onResize.
            if (resized) {
                // Sent after the state and the host are updated, so a listener that reads
                // Stage.width gets the new size.
                Value ev("onResize");
                vm.callMethod(self, String("broadcastMessage"), Args{&ev, 1});
            }
            break;
        }
        case 3:
            // The normalised letters are both kept and passed on, so a script that sets "TL" reads
            // back "LT".
            st.align = normalizeAlign(vm.toString(a[0]).view());
            vm.host().setStageAlign(st.align);
            break;
    }
    return Value();
}

// Adds a property that runs native code when used. The tag goes on both the getter and the setter,
// which is how a function shared by several properties knows which one was touched. With a null
// set, no setter is attached.
void virtualProp(Vm& vm, Object* o, const char* name, NativeFn get, NativeFn set, int tag) {
    Property& p = o->props().add(String(name), Value(), DontEnum);
    p.getter = vm.newNative(get, 0, nullptr, tag);
    if (set) {
        Object* s = vm.newNative(set, 0, nullptr, tag);
        // Found again by name, so this write does not rely on p still being valid after the second
        // function is made.
        Property* pp = o->props().find(name, true);
        pp->setter = s;
    }
}

// ---- SharedObject: data lives in memory for the run of the movie -----------------------------

Value soGetLocal(Vm& vm, Value, Args a, Object*) {
    String name = vm.toString(a[0]);
    // An empty name gives null and registers nothing.
    if (name.empty()) return Value::null();
    // The second argument is part of the key: getLocal("save", "/") uses "SharedObject:save@/" and
    // getLocal("save") uses "SharedObject:save@", so the two calls give separate objects.
    std::string key = "SharedObject:" + name.str() + "@" + (a.has(1) ? vm.toString(a[1]).str() : std::string());
    auto it = vm.namedRoots.find(key);
    // Later calls get the same object back, so data written through one reference is seen through
    // the others.
    if (it != vm.namedRoots.end()) return Value(it->second);
    // The prototype is looked up at call time. If a script has removed the class, the object falls
    // back to the plain Object prototype and lacks flush, getSize and clear.
    Object* cls = vm.get(vm.global(), String("SharedObject")).objectOrNull();
    Object* proto = cls ? vm.get(cls, String("prototype")).objectOrNull() : nullptr;
    Object* so = vm.make<ScriptObject>(proto ? proto : vm.protos.object, ObjKind::Plain);
    vm.define(so, "data", Value(vm.newObject()), DontDelete);
    vm.namedRoots[key] = so;
    return Value(so);
}
// With the data held only in memory there is nothing to write, so this reports success at once.
Value soFlush(Vm&, Value, Args, Object*) { return Value(true); }
Value soGetSize(Vm& vm, Value self, Args, Object*) {
    Object* o = self.objectOrNull();
    if (!o) return Value(0);
    Object* d = vm.get(o, String("data")).objectOrNull();
    // Not a byte count: 1 when data has at least one enumerable property, otherwise 0.
    return Value(d && !vm.enumerate(d).empty() ? 1.0 : 0.0);
}
Value soClear(Vm& vm, Value self, Args, Object*) {
    Object* o = self.objectOrNull();
    // Puts in a new data object. A script that kept a reference to the old one goes on editing a
    // detached object. The shared object itself stays registered, so getLocal still returns it.
    if (o) vm.define(o, "data", Value(vm.newObject()), DontDelete);
    return Value();
}

// A shared stub for calls that must report failure; here it answers Product.launch and
// Product.download.
Value selectionFalse(Vm&, Value, Args, Object*) { return Value(false); }

// Also used for ordinary methods that do nothing, such as System.setClipboard, which then return
// the object they were called on.
Value noopCtor(Vm&, Value self, Args, Object*) { return self; }
Value returnNothing(Vm&, Value, Args, Object*) { return Value(); }

const char* const kPlayerVersion = "WIN 9,0,124,0";

// System.capabilities.serverString: the capabilities in the short form players send to servers.
std::string serverString(Vm& vm, Object* caps) {
    // A capability that is not set reads as undefined and so comes out as "f".
    auto flag = [&](const char* name) { return vm.toBool(vm.get(caps, String(name))) ? "t" : "f"; };
    auto esc = [](const std::string& s) {
        std::string out;
        // The unsigned type matters: a negative char would be undefined behaviour in std::isalnum,
        // and c >> 4 would index outside the hex digits.
        for (unsigned char c : s) {
            if (std::isalnum(c) || c == '.' || c == '-' || c == '_') out += static_cast<char>(c);
            else {
                const char* hex = "0123456789ABCDEF";
                // Other bytes become '%' and two hex digits, high half first: "WIN 9,0,124,0" is
                // sent as "WIN%209%2C0%2C124%2C0".
                out += '%';
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
        return out;
    };
    auto str = [&](const char* name) { return esc(vm.toString(vm.get(caps, String(name))).str()); };
    // Field order and names are fixed here, while the values are read back from caps. AR is the
    // exception: it is a constant and does not follow pixelAspectRatio.
    std::string s = std::string("A=") + flag("hasAudio") + "&SA=" + flag("hasStreamingAudio") + "&SV=" +
                    flag("hasStreamingVideo") + "&EV=" + flag("hasEmbeddedVideo") + "&MP3=" + flag("hasMP3") +
                    "&AE=" + flag("hasAudioEncoder") + "&VE=" + flag("hasVideoEncoder") + "&ACC=" +
                    flag("hasAccessibility") + "&PR=" + flag("hasPrinting") + "&SP=" + flag("hasScreenPlayback") +
                    "&SB=" + flag("hasScreenBroadcast") + "&DEB=" + flag("isDebugger") + "&V=" + str("version") +
                    "&M=" + str("manufacturer") + "&R=" + str("screenResolutionX") + "x" + str("screenResolutionY") +
                    "&DP=" + str("screenDPI") + "&COL=" + str("screenColor") + "&AR=1.0&OS=" + str("os") + "&L=" +
                    str("language") + "&IME=" + flag("hasIME") + "&PT=" + str("playerType") + "&AVD=" +
                    flag("avHardwareDisable") + "&LFD=" + flag("localFileReadDisable") + "&WD=" +
                    flag("windowlessDisable") + "&TLS=" + flag("hasTLS");
    return s;
}

// No domain is recorded: the result only says whether at least one argument was passed.
Value securityAllowDomain(Vm&, Value, Args a, Object*) { return Value(a.size() > 0); }

// A movie played from a file: SWF 8 and later files are in the local sandbox their
// FileAttributes ask for; older ones are trusted.
Value securitySandboxType(Vm& vm, Value, Args, Object*) {
    // The lowest attribute bit is tested before the version, so a file with it set gets
    // "localWithNetwork" whatever its version.
    if (vm.host().movieFileAttributes() & 1) return Value("localWithNetwork");
    return Value(vm.host().rootSwfVersion() < 8 ? "localTrusted" : "localWithFile");
}

Value productCtor(Vm& vm, Value self, Args a, Object*) {
    Object* o = self.objectOrNull();
    // The name is stored as given, without conversion to text. Without an argument the property is
    // not created here.
    if (o && a.has(0)) vm.set(o, String("name"), a[0]);
    if (o) o->setProtoReadOnly(true);
    return Value();
}

}  // namespace

void installSystemObjects(Vm& vm) {
    Object* g = vm.global();
    // Key
    // Key, Mouse and the other singletons come with a read-only __proto__.
    Object* key = vm.newObject();
    key->setProtoReadOnly(true);
    vm.define(g, "Key", Value(key), DontEnum);
    // Must run before the loop below, which flags the listener members found on key and silently
    // skips those that are absent.
    vm.initBroadcaster(key);
    // Key listeners came with SWF 6 movies.
    for (const char* n : {"addListener", "removeListener", "broadcastMessage", "_listeners"})
        if (Property* p = key->props().find(n, true)) p->flags |= Version6;
    vm.defineNative(key, "isDown", keyIsDown);
    vm.defineNative(key, "isToggled", keyIsToggled);
    vm.defineNative(key, "getCode", keyGetCode);
    vm.defineNative(key, "getAscii", keyGetAscii);
    struct K { const char* n; int c; };
    // These are the numbers scripts hand to isDown: Key.isDown(Key.LEFT) asks the host about 37.
    const K keys[] = {{"BACKSPACE", 8}, {"CAPSLOCK", 20}, {"CONTROL", 17}, {"DELETEKEY", 46}, {"DOWN", 40},
                      {"END", 35}, {"ENTER", 13}, {"ESCAPE", 27}, {"HOME", 36}, {"INSERT", 45}, {"LEFT", 37},
                      {"PGDN", 34}, {"PGUP", 33}, {"RIGHT", 39}, {"SHIFT", 16}, {"SPACE", 32}, {"TAB", 9},
                      {"UP", 38}, {"ALT", 18}};
    // ReadOnly and DontDelete keep scripts from changing or removing the constants.
    for (auto& k : keys) vm.define(key, k.n, Value(k.c), DontEnum | DontDelete | ReadOnly);

    // Mouse
    Object* mouse = vm.newObject();
    mouse->setProtoReadOnly(true);
    vm.define(g, "Mouse", Value(mouse), DontEnum);
    vm.initBroadcaster(mouse);
    vm.defineNative(mouse, "show", mouseShow);
    vm.defineNative(mouse, "hide", mouseHide);

    // Stage
    Object* stage = vm.newObject();
    vm.define(g, "Stage", Value(stage), DontEnum);
    vm.initBroadcaster(stage);
    // Width and height get no setter. The last argument is the tag that stageGet and stageSet
    // switch on.
    virtualProp(vm, stage, "width", stageGet, nullptr, 0);
    virtualProp(vm, stage, "height", stageGet, nullptr, 1);
    virtualProp(vm, stage, "scaleMode", stageGet, stageSet, 2);
    virtualProp(vm, stage, "align", stageGet, stageSet, 3);
    virtualProp(vm, stage, "showMenu", stageGet, stageSet, 4);
    virtualProp(vm, stage, "displayState", stageGet, stageSet, 5);

    // System
    Object* sys = vm.newObject();
    vm.define(g, "System", Value(sys), DontEnum);
    Object* caps = vm.newObject();
    vm.define(sys, "capabilities", Value(caps), DontEnum);
    // A Windows Flash Player 9 as an ActiveX control, with no camera, microphone or printer.
    struct C { const char* n; Value v; };
    // serverString looks up most of these by name, so renaming an entry also changes that string.
    const C capsList[] = {
        {"avHardwareDisable", Value(true)}, {"hasAccessibility", Value(false)}, {"hasAudio", Value(true)},
        {"hasAudioEncoder", Value(false)}, {"hasEmbeddedVideo", Value(true)}, {"hasIME", Value(false)},
        {"hasMP3", Value(true)}, {"hasPrinting", Value(false)}, {"hasScreenBroadcast", Value(false)},
        {"hasScreenPlayback", Value(false)}, {"hasStreamingAudio", Value(true)}, {"hasStreamingVideo", Value(false)},
        {"hasTLS", Value(false)}, {"hasVideoEncoder", Value(false)}, {"isDebugger", Value(false)},
        {"language", Value("en")}, {"localFileReadDisable", Value(true)}, {"manufacturer", Value("Adobe Windows")},
        {"os", Value("Windows XP")}, {"pixelAspectRatio", Value(1)}, {"playerType", Value("ActiveX")},
        {"screenColor", Value("color")}, {"screenDPI", Value(72)}, {"screenResolutionX", Value(1024)},
        {"screenResolutionY", Value(768)}, {"version", Value(kPlayerVersion)}, {"windowlessDisable", Value(false)}};
    // With no flags set, the capabilities show up in for..in loops and scripts may overwrite them.
    for (auto& c : capsList) vm.define(caps, c.n, c.v, 0);
    // Has to follow the loop, because serverString reads the finished table. The text is built
    // once, so later changes to a capability do not reach it.
    vm.define(caps, "serverString", Value(serverString(vm, caps)), 0);
    Object* security = vm.newObject();
    vm.define(sys, "security", Value(security), DontEnum);
    vm.defineNative(security, "allowDomain", securityAllowDomain);
    vm.defineNative(security, "allowInsecureDomain", securityAllowDomain);
    // The call is accepted and has no effect; no policy file is fetched.
    vm.defineNative(security, "loadPolicyFile", noopCtor);
    // The getter runs on each read and there is no setter. Its tag is unused, since the function
    // serves one property.
    virtualProp(vm, security, "sandboxType", securitySandboxType, nullptr, 0);
    // The starting value depends on the movie: true from SWF 7 on, false before.
    vm.define(sys, "exactSettings", Value(vm.swfVersion() >= 7), Version6);
    FunctionObject* product = makeClass(vm, sys, "Product", productCtor, nullptr);
    Object* productProto = vm.get(product, String("prototype")).objectOrNull();
    // Launching or downloading other programs is never done.
    vm.defineNative(productProto, "launch", selectionFalse);
    vm.defineNative(productProto, "download", selectionFalse);
    vm.define(sys, "useCodepage", Value(false), 0);
    vm.defineNative(sys, "setClipboard", noopCtor);
    vm.defineNative(sys, "showSettings", noopCtor);

    // SharedObject
    Object* soProto = vm.newObject();
    // soProto is made first and handed to makeClass, so methods added to it below are the ones
    // soGetLocal's objects inherit. The constructor does nothing; usable instances, with their
    // data object, come from getLocal.
    FunctionObject* so = makeClass(vm, g, "SharedObject", returnNothing, nullptr, soProto);
    vm.defineNative(so, "getLocal", soGetLocal);
    vm.defineNative(soProto, "flush", soFlush);
    vm.defineNative(soProto, "getSize", soGetSize);
    vm.defineNative(soProto, "clear", soClear);

    // Sound and Selection have their own installers, but they are run from here, so one call to
    // installSystemObjects covers them too.
    installSound(vm);

    installSelection(vm);
}

}  // namespace avm1
