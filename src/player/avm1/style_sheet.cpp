// TextField.StyleSheet: CSS text parsed into style objects, and their transform into
// TextFormat objects. A style sheet keeps two hidden tables on the instance: "_css" (the
// style objects as given, one per selector) and "_styles" (their TextFormats).
// load() never reaches files or the network: it fails like XML.load.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "avm1/builtins.h"
#include "avm1/convert.h"

namespace avm1 {

namespace {

// The blanks that trimmed() and cssFontList() strip. A vertical tab is not among them and counts
// as text.
bool cssSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Returns a view into the caller's characters, not a copy, so the source string must outlive the
// result. Text made only of blanks comes back empty.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && cssSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && cssSpace(s.back())) s.remove_suffix(1);
    return s;
}

// "#rrggbb" only: no spaces, no short form, no missing '#'.
bool parseCssColor(std::string_view s, double& out) {
    // The length is tested first, so s[0] is read only when it exists. On each failure out is left
    // untouched.
    if (s.size() != 7 || s[0] != '#') return false;
    std::uint32_t v = 0;
    for (char c : s.substr(1)) {
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return false;
        // Each digit moves the earlier ones up by four bits: "#ff8000" ends as 0xff8000, or
        // 16744448. Six digits need 24 bits, so v cannot overflow.
        v = v * 16 + static_cast<std::uint32_t>(d);
    }
    out = v;
    return true;
}

// A font list: each comma-separated name loses its leading whitespace; empty names go.
std::string cssFontList(std::string_view s) {
    std::string out;
    std::size_t start = 0;
    // The bound includes s.size(), so a trailing comma yields one last empty item, which is
    // dropped like the others. " Arial, ,Times New" becomes "Arial,Times New"; blanks after a name
    // are kept.
    while (start <= s.size()) {
        std::size_t comma = s.find(',', start);
        std::string_view item = s.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        while (!item.empty() && cssSpace(item.front())) item.remove_prefix(1);
        if (!item.empty()) {
            if (!out.empty()) out += ',';
            out += item;
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

// parseInt of the value's text, as script code would compute it.
double cssInt(Vm& vm, const Value& v) { return parseIntQuirks(vm.toString(v).view(), -1); }
// Turns a failed parse (NaN) into 0. Callers that must tell the two apart use cssInt directly.
double intOrZero(double d) { return std::isnan(d) ? 0 : d; }

Object* hiddenTable(Vm& vm, Object* sheet, const char* name) {
    Value t = vm.get(sheet, String(name));
    if (Object* o = t.objectOrNull()) return o;
    Object* o = vm.newObject();
    vm.define(sheet, name, Value(o), DontEnum);
    return o;
}

// When takesNativePart refuses the object, it stays unmarked, gets no tables here, and the result
// is undefined.
Value sheetCtor(Vm& vm, Value self, Args, Object*) {
    Object* o = self.objectOrNull();
    if (!takesNativePart(vm, o)) return Value();
    o->markNative();
    hiddenTable(vm, o, "_css");
    hiddenTable(vm, o, "_styles");
    return self;
}

// transform(style): a TextFormat from a style object's CSS properties. Every property is
// read as the text a style sheet would hold, so numbers, booleans and objects go through
// their string forms; values that do not parse leave the format's field null.
Value transformStyle(Vm& vm, const Value& style) {
    // Only a missing style gives null here. An empty object still yields a TextFormat, with at
    // least its display set.
    if (style.isUndefined() || style.isNull()) return Value::null();
    // The class is looked up by name on each call, so a script that replaces the global TextFormat
    // changes what is built here.
    Value tfv = vm.construct(vm.get(vm.global(), String("TextFormat")), Args{});
    Object* tf = tfv.objectOrNull();
    if (!tf) return Value::null();
    auto prop = [&](const char* n) { return vm.getMember(style, String(n)); };
    auto set = [&](const char* n, const Value& v) { vm.set(tf, String(n), v); };

    Value color = prop("color");
    double rgb;
    // Only a real string is parsed, so a numeric color is ignored. rgb has no value until
    // parseCssColor succeeds; the order of the && keeps it from being read before that.
    if (color.isString() && parseCssColor(color.asString().view(), rgb)) set("color", Value(rgb));

    Value display = prop("display");
    // display is written in every case. A missing, non-string or unknown value becomes "block",
    // and since the comparison is case-sensitive, so does "None".
    std::string d = display.isString() ? display.asString().str() : std::string();
    set("display", Value(d == "inline" || d == "none" ? d.c_str() : "block"));

    Value family = prop("fontFamily");
    if (vm.toBool(family)) set("font", Value(cssFontList(vm.toString(family).view())));

    double size = cssInt(vm, prop("fontSize"));
    // The comparison is also false for NaN, so sizes that are unparsed, zero or negative all leave
    // the field alone.
    if (size > 0) set("size", Value(size));

    Value fontStyle = prop("fontStyle");
    // Exact keywords only: any other text, such as "oblique", leaves italic unset, which is not
    // the same as false. Weight and decoration below work the same way.
    if (fontStyle.isString() && fontStyle.asString().view() == "normal") set("italic", Value(false));
    if (fontStyle.isString() && fontStyle.asString().view() == "italic") set("italic", Value(true));
    Value weight = prop("fontWeight");
    if (weight.isString() && weight.asString().view() == "normal") set("bold", Value(false));
    if (weight.isString() && weight.asString().view() == "bold") set("bold", Value(true));

    // "true" turns kerning on; otherwise any whole number other than 0 does.
    Value kerning = prop("kerning");
    bool kern = kerning.isString() && kerning.asString().view() == "true";
    if (!kern) {
        double k = cssInt(vm, kerning);
        // NaN compares unequal to 0, so without the isnan test any text that fails to parse would
        // turn kerning on.
        kern = !std::isnan(k) && k != 0;
    }
    set("kerning", Value(kern));

    // Integers: text that does not parse counts 0; margins are never negative.
    Value leading = prop("leading");
    // Adding 0.0 turns a negative zero into plain 0 and changes no other number.
    if (vm.toBool(leading)) set("leading", Value(intOrZero(cssInt(vm, leading)) + 0.0));
    Value spacing = prop("letterSpacing");
    // There is no intOrZero here: text that does not parse passes NaN on to the TextFormat.
    if (vm.toBool(spacing)) set("letterSpacing", Value(cssInt(vm, spacing)));
    Value left = prop("marginLeft");
    if (vm.toBool(left)) set("leftMargin", Value(std::max(0.0, intOrZero(cssInt(vm, left)))));
    Value right = prop("marginRight");
    if (vm.toBool(right)) set("rightMargin", Value(std::max(0.0, intOrZero(cssInt(vm, right)))));

    Value align = prop("textAlign");
    if (align.isString()) {
        // The value stored is the list's own lowercase spelling, so "CENTER" is written as
        // "center". An unknown word leaves align unset.
        for (const char* a : {"left", "center", "right", "justify"})
            if (equalsIgnoreCase(align.asString().view(), a)) set("align", Value(a));
    }
    Value decoration = prop("textDecoration");
    if (decoration.isString() && decoration.asString().view() == "none") set("underline", Value(false));
    if (decoration.isString() && decoration.asString().view() == "underline") set("underline", Value(true));

    Value indent = prop("textIndent");
    // An indent may be negative, so it is not clamped as the margins are.
    if (vm.toBool(indent)) set("indent", Value(intOrZero(cssInt(vm, indent)) + 0.0));
    return tfv;
}

// Uses neither self nor the hidden tables: the result is a fresh TextFormat that the sheet does
// not remember.
Value sheetTransform(Vm& vm, Value, Args a, Object*) {
    if (!a.has(0)) return Value::null();
    return transformStyle(vm, a[0]);
}

// A shallow copy of the properties vm.enumerate reports; objects nested in the style are shared
// with the source. Null means the value was not an object, which callers take as "no style".
Object* copyOf(Vm& vm, const Value& v) {
    Object* src = v.objectOrNull();
    if (!src) return nullptr;
    Object* out = vm.newObject();
    std::vector<String> keys = vm.enumerate(src);
    for (const String& k : keys) vm.set(out, k, vm.get(src, k));
    return out;
}

// Writes both tables under the same name so that they stay in step. Storing a copy keeps later
// changes to the caller's object out of the sheet.
void putStyle(Vm& vm, Object* sheet, const String& name, const Value& style) {
    Object* css = hiddenTable(vm, sheet, "_css");
    Object* styles = hiddenTable(vm, sheet, "_styles");
    Object* copy = copyOf(vm, style);
    // A style that is not an object deletes the selector, so setStyle("p", null) removes "p" from
    // both tables.
    if (!copy) {
        vm.remove(css, name);
        vm.remove(styles, name);
        return;
    }
    vm.set(css, name, Value(copy));
    // The TextFormat is built from the stored copy, so both tables describe the same values even
    // if a getter on the original would answer differently when read again.
    vm.set(styles, name, transformStyle(vm, Value(copy)));
}

Value sheetSetStyle(Vm& vm, Value self, Args a, Object*) {
    Object* o = self.objectOrNull();
    if (!o || !a.has(0)) return Value();
    // A name without a style passes undefined, which putStyle treats as a removal.
    putStyle(vm, o, vm.toString(a[0]), a.has(1) ? a[1] : Value());
    return Value();
}

Value sheetGetStyle(Vm& vm, Value self, Args a, Object*) {
    Object* o = self.objectOrNull();
    if (!o || !a.has(0)) return Value::null();
    // Scripts receive a copy, so editing the result has no effect on the sheet until it is passed
    // to setStyle.
    Object* copy = copyOf(vm, vm.get(hiddenTable(vm, o, "_css"), vm.toString(a[0])));
    return copy ? Value(copy) : Value::null();
}

Value sheetGetStyleNames(Vm& vm, Value self, Args, Object*) {
    Object* o = self.objectOrNull();
    std::vector<Value> names;
    // In for..in order: the newest selector first. The table's own properties are read
    // directly (a sheet may hold many selectors).
    if (o) {
        hiddenTable(vm, o, "_css")->props().forEach([&](const Property& p) {
            if (!(p.flags & DontEnum)) names.push_back(Value(p.name));
        });
        std::reverse(names.begin(), names.end());
        // The walk and the reversal run natively, so their cost is reported to the VM by hand, one
        // unit per selector.
        vm.chargeWork(names.size());
    }
    return Value(vm.newArray(std::move(names)));
}

Value sheetClear(Vm& vm, Value self, Args, Object*) {
    if (Object* o = self.objectOrNull()) {
        // The tables are replaced, not emptied: a script still holding an old one keeps its
        // contents.
        vm.define(o, "_css", Value(vm.newObject()), DontEnum);
        vm.define(o, "_styles", Value(vm.newObject()), DontEnum);
    }
    return Value();
}

// "font-family" -> "fontFamily".
std::string cssPropertyName(std::string_view s) {
    std::string out;
    bool upper = false;
    for (char c : s) {
        if (c == '-') { upper = true; continue; }
        // Hyphens are dropped wherever they stand, and only a lowercase ASCII letter after one
        // changes: "a--b" gives "aB" and "a-1b" gives "a1b".
        out += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
        upper = false;
    }
    return out;
}

// parseCSS: "sel1, sel2 { name: value; ... } ..." (comments allowed). Each selector's style
// gains the declarations; false, with nothing changed, when the text is not well formed.
Value sheetParseCss(Vm& vm, Value self, Args a, Object*) {
    Object* o = self.objectOrNull();
    if (!o || !a.has(0)) return Value(false);
    std::string text = vm.toString(a[0]).str();
    // Comments go first.
    std::string s;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            std::size_t e = text.find("*/", i + 2);
            if (e == std::string::npos) return Value(false);
            i = e + 1;
            continue;
        }
        s += text[i];
    }
    struct Rule { std::vector<std::string> selectors; std::vector<std::pair<std::string, std::string>> decls; };
    // The whole text is parsed into this list before any table is touched, so an error in the last
    // rule still leaves the sheet as it was.
    std::vector<Rule> rules;
    std::size_t i = 0;
    while (true) {
        std::size_t open = s.find('{', i);
        if (open == std::string::npos) {
            // Only blanks may follow the last rule. Empty text therefore succeeds with no rules,
            // while a lone "p" fails.
            if (!trimmed(std::string_view(s).substr(i)).empty()) return Value(false);
            break;
        }
        std::size_t close = s.find('}', open);
        if (close == std::string::npos) return Value(false);
        Rule r;
        std::string_view sel(s.data() + i, open - i);
        // Catches a stray closing brace between rules, as in "p{} } b{}".
        if (sel.find('}') != std::string_view::npos) return Value(false);
        std::size_t st = 0;
        // The bound includes sel.size(), so the empty piece after a trailing comma is seen and
        // "h1,{" is rejected, as is a rule with no selector.
        while (st <= sel.size()) {
            std::size_t c = sel.find(',', st);
            std::string_view one = trimmed(sel.substr(st, c == std::string_view::npos ? std::string_view::npos : c - st));
            if (one.empty()) return Value(false);
            r.selectors.emplace_back(one);
            if (c == std::string_view::npos) break;
            st = c + 1;
        }
        std::string_view body(s.data() + open + 1, close - open - 1);
        std::size_t b = 0;
        while (b < body.size()) {
            std::size_t semi = body.find(';', b);
            std::string_view decl = trimmed(body.substr(b, semi == std::string_view::npos ? std::string_view::npos : semi - b));
            // b advances before the checks; otherwise the continue for an empty declaration would
            // loop forever. Skipping empty ones lets "a:b;;" pass.
            b = semi == std::string_view::npos ? body.size() : semi + 1;
            if (decl.empty()) continue;
            // Only the first colon splits, so "a:b:c" gives a the value "b:c". The value may be
            // empty, the name may not.
            std::size_t colon = decl.find(':');
            if (colon == std::string_view::npos) return Value(false);
            std::string_view name = trimmed(decl.substr(0, colon));
            if (name.empty()) return Value(false);
            r.decls.emplace_back(cssPropertyName(name), std::string(trimmed(decl.substr(colon + 1))));
        }
        rules.push_back(std::move(r));
        // One unit per 16 characters, plus one so that short rules count too: 40 characters up to
        // the '}' cost 3.
        vm.chargeWork((close - i) / 16 + 1);
        i = close + 1;
    }
    Object* css = hiddenTable(vm, o, "_css");
    for (const Rule& r : rules) {
        for (const std::string& sel : r.selectors) {
            // Each selector builds a style and a TextFormat of about twenty fields.
            vm.chargeWork(32 + r.decls.size() * 4);
            String name(sel);
            // Read afresh for each selector, so a selector repeated in the text builds on its
            // earlier rule: "p{color:#ff0000} p{display:none}" leaves p with both properties.
            Value old = vm.get(css, name);
            Object* style = copyOf(vm, old);
            if (!style) style = vm.newObject();
            for (const auto& d : r.decls) vm.set(style, String(d.first), Value(d.second));
            putStyle(vm, o, name, Value(style));
        }
    }
    return Value(true);
}

// load: the request starts and fails on a later frame (onData(undefined), then onLoad(false)).
Value sheetLoad(Vm& vm, Value self, Args a, Object*) {
    // Without an argument nothing is scheduled and the script gets false at once.
    if (!self.isObject() || !a.has(0)) return Value(false);
    failLoadLater(vm, self);
    return Value(true);
}

Value sheetOnData(Vm& vm, Value self, Args a, Object*) {
    Value ok(false);
    // Both methods are called by name, so a script's own parseCSS or onLoad is used if it defines
    // one. Undefined data means the load failed: parsing is skipped and onLoad gets false.
    if (a.has(0) && !a[0].isUndefined()) ok = vm.callMethod(self, String("parseCSS"), Args{&a[0], 1});
    vm.callMethod(self, String("onLoad"), Args{&ok, 1});
    return Value();
}

}  // namespace

void installStyleSheet(Vm& vm) {
    // TextField must already be on the global object, since the class is attached to it; otherwise
    // nothing is installed.
    const Property* tfProp = vm.global()->props().find("TextField", true);
    Object* textField = tfProp ? tfProp->value.objectOrNull() : nullptr;
    if (!textField) return;
    FunctionObject* cls = makeClass(vm, textField, "StyleSheet", sheetCtor, nullptr);
    // Movies before SWF 7 do not see it.
    if (Property* p = textField->props().find("StyleSheet", true)) p->flags |= Version7;
    Object* proto = vm.get(cls, String("prototype")).objectOrNull();
    if (!proto) return;
    vm.defineNative(proto, "transform", sheetTransform);
    vm.defineNative(proto, "setStyle", sheetSetStyle);
    vm.defineNative(proto, "getStyle", sheetGetStyle);
    vm.defineNative(proto, "getStyleNames", sheetGetStyleNames);
    vm.defineNative(proto, "clear", sheetClear);
    vm.defineNative(proto, "parseCSS", sheetParseCss);
    vm.defineNative(proto, "load", sheetLoad);
    vm.defineNative(proto, "onData", sheetOnData);
}

}  // namespace avm1
