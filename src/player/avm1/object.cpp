/*
 * Stores an object's properties in insertion order, finds them by name, and marks for the garbage
 * collector what an object refers to. Lookups scan the slots while there are few and probe a hash
 * index once there are more. Removal only marks a slot dead; a later add() may compact the slots
 * and rebuild the index, so a Property pointer must not be used after an add().
 */
#include "avm1/object.h"

#include "avm1/case_fold.h"
#include "avm1/vm.h"

namespace avm1 {

// Each version bit that is set can hide the property on its own, so Version6 | Version8 shows it
// from version 8 on.
bool propertyVisible(std::uint16_t f, int v) {
    if ((f & (1 << 8)) && v == 6) return false;  // a flag that hides only from SWF 6 movies
    if ((f & Version6) && v < 6) return false;
    if ((f & Version7) && v < 7) return false;
    if ((f & Version8) && v < 8) return false;
    if ((f & Version9) && v < 9) return false;
    if ((f & Version10) && v < 10) return false;
    return true;
}

static constexpr std::size_t kLinearLimit = 8;

Property* PropertyMap::find(std::string_view name, bool cs) {
    if (index_.empty()) {
        for (auto& p : slots_) {
            if (!p.alive) continue;
            if (cs ? p.name.view() == name : equalsIgnoreCase(p.name.view(), name)) return &p;
        }
        return nullptr;
    }
    // The index size is a power of two, so the mask replaces a modulo. At most half the entries
    // are used, so each probe ends at an empty one.
    std::size_t mask = index_.size() - 1;
    std::size_t i = foldHash(name) & mask;
    Property* ciMatch = nullptr;
    for (;;) {
        std::int32_t k = index_[i];
        if (k < 0) break;
        Property& p = slots_[static_cast<std::size_t>(k)];
        if (p.alive) {
            if (p.name.view() == name) return &p;
            // Only remembered, because an exact match further along the probe wins.
            if (!cs && !ciMatch && equalsIgnoreCase(p.name.view(), name)) ciMatch = &p;
        }
        i = (i + 1) & mask;
    }
    if (ciMatch) {
        // Return the earliest case-insensitive match, as a linear search would.
        for (auto& p : slots_)
            if (p.alive && equalsIgnoreCase(p.name.view(), name)) return &p;
    }
    return nullptr;
}

Property& PropertyMap::add(const String& name, const Value& v, std::uint16_t flags) {
    if (slots_.size() > 16 && live_ * 2 < slots_.size()) rebuild();
    Property p;
    p.name = name;
    p.value = v;
    p.flags = flags;
    // Pointers into slots_ must stay valid while a caller holds one: callers only keep them
    // across add() when they re-find, so growth is fine here.
    slots_.push_back(std::move(p));
    ++live_;
    if (slots_.size() > kLinearLimit) {
        // Nine live slots get 64 entries, so growth alone forces the next rebuild at slot 33.
        if (index_.empty() || slots_.size() * 2 > index_.size()) rebuild();
        else {
            std::size_t mask = index_.size() - 1;
            std::size_t i = foldHash(name.view()) & mask;
            while (index_[i] >= 0) i = (i + 1) & mask;
            index_[i] = static_cast<std::int32_t>(slots_.size() - 1);
        }
    }
    return slots_.back();
}

// The slot keeps its place because index_ stores slot positions; find() and forEach() skip it.
void PropertyMap::remove(Property* p) {
    if (!p || !p->alive) return;
    p->alive = false;
    p->value = Value();
    p->getter = p->setter = nullptr;
    --live_;
    // Compaction waits for the next add(), so that callers may remove several properties
    // they hold pointers to.
}

void PropertyMap::rebuild() {
    std::vector<Property> kept;
    kept.reserve(live_);
    for (auto& p : slots_) if (p.alive) kept.push_back(std::move(p));
    slots_ = std::move(kept);
    index_.clear();
    if (slots_.size() <= kLinearLimit) return;
    std::size_t cap = 16;
    while (cap < slots_.size() * 4) cap <<= 1;
    index_.assign(cap, -1);
    std::size_t mask = cap - 1;
    for (std::size_t k = 0; k < slots_.size(); ++k) {
        std::size_t i = foldHash(slots_[k].name.view()) & mask;
        while (index_[i] >= 0) i = (i + 1) & mask;
        index_[i] = static_cast<std::int32_t>(k);
    }
}

std::vector<Watcher>& Object::ensureWatchers() {
    if (!watchers_) watchers_ = std::make_unique<std::vector<Watcher>>();
    return *watchers_;
}

// An object reachable only through a field that is not marked here could be collected while still
// in use.
void Object::trace(Marker& m) {
    m.mark(proto_);
    props_.forEach([&](const Property& p) {
        m.mark(p.value);
        m.mark(p.getter);
        m.mark(p.setter);
    });
    if (watchers_)
        for (auto& w : *watchers_) { m.mark(w.callback); m.mark(w.userData); }
    if (interfaces_)
        for (auto* o : *interfaces_) m.mark(o);
    m.mark(native_);
}

std::size_t Object::footprint() const { return 64 + props_.size() * sizeof(Property); }

static const Value kUndefined;
// Returns a reference, so the undefined for a missing argument has to be a static value that
// outlives the call.
const Value& Args::operator[](std::size_t i) const { return i < n ? v[i] : kUndefined; }

void FunctionObject::trace(Marker& m) {
    Object::trace(m);
    m.mark(scope);
    m.mark(definedTarget);
}

}  // namespace avm1
