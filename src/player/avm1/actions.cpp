/*
 * Decodes action bytecode held in bounded blocks and prints it as text. decodeRecord splits a
 * block into records one at a time; a PayloadReader over a record's payload then feeds
 * nextPushItem, parseFunction or parseTry. Function bodies lie outside their record's payload, so
 * they become sub-blocks that share the owner of the bytes. disassemble runs this whole path,
 * recursing into each function body it can parse.
 */
#include "avm1/actions.h"

#include <cstdio>
#include <cstring>

namespace avm1 {

// N turns each name into a case and its text, so OpPush gives "Push". An opcode with no case gives
// nullptr, which callers must check; listBlock prints such a code in hex.
const char* opName(std::uint8_t op) {
    switch (op) {
#define N(x) case Op##x: return #x;
        N(End) N(NextFrame) N(PrevFrame) N(Play) N(Stop) N(ToggleQuality) N(StopSounds) N(Add)
        N(Subtract) N(Multiply) N(Divide) N(Equals) N(Less) N(And) N(Or) N(Not) N(StringEquals)
        N(StringLength) N(StringExtract) N(Pop) N(ToInteger) N(GetVariable) N(SetVariable)
        N(SetTarget2) N(StringAdd) N(GetProperty) N(SetProperty) N(CloneSprite) N(RemoveSprite)
        N(Trace) N(StartDrag) N(EndDrag) N(StringLess) N(Throw) N(CastOp) N(ImplementsOp)
        N(FSCommand2) N(RandomNumber) N(MBStringLength) N(CharToAscii) N(AsciiToChar) N(GetTime)
        N(MBStringExtract) N(MBCharToAscii) N(MBAsciiToChar) N(Delete) N(Delete2) N(DefineLocal)
        N(CallFunction) N(Return) N(Modulo) N(NewObject) N(DefineLocal2) N(InitArray)
        N(InitObject) N(TypeOf) N(TargetPath) N(Enumerate) N(Add2) N(Less2) N(Equals2)
        N(ToNumber) N(ToString) N(PushDuplicate) N(StackSwap) N(GetMember) N(SetMember)
        N(Increment) N(Decrement) N(CallMethod) N(NewMethod) N(InstanceOf) N(Enumerate2)
        N(BitAnd) N(BitOr) N(BitXor) N(BitLShift) N(BitRShift) N(BitURShift) N(StrictEquals)
        N(Greater) N(StringGreater) N(Extends) N(GotoFrame) N(GetURL) N(StoreRegister)
        N(ConstantPool) N(WaitForFrame) N(SetTarget) N(GoToLabel) N(WaitForFrame2)
        N(DefineFunction2) N(Try) N(With) N(Push) N(Jump) N(GetURL2) N(DefineFunction) N(If)
        N(Call) N(GotoFrame2)
#undef N
    }
    return nullptr;
}

// Both ends are cut to this block: with size 10, offset 8 and len 5, the result has 2 bytes.
// Copying *this first carries over the owner and the SWF version.
ActionCode ActionCode::sub(std::size_t offset, std::size_t len) const {
    ActionCode c = *this;
    if (offset > size) offset = size;
    // Comparing with the room left, not with offset + len, avoids an overflowing sum.
    if (len > size - offset) len = size - offset;
    c.data = data + offset;
    c.size = len;
    return c;
}

ActionCode makeCode(std::vector<std::uint8_t> bytes, int swfVersion) {
    // The vector sits on the heap under shared ownership, so data stays valid for as long as some
    // copy or sub-block holds the owner.
    auto holder = std::make_shared<std::vector<std::uint8_t>>(std::move(bytes));
    ActionCode c;
    c.data = holder->data();
    c.size = holder->size();
    c.owner = holder;
    c.swfVersion = swfVersion;
    return c;
}

// Opcodes below 0x80 are a single byte; the others have a 16-bit little-endian length before the
// payload. With bytes 96 03 00 at pc 10, payload is 13, length 3 and next 16. On false, out may be
// partly filled and must not be used as a record.
bool decodeRecord(const ActionCode& code, std::size_t pc, ActionRecord& out) {
    if (pc >= code.size) return false;
    out.pos = pc;
    out.op = code.data[pc];
    // An End record stops decoding even when more bytes follow it.
    if (out.op == OpEnd) return false;
    if (out.op < 0x80) {
        out.payload = pc + 1;
        out.length = 0;
        out.next = pc + 1;
        return true;
    }
    // This also ensures that payload is no greater than code.size, so the subtraction in the
    // length check below cannot wrap.
    if (code.size - pc < 3) return false;
    out.length = code.data[pc + 1] | (code.data[pc + 2] << 8);
    out.payload = pc + 3;
    if (out.length > code.size - out.payload) return false;
    out.next = out.payload + out.length;
    return true;
}

// A read that does not fit returns 0, clears ok_ and moves to the end. ok_ is never set again, so
// a caller can do several reads and test ok() once afterwards. u16 and u32 follow the same rule.
std::uint8_t PayloadReader::u8() {
    if (pos_ + 1 > n_) { ok_ = false; pos_ = n_; return 0; }
    return p_[pos_++];
}

std::uint16_t PayloadReader::u16() {
    if (pos_ + 2 > n_) { ok_ = false; pos_ = n_; return 0; }
    std::uint16_t v = static_cast<std::uint16_t>(p_[pos_] | (p_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
}

std::uint32_t PayloadReader::u32() {
    if (pos_ + 4 > n_) { ok_ = false; pos_ = n_; return 0; }
    std::uint32_t v = static_cast<std::uint32_t>(p_[pos_]) | (static_cast<std::uint32_t>(p_[pos_ + 1]) << 8) |
                      (static_cast<std::uint32_t>(p_[pos_ + 2]) << 16) |
                      (static_cast<std::uint32_t>(p_[pos_ + 3]) << 24);
    pos_ += 4;
    return v;
}

float PayloadReader::f32() {
    std::uint32_t u = u32();
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// Each half is little-endian, but the high half comes first: 1.0, with bits 3FF00000 00000000, is
// stored as 00 00 F0 3F 00 00 00 00.
double PayloadReader::f64swapped() {
    std::uint64_t hi = u32();
    std::uint64_t lo = u32();
    std::uint64_t u = (hi << 32) | lo;
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}

// Unlike the numeric reads this never clears ok_; at the end of the payload it returns an empty
// string.
std::string PayloadReader::cstr() {
    std::size_t start = pos_;
    while (pos_ < n_ && p_[pos_] != 0) ++pos_;
    std::string s(reinterpret_cast<const char*>(p_ + start), pos_ - start);
    if (pos_ < n_) ++pos_;  // skip the NUL
    return s;
}

// Only the fields that the item's kind uses are written. A caller that reuses one PushItem must go
// by kind, since the others keep values from earlier items.
bool nextPushItem(PayloadReader& r, PushItem& out) {
    if (r.atEnd()) return false;
    std::uint8_t t = r.u8();
    out.kind = static_cast<PushItem::Kind>(t);
    switch (t) {
        case PushItem::Str: out.str = r.cstr(); break;
        case PushItem::Float: out.num = r.f32(); break;
        case PushItem::Null: case PushItem::Undefined: break;
        case PushItem::Register: out.index = r.u8(); break;
        case PushItem::Bool: out.num = r.u8() ? 1 : 0; break;
        case PushItem::Double: out.num = r.f64swapped(); break;
        // The signed cast comes before the widening to double, so FFFFFFFF becomes -1 and not
        // 4294967295.
        case PushItem::Int: out.num = static_cast<std::int32_t>(r.u32()); break;
        case PushItem::Const8: out.index = r.u8(); break;
        case PushItem::Const16: out.index = r.u16(); break;
        // The size of an unknown type's value is not known, so the items after it cannot be found.
        default: return false;
    }
    // A value cut off by the end of the payload is rejected here, not passed on as 0.
    return r.ok();
}

// The fields must be read in payload order. The second form adds a register count and flags after
// the parameter count, and a register byte before each parameter name.
std::shared_ptr<FunctionBody> parseFunction(const ActionCode& code, const ActionRecord& rec) {
    auto f = std::make_shared<FunctionBody>();
    PayloadReader r(code.data + rec.payload, rec.length);
    f->v2 = rec.op == OpDefineFunction2;
    f->name = r.cstr();
    unsigned nparams = r.u16();
    if (f->v2) {
        f->registerCount = r.u8();
        f->flags = r.u16();
    }
    // Stopping at the end of the payload keeps a large nparams from adding empty parameters. If
    // nothing is left for the code size, the read after the loop fails and the result is nullptr.
    for (unsigned i = 0; i < nparams && r.ok() && !r.atEnd(); ++i) {
        FunctionBody::Param p;
        if (f->v2) p.reg = r.u8();
        p.name = r.cstr();
        f->params.push_back(std::move(p));
    }
    unsigned codeSize = r.u16();
    if (!r.ok()) return nullptr;
    // The body starts where the record ends, so rec.next points at its first byte. A caller
    // walking the enclosing block must also skip f->code.size bytes.
    f->code = code.sub(rec.next, codeSize);
    return f;
}

// Turns three consecutive sizes into offsets in the block. With tryStart 20 and sizes 10, 5 and 3,
// catchStart is 30, finallyStart 35 and end 38. When it returns false, the flags and catch target
// may already have been written but the offsets have not.
bool parseTry(const ActionCode& code, const ActionRecord& rec, TryBlock& out) {
    PayloadReader r(code.data + rec.payload, rec.length);
    std::uint8_t flags = r.u8();
    std::size_t trySize = r.u16(), catchSize = r.u16(), finallySize = r.u16();
    out.catchInRegister = flags & 4;
    out.hasCatch = flags & 1;
    out.hasFinally = flags & 2;
    // The catch target is read whether or not hasCatch is set; the flag only decides between a
    // register byte and a name.
    if (out.catchInRegister) out.catchRegister = r.u8();
    else out.catchName = r.cstr();
    if (!r.ok()) return false;
    out.tryStart = rec.next;
    out.catchStart = out.tryStart + trySize;
    out.finallyStart = out.catchStart + catchSize;
    out.end = out.finallyStart + finallySize;
    // In a block of 32 bytes the offsets 30, 35 and 38 become 30, 32 and 32, which keeps them in
    // order. tryStart needs no cut because decodeRecord keeps rec.next within the block.
    if (out.end > code.size) {
        // Cut to the block rather than run past it.
        out.end = code.size;
        if (out.finallyStart > out.end) out.finallyStart = out.end;
        if (out.catchStart > out.end) out.catchStart = out.end;
    }
    return true;
}

namespace {

void appendEscaped(std::string& out, const std::string& s) {
    out += '"';
    for (char c : s) {
        if (c == '\n') out += "\\n";
        else if (c == '"') out += "\\\"";
        else out += c;
    }
    out += '"';
}

// Offsets are printed relative to this block, so a nested function's listing starts again at 0000.
// The constant pool is local to each call too: a function body does not see the pool of the block
// around it.
void listBlock(const ActionCode& code, std::string& out, int indent) {
    std::size_t pc = 0;
    ActionRecord rec;
    std::vector<std::string> pool;
    // The loop ends at an End record or a truncated one, and neither is printed.
    while (decodeRecord(code, pc, rec)) {
        char head[64];
        std::snprintf(head, sizeof head, "%*s%04zu ", indent, "", rec.pos);
        out += head;
        const char* name = opName(rec.op);
        if (name) out += name;
        else { char b[16]; std::snprintf(b, sizeof b, "Op%02X", rec.op); out += b; }
        PayloadReader r(code.data + rec.payload, rec.length);
        switch (rec.op) {
            case OpPush: {
                PushItem it;
                while (nextPushItem(r, it)) {
                    out += ' ';
                    switch (it.kind) {
                        case PushItem::Str: appendEscaped(out, it.str); break;
                        case PushItem::Null: out += "null"; break;
                        case PushItem::Undefined: out += "undefined"; break;
                        case PushItem::Register: out += "r" + std::to_string(it.index); break;
                        case PushItem::Bool: out += it.num ? "true" : "false"; break;
                        case PushItem::Const8: case PushItem::Const16:
                            out += "c" + std::to_string(it.index);
                            // An index beyond the pool is printed without its text.
                            if (it.index < pool.size()) { out += "="; appendEscaped(out, pool[it.index]); }
                            break;
                        // Float, Double and Int all keep their value in num; 17 significant digits
                        // are enough to tell any two doubles apart.
                        default: {
                            char b[40]; std::snprintf(b, sizeof b, "%.17g", it.num); out += b;
                        }
                    }
                }
                break;
            }
            case OpConstantPool: {
                unsigned n = r.u16();
                // A later pool replaces the earlier one, so the constants printed after it use the
                // new entries.
                pool.clear();
                for (unsigned i = 0; i < n && r.ok(); ++i) pool.push_back(r.cstr());
                out += " (" + std::to_string(pool.size()) + ")";
                for (auto& s : pool) { out += ' '; appendEscaped(out, s); }
                break;
            }
            case OpJump: case OpIf: {
                int off = r.s16();
                // The signed offset counts from the next record: next 20 and offset -8 give 12.
                // The wide signed type lets a target before the block print as a negative number.
                out += " -> " + std::to_string(static_cast<long long>(rec.next) + off);
                break;
            }
            case OpGotoFrame: out += " " + std::to_string(r.u16()); break;
            case OpGoToLabel: case OpSetTarget: out += ' '; appendEscaped(out, r.cstr()); break;
            case OpGetURL: { std::string u = r.cstr(); std::string t = r.cstr(); out += ' '; appendEscaped(out, u); out += ' '; appendEscaped(out, t); break; }
            case OpStoreRegister: out += " r" + std::to_string(r.u8()); break;
            case OpWith: out += " size " + std::to_string(r.u16()); break;
            case OpGotoFrame2: case OpGetURL2: case OpWaitForFrame2: case OpWaitForFrame: {
                out += ' ';
                while (!r.atEnd()) out += std::to_string(r.u8()) + ' ';
                break;
            }
            case OpDefineFunction: case OpDefineFunction2: {
                auto f = parseFunction(code, rec);
                // The body size is unknown here, so listing goes on right after the record. The
                // line is ended here because continue skips the shared newline below.
                if (!f) { out += " <bad>\n"; pc = rec.next; continue; }
                out += ' ' + f->name + '(';
                for (std::size_t i = 0; i < f->params.size(); ++i) {
                    if (i) out += ", ";
                    if (f->params[i].reg) out += "r" + std::to_string(f->params[i].reg) + ":";
                    out += f->params[i].name;
                }
                out += ')';
                if (f->v2) {
                    char b[48];
                    std::snprintf(b, sizeof b, " regs=%u flags=0x%x", f->registerCount, f->flags);
                    out += b;
                }
                out += " size " + std::to_string(f->code.size) + "\n";
                listBlock(f->code, out, indent + 4);
                // The recursive call has already listed the body; going on from rec.next would
                // list it again as part of this block.
                pc = rec.next + f->code.size;
                continue;
            }
            case OpTry: {
                TryBlock t;
                if (parseTry(code, rec, t)) {
                    // Only the offsets are shown. The try, catch and finally bodies are then
                    // listed as ordinary records of this block, since pc moves on to rec.next.
                    out += " try " + std::to_string(t.tryStart) + " catch " + std::to_string(t.catchStart) +
                           " finally " + std::to_string(t.finallyStart) + " end " + std::to_string(t.end);
                    if (t.catchInRegister) out += " r" + std::to_string(t.catchRegister);
                    else out += " var " + t.catchName;
                }
                break;
            }
            default:
                if (rec.length) out += " [" + std::to_string(rec.length) + " bytes]";
        }
        out += '\n';
        pc = rec.next;
    }
}

}  // namespace

std::string disassemble(const ActionCode& code) {
    std::string out;
    listBlock(code, out, 0);
    return out;
}

}  // namespace avm1
