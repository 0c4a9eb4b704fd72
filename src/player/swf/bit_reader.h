// Bounds-checked reader over SWF bytes: little-endian integers, bit fields, fixed-point values
// and strings. A read past the end never touches memory outside the buffer: it yields zero and
// marks the reader as overrun, so a parser can read a whole record and check ok() once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace flash::swf {

class BitReader {
public:
    BitReader() = default;
    BitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool ok() const { return !overrun_; }
    size_t pos() const { return pos_; }
    size_t size() const { return size_; }
    size_t remaining() const { return pos_ < size_ ? size_ - pos_ : 0; }
    bool atEnd() const { return pos_ >= size_; }
    const uint8_t* data() const { return data_; }
    const uint8_t* cursor() const { return data_ + (pos_ < size_ ? pos_ : size_); }

    // Byte-aligned reads; each one first drops any partly read byte.
    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    int16_t s16() { return static_cast<int16_t>(u16()); }
    int32_t s32() { return static_cast<int32_t>(u32()); }
    float f32();
    double f64();
    double fixed8() { return s16() / 256.0; }         // signed 8.8
    double fixed16() { return s32() / 65536.0; }      // signed 16.16
    uint32_t encodedU32();                            // 1 to 5 bytes, 7 bits each

    // Bit fields, most significant bit first. n is clamped to 32.
    uint32_t ub(unsigned n);
    int32_t sb(unsigned n);
    double fb(unsigned n) { return sb(n) / 65536.0; }
    bool flag() { return ub(1) != 0; }
    void align() { bitCount_ = 0; }

    // A zero-terminated string (the terminator is consumed); an unterminated one runs to the end.
    std::string string();
    // n bytes in place, or nullptr (and overrun) when fewer remain.
    const uint8_t* bytes(size_t n);
    void skip(size_t n);
    void seek(size_t pos);
    // Marks the rest as unreadable, as when a record cannot be understood.
    void fail() { overrun_ = true; pos_ = size_; }

private:
    bool need(size_t n);

    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t pos_ = 0;
    uint32_t bitBuffer_ = 0;
    unsigned bitCount_ = 0;
    bool overrun_ = false;
};

}  // namespace flash::swf
