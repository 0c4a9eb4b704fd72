// flash.external.ExternalInterface. A screensaver has no page or container to call, so the
// interface is never available: call() gives null and addCallback() false. The marshalling
// helpers that scripts can reach (_toXML, _toAS, _toJS, ...) work as in the reference player,
// whose versions are written in ActionScript: values become the XML of its calling convention.
#include <algorithm>
#include <cmath>

#include "avm1/builtins.h"
#include "avm1/convert.h"
#include "avm1/geom.h"

namespace avm1 {

namespace {

// Works one character at a time in a single pass, so the ampersand of an entity just written is
// never escaped again. The text a<b becomes a&lt;b, and everything but the five listed characters
// is copied unchanged.
std::string escapeXml(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string unescapeXml(std::string_view s) {
    // The entity text is matched whole and case-sensitively, semicolon included. These five pairs
    // mirror escapeXml, so a change to one set needs the same change in the other.
    struct E { const char* from; char to; };
    const E entities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        bool done = false;
        if (s[i] == '&')
            for (const E& e : entities) {
                std::string_view f(e.from);
                // substr cuts its result at the end of the input, so a truncated entity at the
                // tail simply fails to match.
                if (s.substr(i, f.size()) == f) {
                    out += e.to;
                    // Skipping the whole entity keeps the decoded character out of later matching:
                    // &amp;lt; gives &lt; and does not go on to become a bare angle bracket.
                    i += f.size();
                    done = true;
                    break;
                }
            }
        // An ampersand that starts no known entity lands here too and is kept as it is.
        if (!done) out += s[i++];
    }
    return out;
}

// for..in order: the reverse of Vm::enumerate.
std::vector<String> forInOrder(Vm& vm, Object* o) {
    std::vector<String> names = vm.enumerate(o);
    std::reverse(names.begin(), names.end());
    return names;
}

// Nesting is bounded: cyclic or very deep structures end in <null/>.
constexpr int kMaxDepth = 64;

// Declared ahead because the array, arguments and object writers call it for their members while
// it calls the array and object writers in turn.
std::string toXml(Vm& vm, const Value& v, int depth);

// The escape of an empty string is null, as the text node the reference player uses says.
std::string escapedText(Vm& vm, const Value& v) {
    String s = vm.toString(v);
    return s.empty() ? std::string("null") : escapeXml(s.view());
}

// Only a length that is already a number counts; a length held as the string "3" does not. The
// test looks at no class, so a plain object with a numeric length is marshalled as an array and
// its named properties are left out.
bool hasNumericLength(Vm& vm, Object* o) { return vm.get(o, String("length")).isNumber(); }

// Null and undefined give an empty array element. Scripts reach this directly through _arrayToXML,
// so v need not have passed the checks in toXml.
std::string arrayToXml(Vm& vm, const Value& v, int depth) {
    std::string out = "<array>";
    // Anything with a length counts, strings too.
    if (!v.isNullish() && depth < kMaxDepth) {
        double len = vm.toNumber(vm.getMember(v, String("length")));
        // The comparison is false for NaN, so a missing or non-numeric length gives 0, as a
        // negative one does. The cap is applied before the cast, which keeps the value in range:
        // 2.7 becomes 2 and 1e9 becomes 65536.
        std::uint32_t n = len > 0 ? static_cast<std::uint32_t>(std::min(len, 65536.0)) : 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            out += "<property id=\"" + std::to_string(i) + "\">";
            out += toXml(vm, vm.getMember(v, indexName(i)), depth + 1);
            out += "</property>";
        }
    }
    return out + "</array>";
}

// Unlike arrayToXml, this writes the values bare, with no property wrapper or id, so position
// alone carries their order. A length of 3 gives two child elements, for indexes 1 and 2.
std::string argumentsToXml(Vm& vm, const Value& v, int depth) {
    std::string out = "<arguments>";
    if (!v.isNullish() && depth < kMaxDepth) {
        double len = vm.toNumber(vm.getMember(v, String("length")));
        std::uint32_t n = len > 0 ? static_cast<std::uint32_t>(std::min(len, 65536.0)) : 0;
        // The first argument is the function's name.
        for (std::uint32_t i = 1; i < n; ++i) out += toXml(vm, vm.getMember(v, indexName(i)), depth + 1);
    }
    return out + "</arguments>";
}

// A value that is no object gives an empty object element. Properties follow forInOrder, so the
// XML lists them in the order a script's for..in loop would visit them.
std::string objectToXml(Vm& vm, const Value& v, int depth) {
    std::string out = "<object>";
    Object* o = v.objectOrNull();
    if (o && depth < kMaxDepth)
        for (const String& k : forInOrder(vm, o)) {
            out += "<property id=\"" + k.str() + "\">";
            out += toXml(vm, vm.get(o, k), depth + 1);
            out += "</property>";
        }
    return out + "</object>";
}

std::string toXml(Vm& vm, const Value& v, int depth) {
    switch (v.type()) {
        case Type::Undefined: return "<undefined/>";
        case Type::Null: return "<null/>";
        case Type::Boolean: return v.asBool() ? "<true/>" : "<false/>";
        case Type::Number: return "<number>" + numberToString(v.asNumber()) + "</number>";
        case Type::String: return "<string>" + escapedText(vm, v) + "</string>";
        case Type::Object: break;
    }
    // Tested after the primitives, so a number or string at the limit is still written. An object
    // that holds itself gives 64 nested elements, depths 0 to 63, and then the null element.
    if (depth >= kMaxDepth) return "<null/>";
    Object* o = v.asObject();
    if (o->isFunction()) return "<null/>";
    // An object with nothing above it (an XML node's attributes) is no Object to the
    // marshaller.
    if (!o->proto() && o->kind() == ObjKind::Plain) return "<null/>";
    // The length test decides between the two shapes and has to come before the object writer,
    // which accepts any object.
    if (hasNumericLength(vm, o)) return arrayToXml(vm, v, depth);
    return objectToXml(vm, v, depth);
}

// ---- XML to ActionScript --------------------------------------------------------------------

Value nodeChild(Vm& vm, Object* node, const char* name) { return vm.get(node, String(name)); }

Value toAs(Vm& vm, const Value& nodeValue, int depth);

// Reverses objectToXml: each child of the node supplies a name in its id attribute and a value in
// its first child. With no child list, or at the depth limit, the result is an empty object and
// not null.
Value objectToAs(Vm& vm, Object* node, int depth) {
    Object* out = vm.newObject();
    Object* kids = nodeChild(vm, node, "childNodes").objectOrNull();
    if (!kids || depth >= kMaxDepth) return Value(out);
    double len = vm.toNumber(vm.get(kids, String("length")));
    // A NaN length passes through std::min unchanged, and std::max then returns its first
    // argument, 0.0, so the loop does not run. The argument order of both calls matters for this.
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(std::max(0.0, std::min(len, 65536.0))); ++i) {
        Object* prop = vm.get(kids, indexName(i)).objectOrNull();
        if (!prop) continue;
        Object* attrs = nodeChild(vm, prop, "attributes").objectOrNull();
        Value id = attrs ? vm.get(attrs, String("id")) : Value();
        // A property element with no first child still creates the name, with undefined as its
        // value, because toAs gives undefined for anything that is no node.
        vm.set(out, vm.toString(id), toAs(vm, nodeChild(vm, prop, "firstChild"), depth + 1));
    }
    return Value(out);
}

// Elements are placed by their id, not by their position among the children, so they may come in
// any order and leave gaps.
Value arrayToAs(Vm& vm, Object* node, int depth) {
    ArrayObject* out = vm.newArray();
    Object* kids = nodeChild(vm, node, "childNodes").objectOrNull();
    if (!kids || depth >= kMaxDepth) return Value(out);
    double len = vm.toNumber(vm.get(kids, String("length")));
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(std::max(0.0, std::min(len, 65536.0))); ++i) {
        Object* prop = vm.get(kids, indexName(i)).objectOrNull();
        if (!prop) continue;
        Object* attrs = nodeChild(vm, prop, "attributes").objectOrNull();
        double index = attrs ? vm.toNumber(vm.get(attrs, String("id"))) : NAN;
        // Written as a negated comparison so that NaN, from a missing or non-numeric id, is
        // rejected along with negatives. The upper bound matches the 65536 elements arrayToXml can
        // write, and a fractional id such as 2.7 is cut to 2.
        if (!(index >= 0) || index > 65535) continue;
        out->put(vm, static_cast<std::uint32_t>(index), toAs(vm, nodeChild(vm, prop, "firstChild"), depth + 1));
    }
    return Value(out);
}

Value toAs(Vm& vm, const Value& nodeValue, int depth) {
    // A document stands for its first element; anything but a node gives undefined.
    Object* node = nodeValue.objectOrNull();
    // A node without a name is stepped through to its first child, at most four times. A bare text
    // node has neither name nor child, so it ends as undefined.
    for (int guard = 0; node && guard < 4 && nodeChild(vm, node, "nodeName").isNullish(); ++guard)
        node = nodeChild(vm, node, "firstChild").objectOrNull();
    if (!node) return Value();
    std::string name = vm.toString(nodeChild(vm, node, "nodeName")).str();
    // The content is the first child as a string (a text node gives its text).
    auto text = [&]() -> std::string { return vm.toString(nodeChild(vm, node, "firstChild")).str(); };
    if (name == "number") return Value(vm.toNumber(Value(text())));
    if (name == "string") return Value(unescapeXml(text()));
    if (name == "false") return Value(false);
    if (name == "true") return Value(true);
    if (name == "null") return Value::null();
    if (name == "undefined") return Value();
    // Read only: toXml has no date or class case of its own. The text is taken as a number and
    // passed to whatever Date the global object holds at that moment.
    if (name == "date") {
        Value t(vm.toNumber(Value(text())));
        return vm.construct(vm.get(vm.global(), String("Date")), Args{&t, 1});
    }
    // toAs does not test the depth itself; objectToAs and arrayToAs stop the recursion.
    if (name == "object") return objectToAs(vm, node, depth);
    if (name == "array") return arrayToAs(vm, node, depth);
    if (name == "class") return vm.get(vm.global(), String(text()));
    // An unknown element name gives undefined, the same as the undefined element.
    return Value();
}

// ---- ActionScript to JavaScript source --------------------------------------------------

std::string jsQuote(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
            // The backslash has to be escaped as well as the quote, or a backslash in the input
            // would join with the next character into an escape of its own.
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out + "\"";
}

// Follows the same choices as toXml for functions, depth and numeric length, but has no special
// case for plain objects without a prototype, whose properties are written out.
std::string toJs(Vm& vm, const Value& v, int depth) {
    switch (v.type()) {
        case Type::Undefined: return "undefined";
        case Type::Null: return "null";
        case Type::Boolean: return v.asBool() ? "true" : "false";
        case Type::Number: return numberToString(v.asNumber());
        case Type::String: return jsQuote(v.asString().view());
        case Type::Object: break;
    }
    Object* o = v.asObject();
    if (depth >= kMaxDepth || o->isFunction()) return "null";
    if (hasNumericLength(vm, o)) {
        std::string out = "[";
        double len = vm.toNumber(vm.get(o, String("length")));
        std::uint32_t n = len > 0 ? static_cast<std::uint32_t>(std::min(len, 65536.0)) : 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            if (i) out += ",";
            out += toJs(vm, vm.get(o, indexName(i)), depth + 1);
        }
        return out + "]";
    }
    // The parentheses make the result an expression; a bare opening brace at the start of a
    // JavaScript statement would be read as a block.
    std::string out = "({";
    bool first = true;
    for (const String& k : forInOrder(vm, o)) {
        if (!first) out += ",";
        first = false;
        out += k.str() + ":" + toJs(vm, vm.get(o, k), depth + 1);
    }
    return out + "})";
}

// One native serves four script methods; the tag given to the function at installation picks the
// writer. Tags 1 to 3 skip the type dispatch of toXml, so the caller's choice of element holds
// whatever the value is.
Value eiToXml(Vm& vm, Value, Args a, Object* callee) {
    switch (static_cast<FunctionObject*>(callee)->nativeTag) {
        case 0: return Value(toXml(vm, a[0], 0));
        case 1: return Value(arrayToXml(vm, a[0], 0));
        case 2: return Value(argumentsToXml(vm, a[0], 0));
        case 3: return Value(objectToXml(vm, a[0], 0));
    }
    return Value();
}
Value eiToAs(Vm& vm, Value, Args a, Object* callee) {
    Object* node = a[0].objectOrNull();
    switch (static_cast<FunctionObject*>(callee)->nativeTag) {
        case 0: return toAs(vm, a[0], 0);
        case 1: return node ? objectToAs(vm, node, 0) : Value(vm.newObject());  // anything else: an empty object
        case 2: return node ? arrayToAs(vm, node, 0) : Value();
        case 3: {
            // The arguments element: its children in order.
            ArrayObject* out = vm.newArray();
            Object* kids = node ? vm.get(node, String("childNodes")).objectOrNull() : nullptr;
            // Without a child list the length is 0, so the loop body never touches the null
            // pointer.
            double len = kids ? vm.toNumber(vm.get(kids, String("length"))) : 0;
            for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(std::max(0.0, std::min(len, 65536.0))); ++i)
                out->put(vm, i, toAs(vm, vm.get(kids, indexName(i)), 1));
            return Value(out);
        }
    }
    return Value();
}
// Installed as _toJS, _objectToJS and _arrayToJS alike: the value itself, not the method name,
// decides whether brackets or braces are written.
Value eiToJs(Vm& vm, Value, Args a, Object*) { return Value(toJs(vm, a[0], 0)); }
Value eiJsQuote(Vm& vm, Value, Args a, Object*) { return Value(jsQuote(vm.toString(a[0]).view())); }
Value eiEscape(Vm& vm, Value, Args a, Object* callee) {
    String s = vm.toString(a[0]);
    if (static_cast<FunctionObject*>(callee)->nativeTag) return Value(unescapeXml(s.view()));
    return Value(escapeXml(s.view()));
}
Value eiCall(Vm&, Value, Args, Object*) { return Value::null(); }
Value eiAddCallback(Vm&, Value, Args, Object*) { return Value(false); }
Value eiNothing(Vm&, Value, Args, Object*) { return Value(); }
Value eiAvailable(Vm&, Value, Args, Object*) { return Value(false); }
Value eiObjectId(Vm&, Value, Args, Object*) { return Value::null(); }

}  // namespace

void installExternalInterface(Vm& vm, Object* externalPackage) {
    FunctionObject* ei = makeClass(vm, externalPackage, "ExternalInterface", eiNothing, nullptr);
    struct M { const char* name; NativeFn fn; int tag; };
    // The tags are the case numbers in eiToXml and eiToAs, and for eiEscape any nonzero tag means
    // unescape. Renumbering a row without its switch changes what the script method does.
    const M methods[] = {
        {"addCallback", eiAddCallback, 0}, {"call", eiCall, 0},          {"_toXML", eiToXml, 0},
        {"_arrayToXML", eiToXml, 1},       {"_argumentsToXML", eiToXml, 2}, {"_objectToXML", eiToXml, 3},
        {"_toAS", eiToAs, 0},              {"_objectToAS", eiToAs, 1},   {"_arrayToAS", eiToAs, 2},
        {"_argumentsToAS", eiToAs, 3},     {"_toJS", eiToJs, 0},         {"_objectToJS", eiToJs, 0},
        {"_arrayToJS", eiToJs, 0},         {"_jsQuoteString", eiJsQuote, 0}, {"_escapeXML", eiEscape, 0},
        {"_unescapeXML", eiEscape, 1},     {"_callIn", eiNothing, 0},    {"_callOut", eiCall, 0},
        {"_evalJS", eiCall, 0},            {"_initJS", eiNothing, 0},    {"_objectID", eiObjectId, 0},
    };
    for (const M& m : methods)
        vm.define(ei, m.name, Value(vm.newNative(m.fn, 0, nullptr, m.tag)), DontEnum | Version8);
    // The stored undefined is only a placeholder: the getter set next answers each read with
    // false.
    Property& p = ei->props().add(String("available"), Value(), DontEnum | Version8);
    p.getter = vm.newNative(eiAvailable);
}

}  // namespace avm1
