/*
 * Converts the package's trailer, info text and GUID between memory and their stored or written
 * forms. The trailer functions mirror each other at fixed offsets and check no values, so judging
 * offsets and sizes is left to the caller. The GUID functions likewise undo each other, both
 * allowing for the little-endian order of the first three groups.
 */
#include "screensaver/package_layout.h"

#include <cstdio>
#include <cstring>

namespace package {
namespace {

// Written byte by byte, so the stored order is little-endian on every host: 0x12345678 becomes 78
// 56 34 12.
void PutU32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

std::uint32_t GetU32(const std::uint8_t* p) {
  // Each byte is widened before its shift; as a plain int, a high top byte would be shifted into
  // the sign bit.
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::array<std::uint8_t, kTrailerSize> EncodeTrailer(const Trailer& t) {
  std::array<std::uint8_t, kTrailerSize> out{};
  PutU32(&out[0], t.reserved0);
  PutU32(&out[4], t.reserved1);
  // These positions must agree with the offsets counted from the end: 44 - 36 = 8 for the movie
  // offset.
  PutU32(&out[8], static_cast<std::uint32_t>(t.movieOffset));
  PutU32(&out[12], static_cast<std::uint32_t>(t.movieSize));
  PutU32(&out[16], static_cast<std::uint32_t>(t.infoSize));
  std::memcpy(&out[20], t.guid.bytes.data(), 16);
  std::memcpy(&out[36], t.reserved2.data(), 8);
  return out;
}

Trailer DecodeTrailer(const std::uint8_t* p) {
  Trailer t;
  t.reserved0 = GetU32(p);
  t.reserved1 = GetU32(p + 4);
  t.movieOffset = static_cast<std::int32_t>(GetU32(p + 8));
  t.movieSize = static_cast<std::int32_t>(GetU32(p + 12));
  t.infoSize = static_cast<std::int32_t>(GetU32(p + 16));
  std::memcpy(t.guid.bytes.data(), p + 20, 16);
  std::memcpy(t.reserved2.data(), p + 36, 8);
  return t;
}

std::string ComposeInfoText(const InfoFields& f) {
  const std::string* lines[] = {&f.title, &f.author, &f.homepage, &f.email};
  std::string text;
  for (const std::string* line : lines) text += *line + "\r\n";
  // Starts at 4 because four lines are already written; three empty ones bring the total to seven.
  for (int i = 4; i < kComposedInfoLines; ++i) text += "\r\n";
  return text;
}

std::vector<std::string> SplitInfoLines(std::string_view text) {
  const std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  std::vector<std::string> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      // A CR LF pair is stepped over as one line end; taken singly, it would add an empty line
      // after each real one.
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  // Keeps a last line that has no line end of its own.
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::string GuidToRegistryText(const Guid& g) {
  const auto& b = g.bytes;
  // 38 characters and the terminating zero.
  char text[39];
  std::snprintf(text, sizeof text,
                "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(GetU32(&b[0])), static_cast<unsigned>(b[4] | b[5] << 8),
                static_cast<unsigned>(b[6] | b[7] << 8), b[8], b[9], b[10], b[11], b[12], b[13],
                b[14], b[15]);
  return text;
}

bool ParseGuid(std::string_view text, Guid* guid) {
  if (text.size() == 38 && text.front() == '{' && text.back() == '}')
    text = text.substr(1, 36);
  // With the length fixed at 36 and the dashes at fixed places, digits always pair up within a
  // group, so reading text[i + 1] below stays in range.
  if (text.size() != 36) return false;
  // Groups of 8-4-4-4-12 hex digits; the first three groups are little-endian numbers.
  std::uint8_t raw[16];
  int n = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return false;
      ++i;
      continue;
    }
    const int hi = HexValue(text[i]);
    const int lo = HexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    raw[n++] = static_cast<std::uint8_t>(hi << 4 | lo);
    i += 2;
  }
  Guid g;
  // Reverses the bytes within each of the first three groups: text starting 00112233 is stored as
  // 33 22 11 00. The caller's GUID is assigned only after the whole text has passed.
  const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  for (int i = 0; i < 16; ++i) g.bytes[i] = raw[order[i]];
  *guid = g;
  return true;
}

}  // namespace package
