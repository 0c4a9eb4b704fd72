// The Sound object: plays exported sounds for a target clip and sets the levels of the sounds
// of that clip (or of the whole movie for new Sound() without a target). Everything reaches the
// player's sound engine through Host::sound(); without one the object keeps its levels and
// plays nothing. loadSound never fetches anything (a movie never reaches files or the network):
// it fails, with onLoad(false) once the frame's scripts have run.
#include <climits>
#include <cstdlib>
#include <cmath>
#include <string>

#include "avm1/builtins.h"
#include "avm1/convert.h"
#include "avm1/host.h"
#include "avm1/sound_control.h"
#include "avm1/vm.h"

namespace avm1 {

namespace {

// The Sound object's own state. A target given as a path is found again on each use, relative
// to the timeline that made the Sound, as the reference player does: a clip made after the
// Sound is found, a renamed one is not. A clip given as an object is followed as such.
class SoundObject : public NativeObject {
public:
    using NativeObject::NativeObject;
    const char* nativeClass() const override { return "Sound"; }

    bool hasTarget = false;
    bool badTarget = false;  // an object that is no clip: the Sound never finds its target
    Value targetClip;   // a clip object, or undefined
    String targetPath;  // else the path, relative to basePath
    String basePath;
    int sound = -1;                   // attached sound, -1 for none
    SoundControl::VoiceId voice = 0;  // the last instance start() made
    double lastPositionMs = 0;

    bool getNative(Vm& vm, const String& name, Value& out) override;
    void trace(Marker& m) override {
        NativeObject::trace(m);
        m.mark(targetClip);
    }
};

// Sound objects with a playing voice, by voice id: a garbage collection root.
constexpr const char* kVoicesRoot = "Sound.voices";

SoundObject* soundOf(const Value& self) {
    Object* o = nativeSelf(self.objectOrNull());
    if (!o) return nullptr;
    return dynamic_cast<SoundObject*>(o);
}

// The target clip; `found` is false when the Sound has a target that does not exist now.
DisplayNode* targetOf(Vm& vm, SoundObject& s, bool& found) {
    found = true;
    if (!s.hasTarget) return nullptr;
    if (s.badTarget) {
        found = false;
        return nullptr;
    }
    DisplayNode* n = nullptr;
    if (s.targetClip.isObject()) n = vm.nodeOf(s.targetClip);
    else n = vm.resolveTargetPath(s.targetPath, vm.resolveTargetPath(s.basePath, nullptr));
    found = n != nullptr;
    return n;
}

// Numbers as setVolume and setPan take them: truncated towards zero; NaN and values outside
// 32 bits give the lowest integer, as the x86 conversion the reference player uses does. A
// missing argument is 0.
std::int32_t truncatedArg(Vm& vm, Args a, std::size_t i) {
    if (!a.has(i)) return 0;
    double d = vm.toNumber(a[i]);
    if (std::isnan(d) || d >= 2147483648.0 || d <= -2147483649.0) return INT_MIN;
    return static_cast<std::int32_t>(d);
}

double positionOf(Vm& vm, SoundObject& s) {
    SoundControl* sc = vm.host().sound();
    if (sc && s.voice) {
        double p = sc->positionMs(s.voice);
        if (p >= 0) s.lastPositionMs = p;
    }
    return s.lastPositionMs;
}

double durationOf(Vm& vm, const SoundObject& s) {
    SoundControl* sc = vm.host().sound();
    return sc ? sc->durationMs(s.sound) : 0;
}

bool SoundObject::getNative(Vm& vm, const String& name, Value& out) {
    if (sound < 0) return false;
    if (name.view() == "duration") {
        out = Value(durationOf(vm, *this));
        return true;
    }
    if (name.view() == "position") {
        out = Value(positionOf(vm, *this));
        return true;
    }
    return false;
}

Value soundCtor(Vm& vm, Value self, Args a, Object*) {
    // Run on a plain object (super() in a subclass) the sound becomes its native part.
    Object* host = self.objectOrNull();
    bool part = takesNativePart(vm, host);
    Object* proto = vm.protos.sound;
    if (host && !part) proto = host->proto();
    auto* s = vm.make<SoundObject>(proto);
    if (part) host->setNativePart(s);
    vm.define(s, "checkPolicyFile", Value(false), DontEnum);
    if (a.has(0) && !a[0].isNullish()) {
        if (a[0].isObject()) {
            s->hasTarget = true;
            if (vm.nodeOf(a[0])) s->targetClip = a[0];
            else s->badTarget = true;
        } else {
            s->hasTarget = true;
            s->targetPath = vm.toString(a[0]);
            if (DisplayNode* base = vm.currentTarget()) s->basePath = vm.targetPath(base);
        }
    }
    return part ? self : Value(s);
}

Value soundAttach(Vm& vm, Value self, Args a, Object*) {
    SoundObject* s = soundOf(self);
    SoundControl* sc = vm.host().sound();
    if (!s || !sc || !a.has(0)) return Value();
    bool found = true;
    targetOf(vm, *s, found);
    if (!found) return Value();
    int id = sc->exportedSound(vm.toString(a[0]).str());
    if (id < 0) return Value();
    s->sound = id;
    s->voice = 0;
    s->lastPositionMs = 0;
    return Value();
}

Value soundStart(Vm& vm, Value self, Args a, Object*) {
    SoundObject* s = soundOf(self);
    SoundControl* sc = vm.host().sound();
    if (!s || !sc || s->sound < 0) return Value();
    bool found = true;
    DisplayNode* target = targetOf(vm, *s, found);
    if (!found) return Value();
    double offset = a.has(0) ? vm.toNumber(a[0]) : 0;
    if (!(offset > 0)) offset = 0;
    double loops = a.has(1) ? vm.toNumber(a[1]) : 1;
    int loopCount = std::isnan(loops) || loops < 1 ? 1 : loops > 32767 ? 32767 : static_cast<int>(loops);
    SoundControl::VoiceId v = sc->start(s->sound, target, offset, loopCount);
    if (!v) return Value();
    s->voice = v;
    s->lastPositionMs = 0;
    // Kept alive while it plays, so that its onSoundComplete can run.
    Object*& voices = vm.namedRoots[kVoicesRoot];
    if (!voices) voices = vm.newObject();
    vm.define(voices, String(std::to_string(v).c_str()), Value(s), 0);
    return Value();
}

Value soundStop(Vm& vm, Value self, Args a, Object*) {
    SoundObject* s = soundOf(self);
    SoundControl* sc = vm.host().sound();
    if (!s || !sc) return Value();
    bool found = true;
    DisplayNode* target = targetOf(vm, *s, found);
    if (!found) return Value();
    if (a.has(0)) {
        int id = sc->exportedSound(vm.toString(a[0]).str());
        if (id >= 0) sc->stopSound(id);
        return Value();
    }
    sc->stopTarget(target);
    return Value();
}

// Levels: every Sound object of one target shares them, so they live with the engine.
template <class F>
Value withLevels(Vm& vm, Value self, F&& change) {
    SoundObject* s = soundOf(self);
    SoundControl* sc = vm.host().sound();
    if (!s || !sc) return Value();
    bool found = true;
    DisplayNode* target = targetOf(vm, *s, found);
    if (!found) return Value();
    SoundControl::Levels l = sc->levels(target);
    if (change(l)) sc->setLevels(target, l);
    return Value();
}

// The pan the reference player reports for a pair of levels.
std::int32_t wrap32(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }
std::int64_t magnitude(std::int32_t v) { return v < 0 ? -std::int64_t(v) : std::int64_t(v); }
std::int32_t panOf(const SoundControl::Levels& l) {
    if (l.ll == 100) return wrap32(magnitude(l.rr) - 100);
    return wrap32(100 - magnitude(l.ll));
}

Value soundGetVolume(Vm& vm, Value self, Args, Object*) {
    Value r;
    withLevels(vm, self, [&](SoundControl::Levels& l) { r = Value(l.volume); return false; });
    return r;
}
Value soundSetVolume(Vm& vm, Value self, Args a, Object*) {
    std::int32_t v = truncatedArg(vm, a, 0);
    return withLevels(vm, self, [&](SoundControl::Levels& l) { l.volume = v; return true; });
}
Value soundGetPan(Vm& vm, Value self, Args, Object*) {
    Value r;
    withLevels(vm, self, [&](SoundControl::Levels& l) { r = Value(panOf(l)); return false; });
    return r;
}
Value soundSetPan(Vm& vm, Value self, Args a, Object*) {
    std::int32_t p = truncatedArg(vm, a, 0);
    return withLevels(vm, self, [&](SoundControl::Levels& l) {
        // A positive pan lowers the left level, a negative one the right; the cross levels stay.
        if (p >= 0) {
            l.ll = wrap32(std::int64_t(100) - p);
            l.rr = 100;
        } else {
            l.ll = 100;
            l.rr = wrap32(std::int64_t(100) + p);
        }
        return true;
    });
}
Value soundGetTransform(Vm& vm, Value self, Args, Object*) {
    Value r;
    withLevels(vm, self, [&](SoundControl::Levels& l) {
        Object* o = vm.newObject();
        vm.define(o, "ll", Value(l.ll), 0);
        vm.define(o, "lr", Value(l.lr), 0);
        vm.define(o, "rr", Value(l.rr), 0);
        vm.define(o, "rl", Value(l.rl), 0);
        r = Value(o);
        return false;
    });
    return r;
}
Value soundSetTransform(Vm& vm, Value self, Args a, Object*) {
    Object* t = a.has(0) ? a[0].objectOrNull() : nullptr;
    if (!t) return Value();
    return withLevels(vm, self, [&](SoundControl::Levels& l) {
        // Only the object's own properties count; each is converted as a 32-bit integer.
        auto take = [&](const char* name, std::int32_t& field) {
            if (!t->props().find(name, vm.caseSensitive())) return;
            field = toInt32(vm.toNumber(vm.get(t, String(name))));
        };
        take("ll", l.ll);
        take("lr", l.lr);
        take("rl", l.rl);
        take("rr", l.rr);
        return true;
    });
}

Value soundGetDuration(Vm& vm, Value self, Args, Object*) {
    SoundObject* s = soundOf(self);
    if (!s || s->sound < 0) return Value();
    return Value(durationOf(vm, *s));
}
Value soundGetPosition(Vm& vm, Value self, Args, Object*) {
    SoundObject* s = soundOf(self);
    if (!s || s->sound < 0) return Value();
    return Value(positionOf(vm, *s));
}
// Sounds are never loaded: the movie may not reach files or the network. The load fails as an
// unreachable file would: onLoad(false) comes after the scripts of the frame.
constexpr const char* kFailedLoadsRoot = "Sound.failedLoads";
constexpr const char* kDeliveringRoot = "Sound.delivering";
Value soundLoad(Vm& vm, Value self, Args, Object*) {
    SoundObject* s = soundOf(self);
    if (!s) return Value();
    Object*& failed = vm.namedRoots[kFailedLoadsRoot];
    if (!failed) failed = vm.newObject();
    if (failed->props().size() < 1024)
        vm.define(failed, String(std::to_string(failed->props().size()).c_str()), Value(s), 0);
    return Value();
}
Value soundNothing(Vm&, Value, Args, Object*) { return Value(); }

}  // namespace

void installSound(Vm& vm) {
    Object* sp = vm.newObject();
    vm.protos.sound = sp;
    makeClass(vm, vm.global(), "Sound", soundCtor, soundCtor, sp);
    struct M { const char* name; NativeFn fn; };
    const M methods[] = {
        {"getPan", soundGetPan},           {"getTransform", soundGetTransform}, {"getVolume", soundGetVolume},
        {"setPan", soundSetPan},           {"setTransform", soundSetTransform}, {"setVolume", soundSetVolume},
        {"stop", soundStop},               {"attachSound", soundAttach},        {"start", soundStart},
        {"getDuration", soundGetDuration}, {"setDuration", soundNothing},       {"getPosition", soundGetPosition},
        {"setPosition", soundNothing},     {"loadSound", soundLoad},            {"getBytesLoaded", soundNothing},
        {"getBytesTotal", soundNothing},
    };
    for (const M& m : methods) vm.defineNative(sp, m.name, m.fn);
}

void deliverSoundEvents(Vm& vm) {
    auto loads = vm.namedRoots.find(kFailedLoadsRoot);
    if (loads != vm.namedRoots.end() && loads->second) {
        // Still a root while the handlers run; loads they ask for fail a frame later.
        Object* failed = loads->second;
        vm.namedRoots.erase(loads);
        vm.namedRoots[kDeliveringRoot] = failed;
        std::vector<Object*> sounds;
        failed->props().forEach([&](Property& p) {
            if (Object* o = p.value.objectOrNull()) sounds.push_back(o);
        });
        for (Object* o : sounds) vm.callMethodIfExists(o, String("onLoad"), {Value(false)});
        vm.namedRoots.erase(kDeliveringRoot);
    }
    auto it = vm.namedRoots.find(kVoicesRoot);
    if (it == vm.namedRoots.end() || !it->second) return;
    SoundControl* sc = vm.host().sound();
    if (!sc) return;
    Object* voices = it->second;
    std::vector<SoundControl::VoiceId> done = sc->takeCompleted();
    for (SoundControl::VoiceId v : done) {
        String key(std::to_string(v).c_str());
        Property* p = voices->props().find(key.view(), true);
        if (!p) continue;
        Value target = p->value;
        voices->props().remove(p);
        SoundObject* s = soundOf(target);
        if (!s) continue;
        if (s->voice == v) s->lastPositionMs = durationOf(vm, *s);
        vm.callMethodIfExists(s, String("onSoundComplete"), {});
    }
    // Forget the voices that were stopped rather than played out.
    std::vector<Property*> gone;
    voices->props().forEach([&](Property& p) {
        SoundObject* s = soundOf(p.value);
        const std::string& name = p.name.str();
        SoundControl::VoiceId v = static_cast<SoundControl::VoiceId>(std::strtoul(name.c_str(), nullptr, 10));
        if (!s || sc->positionMs(v) < 0) gone.push_back(&p);
    });
    for (Property* p : gone) voices->props().remove(p);
}

}  // namespace avm1
