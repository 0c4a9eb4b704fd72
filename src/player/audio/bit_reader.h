// Reads bit fields most significant bit first, as sound data packs them; never reads past the
// end (missing bits read as zero and the reader reports it).
#pragma once

#include <cstddef>
#include <cstdint>

namespace audio {

class BitReader {
 public:
  BitReader(const uint8_t* data, size_t size) : data_(data), bits_(uint64_t(size) * 8) {}

  uint64_t bitsLeft() const { return pos_ < bits_ ? bits_ - pos_ : 0; }

  // Up to 32 bits, unsigned.
  uint32_t read(int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
      uint32_t bit = 0;
      if (pos_ < bits_) bit = (data_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1u;
      value = (value << 1) | bit;
      ++pos_;
    }
    return value;
  }

  int32_t readSigned(int count) {
    uint32_t v = read(count);
    if (count > 0 && count < 32 && (v & (1u << (count - 1)))) v |= ~0u << count;
    return int32_t(v);
  }

 private:
  const uint8_t* data_;
  uint64_t bits_;
  uint64_t pos_ = 0;
};

}  // namespace audio
