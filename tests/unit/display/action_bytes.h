// Hand-assembled action bytes for the display tests' movies: pushes, trace and DoAction tags.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "swf_builder.h"

namespace flash::display::action_bytes {

using Bytes = std::vector<uint8_t>;

inline Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// The length field counts the type byte and the terminator, so "ab" gives 4. Its high byte is
// fixed at 0, which limits s to 253 bytes.
inline Bytes pushString(const std::string& s) {
    Bytes b = {0x96, uint8_t(s.size() + 2), 0, 0x00};
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
    return b;
}
// Copies the float in host byte order, so the bytes match SWF's little-endian layout only on a
// little-endian host.
inline Bytes pushFloat(float f) {
    Bytes b = {0x96, 5, 0, 0x01, 0, 0, 0, 0};
    std::memcpy(&b[4], &f, 4);
    return b;
}
inline Bytes trace(const std::string& s) { return cat(pushString(s), {0x26}); }
inline Bytes doAction(const Bytes& code) { return swf::test::tag(12, cat(code, {0})); }

}  // namespace flash::display::action_bytes
