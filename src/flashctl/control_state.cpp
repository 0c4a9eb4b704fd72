/*
 * Decodes the persisted block field by field through the caller's read function, then turns some
 * of its texts into numbers. The small readers check each value's type tag and return false at the
 * first mismatch or short read, which ends the whole decode. The text functions stand apart from
 * the reading: they keep no state and answer -1 for what they don't recognise.
 */
#include "flashctl/control_state.h"

#include <cctype>

namespace flashctl {

namespace {

// No string of the block is longer than a path or a URL; anything larger is damage.
constexpr std::uint32_t kMaxStringBytes = 64 * 1024;
constexpr std::uint16_t kTypeString = 8;
constexpr std::uint16_t kTypeBoolean = 11;

// Assembled low byte first, whatever the machine's byte order: 08 00 gives 8.
bool ReadU16(const ReadExactly& read, std::uint16_t* v) {
  std::uint8_t b[2];
  if (!read(b, 2)) return false;
  *v = static_cast<std::uint16_t>(b[0] | b[1] << 8);
  return true;
}

bool ReadU32(const ReadExactly& read, std::uint32_t* v) {
  std::uint8_t b[4];
  if (!read(b, 4)) return false;
  *v = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
       static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
  return true;
}

// A string is its type, a byte count that includes the two-byte terminator, then 16-bit units. For
// "ab" the count is 6: the loop reads units at 0 and 2, and the last two bytes must be zero. An
// empty string has count 2 and skips the loop.
bool ReadString(const ReadExactly& read, std::string* out) {
  std::uint16_t type;
  std::uint32_t bytes;
  if (!ReadU16(read, &type) || type != kTypeString) return false;
  if (!ReadU32(read, &bytes) || bytes < 2 || bytes % 2 || bytes > kMaxStringBytes) return false;
  out->clear();
  for (std::uint32_t i = 0; i + 2 < bytes; i += 2) {
    std::uint16_t c;
    if (!ReadU16(read, &c)) return false;
    if (c == 0) return false;  // a zero before the end
    // The texts the control keeps here are ASCII; anything else is kept as '?'.
    out->push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  std::uint16_t terminator;
  return ReadU16(read, &terminator) && terminator == 0;
}

bool ReadBoolean(const ReadExactly& read, bool* out) {
  std::uint16_t type, value;
  if (!ReadU16(read, &type) || type != kTypeBoolean || !ReadU16(read, &value)) return false;
  *out = value != 0;
  return true;
}

std::string Lower(std::string s) {
  // The cast matters because tolower is undefined for negative char values.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

bool ReadControlState(const ReadExactly& read, ControlState* state) {
  std::uint8_t signature[4];
  if (!read(signature, 4) || signature[0] != 'g' || signature[1] != 'U' || signature[2] != 'f' || signature[3] != 'U')
    return false;
  std::uint32_t version, cx, cy;
  if (!ReadU32(read, &version) || !ReadU32(read, &cx) || !ReadU32(read, &cy)) return false;
  // Filled locally so that a block refused halfway leaves the caller's state untouched.
  ControlState s;
  s.extent_cx = static_cast<std::int32_t>(cx);
  s.extent_cy = static_cast<std::int32_t>(cy);
  // The fields carry no names, so this order is the format; || evaluates left to right and stops
  // at the first failure.
  if (!ReadString(read, &s.movie) || !ReadString(read, &s.src) || !ReadString(read, &s.flash_vars) ||
      !ReadString(read, &s.wmode) || !ReadBoolean(read, &s.play) || !ReadBoolean(read, &s.loop) ||
      !ReadString(read, &s.quality) || !ReadString(read, &s.salign) || !ReadBoolean(read, &s.menu) ||
      !ReadString(read, &s.base) || !ReadString(read, &s.allow_script_access) || !ReadString(read, &s.scale) ||
      !ReadBoolean(read, &s.device_font) || !ReadBoolean(read, &s.embed_movie) || !ReadString(read, &s.bgcolor) ||
      !ReadString(read, &s.swremote))
    return false;
  *state = s;
  return true;
}

int ScaleModeFromText(const std::string& scale) {
  const std::string s = Lower(scale);
  if (s == "showall") return 0;
  if (s == "noborder") return 1;
  if (s == "exactfit") return 2;
  if (s == "noscale") return 3;
  return -1;
}

int QualityFromText(const std::string& quality) {
  const std::string q = Lower(quality);
  if (q == "low") return 0;
  if (q == "high") return 1;
  if (q == "autolow") return 2;
  if (q == "autohigh") return 3;
  if (q == "medium") return 4;
  if (q == "best") return 5;
  return -1;
}

// "#0000FF" skips the '#', leaves six digits and gives 255. Six digits never exceed 0xFFFFFF, so
// -1 can't be mistaken for a colour.
long ColorFromText(const std::string& text) {
  std::size_t p = (!text.empty() && text[0] == '#') ? 1 : 0;
  if (text.size() - p != 6) return -1;
  long v = 0;
  for (; p < text.size(); ++p) {
    const char c = text[p];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return -1;
    v = v * 16 + d;
  }
  return v;
}

}  // namespace flashctl
