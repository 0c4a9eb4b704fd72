/*
 * Walks a borrowed byte buffer with two positions: pos_ is the next whole byte, while bitBuffer_
 * and bitCount_ hold what is left of a byte already taken by ub(). Byte reads call align() first,
 * which forgets those leftover bits, and then need(), which checks the space. The overrun mark
 * stays set once made, so a caller may test it after a whole record.
 */
#include "bit_reader.h"

#include <cstring>

namespace flash::swf {

// Comparing with remaining() avoids a sum that a huge n could wrap. A failure also moves to the
// end, so later reads fail too instead of picking up the few bytes that were left.
bool BitReader::need(size_t n) {
    if (n <= remaining()) return true;
    overrun_ = true;
    pos_ = size_;
    return false;
}

uint8_t BitReader::u8() {
    align();
    if (!need(1)) return 0;
    return data_[pos_++];
}

uint16_t BitReader::u16() {
    align();
    if (!need(2)) return 0;
    uint16_t v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
}

uint32_t BitReader::u32() {
    align();
    if (!need(4)) return 0;
    uint32_t v = static_cast<uint32_t>(data_[pos_]) | (static_cast<uint32_t>(data_[pos_ + 1]) << 8) |
                 (static_cast<uint32_t>(data_[pos_ + 2]) << 16) | (static_cast<uint32_t>(data_[pos_ + 3]) << 24);
    pos_ += 4;
    return v;
}

float BitReader::f32() {
    uint32_t bits = u32();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

double BitReader::f64() {
    // The low word comes first, and separate statements fix the order of the two reads.
    uint64_t lo = u32();
    uint64_t hi = u32();
    uint64_t bits = lo | (hi << 32);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

// The lowest 7 bits come first: E5 8E 26 gives 101 + (14 << 7) + (38 << 14) = 624485. The fifth
// byte ends the value whatever its top bit says, and an overrun ends it through the zero it reads.
uint32_t BitReader::encodedU32() {
    uint32_t v = 0;
    for (int i = 0; i < 5; ++i) {
        uint8_t b = u8();
        v |= static_cast<uint32_t>(b & 0x7f) << (7 * i);
        if (!(b & 0x80)) break;
    }
    return v;
}

// Takes bits from the top of the buffered byte and refills when it is empty. With B4 (10110100),
// ub(3) gives 5 and a following ub(5) gives 20. If the data ends inside a field the result is 0,
// not the bits gathered so far.
uint32_t BitReader::ub(unsigned n) {
    if (n > 32) n = 32;
    uint32_t v = 0;
    while (n > 0) {
        if (bitCount_ == 0) {
            if (!need(1)) return 0;
            bitBuffer_ = data_[pos_++];
            bitCount_ = 8;
        }
        unsigned take = n < bitCount_ ? n : bitCount_;
        uint32_t bits = (bitBuffer_ >> (bitCount_ - take)) & ((1u << take) - 1);
        // take <= 8, so the shift below never reaches 32 in a single step.
        v = static_cast<uint32_t>((static_cast<uint64_t>(v) << take) | bits);
        bitCount_ -= take;
        n -= take;
    }
    return v;
}

int32_t BitReader::sb(unsigned n) {
    if (n > 32) n = 32;
    if (n == 0) return 0;
    uint32_t v = ub(n);
    // Copies the sign bit upwards: 5 bits 10100 read as 20 become -12. A 32-bit field already has
    // its sign in place, and shifting by 32 would be undefined.
    if (n < 32 && (v & (1u << (n - 1)))) v |= ~((1u << n) - 1);
    return static_cast<int32_t>(v);
}

std::string BitReader::string() {
    align();
    size_t start = pos_ < size_ ? pos_ : size_;
    const void* nul = start < size_ ? std::memchr(data_ + start, 0, size_ - start) : nullptr;
    // Running to the end is not an overrun, so ok() stays true here.
    if (!nul) {
        std::string s(reinterpret_cast<const char*>(data_ + start), size_ - start);
        pos_ = size_;
        return s;
    }
    size_t len = static_cast<const uint8_t*>(nul) - (data_ + start);
    std::string s(reinterpret_cast<const char*>(data_ + start), len);
    pos_ = start + len + 1;
    return s;
}

const uint8_t* BitReader::bytes(size_t n) {
    align();
    if (!need(n)) return nullptr;
    // The pointer leads into the caller's buffer and is valid only as long as that buffer is.
    const uint8_t* p = data_ + pos_;
    pos_ += n;
    return p;
}

void BitReader::skip(size_t n) {
    align();
    if (need(n)) pos_ += n;
}

// Seeking exactly to the end is allowed. Seeking back after an overrun makes bytes readable again
// but does not clear the mark.
void BitReader::seek(size_t pos) {
    align();
    if (pos > size_) {
        overrun_ = true;
        pos = size_;
    }
    pos_ = pos;
}

}  // namespace flash::swf
