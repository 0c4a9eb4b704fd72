// A tiny action assembler for tests. Statements are separated by newlines or ';':
//
//   push "text", 1, 2.5, true, null, undefined, r1, c0
//   constants "a", "b"          store 1           jump L / if L / L:
//   function f(a, b) { ... }    function2 f(r1:a, b) regs=3 flags=0x4 { ... }
//   with { ... }                try e { ... } catch { ... } finally { ... }   (try r2 {...})
//   gotoframe 3   gotolabel "x"   settarget "x"   geturl "u" "t"   geturl2 0   gotoframe2 1
//   bytes 0x12 0x34              any opcode by name: add2, trace, getvariable, callmethod ...
//
// assemble() throws std::runtime_error on syntax errors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "avm1/actions.h"

namespace avm1test {

std::vector<std::uint8_t> assemble(const std::string& source);
avm1::ActionCode assembleCode(const std::string& source, int swfVersion = 8);

}  // namespace avm1test
