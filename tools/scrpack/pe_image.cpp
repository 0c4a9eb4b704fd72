/*
 * Walks the headers of a program image held in memory and returns the furthest file offset they
 * claim. U16 and U32 check no bounds, so ImageEnd tests each header against the buffer before
 * reading it. Only the length of the string table is fetched through the callback, since it may
 * lie beyond the buffer.
 */
#include "pe_image.h"

#include <algorithm>

namespace scrpack {
namespace {

std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

}  // namespace

std::optional<std::uint64_t> ImageEnd(const std::vector<std::uint8_t>& b, const ReadBytes& read) {
  if (b.size() < 0x40 || b[0] != 'M' || b[1] != 'Z') return std::nullopt;
  const std::uint32_t pe = U32(b, 0x3C);
  // Comparing first keeps the subtraction from wrapping. The 24 bytes are the signature and the
  // file header.
  if (pe > b.size() || b.size() - pe < 24) return std::nullopt;
  if (!(b[pe] == 'P' && b[pe + 1] == 'E' && b[pe + 2] == 0 && b[pe + 3] == 0)) return std::nullopt;
  const std::uint16_t sections = U16(b, pe + 6);
  const std::uint16_t optional_size = U16(b, pe + 20);
  const std::uint64_t table = static_cast<std::uint64_t>(pe) + 24 + optional_size;
  if (table + 40ull * sections > b.size()) return std::nullopt;
  std::uint64_t end = table + 40ull * sections;
  // The size of the headers, from the optional header (same place in both image kinds).
  if (optional_size >= 64) end = std::max<std::uint64_t>(end, U32(b, pe + 24 + 60));
  for (std::uint16_t i = 0; i < sections; ++i) {
    const std::size_t s = static_cast<std::size_t>(table) + 40u * i;
    const std::uint64_t raw_size = U32(b, s + 16);
    const std::uint64_t raw_pointer = U32(b, s + 20);
    // A section without raw data, such as one for zeroed variables, takes no room in the file, so
    // its pointer is ignored.
    if (raw_size) end = std::max(end, raw_pointer + raw_size);
  }
  const std::uint64_t symbols = U32(b, pe + 12);
  const std::uint64_t symbol_count = U32(b, pe + 16);
  if (symbols) {
    // Symbol records are 18 bytes each, and the string table follows them directly. Its first four
    // bytes give its length, themselves included, so adding that to its start gives its end.
    const std::uint64_t strings = symbols + 18 * symbol_count;
    std::uint8_t size[4];
    if (!read(strings, size, 4)) return std::nullopt;
    end = std::max(end, strings + (size[0] | size[1] << 8 | size[2] << 16 | static_cast<std::uint64_t>(size[3]) << 24));
  }
  return end;
}

}  // namespace scrpack
