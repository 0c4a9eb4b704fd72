// Array objects and Array.prototype.
#include <algorithm>
#include <cmath>

#include "avm1/builtins.h"
#include "avm1/convert.h"

namespace avm1 {

Value ScriptObject::at(Vm& vm, std::uint32_t i) {
    const Property* p = props_.find(indexName(i).view(), true);
    if (!p) return proto_ ? vm.get(proto_, indexName(i)) : Value();
    if (p->isVirtual()) return vm.get(this, indexName(i));
    return p->value;
}

void ScriptObject::put(Vm& vm, std::uint32_t i, const Value& v) {
    String n = indexName(i);
    if (Property* p = props_.find(n.view(), true)) {
        if (!p->isVirtual()) {
            if (!(p->flags & ReadOnly)) p->value = v;
            if (i >= length) length = i + 1;
            return;
        }
        vm.set(this, n, v);
        return;
    }
    vm.chargeMemory(sizeof(Property) + 16);
    props_.add(n, v, 0);
    if (i >= length) length = i + 1;
}

void ScriptObject::setLength(Vm& vm, double d) {
    (void)vm;
    if (std::isnan(d) || d < 0) return;
    if (d > 4294967295.0) d = 4294967295.0;
    std::uint32_t nl = static_cast<std::uint32_t>(d);
    if (nl < length) {
        std::vector<Property*> doomed;
        props_.forEach([&](Property& p) {
            std::uint32_t idx;
            if (arrayIndex(p.name.view(), idx) && idx >= nl) doomed.push_back(&p);
        });
        for (auto* p : doomed) props_.remove(p);
    }
    length = nl;
}

// Arrays only; String objects' length is in string.cpp.
bool arrayGetNative(Vm& vm, std::uint32_t length, const String& name, Value& out) {
    if (vm.caseSensitive() ? name.view() == "length" : equalsIgnoreCase(name.view(), "length")) {
        out = Value(static_cast<double>(length));
        return true;
    }
    return false;
}

bool ScriptObject::setNative(Vm& vm, const String& name, const Value& v) {
    if (kind_ == ObjKind::Plain) return Object::setNative(vm, name, v);
    if (kind_ != ObjKind::Array) return false;
    if (vm.caseSensitive() ? name.view() == "length" : equalsIgnoreCase(name.view(), "length")) {
        setLength(vm, vm.toNumber(v));
        return true;
    }
    std::uint32_t idx;
    if (arrayIndex(name.view(), idx)) {
        vm.chargeMemory(sizeof(Property) + name.size());
        props_.add(name, v, 0);
        if (idx >= length) length = idx + 1;
        return true;
    }
    return false;
}

namespace {

ArrayObject* selfArray(const Value& self) {
    Object* o = self.objectOrNull();
    return o && o->kind() == ObjKind::Array ? static_cast<ArrayObject*>(o) : nullptr;
}

// Elements of any array-like object.
std::vector<Value> elementsOf(Vm& vm, Object* o) {
    std::vector<Value> out;
    if (!o) return out;
    std::uint32_t len;
    if (o->kind() == ObjKind::Array) len = static_cast<ArrayObject*>(o)->length;
    else {
        double d = vm.toNumber(vm.get(o, String("length")));
        len = std::isnan(d) || d < 0 ? 0 : static_cast<std::uint32_t>(std::min(d, 4294967295.0));
    }
    vm.chargeMemory(static_cast<std::size_t>(len) * sizeof(Value));
    out.reserve(len);
    if (o->kind() == ObjKind::Array) {
        auto* a = static_cast<ArrayObject*>(o);
        for (std::uint32_t i = 0; i < len; ++i) out.push_back(a->at(vm, i));
    } else {
        for (std::uint32_t i = 0; i < len; ++i) out.push_back(vm.get(o, indexName(i)));
    }
    return out;
}

void assign(Vm& vm, ArrayObject* a, const std::vector<Value>& v) {
    a->setLength(vm, 0);
    for (std::uint32_t i = 0; i < v.size(); ++i) a->put(vm, i, v[i]);
    a->length = static_cast<std::uint32_t>(v.size());
}

// Removes the element properties of an array (its other properties stay). DontDelete
// elements survive, keeping their place in the enumeration order.
void clearElements(ArrayObject* arr, std::uint32_t keep = 0xFFFFFFFFu) {
    std::vector<Property*> doomed;
    arr->props().forEach([&](Property& p) {
        std::uint32_t idx;
        if (arrayIndex(p.name.view(), idx) && idx != keep && !(p.flags & DontDelete)) doomed.push_back(&p);
    });
    for (auto* p : doomed) arr->props().remove(p);
}

// Array(n) is n empty slots; any other arguments are the elements.
void fillFromArgs(Vm& vm, ArrayObject* arr, Args a) {
    if (a.size() == 1 && a[0].isNumber()) {
        double n = a[0].asNumber();
        if (n >= 0 && n <= 4294967295.0 && std::floor(n) == n) arr->length = static_cast<std::uint32_t>(n);
        else if (!(n >= 0)) arr->length = 0;
        return;
    }
    for (std::size_t i = 0; i < a.size(); ++i) arr->put(vm, static_cast<std::uint32_t>(i), a[i]);
}

Value arrayConstruct(Vm& vm, Value, Args a, Object*) {
    ArrayObject* arr = vm.newArray();
    fillFromArgs(vm, arr, a);
    return Value(arr);
}

// Run on a plain object (super() in a subclass) Array makes it an array in place.
Value arrayCall(Vm& vm, Value self, Args a, Object* callee) {
    ScriptObject* o = takesNativeKind(vm, self.objectOrNull());
    if (!o) return arrayConstruct(vm, self, a, callee);
    o->becomeArray();
    fillFromArgs(vm, o, a);
    return self;
}

String joinValues(Vm& vm, const std::vector<Value>& v, const String& sep) {
    std::string s;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i) s += sep.view();
        s += vm.toString(v[i]).view();
        if (s.size() > vm.limits().maxHeapBytes / 4) vm.abort("memory limit");
    }
    return String(std::move(s));
}

// join and toString read an array's own elements only: a hole is empty even when the
// prototype chain or __resolve would give it a value.
std::vector<Value> ownElementsOf(Vm& vm, Object* o) {
    if (!o || o->kind() != ObjKind::Array) return elementsOf(vm, o);
    auto* a = static_cast<ArrayObject*>(o);
    std::vector<Value> out;
    vm.chargeMemory(static_cast<std::size_t>(a->length) * sizeof(Value));
    out.reserve(a->length);
    for (std::uint32_t i = 0; i < a->length; ++i) {
        const Property* p = a->props().find(indexName(i).view(), true);
        out.push_back(!p ? Value() : p->isVirtual() ? vm.get(a, indexName(i)) : p->value);
    }
    return out;
}

Value arrayJoin(Vm& vm, Value self, Args a, Object*) {
    Object* o = self.objectOrNull();
    if (!o) return Value();
    String sep = a.has(0) && !a[0].isUndefined() ? vm.toString(a[0]) : String(",");
    return Value(joinValues(vm, ownElementsOf(vm, o), sep));
}

Value arrayToString(Vm& vm, Value self, Args, Object*) {
    Object* o = self.objectOrNull();
    if (!o) return Value();
    return Value(joinValues(vm, ownElementsOf(vm, o), String(",")));
}

Value arrayPush(Vm& vm, Value self, Args a, Object*) {
    ArrayObject* arr = selfArray(self);
    if (!arr) return Value();
    for (std::size_t i = 0; i < a.size(); ++i) arr->put(vm, arr->length, a[i]);
    return Value(static_cast<double>(arr->length));
}

// Array methods applied to other objects (Array.prototype.shift.call(o)) work on o's
// "length" and index properties. Moving an element deletes the target property and sets it
// again, so moved elements go to the end of the enumeration order; the length property is
// left as it was.
struct ArrayLike {
    Vm& vm;
    Object* o;
    std::uint32_t length() {
        double d = vm.toNumber(vm.get(o, String("length")));
        if (!(d > 0)) return 0;
        return static_cast<std::uint32_t>(std::min(d, 4294967295.0));
    }
    Value at(std::uint32_t i) { return vm.get(o, indexName(i)); }
    void move(std::uint32_t i, const Value& v) {
        vm.step();
        String n = indexName(i);
        vm.remove(o, n);
        vm.set(o, n, v);
    }
    std::vector<Value> values(std::uint32_t n) {
        vm.chargeMemory(static_cast<std::size_t>(n) * sizeof(Value));
        std::vector<Value> v;
        v.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) v.push_back(at(i));
        return v;
    }
};

Value genericPop(Vm& vm, Object* o) {
    ArrayLike a{vm, o};
    std::uint32_t n = a.length();
    if (n == 0) return Value();
    Value v = a.at(n - 1);
    vm.remove(o, indexName(n - 1));
    return v;
}

Value genericShift(Vm& vm, Object* o) {
    ArrayLike a{vm, o};
    std::uint32_t n = a.length();
    if (n == 0) return Value();
    std::vector<Value> v = a.values(n);
    for (std::uint32_t i = 1; i < n; ++i) a.move(i - 1, v[i]);
    return v[0];
}

Value genericUnshift(Vm& vm, Object* o, Args args) {
    ArrayLike a{vm, o};
    std::uint32_t n = a.length();
    auto k = static_cast<std::uint32_t>(args.size());
    std::vector<Value> v = a.values(n);
    for (std::uint32_t i = n; i-- > 0;) a.move(i + k, v[i]);
    for (std::uint32_t i = 0; i < k; ++i) a.move(i, args[i]);
    return Value(static_cast<double>(n) + k);
}

Value genericReverse(Vm& vm, Object* o) {
    ArrayLike a{vm, o};
    std::uint32_t n = a.length();
    std::vector<Value> v = a.values(n);
    for (std::uint32_t i = 0; i < n / 2; ++i) {
        a.move(i, v[n - 1 - i]);
        a.move(n - 1 - i, v[i]);
    }
    return Value(o);
}

Value arrayPop(Vm& vm, Value self, Args, Object*) {
    ArrayObject* arr = selfArray(self);
    if (!arr && self.isObject()) return genericPop(vm, self.asObject());
    if (!arr || arr->length == 0) return Value();
    // pop takes the stored element without asking a getter that addProperty put there.
    const Property* p = arr->props().find(indexName(arr->length - 1).view(), true);
    Value v = p && p->isVirtual() ? p->value : arr->at(vm, arr->length - 1);
    arr->setLength(vm, arr->length - 1);
    return v;
}

Value arrayShift(Vm& vm, Value self, Args, Object*) {
    ArrayObject* arr = selfArray(self);
    if (!arr && self.isObject()) return genericShift(vm, self.asObject());
    if (!arr || arr->length == 0) return Value();
    std::vector<Value> v = elementsOf(vm, arr);
    Value first = v.front();
    v.erase(v.begin());
    assign(vm, arr, v);
    return first;
}

Value arrayUnshift(Vm& vm, Value self, Args a, Object*) {
    ArrayObject* arr = selfArray(self);
    if (!arr && self.isObject()) return genericUnshift(vm, self.asObject(), a);
    if (!arr) return Value();
    std::vector<Value> v = elementsOf(vm, arr);
    std::uint32_t n = arr->length;
    std::uint32_t k = static_cast<std::uint32_t>(a.size());
    clearElements(arr);
    // Moved elements are re-added from the top down, then the new ones.
    for (std::uint32_t i = n; i-- > 0;) arr->put(vm, i + k, v[i]);
    for (std::uint32_t i = 0; i < k; ++i) arr->put(vm, i, a[i]);
    arr->length = n + k;
    return Value(static_cast<double>(arr->length));
}

Value arrayReverse(Vm& vm, Value self, Args, Object*) {
    ArrayObject* arr = selfArray(self);
    if (!arr && self.isObject()) return genericReverse(vm, self.asObject());
    if (!arr) return Value();
    std::vector<Value> v = elementsOf(vm, arr);
    std::uint32_t n = arr->length;
    // The reference player keeps the middle element and re-adds the others pair by pair,
    // which decides the for..in order afterwards.
    std::uint32_t middle = (n & 1) ? n / 2 : 0xFFFFFFFFu;
    clearElements(arr, middle);
    for (std::uint32_t i = 0; i < n / 2; ++i) {
        std::uint32_t j = n - 1 - i;
        arr->put(vm, i, v[j]);
        arr->put(vm, j, v[i]);
    }
    arr->length = n;
    return self;
}

double clampIndex(double d, double len) {
    if (std::isnan(d)) return 0;
    d = std::trunc(d);
    if (d < 0) d = std::max(0.0, len + d);
    return std::min(d, len);
}

Value arraySlice(Vm& vm, Value self, Args a, Object*) {
    Object* o = self.objectOrNull();
    if (!o) return Value();
    std::vector<Value> v = elementsOf(vm, o);
    double len = static_cast<double>(v.size());
    double s = a.has(0) ? clampIndex(vm.toNumber(a[0]), len) : 0;
    double e = a.has(1) && !a[1].isUndefined() ? clampIndex(vm.toNumber(a[1]), len) : len;
    std::vector<Value> out;
    for (double i = s; i < e; ++i) out.push_back(v[static_cast<std::size_t>(i)]);
    return Value(vm.newArray(std::move(out)));
}

Value arraySplice(Vm& vm, Value self, Args a, Object*) {
    ArrayObject* arr = selfArray(self);
    Object* other = arr ? nullptr : self.objectOrNull();
    if ((!arr && !other) || !a.has(0) || a[0].isUndefined()) return Value();
    std::vector<Value> v = arr ? elementsOf(vm, arr) : ArrayLike{vm, other}.values(ArrayLike{vm, other}.length());
    double len = static_cast<double>(v.size());
    std::size_t start = static_cast<std::size_t>(clampIndex(vm.toNumber(a[0]), len));
    std::size_t count = v.size() - start;
    if (a.has(1)) {
        // An undefined or negative count makes splice do nothing and return undefined.
        if (a[1].isUndefined()) return Value();
        double c = vm.toNumber(a[1]);
        if (c < 0) return Value();
        if (std::isnan(c)) c = 0;
        count = static_cast<std::size_t>(std::min(c, static_cast<double>(v.size() - start)));
    }
    std::vector<Value> removed(v.begin() + static_cast<std::ptrdiff_t>(start),
                               v.begin() + static_cast<std::ptrdiff_t>(start + count));
    v.erase(v.begin() + static_cast<std::ptrdiff_t>(start), v.begin() + static_cast<std::ptrdiff_t>(start + count));
    if (a.size() > 2) v.insert(v.begin() + static_cast<std::ptrdiff_t>(start), a.v + 2, a.v + a.n);
    if (arr) {
        assign(vm, arr, v);
    } else {
        // On other objects the elements are set in place and the length updated; index
        // properties past the new length stay.
        for (std::uint32_t i = 0; i < v.size(); ++i) {
            vm.step();
            vm.set(other, indexName(i), v[i]);
        }
        vm.set(other, String("length"), Value(static_cast<double>(v.size())));
    }
    return Value(vm.newArray(std::move(removed)));
}

Value arrayConcat(Vm& vm, Value self, Args a, Object*) {
    Object* o = self.objectOrNull();
    if (!o) return Value();
    std::vector<Value> v = elementsOf(vm, o);
    for (std::size_t i = 0; i < a.size(); ++i) {
        Object* x = a[i].objectOrNull();
        if (x && x->kind() == ObjKind::Array) {
            auto more = elementsOf(vm, x);
            v.insert(v.end(), more.begin(), more.end());
        } else {
            v.push_back(a[i]);
        }
        vm.chargeMemory(0);
    }
    return Value(vm.newArray(std::move(v)));
}

enum SortFlag { CaseInsensitive = 1, Descending = 2, UniqueSort = 4, ReturnIndexedArray = 8, Numeric = 16 };

// The reference player's quicksort, reproduced exactly because movies see its order of
// equal elements and the sequence of comparator calls: the first element of a partition is
// the pivot, the left scan passes elements that sort before it, the right scan passes the
// others, and after a swap both scans look again at the swapped elements. less(p, x) is
// cmp(pivot, x) > 0. Every scan is bounded by its partition, so an inconsistent comparator
// still ends; the work is at most quadratic and each comparison is charged to the script's
// instruction budget by the caller.
template <class Cmp>
void referenceQuickSort(std::vector<std::size_t>& a, Cmp cmp) {
    if (a.size() < 2) return;
    std::vector<std::pair<std::size_t, std::size_t>> work;  // inclusive ranges still to sort
    work.emplace_back(0, a.size() - 1);
    while (!work.empty()) {
        auto [lo, hi] = work.back();
        work.pop_back();
        if (hi <= lo) continue;
        std::size_t pivot = a[lo];
        std::size_t i = lo + 1, j = hi;
        for (;;) {
            while (i < j && cmp(pivot, a[i]) > 0) ++i;
            while (j > lo && cmp(pivot, a[j]) <= 0) --j;
            if (i >= j) break;
            std::swap(a[i], a[j]);
        }
        std::swap(a[lo], a[j]);
        // The left part is sorted first; the larger part waits on the stack, whose depth
        // therefore stays small only on average, but it holds at most n ranges.
        if (j + 1 < hi) work.emplace_back(j + 1, hi);
        if (j > lo + 1) work.emplace_back(lo, j - 1);
    }
}

std::uint32_t nextCodePoint(std::string_view s, std::size_t& i) {
    std::uint32_t cp = firstCodePoint(s.substr(i));
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    return cp;
}

std::uint32_t foldCase(std::uint32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    return c;
}

int compareStrings(std::string_view a, std::string_view b, bool ci) {
    if (!ci) return a < b ? -1 : (a > b ? 1 : 0);
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        std::uint32_t x = foldCase(nextCodePoint(a, i)), y = foldCase(nextCodePoint(b, j));
        if (x != y) return x < y ? -1 : 1;
    }
    bool ae = i >= a.size(), be = j >= b.size();
    return ae && be ? 0 : (ae ? -1 : 1);
}

int compareValues(Vm& vm, const Value& a, const Value& b, int flags) {
    if (flags & Numeric) {
        if (a.isNumber() && b.isNumber()) {
            double x = a.asNumber(), y = b.asNumber();
            if (std::isnan(x) || std::isnan(y)) return std::isnan(x) ? (std::isnan(y) ? 0 : 1) : -1;
            return x < y ? -1 : (x > y ? 1 : 0);
        }
    }
    String sa = vm.toString(a), sb = vm.toString(b);
    return compareStrings(sa.view(), sb.view(), flags & CaseInsensitive);
}

// Sorts values; cmp(a, b) < 0 when a comes first. Returns false when UNIQUESORT found equals.
template <class Cmp>
Value sortWith(Vm& vm, Object* arr, const std::vector<Value>& v, int flags, Cmp cmp) {
    std::vector<std::size_t> idx(v.size());
    for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = i;
    bool dup = false;
    referenceQuickSort(idx, [&](std::size_t x, std::size_t y) {
        vm.step();
        int c = cmp(v[x], v[y]);
        if (c == 0) dup = true;
        return c;
    });
    // DESCENDING reverses the ascending order, which decides where equal elements go.
    if (flags & Descending) std::reverse(idx.begin(), idx.end());
    if ((flags & UniqueSort) && dup) return Value(0);
    if (flags & ReturnIndexedArray) {
        std::vector<Value> out;
        for (auto i : idx) out.push_back(Value(static_cast<double>(i)));
        return Value(vm.newArray(std::move(out)));
    }
    // Only the places whose value changes are written: a hole that stays undefined stays a
    // hole, and a comparator that emptied the array finds it empty when nothing moved.
    for (std::uint32_t i = 0; i < idx.size(); ++i) {
        const Value& now = v[idx[i]];
        if (idx[i] == i || vm.strictEquals(now, v[i])) continue;
        if (arr->kind() == ObjKind::Array) {
            static_cast<ArrayObject*>(arr)->put(vm, i, now);
        } else {
            // Any object with a length sorts too; a written element becomes its newest property.
            String n = indexName(i);
            vm.remove(arr, n);
            vm.set(arr, n, now);
        }
    }
    // Only an array gets itself back.
    return arr->kind() == ObjKind::Array ? Value(arr) : Value();
}

// The elements of an object that is no array, read without __resolve (a missing length
// or element is undefined).
std::vector<Value> plainElementsOf(Vm& vm, Object* o) {
    double d = vm.toNumber(vm.getProperty(o, String("length"), false));
    std::uint32_t len = std::isnan(d) || d < 0 ? 0 : static_cast<std::uint32_t>(std::min(d, 4294967295.0));
    vm.chargeMemory(static_cast<std::size_t>(len) * sizeof(Value));
    std::vector<Value> out;
    out.reserve(len);
    for (std::uint32_t i = 0; i < len; ++i) out.push_back(vm.getProperty(o, indexName(i), false));
    return out;
}

Value arraySort(Vm& vm, Value self, Args a, Object*) {
    Object* arr = self.objectOrNull();
    if (!arr || arr->kind() == ObjKind::Clip) return Value();
    std::vector<Value> v = arr->kind() == ObjKind::Array ? elementsOf(vm, arr) : plainElementsOf(vm, arr);
    Value fn;
    int flags = 0;
    if (a.has(0)) {
        // sort(compare), sort(flags), sort(compare, flags); anything else does nothing.
        // A non-function object is taken as a comparator that finds everything equal.
        bool isFn = a[0].isObject();
        if (!isFn && !a[0].isNumber()) return Value();
        if (isFn) fn = a[0];
        if (a.has(1) && a[1].isNumber()) flags = static_cast<int>(toInt32(a[1].asNumber()));
        else if (a[0].isNumber()) flags = static_cast<int>(toInt32(a[0].asNumber()));
    }
    if (fn.isObject()) {
        // SWF 5 movies ignore UNIQUESORT when they give a comparator.
        if (vm.swfVersion() < 6) flags &= ~UniqueSort;
        return sortWith(vm, arr, v, flags, [&](const Value& x, const Value& y) {
            if (!fn.asObject()->isFunction()) return 0;
            Value args[2] = {x, y};
            double r = vm.toNumber(vm.call(fn, Value(), Args{args, 2}));
            return std::isnan(r) ? 0 : (r < 0 ? -1 : (r > 0 ? 1 : 0));
        });
    }
    return sortWith(vm, arr, v, flags, [&](const Value& x, const Value& y) { return compareValues(vm, x, y, flags); });
}

// sortOn reads a field without the prototype chain and without calling getters: an own
// stored property, or a native one (a String object's length). Where there is none (a
// primitive, a getter, an inherited field) the element itself is compared.
Value sortField(Vm& vm, const Value& v, const String& name) {
    Object* o = v.objectOrNull();
    if (!o) return v;
    if (const Property* p = o->props().find(name.view(), vm.caseSensitive()))
        return p->isVirtual() ? v : p->value;
    Value out;
    if (o->getNative(vm, name, out)) return out;
    return v;
}

Value arraySortOn(Vm& vm, Value self, Args a, Object*) {
    ArrayObject* arr = selfArray(self);
    if (!arr || !a.has(0)) return Value();
    if (a[0].isUndefined()) return self;  // no field: nothing to sort by
    std::vector<Value> v = elementsOf(vm, arr);
    std::vector<String> fields;
    std::vector<int> flags;
    if (Object* fa = a[0].objectOrNull(); fa && fa->kind() == ObjKind::Array) {
        for (auto& f : elementsOf(vm, fa)) fields.push_back(vm.toString(f));
    } else {
        fields.push_back(vm.toString(a[0]));
    }
    int common = 0;
    if (Object* fl = a[1].objectOrNull(); fl && fl->kind() == ObjKind::Array) {
        auto fv = elementsOf(vm, fl);
        if (fv.size() == fields.size())
            for (auto& f : fv) flags.push_back(static_cast<int>(toInt32(vm.toNumber(f))));
    } else if (a.has(1)) {
        common = static_cast<int>(toInt32(vm.toNumber(a[1])));
    }
    if (flags.empty()) flags.assign(fields.size(), common);
    int outer = flags.empty() ? 0 : flags[0];
    int outerFlags = outer & (UniqueSort | ReturnIndexedArray);
    return sortWith(vm, arr, v, outerFlags, [&](const Value& x, const Value& y) {
        for (std::size_t k = 0; k < fields.size(); ++k) {
            Value fx = sortField(vm, x, fields[k]), fy = sortField(vm, y, fields[k]);
            int c = compareValues(vm, fx, fy, flags[k]);
            if (flags[k] & Descending) c = -c;
            if (c) return c;
        }
        return 0;
    });
}

}  // namespace

void installArray(Vm& vm) {
    Object* g = vm.global();
    // Array.prototype is a plain object: it has no length of its own.
    Object* proto = vm.newObject();
    vm.protos.array = proto;
    FunctionObject* ctor = makeClass(vm, g, "Array", arrayCall, arrayConstruct, proto);
    vm.ctors.array = ctor;
    struct M { const char* n; NativeFn f; };
    const M ms[] = {{"push", arrayPush}, {"pop", arrayPop}, {"shift", arrayShift}, {"unshift", arrayUnshift},
                    {"reverse", arrayReverse}, {"slice", arraySlice}, {"splice", arraySplice},
                    {"concat", arrayConcat}, {"join", arrayJoin}, {"toString", arrayToString},
                    {"sort", arraySort}, {"sortOn", arraySortOn}};
    for (auto& m : ms) vm.defineNative(proto, m.n, m.f);
    const std::uint16_t cf = DontEnum | DontDelete | ReadOnly;
    vm.define(ctor, "CASEINSENSITIVE", Value(1), cf);
    vm.define(ctor, "DESCENDING", Value(2), cf);
    vm.define(ctor, "UNIQUESORT", Value(4), cf);
    vm.define(ctor, "RETURNINDEXEDARRAY", Value(8), cf);
    vm.define(ctor, "NUMERIC", Value(16), cf);
}

}  // namespace avm1
