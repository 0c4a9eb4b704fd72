// Action records: opcodes, bounds-checked decoding of one record at a time, and the plain data
// of the records that carry structured payloads (Push, DefineFunction, Try, ...).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace avm1 {

enum Op : std::uint8_t {
    OpEnd = 0x00,
    OpNextFrame = 0x04, OpPrevFrame = 0x05, OpPlay = 0x06, OpStop = 0x07, OpToggleQuality = 0x08,
    OpStopSounds = 0x09, OpAdd = 0x0A, OpSubtract = 0x0B, OpMultiply = 0x0C, OpDivide = 0x0D,
    OpEquals = 0x0E, OpLess = 0x0F, OpAnd = 0x10, OpOr = 0x11, OpNot = 0x12, OpStringEquals = 0x13,
    OpStringLength = 0x14, OpStringExtract = 0x15, OpPop = 0x17, OpToInteger = 0x18,
    OpGetVariable = 0x1C, OpSetVariable = 0x1D, OpSetTarget2 = 0x20, OpStringAdd = 0x21,
    OpGetProperty = 0x22, OpSetProperty = 0x23, OpCloneSprite = 0x24, OpRemoveSprite = 0x25,
    OpTrace = 0x26, OpStartDrag = 0x27, OpEndDrag = 0x28, OpStringLess = 0x29, OpThrow = 0x2A,
    OpCastOp = 0x2B, OpImplementsOp = 0x2C, OpFSCommand2 = 0x2D, OpRandomNumber = 0x30,
    OpMBStringLength = 0x31, OpCharToAscii = 0x32, OpAsciiToChar = 0x33, OpGetTime = 0x34,
    OpMBStringExtract = 0x35, OpMBCharToAscii = 0x36, OpMBAsciiToChar = 0x37, OpDelete = 0x3A,
    OpDelete2 = 0x3B, OpDefineLocal = 0x3C, OpCallFunction = 0x3D, OpReturn = 0x3E, OpModulo = 0x3F,
    OpNewObject = 0x40, OpDefineLocal2 = 0x41, OpInitArray = 0x42, OpInitObject = 0x43,
    OpTypeOf = 0x44, OpTargetPath = 0x45, OpEnumerate = 0x46, OpAdd2 = 0x47, OpLess2 = 0x48,
    OpEquals2 = 0x49, OpToNumber = 0x4A, OpToString = 0x4B, OpPushDuplicate = 0x4C,
    OpStackSwap = 0x4D, OpGetMember = 0x4E, OpSetMember = 0x4F, OpIncrement = 0x50,
    OpDecrement = 0x51, OpCallMethod = 0x52, OpNewMethod = 0x53, OpInstanceOf = 0x54,
    OpEnumerate2 = 0x55, OpBitAnd = 0x60, OpBitOr = 0x61, OpBitXor = 0x62, OpBitLShift = 0x63,
    OpBitRShift = 0x64, OpBitURShift = 0x65, OpStrictEquals = 0x66, OpGreater = 0x67,
    OpStringGreater = 0x68, OpExtends = 0x69,
    OpGotoFrame = 0x81, OpGetURL = 0x83, OpStoreRegister = 0x87, OpConstantPool = 0x88,
    OpWaitForFrame = 0x8A, OpSetTarget = 0x8B, OpGoToLabel = 0x8C, OpWaitForFrame2 = 0x8D,
    OpDefineFunction2 = 0x8E, OpTry = 0x8F, OpWith = 0x94, OpPush = 0x96, OpJump = 0x99,
    OpGetURL2 = 0x9A, OpDefineFunction = 0x9B, OpIf = 0x9D, OpCall = 0x9E, OpGotoFrame2 = 0x9F,
};

const char* opName(std::uint8_t op);

// A block of action bytes with the owner that keeps them alive, and the SWF version of the
// movie they came from (which decides many conversion rules).
struct ActionCode {
    std::shared_ptr<const void> owner;  // may be null when the bytes outlive the VM
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    int swfVersion = 8;
    // Sub-block [offset, offset+len) of this block, with the same owner.
    ActionCode sub(std::size_t offset, std::size_t len) const;
};

// Copies bytes into an ActionCode that owns them.
ActionCode makeCode(std::vector<std::uint8_t> bytes, int swfVersion);

// One decoded record header. Payload bytes are data[payload, payload+length).
struct ActionRecord {
    std::uint8_t op = 0;
    std::size_t pos = 0;
    std::size_t payload = 0;
    std::size_t length = 0;
    std::size_t next = 0;
};

// Decodes the record at pc. Returns false at the end of the block or when the record does not
// fit in it (a truncated record ends the block, as the reference player treats it).
bool decodeRecord(const ActionCode& code, std::size_t pc, ActionRecord& out);

// Bounds-checked little-endian reader over a payload.
class PayloadReader {
public:
    PayloadReader(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}
    bool ok() const { return ok_; }
    bool atEnd() const { return pos_ >= n_; }
    std::size_t pos() const { return pos_; }
    std::uint8_t u8();
    std::uint16_t u16();
    std::int16_t s16() { return static_cast<std::int16_t>(u16()); }
    std::uint32_t u32();
    float f32();
    double f64swapped();  // Push doubles store the two 32-bit halves high word first
    std::string cstr();   // NUL-terminated; a missing NUL takes the rest of the payload

private:
    const std::uint8_t* p_;
    std::size_t n_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// One value of a Push record.
struct PushItem {
    enum Kind : std::uint8_t { Str = 0, Float = 1, Null = 2, Undefined = 3, Register = 4, Bool = 5,
                               Double = 6, Int = 7, Const8 = 8, Const16 = 9 };
    Kind kind = Undefined;
    double num = 0;          // Float, Double, Int, Bool
    std::string str;         // Str
    std::uint16_t index = 0; // Register, Const8, Const16
};
// Reads the next Push value; false at the end of the payload or on an unknown type.
bool nextPushItem(PayloadReader& r, PushItem& out);

// DefineFunction / DefineFunction2 payload.
struct FunctionBody {
    std::string name;
    struct Param {
        std::string name;
        std::uint8_t reg = 0;  // DefineFunction2: 0 = not in a register
    };
    std::vector<Param> params;
    bool v2 = false;
    std::uint8_t registerCount = 0;
    std::uint16_t flags = 0;  // DefineFunction2 preload/suppress flags
    ActionCode code;          // the body
};

enum Df2Flag : std::uint16_t {
    PreloadThis = 0x0001, SuppressThis = 0x0002, PreloadArguments = 0x0004,
    SuppressArguments = 0x0008, PreloadSuper = 0x0010, SuppressSuper = 0x0020,
    PreloadRoot = 0x0040, PreloadParent = 0x0080, PreloadGlobal = 0x0100,
};

// Parses a DefineFunction(2) record; the body is the codeSize bytes after the record, cut
// to the enclosing block. Returns nullptr when the payload is malformed.
std::shared_ptr<FunctionBody> parseFunction(const ActionCode& code, const ActionRecord& rec);

struct TryBlock {
    bool catchInRegister = false;
    std::uint8_t catchRegister = 0;
    std::string catchName;
    std::size_t tryStart = 0, catchStart = 0, finallyStart = 0, end = 0;  // block offsets
    bool hasCatch = false, hasFinally = false;
};
bool parseTry(const ActionCode& code, const ActionRecord& rec, TryBlock& out);

// A human-readable listing of a block, one record per line (debugging and tests).
std::string disassemble(const ActionCode& code);

}  // namespace avm1
