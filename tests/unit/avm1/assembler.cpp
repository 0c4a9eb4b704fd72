/*
 * Turns a small assembly text into AVM1 action bytes for tests. The Lexer hands out one token at a
 * time and the Parser keeps a single token of lookahead, from which it picks the statement and
 * appends its bytes to the current block. Bodies in braces are assembled by recursion into their
 * own buffer, so that their size is known before the header in front of them is written. Jumps are
 * patched when their block ends. Malformed source that the parser recognises throws
 * std::runtime_error.
 */
#include "assembler.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>

namespace avm1test {
namespace {

// num is set for Num tokens only. Their text is kept as well, because push tells 1 from 1.0 by the
// spelling.
struct Tok {
    enum Kind { Word, Str, Num, Punct, End } kind;
    std::string text;
    double num = 0;
};

class Lexer {
public:
    explicit Lexer(const std::string& s) : s_(s) {}
    Tok next() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r')) ++i_;
        if (i_ >= s_.size()) return {Tok::End, ""};
        char c = s_[i_];
        // A comment stops before its newline, so the newline still comes out as a separator and
        // ends the statement.
        if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '/') {
            while (i_ < s_.size() && s_[i_] != '\n') ++i_;
            return next();
        }
        // Newlines and semicolons become the same token, so the parser has one separator to deal
        // with.
        if (c == '\n' || c == ';') { ++i_; return {Tok::Punct, ";"}; }
        if (std::strchr("{}(),:=", c)) { ++i_; return {Tok::Punct, std::string(1, c)}; }
        if (c == '"') {
            std::string out;
            ++i_;
            while (i_ < s_.size() && s_[i_] != '"') {
                char d = s_[i_++];
                if (d == '\\' && i_ < s_.size()) {
                    char e = s_[i_++];
                    // Any other escaped character stands for itself, which is how a quote or a
                    // backslash gets into a string.
                    d = e == 'n' ? '\n' : e == 't' ? '\t' : e == '0' ? '\0' : e;
                }
                out += d;
            }
            ++i_;
            return {Tok::Str, out};
        }
        if ((c >= '0' && c <= '9') || c == '-' || c == '.') {
            std::size_t st = i_;
            ++i_;
            // Taking all letters and digits lets hex, exponents and -inf through as one token. A
            // sign is accepted only right after an e, so 1e-5 stays whole.
            while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '.' ||
                                      ((s_[i_] == '-' || s_[i_] == '+') && (s_[i_ - 1] == 'e' || s_[i_ - 1] == 'E'))))
                ++i_;
            std::string t = s_.substr(st, i_ - st);
            Tok k{Tok::Num, t};
            k.num = (t == "-inf") ? -HUGE_VAL : std::strtod(t.c_str(), nullptr);
            if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) k.num = static_cast<double>(std::strtoul(t.c_str(), nullptr, 16));
            return k;
        }
        std::size_t st = i_;
        while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_' || s_[i_] == '$')) ++i_;
        // No branch above took this character and it cannot start a word. Returning an empty word
        // would leave i_ in place and yield the same token for ever.
        if (i_ == st) throw std::runtime_error(std::string("unexpected character ") + c);
        return {Tok::Word, s_.substr(st, i_ - st)};
    }

private:
    // Only a reference: the source string must outlive the lexer and the parser that owns it.
    const std::string& s_;
    std::size_t i_ = 0;
};

std::string lower(std::string s) {
    // The cast matters because tolower is undefined for negative char values.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

class Parser {
public:
    explicit Parser(const std::string& s) : lex_(s) { advance(); }

    // Assembles statements until the end of input, or until a closing brace when nested; the brace
    // is left for braced() to consume. Labels and fixups belong to this call alone, so a jump
    // cannot name a label outside its own body or inside a nested one.
    std::vector<std::uint8_t> block(bool nested) {
        std::vector<std::uint8_t> out;
        std::map<std::string, std::size_t> labels;
        std::vector<std::pair<std::size_t, std::string>> fixups;  // offset of the s16 operand
        for (;;) {
            if (t_.kind == Tok::End) {
                if (nested) throw std::runtime_error("missing }");
                break;
            }
            if (t_.kind == Tok::Punct && t_.text == ";") { advance(); continue; }
            if (t_.kind == Tok::Punct && t_.text == "}") {
                if (!nested) throw std::runtime_error("unexpected }");
                break;
            }
            if (t_.kind != Tok::Word) throw std::runtime_error("expected a statement, got " + t_.text);
            std::string w = t_.text;
            advance();
            if (t_.kind == Tok::Punct && t_.text == ":") {
                advance();
                // A label marks the offset of the next action. Its case is kept, unlike that of
                // statement words, and a repeated label takes the later position.
                labels[w] = out.size();
                continue;
            }
            statement(lower(w), out, fixups);
        }
        for (auto& f : fixups) {
            auto it = labels.find(f.second);
            if (it == labels.end()) throw std::runtime_error("unknown label " + f.second);
            // Offsets count from the byte after the two-byte operand. For "a: jump a" the operand
            // sits at 3 and the label at 0, so the offset is 0 - 5 = -5, stored as FB FF.
            long off = static_cast<long>(it->second) - static_cast<long>(f.first + 2);
            out[f.first] = static_cast<std::uint8_t>(off & 0xFF);
            out[f.first + 1] = static_cast<std::uint8_t>((off >> 8) & 0xFF);
        }
        return out;
    }

private:
    void advance() { t_ = lex_.next(); }
    void expect(const char* p) {
        if (t_.kind != Tok::Punct || t_.text != p) throw std::runtime_error(std::string("expected ") + p);
        advance();
    }
    bool isPunct(const char* p) const { return t_.kind == Tok::Punct && t_.text == p; }

    static void u16(std::vector<std::uint8_t>& o, unsigned v) {
        o.push_back(static_cast<std::uint8_t>(v & 0xFF));
        o.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }
    static void cstr(std::vector<std::uint8_t>& o, const std::string& s) {
        o.insert(o.end(), s.begin(), s.end());
        o.push_back(0);
    }
    static void record(std::vector<std::uint8_t>& out, std::uint8_t op, const std::vector<std::uint8_t>& payload) {
        out.push_back(op);
        // Only opcodes from 0x80 up carry a length and payload; for lower ones the payload is
        // ignored.
        if (op >= 0x80) {
            u16(out, static_cast<unsigned>(payload.size()));
            out.insert(out.end(), payload.begin(), payload.end());
        }
    }

    std::vector<std::uint8_t> braced() {
        expect("{");
        auto b = block(true);
        expect("}");
        return b;
    }

    // Expects w in lower case and t_ on the token after it, and leaves t_ on the first token it
    // did not use. p collects the payload of the record, while out also receives any body that
    // follows it.
    void statement(const std::string& w, std::vector<std::uint8_t>& out,
                   std::vector<std::pair<std::size_t, std::string>>& fixups) {
        std::vector<std::uint8_t> p;
        if (w == "push") {
            for (;;) {
                if (t_.kind == Tok::Str) { p.push_back(0); cstr(p, t_.text); }
                else if (t_.kind == Tok::Num) {
                    double d = t_.num;
                    // Whole numbers go out as 32-bit integers. A decimal point in the text, a
                    // negative zero or a value out of range selects a double instead: 1 becomes 07
                    // 01 00 00 00, while 1.0 becomes 06 00 00 F0 3F 00 00 00 00.
                    if (std::floor(d) == d && std::fabs(d) < 2147483648.0 && !(d == 0 && std::signbit(d)) &&
                        t_.text.find('.') == std::string::npos) {
                        p.push_back(7);
                        auto v = static_cast<std::uint32_t>(static_cast<std::int32_t>(d));
                        for (int k = 0; k < 4; ++k) p.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
                    } else {
                        p.push_back(6);
                        std::uint64_t u;
                        std::memcpy(&u, &d, 8);
                        // AVM1 stores the high half of a double first, with each half
                        // little-endian, so the eight bytes cannot be copied out in one go.
                        std::uint32_t hi = static_cast<std::uint32_t>(u >> 32), lo = static_cast<std::uint32_t>(u);
                        for (int k = 0; k < 4; ++k) p.push_back(static_cast<std::uint8_t>(hi >> (8 * k)));
                        for (int k = 0; k < 4; ++k) p.push_back(static_cast<std::uint8_t>(lo >> (8 * k)));
                    }
                } else if (t_.kind == Tok::Word) {
                    // Named values are matched before the numbered forms. After them, r3 pushes
                    // register 3 as 04 03 and c3 pushes constant pool entry 3 as 08 03.
                    std::string v = lower(t_.text);
                    if (v == "true" || v == "false") { p.push_back(5); p.push_back(v == "true"); }
                    else if (v == "null") p.push_back(2);
                    else if (v == "undefined") p.push_back(3);
                    else if (v == "nan") { p.push_back(6); double d = NAN; std::uint64_t u; std::memcpy(&u, &d, 8);
                        std::uint32_t hi = static_cast<std::uint32_t>(u >> 32), lo = static_cast<std::uint32_t>(u);
                        for (int k = 0; k < 4; ++k) p.push_back(static_cast<std::uint8_t>(hi >> (8 * k)));
                        for (int k = 0; k < 4; ++k) p.push_back(static_cast<std::uint8_t>(lo >> (8 * k))); }
                    else if (v[0] == 'r' && v.size() > 1) { p.push_back(4); p.push_back(static_cast<std::uint8_t>(std::atoi(v.c_str() + 1))); }
                    else if (v[0] == 'c' && v.size() > 1) { p.push_back(8); p.push_back(static_cast<std::uint8_t>(std::atoi(v.c_str() + 1))); }
                    else throw std::runtime_error("bad push value " + v);
                } else {
                    throw std::runtime_error("bad push value");
                }
                advance();
                // A comma carries the list on, and all values share one record. The next value has
                // to be on the same line, because a newline token after the comma is a bad push
                // value.
                if (!isPunct(",")) break;
                advance();
            }
            record(out, 0x96, p);
            return;
        }
        if (w == "constants") {
            std::vector<std::string> items;
            while (t_.kind == Tok::Str) {
                items.push_back(t_.text);
                advance();
                if (!isPunct(",")) break;
                advance();
            }
            // The count precedes the strings, so they are gathered first; an empty list gives a
            // count of zero.
            u16(p, static_cast<unsigned>(items.size()));
            for (auto& s : items) cstr(p, s);
            record(out, 0x88, p);
            return;
        }
        if (w == "store") { p.push_back(static_cast<std::uint8_t>(t_.num)); advance(); record(out, 0x87, p); return; }
        if (w == "jump" || w == "if") {
            std::string l = t_.text;
            advance();
            out.push_back(w == "jump" ? 0x99 : 0x9D);
            u16(out, 2);
            // The label may come later in the block, so the operand's position is noted and two
            // zero bytes hold its place until block() patches them.
            fixups.push_back({out.size(), l});
            u16(out, 0);
            return;
        }
        if (w == "function" || w == "function2") {
            bool v2 = w == "function2";
            std::string name;
            // Without a name the function is anonymous and an empty string is written.
            if (t_.kind == Tok::Word) { name = t_.text; advance(); }
            expect("(");
            std::vector<std::pair<int, std::string>> params;
            while (!isPunct(")")) {
                int reg = 0;
                std::string pn = t_.text;
                advance();
                if (isPunct(":")) {
                    advance();
                    // In "r2:x" the parameter x is given register 2. Without a prefix the register
                    // is 0, and a plain function does not write registers at all.
                    reg = std::atoi(pn.c_str() + 1);
                    pn = t_.text;
                    advance();
                }
                params.push_back({reg, pn});
                if (isPunct(",")) advance();
            }
            expect(")");
            // Both settings may be left out and come in either order. They reach the output only
            // for function2.
            int regs = 0, flags = 0;
            while (t_.kind == Tok::Word) {
                std::string k = lower(t_.text);
                advance();
                expect("=");
                if (k == "regs") regs = static_cast<int>(t_.num);
                else if (k == "flags") flags = static_cast<int>(t_.num);
                advance();
            }
            auto body = braced();
            cstr(p, name);
            u16(p, static_cast<unsigned>(params.size()));
            if (v2) { p.push_back(static_cast<std::uint8_t>(regs)); u16(p, static_cast<unsigned>(flags)); }
            for (auto& pr : params) {
                if (v2) p.push_back(static_cast<std::uint8_t>(pr.first));
                cstr(p, pr.second);
            }
            // The record's own length covers the header alone. The body size is the last header
            // field, and the body bytes follow after the record.
            u16(p, static_cast<unsigned>(body.size()));
            record(out, v2 ? 0x8E : 0x9B, p);
            out.insert(out.end(), body.begin(), body.end());
            return;
        }
        if (w == "with") {
            auto body = braced();
            u16(p, static_cast<unsigned>(body.size()));
            record(out, 0x94, p);
            out.insert(out.end(), body.begin(), body.end());
            return;
        }
        if (w == "try") {
            bool inReg = false;
            int reg = 0;
            std::string var;
            if (t_.kind == Tok::Word) {
                std::string v = t_.text;
                advance();
                // An r followed by a digit means the caught value goes to a register; any other
                // word is a variable name, so a variable cannot be called r1.
                if (v.size() > 1 && v[0] == 'r' && std::isdigit(static_cast<unsigned char>(v[1]))) { inReg = true; reg = std::atoi(v.c_str() + 1); }
                else var = v;
            }
            auto tryB = braced();
            std::vector<std::uint8_t> catchB, finB;
            bool hasCatch = false, hasFin = false;
            while (t_.kind == Tok::Punct && t_.text == ";") advance();
            // Separators are skipped first, which lets catch and finally start on a line of their
            // own.
            if (t_.kind == Tok::Word && lower(t_.text) == "catch") { advance(); catchB = braced(); hasCatch = true; }
            while (t_.kind == Tok::Punct && t_.text == ";") advance();
            if (t_.kind == Tok::Word && lower(t_.text) == "finally") { advance(); finB = braced(); hasFin = true; }
            // The bits record which parts were written, not whether they hold code: an empty catch
            // block sets bit 1 with a size of zero. With catch and a register the byte is 1 | 4 =
            // 5.
            p.push_back(static_cast<std::uint8_t>((hasCatch ? 1 : 0) | (hasFin ? 2 : 0) | (inReg ? 4 : 0)));
            u16(p, static_cast<unsigned>(tryB.size()));
            u16(p, static_cast<unsigned>(catchB.size()));
            u16(p, static_cast<unsigned>(finB.size()));
            // The same slot holds either one register byte or a zero-terminated name.
            if (inReg) p.push_back(static_cast<std::uint8_t>(reg));
            else cstr(p, var);
            record(out, 0x8F, p);
            out.insert(out.end(), tryB.begin(), tryB.end());
            out.insert(out.end(), catchB.begin(), catchB.end());
            out.insert(out.end(), finB.begin(), finB.end());
            return;
        }
        if (w == "gotoframe") { u16(p, static_cast<unsigned>(t_.num)); advance(); record(out, 0x81, p); return; }
        if (w == "gotolabel") { cstr(p, t_.text); advance(); record(out, 0x8C, p); return; }
        if (w == "settarget") { cstr(p, t_.text); advance(); record(out, 0x8B, p); return; }
        if (w == "geturl") {
            // The two strings follow each other without a comma.
            cstr(p, t_.text); advance();
            cstr(p, t_.text); advance();
            record(out, 0x83, p);
            return;
        }
        if (w == "geturl2" || w == "gotoframe2") {
            p.push_back(static_cast<std::uint8_t>(t_.num));
            advance();
            record(out, w == "geturl2" ? 0x9A : 0x9F, p);
            return;
        }
        if (w == "bytes") {
            // Raw bytes go straight to the output with no opcode or length added, so a test can
            // build records the other statements cannot. The numbers are separated by spaces; a
            // comma would end the list and then fail as a statement.
            while (t_.kind == Tok::Num) { out.push_back(static_cast<std::uint8_t>(t_.num)); advance(); }
            return;
        }
        // Any other word is looked up among the opcode names, ignoring case. Only opcodes below
        // 0x80 can be written this way, since the others need a payload that a bare name does not
        // supply.
        for (int op = 1; op < 256; ++op) {
            const char* n = avm1::opName(static_cast<std::uint8_t>(op));
            if (n && lower(n) == w) {
                if (op >= 0x80) throw std::runtime_error("opcode needs operands: " + w);
                out.push_back(static_cast<std::uint8_t>(op));
                return;
            }
        }
        throw std::runtime_error("unknown statement " + w);
    }

    Lexer lex_;
    Tok t_;
};

}  // namespace

std::vector<std::uint8_t> assemble(const std::string& source) {
    Parser p(source);
    auto b = p.block(false);
    // The zero byte ends the action list. Nested bodies get none, as their size fields mark where
    // they stop.
    b.push_back(0);
    return b;
}

avm1::ActionCode assembleCode(const std::string& source, int swfVersion) {
    return avm1::makeCode(assemble(source), swfVersion);
}

}  // namespace avm1test
