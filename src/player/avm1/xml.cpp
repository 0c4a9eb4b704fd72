// XML, XMLNode and LoadVars. Parsing and serialising happen here; load/send never reach the
// network or files (they report failure through the usual events).
#include <cmath>

#include "avm1/builtins.h"
#include "avm1/convert.h"

namespace avm1 {

namespace {

// Tree node behind both XMLNode and XML objects; isDocument marks the root that an XML object
// stands for. Scripts reach the fields through getNative and setNative, while parseInto builds
// trees, serialize writes them out, and the append, insert and remove functions relink them. A
// link has two sides, the child's parent and the parent's children entry, and code that changes
// one must change the other. Nodes are plain pointers kept alive by trace, so a new pointer or
// Value field has to be marked there too.
class XmlNode : public NativeObject {
public:
    using NativeObject::NativeObject;
    const char* nativeClass() const override { return "XMLNode"; }
    ObjKind kind() const override { return ObjKind::XmlNode; }
    // The number is taken from the script as given, so other values can occur. Code here treats 3
    // as text and nearly everything else like an element.
    int type = 1;          // 1 element, 3 text
    Value name;            // element name (null for the document)
    Value value;           // text of a text node, else null
    // Null from creation until newNode or a constructor fills it in. An XMLNode constructor called
    // with fewer than two arguments returns before doing so, which is why readers test it first.
    Object* attributes = nullptr;
    XmlNode* parent = nullptr;
    std::vector<XmlNode*> children;
    bool isDocument = false;
    // Marks upwards as well as downwards, so holding any one node of a tree keeps the whole tree
    // alive, including siblings reached through the parent.
    void trace(Marker& m) override {
        Object::trace(m);
        m.mark(name);
        m.mark(value);
        m.mark(attributes);
        m.mark(parent);
        for (auto* c : children) m.mark(c);
    }
    // An estimate that grows with the child list: 10 children add 10 * 8 + 64 = 144 to the base
    // object's figure.
    std::size_t footprint() const override { return Object::footprint() + children.size() * 8 + 64; }
    bool getNative(Vm& vm, const String& n, Value& out) override;
    bool setNative(Vm& vm, const String& n, const Value& v) override;
};

// Goes through nativeSelf so that a plain object carrying a native part resolves to that XmlNode.
// Anything that is not a node gives null, and callers use that as their type check.
XmlNode* asNode(const Value& v) {
    Object* o = nativeSelf(v.objectOrNull());
    return o && o->kind() == ObjKind::XmlNode ? static_cast<XmlNode*>(o) : nullptr;
}

// Falls back to the plain object prototype as long as installXml has not yet set the node
// prototype.
Object* nodeProto(Vm& vm) { return vm.protos.xmlNode ? vm.protos.xmlNode : vm.protos.object; }

// The third argument lands in name for type 1 and in value for every other type; the opposite
// field becomes null. The node starts without a parent, so the caller has to link it.
XmlNode* newNode(Vm& vm, int type, const Value& nameOrValue) {
    auto* n = vm.make<XmlNode>(nodeProto(vm));
    n->type = type;
    // A node's attributes object inherits nothing (it is no instance of Object).
    n->attributes = vm.make<ScriptObject>(nullptr, ObjKind::Plain);
    if (type == 1) { n->name = nameOrValue; n->value = Value::null(); }
    else { n->name = Value::null(); n->value = nameOrValue; }
    return n;
}

// Linear search by identity. A null parent gives -1, so callers can pass a root's parent
// unchecked, but they must test the result before using it as an index.
int indexIn(XmlNode* p, XmlNode* c) {
    if (!p) return -1;
    for (std::size_t i = 0; i < p->children.size(); ++i)
        if (p->children[i] == c) return static_cast<int>(i);
    return -1;
}

// Clears both sides of the link. A node without a parent is left as it is, so calling this on a
// root or twice in a row does nothing.
void detach(XmlNode* c) {
    if (!c->parent) return;
    int i = indexIn(c->parent, c);
    if (i >= 0) c->parent->children.erase(c->parent->children.begin() + i);
    c->parent = nullptr;
}

// The walk starts at n itself, so a node counts as its own ancestor. Appending and inserting rely
// on this to refuse both putting a node inside itself and closing a cycle. The step cap bounds the
// walk.
bool isAncestor(XmlNode* a, XmlNode* n) {
    for (int g = 0; n && g < 100000; n = n->parent, ++g)
        if (n == a) return true;
    return false;
}

// Escapes one byte at a time, which leaves multi-byte UTF-8 sequences intact because their bytes
// never equal the five ASCII characters. Double quotes must be covered since serialize wraps
// attribute values in them.
std::string escapeXml(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

// Appends to one shared string while recursing. A node with a nullish name, such as a document,
// writes no tags of its own, only its children.
void serialize(Vm& vm, XmlNode* n, std::string& out, int depth) {
    // Content nested deeper than 256 levels is left out without an error, which bounds the
    // recursion.
    if (depth > 256) return;
    // Tested on entry to each node, against a quarter of the heap limit, so output from a huge
    // tree stops during the walk and not after it.
    if (out.size() > vm.limits().maxHeapBytes / 4) vm.abort("memory limit");
    if (n->type == 3) {
        out += escapeXml(vm.toString(n->value).view());
        return;
    }
    bool named = !n->name.isNullish();
    if (named) {
        out += '<';
        out += vm.toString(n->name).view();
        if (n->attributes) {
            auto keys = vm.enumerate(n->attributes);
            // Attributes are written in the reverse of the order enumerate returns; lvToString
            // walks its keys the same way.
            for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
                out += ' ';
                out += it->view();
                out += "=\"";
                out += escapeXml(vm.toString(vm.get(n->attributes, *it)).view());
                out += '"';
            }
        }
        // A named node without children takes the short self-closing form and must return here, or
        // a closing tag would follow.
        if (n->children.empty()) { out += " />"; return; }
        out += '>';
    }
    for (auto* c : n->children) serialize(vm, c, out, depth + 1);
    if (named) {
        out += "</";
        out += vm.toString(n->name).view();
        out += '>';
    }
}

// Makes a single pass: text produced by an entity is not decoded again, because i jumps to the
// semicolon. Entities it does not know are copied unchanged, including their ampersand and
// semicolon.
std::string decodeEntities(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') { out += s[i]; continue; }
        std::size_t semi = s.find(';', i);
        // An ampersand with no semicolon within the next 10 characters is taken as a literal
        // character, and scanning goes on right behind it.
        if (semi == std::string_view::npos || semi - i > 10) { out += s[i]; continue; }
        std::string_view ent = s.substr(i + 1, semi - i - 1);
        if (ent == "lt") out += '<';
        else if (ent == "gt") out += '>';
        else if (ent == "amp") out += '&';
        else if (ent == "quot") out += '"';
        else if (ent == "apos") out += '\'';
        else if (ent == "nbsp") appendUtf8(out, 0xA0);
        else if (!ent.empty() && ent[0] == '#') {
            // For the entity text "#x41" the digits start at index 2 and are read in base 16,
            // giving 65, the letter A. For "#65" they start at index 1 and are read in base 10,
            // with the same result.
            double cp = ent.size() > 1 && (ent[1] == 'x' || ent[1] == 'X') ? parseIntString(ent.substr(2), 16, false)
                                                                          : parseIntString(ent.substr(1), 10, false);
            // Must come before the cast below, since converting NaN or an out-of-range double to
            // an integer is undefined. A rejected reference, zero included, stays in the text as
            // written.
            if (std::isnan(cp) || cp <= 0 || cp > 0x10FFFF) { out += s.substr(i, semi - i + 1); i = semi; continue; }
            appendUtf8(out, static_cast<std::uint32_t>(cp));
        } else {
            out += s.substr(i, semi - i + 1);
        }
        i = semi;
    }
    return out;
}

// True for an empty string as well; addText drops empty text before it asks.
bool allSpace(std::string_view s) {
    for (unsigned char c : s)
        if (!isAsciiSpace(c)) return false;
    return true;
}

// Parses text into doc's children; returns the status code the reference player reports.
int parseInto(Vm& vm, XmlNode* doc, std::string_view s, bool ignoreWhite) {
    // cur is the innermost open element and receives new nodes; it equals doc at top level. Errors
    // return at once, so whatever was linked before the error stays in the tree.
    XmlNode* cur = doc;
    std::size_t i = 0;
    int depth = 0;
    auto addText = [&](std::string text) {
        if (text.empty()) return;
        // Only text made up wholly of whitespace is dropped; spaces around other characters are
        // kept. The test sees decoded text, so a whitespace character written as a numeric entity
        // counts too.
        if (ignoreWhite && allSpace(text)) return;
        XmlNode* t = newNode(vm, 3, Value(String(std::move(text))));
        t->parent = cur;
        cur->children.push_back(t);
    };
    while (i < s.size()) {
        vm.step();
        if (s[i] != '<') {
            std::size_t e = s.find('<', i);
            if (e == std::string_view::npos) e = s.size();
            // Text is cut at the next angle bracket before decoding, so a bracket that comes from
            // an entity cannot start a tag.
            addText(decodeEntities(s.substr(i, e - i)));
            i = e;
            continue;
        }
        // This test and the CDATA one must stay ahead of the general declaration test below, whose
        // two-character prefix matches both of them.
        if (s.compare(i, 4, "<!--") == 0) {
            std::size_t e = s.find("-->", i + 4);
            if (e == std::string_view::npos) return -5;
            i = e + 3;
            continue;
        }
        if (s.compare(i, 9, "<![CDATA[") == 0) {
            std::size_t e = s.find("]]>", i + 9);
            if (e == std::string_view::npos) return -2;
            // Bypasses addText on purpose of content: nothing is decoded, and a node is made even
            // when the section is empty or blank and ignoreWhite is on.
            XmlNode* t = newNode(vm, 3, Value(String(s.substr(i + 9, e - i - 9))));
            t->parent = cur;
            cur->children.push_back(t);
            i = e + 3;
            continue;
        }
        if (s.compare(i, 2, "<?") == 0) {
            std::size_t e = s.find("?>", i + 2);
            if (e == std::string_view::npos) return -3;
            // Stored with its delimiters so that nodeToString can write it back verbatim. A later
            // one replaces an earlier one, and wherever it appears it is set on the document, not
            // on cur.
            vm.set(doc, String("xmlDecl"), Value(String(s.substr(i, e + 2 - i))));
            i = e + 2;
            continue;
        }
        if (s.compare(i, 2, "<!") == 0) {
            std::size_t e = s.find('>', i + 2);
            if (e == std::string_view::npos) return -4;
            vm.set(doc, String("docTypeDecl"), Value(String(s.substr(i, e + 1 - i))));
            i = e + 1;
            continue;
        }
        if (s.compare(i, 2, "</") == 0) {
            std::size_t e = s.find('>', i + 2);
            if (e == std::string_view::npos) return -6;
            std::string_view nm = s.substr(i + 2, e - i - 2);
            while (!nm.empty() && isAsciiSpace(static_cast<unsigned char>(nm.back()))) nm.remove_suffix(1);
            // The name must match exactly, including case. Closing with nothing open gives -10,
            // closing the wrong element gives -9. Testing for doc first also keeps cur from moving
            // above the document.
            if (cur == doc || vm.toString(cur->name).view() != nm) return cur == doc ? -10 : -9;
            cur = cur->parent;
            --depth;
            i = e + 1;
            continue;
        }
        // Start tag
        std::size_t j = i + 1;
        while (j < s.size() && !isAsciiSpace(static_cast<unsigned char>(s[j])) && s[j] != '>' && s[j] != '/') ++j;
        // The name ends at whitespace, a closing bracket or a slash, so a slash directly after the
        // name is left for the loop below to judge.
        std::string_view nm = s.substr(i + 1, j - i - 1);
        if (nm.empty()) return -6;
        XmlNode* el = newNode(vm, 1, Value(String(nm)));
        // Linked before its attributes are read, so an element with a broken attribute still shows
        // up in the partial tree.
        el->parent = cur;
        cur->children.push_back(el);
        bool selfClose = false;
        // Each round either ends the tag or consumes one attribute, and leaves j just behind what
        // it consumed.
        for (;;) {
            while (j < s.size() && isAsciiSpace(static_cast<unsigned char>(s[j]))) ++j;
            if (j >= s.size()) return -6;
            if (s[j] == '>') { ++j; break; }
            if (s[j] == '/') {
                if (j + 1 < s.size() && s[j + 1] == '>') { selfClose = true; j += 2; break; }
                return -6;
            }
            std::size_t k = j;
            while (k < s.size() && s[k] != '=' && !isAsciiSpace(static_cast<unsigned char>(s[k])) && s[k] != '>') ++k;
            // The name stops at the equals sign, whitespace or a closing bracket. Whitespace is
            // allowed on both sides of the equals sign, but an attribute without a value fails
            // with -8.
            std::string_view an = s.substr(j, k - j);
            while (k < s.size() && isAsciiSpace(static_cast<unsigned char>(s[k]))) ++k;
            if (k >= s.size() || s[k] != '=') return -8;
            ++k;
            while (k < s.size() && isAsciiSpace(static_cast<unsigned char>(s[k]))) ++k;
            if (k >= s.size() || (s[k] != '"' && s[k] != '\'')) return -8;
            char q = s[k];
            // Looks for the same quote character that opened the value, so the other kind of quote
            // and angle brackets may appear inside it.
            std::size_t e = s.find(q, k + 1);
            if (e == std::string_view::npos) return -8;
            String key(an);
            // When a name is repeated within one tag, the first value wins and later ones are
            // parsed but discarded.
            if (!vm.hasOwn(el->attributes, key))
                vm.set(el->attributes, key, Value(String(decodeEntities(s.substr(k + 1, e - k - 1)))));
            j = e + 1;
        }
        i = j;
        // A self-closed element never becomes cur, so it needs no closing tag and does not count
        // towards the depth.
        if (!selfClose) {
            // Permits 256 open elements at once; the 257th ends the parse with -6, although that
            // element is already linked.
            if (++depth > 256) return -6;
            cur = el;
        }
    }
    // Input that ends with elements still open gives the same -9 as a mismatched closing tag.
    return cur == doc ? 0 : -9;
}

// Builds a new array on each read. Scripts can reorder or empty it without changing the tree,
// though its entries are the real nodes.
Value arrayOfChildren(Vm& vm, XmlNode* n) {
    std::vector<Value> v;
    for (auto* c : n->children) v.push_back(Value(c));
    return Value(vm.newArray(std::move(v)));
}

// Declared ahead because getNative needs it before its definition. uriArg matters only when wantNs
// is false.
Value namespaceForPrefix(Vm& vm, XmlNode* n, std::string_view prefix, bool wantNs, const String& uriArg);

// Computes each property from the tree at the moment of reading. False means the name is not a
// node property, and out is then untouched.
bool XmlNode::getNative(Vm& vm, const String& n, Value& out) {
    std::string_view k = n.view();
    if (k == "nodeType") { out = Value(type); return true; }
    if (k == "nodeName") { out = name; return true; }
    if (k == "nodeValue") { out = value; return true; }
    if (k == "attributes") { out = attributes ? Value(attributes) : Value(); return true; }
    if (k == "childNodes") { out = arrayOfChildren(vm, this); return true; }
    if (k == "firstChild") { out = children.empty() ? Value::null() : Value(children.front()); return true; }
    if (k == "lastChild") { out = children.empty() ? Value::null() : Value(children.back()); return true; }
    if (k == "parentNode") { out = parent ? Value(parent) : Value::null(); return true; }
    if (k == "nextSibling" || k == "previousSibling") {
        int i = indexIn(parent, this);
        int j = k == "nextSibling" ? i + 1 : i - 1;
        // The i test must come first: a root has i = -1, which makes j = 0 for nextSibling, and
        // without it the null parent would be dereferenced.
        out = (i >= 0 && j >= 0 && j < static_cast<int>(parent->children.size())) ? Value(parent->children[j]) : Value::null();
        return true;
    }
    if (k == "localName" || k == "prefix") {
        if (type != 1 || name.isNullish()) { out = Value::null(); return true; }
        std::string s = vm.toString(name).str();
        std::size_t c = s.find(':');
        // Splits at the first colon: "a:b" gives localName "b" and prefix "a". Without a colon the
        // whole name is the local name and the prefix is an empty string, not null.
        if (k == "localName") out = Value(c == std::string::npos ? s : s.substr(c + 1));
        else out = Value(c == std::string::npos ? std::string() : s.substr(0, c));
        return true;
    }
    if (k == "namespaceURI") {
        // The URI bound to the node's prefix (or the default namespace) here or above.
        if (type != 1 || name.isNullish()) { out = Value::null(); return true; }
        std::string s = vm.toString(name).str();
        std::size_t c = s.find(':');
        out = namespaceForPrefix(vm, this, c == std::string::npos ? std::string_view() : std::string_view(s).substr(0, c),
                                 true, String());
        return true;
    }
    return false;
}

bool XmlNode::setNative(Vm& vm, const String& n, const Value& v) {
    std::string_view k = n.view();
    if (k == "nodeName") { name = v.isNullish() ? Value::null() : Value(vm.toString(v)); return true; }
    if (k == "nodeValue") { value = v.isNullish() ? Value::null() : Value(vm.toString(v)); return true; }
    // A value that is not an object is ignored but still reported as handled. An object is adopted
    // as it is, so later changes to it show up in the node.
    if (k == "attributes") { if (v.isObject()) attributes = v.asObject(); return true; }
    // Writes to these are swallowed: returning true without storing keeps the derived properties
    // tied to the tree.
    for (const char* ro : {"nodeType", "childNodes", "firstChild", "lastChild", "parentNode", "nextSibling",
                           "previousSibling", "localName", "prefix", "namespaceURI"})
        if (k == ro) return true;
    return false;
}

// The node a constructor fills in: this when it is a node made for a script subclass, a new
// native part when this is a plain object (super() after this.__proto__ changed), else a new
// node with this's prototype.
XmlNode* nodeToFill(Vm& vm, const Value& self, Object* dfltProto, bool& returnSelf) {
    Object* s = self.objectOrNull();
    // Tells the constructor what to hand back: true means self already is, or now carries, the
    // node; false means the fresh node itself must be returned.
    returnSelf = true;
    if (s && s->kind() == ObjKind::XmlNode && s == vm.constructing()) return static_cast<XmlNode*>(s);
    auto* n = vm.make<XmlNode>(dfltProto);
    if (takesNativePart(vm, s)) {
        s->setNativePart(n);
        return n;
    }
    returnSelf = false;
    // Copies the prototype so the replacement node still finds the methods that self would have
    // found.
    if (s) n->setProto(s->proto());
    return n;
}

Object* makeNodeInstance(Vm& vm, Object* proto) { return vm.make<XmlNode>(proto); }
Object* makeDocumentInstance(Vm& vm, Object* proto) {
    auto* d = vm.make<XmlNode>(proto);
    d->isDocument = true;
    return d;
}

// LoadVars objects are plain here but of a native kind in the reference player.
Value loadVarsCtor(Vm& vm, Value self, Args, Object*) {
    if (Object* o = self.objectOrNull(); takesNativePart(vm, o)) o->markNative();
    return Value();
}

Value nodeCtor(Vm& vm, Value self, Args a, Object*) {
    // Without both a type and a value the reference player makes no node.
    if (a.size() < 2) return self.isObject() ? Value() : Value(vm.make<ScriptObject>(nodeProto(vm), ObjKind::Plain));
    bool returnSelf;
    XmlNode* n = nodeToFill(vm, self, nodeProto(vm), returnSelf);
    n->attributes = vm.make<ScriptObject>(nullptr, ObjKind::Plain);
    // The type decides where the second argument goes: 3 stores it as text, any other number
    // stores it as the name.
    n->type = a.has(0) ? clampInt(vm.toNumber(a[0])) : 1;
    Value v = a.has(1) ? Value(vm.toString(a[1])) : Value::null();
    if (n->type == 3) { n->value = v; n->name = Value::null(); }
    else { n->name = v; n->value = Value::null(); }
    return returnSelf ? self : Value(n);
}

Value xmlCtor(Vm& vm, Value self, Args a, Object*) {
    bool returnSelf;
    XmlNode* doc = nodeToFill(vm, self, vm.protos.xml, returnSelf);
    doc->attributes = vm.make<ScriptObject>(nullptr, ObjKind::Plain);
    doc->name = Value::null();
    doc->value = Value::null();
    doc->isDocument = true;
    if (a.has(0) && !a[0].isNullish()) {
        // Read through the object, so a default changed on the XML prototype applies even though
        // the document was only just created.
        bool iw = vm.toBool(vm.get(doc, String("ignoreWhite")));
        int st = parseInto(vm, doc, vm.toString(a[0]).view(), iw);
        vm.set(doc, String("status"), Value(st));
    }
    return returnSelf ? self : Value(doc);
}

Value nodeToString(Vm& vm, Value self, Args, Object*) {
    XmlNode* n = asNode(self);
    if (!n) return Value();
    std::string out;
    // Only a document prints its declarations, and they go ahead of the tree, in this fixed order
    // and with nothing between them.
    if (n->isDocument) {
        Value d = vm.get(n, String("xmlDecl"));
        if (!d.isNullish()) out += vm.toString(d).view();
        Value t = vm.get(n, String("docTypeDecl"));
        if (!t.isNullish()) out += vm.toString(t).view();
    }
    serialize(vm, n, out, 0);
    return Value(String(std::move(out)));
}

Value nodeAppendChild(Vm&, Value self, Args a, Object*) {
    XmlNode* p = asNode(self);
    XmlNode* c = asNode(a[0]);
    // isAncestor also covers c == p. The check has to come before detach so that a refused call
    // leaves the tree as it was.
    if (!p || !c || isAncestor(c, p)) return Value();
    // A child already under p is removed first and therefore moves to the end, instead of being
    // listed twice.
    detach(c);
    c->parent = p;
    p->children.push_back(c);
    return Value();
}

Value nodeInsertBefore(Vm&, Value self, Args a, Object*) {
    XmlNode* p = asNode(self);
    XmlNode* c = asNode(a[0]);
    XmlNode* ref = asNode(a[1]);
    if (!p || !c || !ref || c == ref || isAncestor(c, p)) return Value();
    // Confirms that ref is a child of p before anything is changed, so a wrong reference leaves c
    // where it was.
    int i = indexIn(p, ref);
    if (i < 0) return Value();
    detach(c);
    // Looked up again because detaching c from the same parent can shift ref. With children a, b,
    // c, inserting a before c finds c at 2, then at 1 after the removal, giving b, a, c.
    i = indexIn(p, ref);
    c->parent = p;
    p->children.insert(p->children.begin() + i, c);
    return Value();
}

Value nodeRemove(Vm&, Value self, Args, Object*) {
    if (XmlNode* n = asNode(self)) detach(n);
    return Value();
}

Value nodeHasChildren(Vm&, Value self, Args, Object*) {
    XmlNode* n = asNode(self);
    return Value(n && !n->children.empty());
}

// The copy has no parent and gets its own attributes object, so editing one node's attributes does
// not affect the other. The prototype is carried over, which keeps script subclasses intact.
XmlNode* cloneNode(Vm& vm, XmlNode* n, bool deep, int depth) {
    XmlNode* c = newNode(vm, n->type, n->type == 3 ? n->value : n->name);
    c->setProto(n->proto());
    if (n->attributes)
        for (auto& k : vm.enumerate(n->attributes)) vm.set(c->attributes, k, vm.get(n->attributes, k));
    // At 256 levels the node itself is still copied but its children are not, which bounds the
    // recursion.
    if (deep && depth < 256)
        for (auto* ch : n->children) {
            XmlNode* cc = cloneNode(vm, ch, true, depth + 1);
            cc->parent = c;
            c->children.push_back(cc);
        }
    return c;
}

Value nodeClone(Vm& vm, Value self, Args a, Object*) {
    XmlNode* n = asNode(self);
    return n ? Value(cloneNode(vm, n, vm.toBool(a[0]), 0)) : Value();
}

Value xmlParse(Vm& vm, Value self, Args a, Object*) {
    XmlNode* doc = asNode(self);
    if (!doc) return Value();
    // Old children may still be held by scripts, so their parent links are cut before the list is
    // emptied; otherwise they would point to a document that no longer lists them.
    for (auto* c : doc->children) c->parent = nullptr;
    doc->children.clear();
    bool iw = vm.toBool(vm.get(doc, String("ignoreWhite")));
    int st = parseInto(vm, doc, vm.toString(a[0]).view(), iw);
    vm.set(doc, String("status"), Value(st));
    return Value();
}

Value xmlCreateElement(Vm& vm, Value, Args a, Object*) { return Value(newNode(vm, 1, Value(vm.toString(a[0])))); }
Value xmlCreateText(Vm& vm, Value, Args a, Object*) { return Value(newNode(vm, 3, Value(vm.toString(a[0])))); }
Value xmlFalse(Vm&, Value, Args, Object*) { return Value(false); }

}  // namespace

// Queues a one-shot timer that is due immediately, so onData is not called from inside load and
// the calling script can finish first. It sits outside the unnamed namespace, which gives it
// external linkage.
void failLoadLater(Vm& vm, const Value& receiver) {
    Vm::Timer t{};
    t.fnOrObj = receiver;
    t.method = String("onData");
    t.interval = 0;
    t.due = vm.host().timerMs();
    t.repeat = false;
    vm.addTimer(std::move(t));
}

namespace {

// load / sendAndLoad: the request starts (bytes loaded 0, not loaded) but movies never reach
// the network, so no data ever arrives. sendAndLoad(url, target) sends nothing either; its
// target is the object that hears the failure.
Value xmlLoad(Vm& vm, Value self, Args a, Object* callee) {
    // One function serves both methods, told apart by the tag given in installXml. The cast
    // depends on callee being the function object created there.
    bool sendAndLoad = static_cast<FunctionObject*>(callee)->nativeTag == 1;
    Value receiver = sendAndLoad ? (a.has(1) ? a[1] : Value()) : self;
    Object* o = receiver.objectOrNull();
    // Without a receiver object or a URL argument nothing is set and no event is queued; the
    // caller just gets false.
    if (!self.isObject() || !o || !a.has(0)) return Value(false);
    vm.set(o, String("_bytesLoaded"), Value(0));
    vm.set(o, String("loaded"), Value(false));
    // The request fails: as the reference player does for a missing file, onData(undefined)
    // follows on a later frame.
    failLoadLater(vm, receiver);
    return Value(true);
}

// The default onData: no data means a failed load, onLoad(false); otherwise the data is
// parsed (XML) or decoded (LoadVars), loaded becomes true and onLoad(true) follows.
Value defaultOnData(Vm& vm, Value self, Args a, Object* callee) {
    Object* o = self.objectOrNull();
    if (!o) return Value();
    bool isXml = static_cast<FunctionObject*>(callee)->nativeTag == 1;
    if (!a.has(0) || a[0].isUndefined()) {
        // loaded is not touched on this path, so it keeps the false that xmlLoad stored.
        Value f(false);
        vm.callMethod(self, String("onLoad"), Args{&f, 1});
        return Value();
    }
    Value src = a[0];
    // Both steps go through method names, so a script's own parseXML, decode or onLoad is used.
    // The parse result is not consulted: loaded becomes true even if parsing left an error in
    // status.
    vm.callMethod(self, String(isXml ? "parseXML" : "decode"), Args{&src, 1});
    vm.set(o, String("loaded"), Value(true));
    Value t(true);
    vm.callMethod(self, String("onLoad"), Args{&t, 1});
    return Value();
}

Value xmlBytesLoaded(Vm& vm, Value self, Args, Object*) {
    Object* o = self.objectOrNull();
    return o ? vm.get(o, String("_bytesLoaded")) : Value();
}

Value xmlBytesTotal(Vm& vm, Value self, Args, Object*) {
    Object* o = self.objectOrNull();
    return o ? vm.get(o, String("_bytesTotal")) : Value();
}
Value xmlNoop(Vm&, Value, Args, Object*) { return Value(); }

// Searches in either direction: prefix to URI when wantNs is true, URI to prefix otherwise. The
// nearest node with a match wins, so an inner binding hides an outer one; null means none was
// found.
Value namespaceForPrefix(Vm& vm, XmlNode* n, std::string_view wantPrefix, bool wantNs, const String& uriArg) {
    // Walks up looking at xmlns attributes.
    for (int g = 0; n && g < 100000; n = n->parent, ++g) {
        if (!n->attributes) continue;
        for (auto& k : vm.enumerate(n->attributes)) {
            std::string_view kv = k.view();
            if (kv.rfind("xmlns", 0) != 0) continue;
            // For "xmlns:a" the size is 7 and index 5 holds the colon, so the prefix is "a". Plain
            // "xmlns" gives the empty prefix, which stands for the default namespace.
            std::string prefix = kv.size() > 6 && kv[5] == ':' ? std::string(kv.substr(6)) : std::string();
            String uri = vm.toString(vm.get(n->attributes, k));
            if (wantNs && prefix == wantPrefix) return Value(uri);
            if (!wantNs && uri == uriArg) return Value(prefix);
        }
    }
    return Value::null();
}

Value nodeNamespaceFor(Vm& vm, Value self, Args a, Object* callee) {
    // getNamespaceForPrefix / getPrefixForNamespace
    bool wantNs = static_cast<FunctionObject*>(callee)->nativeTag == 0;
    String arg = vm.toString(a[0]);
    // The same string is passed as prefix and as URI, and the flag picks the one that counts. If
    // self is no node, the walk ends at once with null.
    return namespaceForPrefix(vm, asNode(self), arg.view(), wantNs, arg);
}

// ---- LoadVars -------------------------------------------------------------------------------

Value lvDecode(Vm& vm, Value self, Args a, Object*) {
    Object* o = self.objectOrNull();
    if (!o) return Value();
    std::string s = vm.toString(a[0]).str();
    std::size_t start = 0;
    // Turns plus signs into spaces and percent pairs into bytes. A percent sign without two hex
    // digits after it stays as it is.
    auto unesc = [](std::string_view v) {
        std::string out;
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (v[i] == '+') out += ' ';
            else if (v[i] == '%' && i + 2 < v.size()) {
                // Setting bit 32 lowers ASCII letters, so both cases share one range test: "4a"
                // and "4A" both give 4 * 16 + 10 = 74, the letter J. Other characters give -1.
                auto hv = [](char c) { return c >= '0' && c <= '9' ? c - '0' : (c | 32) >= 'a' && (c | 32) <= 'f' ? (c | 32) - 'a' + 10 : -1; };
                int h = hv(v[i + 1]), l = hv(v[i + 2]);
                if (h >= 0 && l >= 0) { out += static_cast<char>(h * 16 + l); i += 2; }
                else out += v[i];
            } else out += v[i];
        }
        return out;
    };
    // Splitting happens before unescaping, so an encoded ampersand or equals sign stays part of
    // the data. "a=1&b=x%20y+z" sets a to "1" and b to "x y z". The bound includes s.size() so
    // that a trailing ampersand ends in one empty, skipped pair.
    while (start <= s.size()) {
        std::size_t amp = s.find('&', start);
        std::string_view pair(s.data() + start, (amp == std::string::npos ? s.size() : amp) - start);
        std::size_t eq = pair.find('=');
        if (!pair.empty()) {
            std::string k = unesc(pair.substr(0, eq));
            // A pair without an equals sign becomes a variable with an empty string. Only the
            // first equals sign separates, so later ones belong to the value.
            std::string v = eq == std::string_view::npos ? std::string() : unesc(pair.substr(eq + 1));
            vm.set(o, String(k), Value(String(v)));
        }
        if (amp == std::string::npos) break;
        start = amp + 1;
    }
    return Value();
}

Value lvToString(Vm& vm, Value self, Args, Object*) {
    Object* o = self.objectOrNull();
    if (!o) return Value();
    std::string out;
    auto keys = vm.enumerate(o);
    static const char* hex = "0123456789ABCDEF";
    auto esc = [&](std::string_view s) {
        // The byte must be unsigned, because hex is indexed with c >> 4: 0xC3 gives 12 and 3,
        // written as "%C3". Spaces come out as "%20", never as a plus sign, and lvDecode accepts
        // both.
        for (unsigned char c : s) {
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += static_cast<char>(c);
            else { out += '%'; out += hex[c >> 4]; out += hex[c & 15]; }
        }
    };
    bool first = true;
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        Value v = vm.get(o, *it);
        // Methods stored on the object are not data. Skipping them before the separator is written
        // avoids a stray ampersand.
        if (v.isObject() && v.asObject()->isFunction()) continue;
        if (!first) out += '&';
        first = false;
        esc(it->view());
        out += '=';
        esc(vm.toString(v).view());
    }
    return Value(String(std::move(out)));
}

}  // namespace

void installXml(Vm& vm) {
    Object* g = vm.global();
    Object* np = vm.newObject();
    // Set before any node can be created through nodeProto, and before the XML prototype below,
    // which inherits from np.
    vm.protos.xmlNode = np;
    makeClass(vm, g, "XMLNode", nodeCtor, nodeCtor, np);
    struct Mth { const char* n; NativeFn f; int tag; };
    // The reference player's XML classes are enumerable, in this order: for..in over a
    // document lists the node properties, then the document's (the names of the node
    // properties stand here for enumeration; nodes answer them natively).
    const Mth nodeMethods[] = {{"cloneNode", nodeClone, 0}, {"removeNode", nodeRemove, 0},
                               {"insertBefore", nodeInsertBefore, 0}, {"appendChild", nodeAppendChild, 0},
                               {"hasChildNodes", nodeHasChildren, 0}, {"toString", nodeToString, 0},
                               {"getNamespaceForPrefix", nodeNamespaceFor, 0}, {"getPrefixForNamespace", nodeNamespaceFor, 1}};
    // Flags of 0 leave these enumerable, unlike the LoadVars members further down, which pass
    // DontEnum. The tag reaches the function as nativeTag.
    for (auto& m : nodeMethods) vm.define(np, m.n, Value(vm.newNative(m.f, 0, nullptr, m.tag)), 0);
    for (const char* n : {"attributes", "childNodes", "firstChild", "lastChild", "nextSibling", "nodeName", "nodeType",
                          "nodeValue", "parentNode", "previousSibling", "prefix", "localName", "namespaceURI"})
        vm.define(np, n, Value(), ReadOnly);

    // Inherits from the node prototype, so documents have every node method as well as their own.
    Object* xp = vm.make<Object>(np);
    vm.protos.xml = xp;
    makeClass(vm, g, "XML", xmlCtor, xmlCtor, xp);
    vm.addInstanceMaker(xp, makeDocumentInstance);
    vm.addInstanceMaker(np, makeNodeInstance);
    const Mth xmlMethods[] = {{"createElement", xmlCreateElement, 0}, {"createTextNode", xmlCreateText, 0},
                              {"parseXML", xmlParse, 0}, {"load", xmlLoad, 0}, {"send", xmlFalse, 0},
                              {"sendAndLoad", xmlLoad, 1}};
    for (auto& m : xmlMethods) vm.define(xp, m.n, Value(vm.newNative(m.f, 0, nullptr, m.tag)), 0);
    vm.define(xp, "onLoad", Value(vm.newNative(xmlNoop, 1)), 0);
    // Tag 1 makes defaultOnData call parseXML; the LoadVars registration passes 0 and gets decode.
    vm.define(xp, "onData", Value(vm.newNative(defaultOnData, 1, nullptr, 1)), 0);
    vm.define(xp, "getBytesLoaded", Value(vm.newNative(xmlBytesLoaded)), 0);
    vm.define(xp, "getBytesTotal", Value(vm.newNative(xmlBytesTotal)), 0);
    vm.define(xp, "addRequestHeader", Value(vm.newNative(xmlNoop)), 0);
    vm.define(xp, "contentType", Value("application/x-www-form-urlencoded"), 0);
    vm.define(xp, "docTypeDecl", Value(), 0);
    // These values are shared defaults on the prototype. xmlCtor and xmlParse read ignoreWhite
    // through it, and status reads 0 until a parse stores its own result on the document.
    vm.define(xp, "ignoreWhite", Value(false), 0);
    vm.define(xp, "loaded", Value(), 0);
    vm.define(xp, "status", Value(0), 0);
    vm.define(xp, "xmlDecl", Value(), 0);

    Object* lp = vm.newObject();
    makeClass(vm, g, "LoadVars", loadVarsCtor, nullptr, lp);
    vm.defineNative(lp, "decode", lvDecode);
    vm.defineNative(lp, "toString", lvToString);
    vm.defineNative(lp, "load", xmlLoad);
    vm.defineNative(lp, "send", xmlFalse);
    // Registered with define and not defineNative because it needs tag 1, which makes xmlLoad
    // report to the target argument instead of to self.
    vm.define(lp, "sendAndLoad", Value(vm.newNative(xmlLoad, 0, nullptr, 1)), DontEnum);
    vm.defineNative(lp, "getBytesLoaded", xmlBytesLoaded);
    vm.defineNative(lp, "getBytesTotal", xmlBytesTotal);
    vm.defineNative(lp, "addRequestHeader", xmlNoop);
    vm.define(lp, "onData", Value(vm.newNative(defaultOnData, 1, nullptr, 0)), DontEnum);
    vm.define(lp, "onLoad", Value(vm.newNative(xmlNoop, 1)), DontEnum);
    vm.define(lp, "contentType", Value("application/x-www-form-urlencoded"), DontEnum);
    installStyleSheet(vm);
}

}  // namespace avm1
