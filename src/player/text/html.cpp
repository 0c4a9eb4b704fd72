#include "text/html.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "text/utf.h"

namespace flash::text {

namespace {

char16_t lower(char16_t c) { return c >= 'A' && c <= 'Z' ? static_cast<char16_t>(c + 32) : c; }

bool equalsAscii(std::u16string_view a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (lower(a[i]) != static_cast<char16_t>(b[i])) return false;
    return i == a.size() && !b[i];
}

bool isSpace(char16_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

struct Attr {
    std::u16string name, value;
};

struct Tag {
    std::u16string name;  // lower case
    bool closing = false, selfClosing = false;
    std::vector<Attr> attrs;
    const std::u16string* attr(const char* n) const {
        for (const Attr& a : attrs)
            if (equalsAscii(a.name, n)) return &a.value;
        return nullptr;
    }
};

// Reads the tag starting after '<'; returns the index after '>' or npos when unterminated.
size_t readTag(std::u16string_view s, size_t i, Tag& tag) {
    size_t n = s.size();
    if (i < n && s[i] == '/') {
        tag.closing = true;
        ++i;
    }
    while (i < n && !isSpace(s[i]) && s[i] != '>' && s[i] != '/') tag.name.push_back(lower(s[i++]));
    while (i < n) {
        while (i < n && isSpace(s[i])) ++i;
        if (i >= n) return std::u16string_view::npos;
        if (s[i] == '>') return i + 1;
        if (s[i] == '/') {
            tag.selfClosing = true;
            ++i;
            continue;
        }
        Attr a;
        while (i < n && !isSpace(s[i]) && s[i] != '=' && s[i] != '>') a.name.push_back(lower(s[i++]));
        while (i < n && isSpace(s[i])) ++i;
        if (i < n && s[i] == '=') {
            ++i;
            while (i < n && isSpace(s[i])) ++i;
            if (i < n && (s[i] == '"' || s[i] == '\'')) {
                char16_t q = s[i++];
                while (i < n && s[i] != q) a.value.push_back(s[i++]);
                if (i < n) ++i;
            } else {
                // A value without quotes breaks the tag: like an unterminated one, it ends the
                // text (the reference player shows nothing of "<font color=#00FF00>x</font>").
                return std::u16string_view::npos;
            }
        }
        if (a.name.empty() && i < n && s[i] != '>') ++i;  // a stray character
        tag.attrs.push_back(std::move(a));
    }
    return std::u16string_view::npos;
}

// Decodes the entity at s[i] == '&'; returns the characters consumed (0: not an entity).
size_t readEntity(std::u16string_view s, size_t i, char16_t& out) {
    size_t semi = s.find(u';', i);
    if (semi == std::u16string_view::npos || semi - i > 10) return 0;
    std::u16string_view name = s.substr(i + 1, semi - i - 1);
    if (equalsAscii(name, "lt")) out = '<';
    else if (equalsAscii(name, "gt")) out = '>';
    else if (equalsAscii(name, "amp")) out = '&';
    else if (equalsAscii(name, "quot")) out = '"';
    else if (equalsAscii(name, "apos")) out = '\'';
    else if (equalsAscii(name, "nbsp")) out = 0xA0;
    else if (name.size() >= 2 && name[0] == '#') {
        bool hex = name[1] == 'x' || name[1] == 'X';
        uint32_t v = 0;
        size_t k = hex ? 2 : 1;
        if (k >= name.size()) return 0;
        for (; k < name.size(); ++k) {
            char16_t c = name[k];
            int d = c >= '0' && c <= '9' ? c - '0' : hex && lower(c) >= 'a' && lower(c) <= 'f' ? lower(c) - 'a' + 10 : -1;
            if (d < 0) return 0;
            v = v * (hex ? 16 : 10) + static_cast<uint32_t>(d);
            if (v > 0xFFFF) return 0;
        }
        out = static_cast<char16_t>(v);
    } else {
        return 0;
    }
    return semi - i + 1;
}

bool parseNumber(const std::u16string& s, double& v) {
    std::string a = toUtf8(s);
    char* end = nullptr;
    v = std::strtod(a.c_str(), &end);
    return end != a.c_str() && std::isfinite(v);
}

bool parseColor(const std::u16string& s, uint32_t& v) {
    std::u16string_view t = s;
    if (!t.empty() && t[0] == '#') t.remove_prefix(1);
    else if (t.size() > 2 && t[0] == '0' && lower(t[1]) == 'x') t.remove_prefix(2);
    else return false;
    while (!t.empty() && (t[0] == ' ' || t[0] == '\t')) t.remove_prefix(1);
    uint32_t c = 0;
    size_t k = 0;
    // Every hex digit counts; the last six make the colour.
    for (; k < t.size(); ++k) {
        char16_t ch = lower(t[k]);
        int d = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : -1;
        if (d < 0) break;
        c = ((c << 4) | static_cast<uint32_t>(d)) & 0xFFFFFF;
    }
    if (k == 0) return false;
    v = c & 0xFFFFFF;
    return true;
}

struct Parser {
    const HtmlOptions& opt;
    StyledText& out;
    struct Open {
        std::u16string name;
        TextFormat format;  // in force around the tag
        size_t length;      // of the text when the tag opened
        size_t paragraphEnds;  // newlines written by </p> before the tag opened
    };
    std::vector<Open> stack;
    TextFormat current;
    bool lastWasSpace = true;  // condenseWhite: drop leading white space
    TextFormat base;             // the format the text starts with
    size_t paragraphEnds = 0;    // newlines written by </p>
    std::optional<TextFormat> emptyFontFormat;  // of the last <font> that held no text

    void text(std::u16string_view s) {
        if (s.empty()) return;
        out.append(s, current);
    }
    // A newline in the source: a line break in every field.
    void newline() {
        out.append(u"\r", current);
        lastWasSpace = true;
    }
    // <br>, </p> and </li> break lines in multiline fields only.
    void lineBreak() {
        if (opt.multiline) newline();
    }
    // The end of a paragraph: its newline takes the format of the text before it, or that of
    // an empty <font> seen before (as the reference player keeps it).
    // </p> takes the format of the text before it; on an empty line, the text's starting
    // format with the paragraph's properties (the styles around the paragraph do not reach
    // it); after an empty <font>, that font's format. </li> takes the format in force.
    void paragraphEnd(bool isP) {
        if (!opt.multiline) return;
        if (isP) {
            // A paragraph that holds the end of another adds no newline of its own.
            const Open* open = nullptr;
            for (size_t i = stack.size(); i-- > 0 && !open;)
                if (stack[i].name == u"p") open = &stack[i];
            if (open && open->paragraphEnds != paragraphEnds) return;
            ++paragraphEnds;
            const bool emptyLine = out.empty() || out.text().back() == u'\r';
            out.append(u"\r", emptyFontFormat ? *emptyFontFormat
                               : emptyLine    ? paragraphFormat()
                                              : out.formatAt(out.size() - 1));
        } else {
            out.append(u"\r", current);
        }
        lastWasSpace = true;
    }
    TextFormat paragraphFormat() const {
        TextFormat f = base;
        f.align = current.align;
        f.leftMargin = current.leftMargin;
        f.rightMargin = current.rightMargin;
        f.indent = current.indent;
        f.blockIndent = current.blockIndent;
        f.leading = current.leading;
        f.bullet = current.bullet;
        f.tabStops = current.tabStops;
        return f;
    }
    // Tags nested deeper than this still style their text but are not closed one by one.
    static constexpr size_t kMaxDepth = 256;
    void push(const Tag& t) {
        if (stack.size() < kMaxDepth) stack.push_back({t.name, current, out.size(), paragraphEnds});
    }
    void pop(const std::u16string& name) {
        for (size_t i = stack.size(); i-- > 0;) {
            if (stack[i].name != name) continue;
            current = stack[i].format;
            stack.resize(i);
            return;
        }
    }
    void open(const Tag& t) {
        const std::u16string& n = t.name;
        if (n == u"br") {
            lineBreak();
            return;
        }
        if (n == u"p" || n == u"li") {
            // A list item starts on a line of its own.
            if (n == u"li" && !out.empty() && out.text().back() != u'\r') lineBreak();
            push(t);
            if (n == u"li") current.bullet = true;
            if (const auto* a = t.attr("align")) {
                if (equalsAscii(*a, "left")) current.align = Align::Left;
                else if (equalsAscii(*a, "right")) current.align = Align::Right;
                else if (equalsAscii(*a, "center")) current.align = Align::Center;
                else if (equalsAscii(*a, "justify")) current.align = Align::Justify;
            }
            return;
        }
        if (t.selfClosing) return;
        push(t);
        if (n == u"b") current.bold = true;
        else if (n == u"i") current.italic = true;
        else if (n == u"u") current.underline = true;
        else if (n == u"a") {
            if (const auto* a = t.attr("href")) current.url = toUtf8(*a);
            if (const auto* a = t.attr("target")) current.target = toUtf8(*a);
        } else if (n == u"font") {
            if (const auto* a = t.attr("face")) current.font = toUtf8(*a);
            if (const auto* a = t.attr("size")) {
                double v;
                if (parseNumber(*a, v)) {
                    bool relative = !a->empty() && ((*a)[0] == '+' || (*a)[0] == '-');
                    double s = relative ? current.size.value_or(12) + v : v;
                    current.size = std::clamp(std::floor(s), 1.0, 127.0);  // HTML sizes are 1 to 127
                }
            }
            if (const auto* a = t.attr("color")) {
                uint32_t c;
                if (parseColor(*a, c)) current.color = c;
            }
            if (const auto* a = opt.legacy ? nullptr : t.attr("letterspacing")) {
                double v;
                if (parseNumber(*a, v)) current.letterSpacing = v;
            }
            if (const auto* a = opt.legacy ? nullptr : t.attr("kerning")) {
                double v;
                if (parseNumber(*a, v)) current.kerning = v != 0;
            }
        } else if (n == u"textformat") {
            struct {
                const char* name;
                std::optional<double> TextFormat::*field;
            } fields[] = {{"leftmargin", &TextFormat::leftMargin}, {"rightmargin", &TextFormat::rightMargin},
                          {"indent", &TextFormat::indent},         {"blockindent", &TextFormat::blockIndent},
                          {"leading", &TextFormat::leading}};
            for (auto& f : fields)
                if (const auto* a = t.attr(f.name)) {
                    double v;
                    if (parseNumber(*a, v)) current.*(f.field) = v;
                }
            if (const auto* a = t.attr("tabstops")) {
                std::vector<double> stops;
                std::u16string item;
                for (size_t k = 0; k <= a->size() && stops.size() < 100; ++k) {
                    if (k == a->size() || (*a)[k] == ',') {
                        double v;
                        if (parseNumber(item, v)) stops.push_back(v);
                        item.clear();
                    } else {
                        item.push_back((*a)[k]);
                    }
                }
                current.tabStops = stops;
            }
        }
    }
    void close(const Tag& t) {
        const std::u16string& n = t.name;
        if (n == u"p" || n == u"li") {
            paragraphEnd(n == u"p");
            pop(n);
            return;
        }
        // A closing style tag closes only the innermost open tag; one that does not match
        // it is ignored (<b>a<i>b</b>c</i> leaves c bold and italic).
        if (stack.empty() || stack.back().name != n) return;
        // A <font> that held no text leaves its format to the newlines of later </p>.
        if (n == u"font" && stack.back().length == out.size()) emptyFontFormat = current;
        pop(n);
    }

    void run(std::u16string_view s) {
        size_t i = 0;
        std::u16string buf;
        auto flushText = [&] {
            text(buf);
            buf.clear();
        };
        bool nodeStart = true;  // at the start of a run of text between tags
        while (i < s.size()) {
            if (nodeStart && opt.legacy) {
                nodeStart = false;
                size_t next = s.find(u'<', i);
                if (next == std::u16string_view::npos) next = s.size();
                size_t k = i;
                while (k < next && isSpace(s[k])) ++k;
                if (k == next && k > i) {
                    i = next;
                    continue;
                }
            }
            char16_t c = s[i];
            if (c == '<') {
                Tag tag;
                size_t next = readTag(s, i + 1, tag);
                if (next == std::u16string_view::npos) break;  // an unterminated tag ends the text
                flushText();
                if (tag.closing) close(tag);
                else open(tag);
                i = next;
                nodeStart = true;
                continue;
            }
            if (c == '&') {
                char16_t e;
                size_t used = readEntity(s, i, e);
                if (used) {
                    buf.push_back(e);
                    lastWasSpace = false;
                    i += used;
                    continue;
                }
            }
            if (opt.condenseWhite && isSpace(c)) {
                if (!lastWasSpace) buf.push_back(' ');
                lastWasSpace = true;
                ++i;
                continue;
            }
            if (c == '\n' || c == '\r') {
                if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
                flushText();
                newline();
                ++i;
                continue;
            }
            buf.push_back(c);
            lastWasSpace = false;
            ++i;
        }
        flushText();
    }
};

void appendNumber(std::u16string& out, double v) {
    char buf[32];
    if (v == std::floor(v) && std::fabs(v) < 1e9) std::snprintf(buf, sizeof buf, "%d", static_cast<int>(v));
    else std::snprintf(buf, sizeof buf, "%g", v);
    for (char* p = buf; *p; ++p) out.push_back(static_cast<char16_t>(*p));
}

void appendAscii(std::u16string& out, const char* s) {
    for (; *s; ++s) out.push_back(static_cast<char16_t>(*s));
}

void appendEscaped(std::u16string& out, std::u16string_view s) {
    for (char16_t c : s) {
        switch (c) {
        case '<': appendAscii(out, "&lt;"); break;
        case '>': appendAscii(out, "&gt;"); break;
        case '&': appendAscii(out, "&amp;"); break;
        case '"': appendAscii(out, "&quot;"); break;
        default: out.push_back(c);
        }
    }
}

void appendColor(std::u16string& out, uint32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%06X", c & 0xFFFFFF);
    appendAscii(out, buf);
}

const char* alignName(Align a) {
    switch (a) {
    case Align::Right: return "RIGHT";
    case Align::Center: return "CENTER";
    case Align::Justify: return "JUSTIFY";
    default: return "LEFT";
    }
}

// <FONT> attributes of f that differ from base (all of them when base is null).
void fontAttrs(std::u16string& out, const TextFormat& f, const TextFormat* base, bool swf8) {
    if (f.font && (!base || base->font != f.font)) {
        appendAscii(out, " FACE=\"");
        appendEscaped(out, fromUtf8(*f.font));
        out.push_back('"');
    }
    if (f.size && (!base || base->size != f.size)) {
        appendAscii(out, " SIZE=\"");
        appendNumber(out, *f.size);
        out.push_back('"');
    }
    if (f.color && (!base || base->color != f.color)) {
        appendAscii(out, " COLOR=\"");
        appendColor(out, *f.color);
        out.push_back('"');
    }
    if (!swf8) return;
    if (f.letterSpacing && (!base || base->letterSpacing != f.letterSpacing)) {
        appendAscii(out, " LETTERSPACING=\"");
        appendNumber(out, *f.letterSpacing);
        out.push_back('"');
    }
    if (f.kerning && (!base || base->kerning != f.kerning)) {
        appendAscii(out, " KERNING=\"");
        appendAscii(out, *f.kerning ? "1" : "0");
        out.push_back('"');
    }
}

bool sameFont(const TextFormat& a, const TextFormat& b, bool swf8) {
    return a.font == b.font && a.size == b.size && a.color == b.color &&
           (!swf8 || (a.letterSpacing == b.letterSpacing && a.kerning == b.kerning));
}

// The same <FONT>, <A>, <B>, <I> and <U> around both.
bool sameSpan(const TextFormat& a, const TextFormat& b, bool swf8) {
    auto on = [](const std::optional<bool>& v) { return v.value_or(false); };
    auto url = [](const TextFormat& f) { return f.url && !f.url->empty() ? *f.url : std::string(); };
    return sameFont(a, b, swf8) && on(a.bold) == on(b.bold) && on(a.italic) == on(b.italic) &&
           on(a.underline) == on(b.underline) && url(a) == url(b) && (url(a).empty() || a.target == b.target);
}

}  // namespace

void parseHtml(std::u16string_view html, const TextFormat& base, const HtmlOptions& options, StyledText& out) {
    out.clear();
    Parser p{options, out, {}, base, true, base};
    p.run(html);
}

std::u16string toHtml(const StyledText& text, bool swf8) {
    std::u16string out;
    const std::u16string& s = text.text();
    if (s.empty()) return out;
    size_t start = 0;
    const TextFormat defaults = TextFormat::defaults();
    do {
        size_t end = s.find(u'\r', start);
        if (end == std::u16string::npos) end = s.size();
        TextFormat pf = text.empty() ? defaults : text.formatAt(std::min(start, text.size() - 1));
        if (start >= text.size() && start > 0) pf = text.formatAt(start - 1);
        std::u16string tf;
        struct {
            const char* name;
            std::optional<double> TextFormat::*field;
        } fields[] = {{"LEFTMARGIN", &TextFormat::leftMargin}, {"RIGHTMARGIN", &TextFormat::rightMargin},
                      {"INDENT", &TextFormat::indent},         {"BLOCKINDENT", &TextFormat::blockIndent},
                      {"LEADING", &TextFormat::leading}};
        for (auto& f : fields) {
            // Whole pixels, rounded half to even, as scripts see them.
            double v = std::nearbyint((pf.*(f.field)).value_or(0));
            if (v == 0) continue;
            tf.push_back(' ');
            appendAscii(tf, f.name);
            appendAscii(tf, "=\"");
            appendNumber(tf, v);
            tf.push_back('"');
        }
        if (pf.tabStops && !pf.tabStops->empty()) {
            appendAscii(tf, " TABSTOPS=\"");
            for (size_t k = 0; k < pf.tabStops->size(); ++k) {
                if (k) tf.push_back(u',');
                appendNumber(tf, (*pf.tabStops)[k]);
            }
            tf.push_back('"');
        }
        if (!tf.empty()) {
            appendAscii(out, "<TEXTFORMAT");
            out += tf;
            out.push_back('>');
        }
        bool bullet = pf.bullet.value_or(false);
        if (bullet) {
            appendAscii(out, "<LI>");
        } else {
            appendAscii(out, "<P ALIGN=\"");
            appendAscii(out, alignName(pf.align.value_or(Align::Left)));
            appendAscii(out, "\">");
        }
        appendAscii(out, "<FONT");
        fontAttrs(out, pf, nullptr, swf8);
        out.push_back('>');
        // The paragraph's newline takes part in the runs (its format shows as empty tags).
        size_t runEnd = end < s.size() ? end + 1 : end;
        if (start == end && end >= s.size()) runEnd = end;
        // Runs whose font differs open a nested <FONT> holding the difference; a run that
        // matches an enclosing font closes the ones opened since, as the reference player
        // writes it.
        std::vector<TextFormat> fonts{pf};
        // Runs that differ only in what htmlText does not write (paragraph properties) are
        // written as one.
        struct Run {
            size_t b, e;
            const TextFormat* f;
        };
        std::vector<Run> runs;
        text.forEachRun(start, runEnd, [&](size_t b, size_t e, const TextFormat& f) {
            if (!runs.empty() && runs.back().e == b && sameSpan(*runs.back().f, f, swf8)) runs.back().e = e;
            else runs.push_back({b, e, &f});
        });
        for (const Run& run : runs) {
            size_t b = run.b, e = std::min(run.e, end);
            const TextFormat& f = *run.f;
            size_t match = fonts.size();
            for (size_t k = fonts.size(); k-- > 0;)
                if (sameFont(fonts[k], f, swf8)) {
                    match = k;
                    break;
                }
            if (match < fonts.size()) {
                while (fonts.size() > match + 1) {
                    appendAscii(out, "</FONT>");
                    fonts.pop_back();
                }
            } else {
                appendAscii(out, "<FONT");
                fontAttrs(out, f, &fonts.back(), swf8);
                out.push_back('>');
                fonts.push_back(f);
            }
            std::u16string open, close;
            if (f.url && !f.url->empty()) {
                appendAscii(open, "<A HREF=\"");
                appendEscaped(open, fromUtf8(*f.url));
                appendAscii(open, "\" TARGET=\"");
                appendEscaped(open, fromUtf8(f.target.value_or("")));
                appendAscii(open, "\">");
                close = u"</A>" + close;
            }
            if (f.bold.value_or(false)) {
                appendAscii(open, "<B>");
                close = u"</B>" + close;
            }
            if (f.italic.value_or(false)) {
                appendAscii(open, "<I>");
                close = u"</I>" + close;
            }
            if (f.underline.value_or(false)) {
                appendAscii(open, "<U>");
                close = u"</U>" + close;
            }
            out += open;
            appendEscaped(out, std::u16string_view(s).substr(b, e > b ? e - b : 0));
            out += close;
        }
        for (size_t k = 1; k < fonts.size(); ++k) appendAscii(out, "</FONT>");
        appendAscii(out, "</FONT>");
        appendAscii(out, bullet ? "</LI>" : "</P>");
        if (!tf.empty()) appendAscii(out, "</TEXTFORMAT>");
        start = end + 1;
    } while (start < s.size());
    return out;
}

}  // namespace flash::text
