#include "text.h"

#include "bit_reader.h"

namespace flash::swf {

namespace {
constexpr size_t kMaxGlyphs = 65535;
}

bool parseFont(BitReader& r, int version, Font& out) {
    out.version = version;
    out.id = r.u16();
    if (!r.ok()) return false;
    if (version == 1) {
        // The offset table's first entry tells how many glyphs there are.
        size_t start = r.pos();
        uint16_t first = r.u16();
        if (!r.ok()) return true;  // a font without glyphs
        size_t n = first / 2;
        if (n == 0 || n * 2 > r.size() - start) return true;
        std::vector<uint16_t> offsets{first};
        for (size_t i = 1; i < n; ++i) offsets.push_back(r.u16());
        for (size_t i = 0; i < n && r.ok(); ++i) {
            BitReader g = r;
            g.seek(start + offsets[i]);
            out.glyphs.emplace_back();
            if (g.ok()) parseShapeRecords(g, out.glyphs.back());
        }
        return true;
    }
    uint8_t flags = r.u8();
    out.hasLayout = flags & 0x80;
    bool wideOffsets = flags & 0x08, wideCodes = flags & 0x04;
    out.italic = flags & 0x02;
    out.bold = flags & 0x01;
    r.u8();  // language
    uint8_t nameLen = r.u8();
    const uint8_t* name = r.bytes(nameLen);
    if (name) out.name.assign(reinterpret_cast<const char*>(name), nameLen);
    while (!out.name.empty() && out.name.back() == '\0') out.name.pop_back();
    uint16_t n = r.u16();
    if (!r.ok()) return false;
    size_t tableStart = r.pos();
    std::vector<uint32_t> offsets;
    for (size_t i = 0; i < n && r.ok(); ++i) offsets.push_back(wideOffsets ? r.u32() : r.u16());
    uint32_t codeTableOffset = n > 0 || r.remaining() ? (wideOffsets ? r.u32() : r.u16()) : 0;
    if (!r.ok()) return true;
    for (size_t i = 0; i < offsets.size() && i < kMaxGlyphs; ++i) {
        BitReader g = r;
        g.seek(tableStart + offsets[i]);
        out.glyphs.emplace_back();
        if (g.ok()) parseShapeRecords(g, out.glyphs.back());
    }
    BitReader c = r;
    c.seek(tableStart + codeTableOffset);
    for (size_t i = 0; i < n && c.ok(); ++i) out.codes.push_back(wideCodes ? c.u16() : c.u8());
    if (!c.ok()) out.codes.resize(out.codes.empty() ? 0 : out.codes.size() - 1);
    if (out.hasLayout && c.ok()) {
        out.ascent = c.s16();
        out.descent = c.s16();
        out.leading = c.s16();
        for (size_t i = 0; i < n && c.ok(); ++i) out.advances.push_back(c.s16());
    }
    return true;
}

bool parseStaticText(BitReader& r, int version, StaticText& out) {
    out.version = version;
    out.id = r.u16();
    out.bounds = readRect(r);
    out.matrix = readMatrix(r);
    unsigned glyphBits = r.u8();
    unsigned advanceBits = r.u8();
    if (!r.ok()) return false;
    while (r.ok() && !r.atEnd()) {
        uint8_t flags = r.u8();
        if (flags == 0 || !r.ok()) break;
        TextRecord rec;
        if (flags & 0x08) rec.fontId = r.u16();
        if (flags & 0x04) rec.color = version >= 2 ? readRgba(r) : readRgb(r);
        if (flags & 0x01) rec.xOffset = r.s16();
        if (flags & 0x02) rec.yOffset = r.s16();
        if (flags & 0x08) rec.height = r.u16();
        unsigned count = r.u8();
        for (unsigned i = 0; i < count && r.ok(); ++i) {
            GlyphEntry g;
            g.index = r.ub(glyphBits);
            g.advance = r.sb(advanceBits);
            rec.glyphs.push_back(g);
        }
        r.align();
        if (!r.ok()) break;
        out.records.push_back(std::move(rec));
    }
    return true;
}

}  // namespace flash::swf
