// Test helper: builds SWF bytes by hand, bit by bit, so that parser tests state exactly what
// the file holds.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace flash::swf::test {

// Collects bits from the most significant end and turns them into bytes. Calls return the writer
// itself, so a record can be written as one chain in file order. Byte-sized writes first pad an
// unfinished byte with zeros, as the format requires between bit fields and byte fields.
class BitWriter {
public:
    // Writes the low n bits of v, highest first, so ub(5, 3) gives 1, 0, 1. Higher bits of v are
    // dropped, n = 0 writes nothing, and n must not exceed 32.
    BitWriter& ub(uint32_t v, unsigned n) {
        for (unsigned i = n; i-- > 0;) bit((v >> i) & 1);
        return *this;
    }
    // Masks the two's complement form to n bits, so -3 in 4 bits is 1101. Width 32 needs its own
    // case because shifting a 32-bit value by 32 is undefined.
    BitWriter& sb(int32_t v, unsigned n) { return ub(static_cast<uint32_t>(v) & (n == 32 ? ~0u : ((1u << n) - 1)), n); }
    BitWriter& align() {
        if (bits_) {
            // Pending bits move to the top of the byte: 101 becomes 0xA0. On a byte boundary
            // nothing is written, so repeated calls add no bytes.
            bytes_.push_back(static_cast<uint8_t>(cur_ << (8 - bits_)));
            cur_ = 0;
            bits_ = 0;
        }
        return *this;
    }
    BitWriter& u8(uint8_t v) { align(); bytes_.push_back(v); return *this; }
    // Low byte first, so 0xBEEF is stored as EF BE; u32 builds on the same order.
    BitWriter& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    BitWriter& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    BitWriter& str(const std::string& s) {
        for (char c : s) u8(static_cast<uint8_t>(c));
        return u8(0);
    }
    BitWriter& raw(const std::vector<uint8_t>& b) {
        align();
        bytes_.insert(bytes_.end(), b.begin(), b.end());
        return *this;
    }
    // Signed bit count big enough for every value.
    static unsigned bitsFor(std::initializer_list<int32_t> vs) {
        // Finds the smallest k with -2^(k-1) <= v < 2^(k-1) for the widest value: 2000 needs 12
        // bits, while 0 and -1 need 1. Stopping at 32 keeps the shift within int.
        unsigned n = 1;
        for (int32_t v : vs) {
            unsigned k = 1;
            while (k < 32 && (v < -(1 << (k - 1)) || v >= (1 << (k - 1)))) ++k;
            if (k > n) n = k;
        }
        return n;
    }
    BitWriter& rect(int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
        // The four sides share one width, stored in 5 bits, so values must fit in 31 bits. For 0,
        // 2000, 0, 1600 this takes 5 + 4 * 12 = 53 bits, or 7 bytes.
        unsigned n = bitsFor({x0, x1, y0, y1});
        align();
        ub(n, 5).sb(x0, n).sb(x1, n).sb(y0, n).sb(y1, n);
        return align();
    }
    // Matrix with optional scale (16.16 values given as doubles) and translation in twips.
    BitWriter& matrix(double sx = 1, double sy = 1, double r0 = 0, double r1 = 0, int32_t tx = 0, int32_t ty = 0) {
        align();
        auto fx = [](double v) { return static_cast<int32_t>(v * 65536.0); };
        // A scale of exactly 1 on both axes is left out and costs one zero bit; if either differs,
        // both are written. 2.5 becomes 163840, which needs 19 bits.
        if (sx != 1 || sy != 1) {
            unsigned n = bitsFor({fx(sx), fx(sy)});
            ub(1, 1).ub(n, 5).sb(fx(sx), n).sb(fx(sy), n);
        } else {
            ub(0, 1);
        }
        if (r0 != 0 || r1 != 0) {
            unsigned n = bitsFor({fx(r0), fx(r1)});
            ub(1, 1).ub(n, 5).sb(fx(r0), n).sb(fx(r1), n);
        } else {
            ub(0, 1);
        }
        // Width 0 stands for no translation. With all defaults the matrix is therefore two zero
        // flags and five zero bits, a single zero byte.
        unsigned n = (tx || ty) ? bitsFor({tx, ty}) : 0;
        ub(n, 5);
        if (n) sb(tx, n).sb(ty, n);
        return align();
    }
    std::vector<uint8_t> bytes() {
        // Completes the last byte, which is why this method cannot be const. The writer can be
        // used further afterwards.
        align();
        return bytes_;
    }

private:
    void bit(uint32_t b) {
        cur_ = (cur_ << 1) | b;
        // Keeps bits_ below 8 between calls; b must be 0 or 1, or it would spill into the bits
        // already held.
        if (++bits_ == 8) {
            bytes_.push_back(static_cast<uint8_t>(cur_));
            cur_ = 0;
            bits_ = 0;
        }
    }
    std::vector<uint8_t> bytes_;
    uint32_t cur_ = 0;
    unsigned bits_ = 0;
};

inline std::vector<uint8_t> tag(uint16_t code, const std::vector<uint8_t>& body, bool forceLong = false) {
    BitWriter w;
    // The header holds the code above a 6-bit length, so code 9 with 3 bytes gives 0x0243. A
    // length of 63 already needs the long form, because 0x3F is the marker for it.
    if (body.size() < 0x3F && !forceLong) {
        w.u16(static_cast<uint16_t>((code << 6) | body.size()));
    } else {
        w.u16(static_cast<uint16_t>((code << 6) | 0x3F)).u32(static_cast<uint32_t>(body.size()));
    }
    w.raw(body);
    return w.bytes();
}

inline std::vector<uint8_t> zlibCompress(const std::vector<uint8_t>& in) {
    // Reserves the worst case; compress then sets n to the size really used, and the vector
    // shrinks to it.
    uLongf n = compressBound(static_cast<uLong>(in.size()));
    std::vector<uint8_t> out(n);
    compress(out.data(), &n, in.data(), static_cast<uLong>(in.size()));
    out.resize(n);
    return out;
}

// A whole movie: stage in pixels, frame rate, frame count and the concatenated tags.
inline std::vector<uint8_t> movie(const std::vector<std::vector<uint8_t>>& tags, int version = 8,
                                  uint16_t frameCount = 1, int widthPx = 100, int heightPx = 80,
                                  bool compressed = false, uint16_t rate88 = 24 << 8) {
    BitWriter body;
    body.rect(0, widthPx * 20, 0, heightPx * 20).u16(rate88).u16(frameCount);
    for (auto& t : tags) body.raw(t);
    std::vector<uint8_t> b = body.bytes();
    std::vector<uint8_t> out = {static_cast<uint8_t>(compressed ? 'C' : 'F'), 'W', 'S', static_cast<uint8_t>(version)};
    // Taken before compression, because the field states the uncompressed size including the 8
    // fixed bytes.
    uint32_t len = static_cast<uint32_t>(b.size() + 8);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(len >> (8 * i)));
    if (compressed) b = zlibCompress(b);
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

inline std::vector<uint8_t> showFrame() { return tag(1, {}); }
inline std::vector<uint8_t> endTag() { return tag(0, {}); }

// PlaceObject2 with the commonly used fields.
struct Place2 {
    uint16_t depth = 1;
    // A negative value leaves the field out, here and for ratio and clipDepth; 0 is a real value
    // and is written.
    int characterId = -1;
    bool move = false;
    bool hasMatrix = false;
    int32_t tx = 0, ty = 0;
    int ratio = -1;
    std::string name = {};
    int clipDepth = -1;
};

inline std::vector<uint8_t> placeObject2(const Place2& p) {
    BitWriter w;
    uint8_t flags = 0;
    if (p.move) flags |= 0x01;
    if (p.characterId >= 0) flags |= 0x02;
    if (p.hasMatrix) flags |= 0x04;
    if (p.ratio >= 0) flags |= 0x10;
    if (!p.name.empty()) flags |= 0x20;
    if (p.clipDepth >= 0) flags |= 0x40;
    // The flags tell the reader which fields exist, so the conditions below must match those above
    // and keep the field order. placeObject2({1, 1}) yields flags 0x02, depth 1 and id 1, 5 bytes
    // in all.
    w.u8(flags).u16(p.depth);
    if (p.characterId >= 0) w.u16(static_cast<uint16_t>(p.characterId));
    if (p.hasMatrix) w.matrix(1, 1, 0, 0, p.tx, p.ty);
    if (p.ratio >= 0) w.u16(static_cast<uint16_t>(p.ratio));
    if (!p.name.empty()) w.str(p.name);
    if (p.clipDepth >= 0) w.u16(static_cast<uint16_t>(p.clipDepth));
    return tag(26, w.bytes());
}

inline std::vector<uint8_t> removeObject2(uint16_t depth) { return tag(28, BitWriter().u16(depth).bytes()); }

// DefineShape3 with one solid RGBA fill: a w x h rectangle (twips) at the origin.
inline std::vector<uint8_t> rectShape(uint16_t id, int32_t w, int32_t h, uint8_t r, uint8_t g, uint8_t b,
                                      uint8_t a = 255) {
    BitWriter s;
    s.u16(id).rect(0, w, 0, h);
    s.u8(1).u8(0x00).u8(r).u8(g).u8(b).u8(a);  // one solid fill
    s.u8(0);                                   // no line styles
    s.ub(1, 4).ub(0, 4);                       // 1 fill bit, 0 line bits
    // style change: move to (0,0), fill1 = 1
    unsigned n = BitWriter::bitsFor({w, h});
    // The flags are record type, new styles, line, fill1, fill0 and move. Setting fill1 and move
    // means that coordinates follow first, then one fill index.
    s.ub(0, 1).ub(0, 1).ub(0, 1).ub(1, 1).ub(0, 1).ub(1, 1);
    s.ub(1, 5).sb(0, 1).sb(0, 1);
    s.ub(1, 1);
    auto line = [&](int32_t dx, int32_t dy) {
        // Edge widths are stored minus 2 in four bits, so n must lie between 2 and 17; w and h
        // must not both be 0. A width that holds w also holds -w, so one n serves all four edges.
        s.ub(1, 1).ub(1, 1).ub(n - 2, 4);
        if (dx && dy) s.ub(1, 1).sb(dx, n).sb(dy, n);
        else if (dy) s.ub(0, 1).ub(1, 1).sb(dy, n);
        else s.ub(0, 1).ub(0, 1).sb(dx, n);
    };
    line(w, 0);
    line(0, h);
    line(-w, 0);
    line(0, -h);
    s.ub(0, 6);  // end
    return tag(32, s.bytes());
}

inline std::vector<uint8_t> defineSprite(uint16_t id, uint16_t frames, const std::vector<std::vector<uint8_t>>& tags) {
    BitWriter w;
    // The declared count is written as given and need not match the ShowFrame tags; the caller
    // also supplies the End tag.
    w.u16(id).u16(frames);
    for (auto& t : tags) w.raw(t);
    return tag(39, w.bytes());
}

inline std::vector<uint8_t> frameLabel(const std::string& s) { return tag(43, BitWriter().str(s).bytes()); }

}  // namespace flash::swf::test
