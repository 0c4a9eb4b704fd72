// TextFormat: the ActionScript view of a text format, and TextFormat.getTextExtent, which the
// host measures with the player's fonts. TextField itself is a display node: its properties
// and methods reach the display layer through DisplayNode::getExtra/setExtra/nativeCall.
#include "avm1/text_field.h"

#include <cmath>

#include "avm1/builtins.h"
#include "avm1/object.h"

namespace avm1 {

namespace {

using flash::text::Align;
using flash::text::TextFormat;

// The constructor's arguments, in order, then the properties it sets to null.
const char* const kCtorKeys[] = {"font", "size", "color", "bold", "italic", "underline", "url", "target", "align",
                                 "leftMargin", "rightMargin", "indent", "leading"};
const char* const kExtraKeys[] = {"blockIndent", "bullet", "kerning", "letterSpacing", "tabStops", "display"};

void put(Vm& vm, Object* o, const char* k, const Value& v) { vm.set(o, String(k), v); }

Value textFormatCtor(Vm& vm, Value self, Args a, Object*) {
    Object* o = self.objectOrNull();
    if (!o) return Value();
    for (std::size_t i = 0; i < 13; ++i) put(vm, o, kCtorKeys[i], a.has(i) ? a[i] : Value::null());
    for (const char* k : kExtraKeys) put(vm, o, k, Value::null());
    return Value();
}

Value getTextExtent(Vm& vm, Value self, Args a, Object*) {
    Object* o = self.objectOrNull();
    if (!o || a.size() < 1) return Value();
    std::string text = vm.toString(a[0]).str();
    double width = a.has(1) && !a[1].isUndefined() ? vm.toNumber(a[1]) : -1;
    if (std::isnan(width)) width = -1;
    Host::TextExtent e;
    if (!vm.host().measureText(o, text, width, e)) return Value();
    Object* r = vm.newObject();
    put(vm, r, "ascent", Value(e.ascent));
    put(vm, r, "descent", Value(e.descent));
    put(vm, r, "width", Value(e.width));
    put(vm, r, "height", Value(e.height));
    put(vm, r, "textFieldHeight", Value(e.fieldHeight));
    put(vm, r, "textFieldWidth", Value(e.fieldWidth));
    return Value(r);
}

bool present(const Value& v) { return !v.isUndefined() && !v.isNull(); }

const char* alignName(Align a) {
    switch (a) {
    case Align::Right: return "right";
    case Align::Center: return "center";
    case Align::Justify: return "justify";
    default: return "left";
    }
}

}  // namespace

void installTextFormat(Vm& vm) {
    FunctionObject* tf = makeClass(vm, vm.global(), "TextFormat", textFormatCtor, nullptr);
    Object* proto = vm.get(tf, String("prototype")).objectOrNull();
    if (proto) vm.defineNative(proto, "getTextExtent", getTextExtent, 2);
    vm.namedRoots["text.TextFormat"] = proto;
}

TextFormat textFormatFromObject(Vm& vm, Object* o) {
    TextFormat f;
    if (!o) return f;
    auto get = [&](const char* k) { return vm.get(o, String(k)); };
    auto number = [&](const char* k, std::optional<double>& out) {
        Value v = get(k);
        if (!present(v)) return;
        double d = vm.toNumber(v);
        if (std::isfinite(d)) out = d;
    };
    auto boolean = [&](const char* k, std::optional<bool>& out) {
        Value v = get(k);
        if (present(v)) out = vm.toBool(v);
    };
    auto string = [&](const char* k, std::optional<std::string>& out) {
        Value v = get(k);
        if (present(v)) out = vm.toString(v).str();
    };
    string("font", f.font);
    number("size", f.size);
    if (f.size) f.size = std::floor(*f.size);
    {
        Value v = get("color");
        if (present(v)) {
            double d = vm.toNumber(v);
            if (std::isfinite(d)) f.color = static_cast<uint32_t>(static_cast<int64_t>(d)) & 0xFFFFFF;
        }
    }
    boolean("bold", f.bold);
    boolean("italic", f.italic);
    boolean("underline", f.underline);
    string("url", f.url);
    string("target", f.target);
    {
        Value v = get("align");
        if (present(v)) {
            std::string s = vm.toString(v).str();
            for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
            if (s == "left") f.align = Align::Left;
            else if (s == "right") f.align = Align::Right;
            else if (s == "center") f.align = Align::Center;
            else if (s == "justify") f.align = Align::Justify;
        }
    }
    number("leftMargin", f.leftMargin);
    number("rightMargin", f.rightMargin);
    number("indent", f.indent);
    number("blockIndent", f.blockIndent);
    number("leading", f.leading);
    number("letterSpacing", f.letterSpacing);
    boolean("bullet", f.bullet);
    boolean("kerning", f.kerning);
    {
        Value v = get("tabStops");
        Object* arr = v.objectOrNull();
        if (arr && arr->kind() == ObjKind::Array) {
            auto* a = static_cast<ArrayObject*>(arr);
            std::vector<double> stops;
            for (std::uint32_t i = 0; i < a->length && i < 1000; ++i) {
                double d = vm.toNumber(a->at(vm, i));
                if (std::isfinite(d)) stops.push_back(d);
            }
            f.tabStops = stops;
        }
    }
    // Whole pixels, rounded half to even.
    for (auto* field : {&f.leftMargin, &f.rightMargin, &f.indent, &f.blockIndent, &f.leading})
        if (*field) *field = std::nearbyint(**field);
    return f;
}

Object* newTextFormatObject(Vm& vm, const TextFormat& f) {
    auto it = vm.namedRoots.find("text.TextFormat");
    Object* proto = it == vm.namedRoots.end() ? vm.protos.object : it->second;
    Object* o = vm.make<Object>(proto);
    auto opt = [](const auto& v, auto conv) { return v ? conv(*v) : Value::null(); };
    auto num = [](double d) { return Value(d); };
    auto boolean = [](bool b) { return Value(b); };
    auto str = [](const std::string& s) { return Value(String(s)); };
    put(vm, o, "font", opt(f.font, str));
    put(vm, o, "size", opt(f.size, num));
    put(vm, o, "color", f.color ? Value(static_cast<double>(*f.color)) : Value::null());
    put(vm, o, "bold", opt(f.bold, boolean));
    put(vm, o, "italic", opt(f.italic, boolean));
    put(vm, o, "underline", opt(f.underline, boolean));
    put(vm, o, "url", opt(f.url, str));
    put(vm, o, "target", opt(f.target, str));
    put(vm, o, "align", f.align ? Value(String(alignName(*f.align))) : Value::null());
    put(vm, o, "leftMargin", opt(f.leftMargin, num));
    put(vm, o, "rightMargin", opt(f.rightMargin, num));
    put(vm, o, "indent", opt(f.indent, num));
    put(vm, o, "leading", opt(f.leading, num));
    put(vm, o, "blockIndent", opt(f.blockIndent, num));
    put(vm, o, "bullet", opt(f.bullet, boolean));
    put(vm, o, "kerning", opt(f.kerning, boolean));
    put(vm, o, "letterSpacing", opt(f.letterSpacing, num));
    if (f.tabStops) {
        std::vector<Value> stops;
        for (double d : *f.tabStops) stops.push_back(Value(d));
        put(vm, o, "tabStops", Value(vm.newArray(std::move(stops))));
    } else {
        put(vm, o, "tabStops", Value::null());
    }
    put(vm, o, "display", Value(String("block")));
    return o;
}

}  // namespace avm1
