/*
 * Turns the bodies of font and text tags into plain structs. Reads go through a BitReader whose
 * ok() is tested after groups of reads rather than after each one. The parse functions return
 * false when the fixed leading fields cannot be read, while damage in later tables, records or
 * closing strings still returns true with what was gathered. parseFont must run before
 * applyFontInfo and applyAlignZones, because both take their entry count from the glyphs already
 * in the font.
 */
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
        // The outlines follow the table, so the first offset is also the table's size in bytes: 6
        // means three 16-bit entries. Zero entries, or more than the data can hold, leave the font
        // without glyphs.
        size_t n = first / 2;
        if (n == 0 || n * 2 > r.size() - start) return true;
        std::vector<uint16_t> offsets{first};
        for (size_t i = 1; i < n; ++i) offsets.push_back(r.u16());
        for (size_t i = 0; i < n && r.ok(); ++i) {
            // The jump is made on a copy, so a bad offset fails g alone and the loop goes on. The
            // glyph is added before the check so that indices stay in step; an unreachable outline
            // stays empty.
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
    out.smallText = flags & 0x20;
    out.shiftJis = flags & 0x40;
    out.ansi = flags & 0x10;
    out.wideCodes = wideCodes;
    out.language = r.u8();
    uint8_t nameLen = r.u8();
    const uint8_t* name = r.bytes(nameLen);
    if (name) out.name.assign(reinterpret_cast<const char*>(name), nameLen);
    while (!out.name.empty() && out.name.back() == '\0') out.name.pop_back();
    uint16_t n = r.u16();
    if (!r.ok()) return false;
    // Both the glyph offsets and the code table offset count from here, not from the start of the
    // body.
    size_t tableStart = r.pos();
    std::vector<uint32_t> offsets;
    for (size_t i = 0; i < n && r.ok(); ++i) offsets.push_back(wideOffsets ? r.u32() : r.u16());
    // This entry has the same width as the glyph offsets. A font with no glyphs may end right
    // before it, and then nothing is read, so the reader does not fail.
    uint32_t codeTableOffset = n > 0 || r.remaining() ? (wideOffsets ? r.u32() : r.u16()) : 0;
    if (!r.ok()) return true;
    for (size_t i = 0; i < offsets.size() && i < kMaxGlyphs; ++i) {
        BitReader g = r;
        g.seek(tableStart + offsets[i]);
        out.glyphs.emplace_back();
        if (g.ok()) parseShapeRecords(g, out.glyphs.back());
    }
    // The layout block has no offset of its own: it starts where the codes end, so the same reader
    // must go through all the codes first.
    BitReader c = r;
    c.seek(tableStart + codeTableOffset);
    for (size_t i = 0; i < n && c.ok(); ++i) out.codes.push_back(wideCodes ? c.u16() : c.u8());
    // A code is pushed before the failure is noticed, so the last one came from the failed read
    // and is dropped.
    if (!c.ok()) out.codes.resize(out.codes.empty() ? 0 : out.codes.size() - 1);
    if (out.hasLayout && c.ok()) {
        out.ascent = c.s16();
        out.descent = c.s16();
        out.leading = c.s16();
        for (size_t i = 0; i < n && c.ok(); ++i) out.advances.push_back(c.s16());
        for (size_t i = 0; i < n && c.ok(); ++i) {
            Rect b = readRect(c);
            if (c.ok()) out.glyphBounds.push_back(b);
        }
        uint16_t kerns = c.u16();
        // Each pair takes at least 4 bytes: a count larger than the data is cut to it.
        for (size_t i = 0; i < kerns && c.ok() && c.remaining() >= 4; ++i) {
            KerningPair k;
            k.left = wideCodes ? c.u16() : c.u8();
            k.right = wideCodes ? c.u16() : c.u8();
            k.adjustment = c.s16();
            if (c.ok()) out.kerning.push_back(k);
        }
        // Data that ran out early leaves too few advances; zeros fill up to one per glyph.
        if (out.advances.size() < n) out.advances.resize(n, 0);
    }
    return true;
}

uint16_t infoTagFontId(const uint8_t* body, size_t size) {
    return size >= 2 ? static_cast<uint16_t>(body[0] | (body[1] << 8)) : 0;
}

void applyFontInfo(BitReader& r, int version, Font& font) {
    r.u16();  // font id
    uint8_t nameLen = r.u8();
    const uint8_t* name = r.bytes(nameLen);
    uint8_t flags = r.u8();
    // Nothing in the font changes until the name and flags have been read whole.
    if (!r.ok()) return;
    font.name.assign(reinterpret_cast<const char*>(name), nameLen);
    while (!font.name.empty() && font.name.back() == '\0') font.name.pop_back();
    // The bits sit elsewhere than in parseFont: shiftJis is 0x10 here but 0x40 there.
    font.smallText = flags & 0x20;
    font.shiftJis = flags & 0x10;
    font.ansi = flags & 0x08;
    font.italic = flags & 0x04;
    font.bold = flags & 0x02;
    font.wideCodes = flags & 0x01;
    if (version >= 2) font.language = r.u8();
    std::vector<uint16_t> codes;
    for (size_t i = 0; i < font.glyphs.size() && r.ok(); ++i) {
        uint16_t code = font.wideCodes ? r.u16() : r.u8();
        if (r.ok()) codes.push_back(code);
    }
    // Replaces the earlier codes altogether; a short table leaves fewer codes than glyphs.
    font.codes = std::move(codes);
}

void applyFontName(BitReader& r, Font& font) {
    r.u16();
    std::string name = r.string();
    std::string copyright = r.string();
    // The full name ("Arial Bold"); text fields keep asking for the family name of the font.
    font.fullName = name;
    font.copyright = copyright;
}

void applyAlignZones(BitReader& r, Font& font) {
    r.u16();
    font.csmTableHint = static_cast<uint8_t>(r.u8() >> 6);
    font.zones.clear();
    for (size_t i = 0; i < font.glyphs.size() && r.ok() && !r.atEnd(); ++i) {
        AlignZone z;
        unsigned count = r.u8();
        float v[4] = {0, 0, 0, 0};
        // Pairs beyond the second are read and thrown away, because the mask byte comes after all
        // of them.
        for (unsigned k = 0; k < count && r.ok(); ++k) {
            uint16_t a = r.u16(), b = r.u16();
            if (k < 2) {
                v[k * 2] = static_cast<float>(a);  // half-precision values, kept raw
                v[k * 2 + 1] = static_cast<float>(b);
            }
        }
        uint8_t mask = r.u8();
        // A zone cut short is not stored, so zones may be shorter than glyphs.
        if (!r.ok()) break;
        z.xStart = v[0], z.xRange = v[1], z.yStart = v[2], z.yRange = v[3];
        z.hasX = mask & 0x01;
        z.hasY = mask & 0x02;
        font.zones.push_back(z);
    }
}

bool parseEditText(BitReader& r, EditText& out) {
    out.id = r.u16();
    out.bounds = readRect(r);
    uint8_t f1 = r.u8(), f2 = r.u8();
    if (!r.ok()) return false;
    out.hasText = f1 & 0x80;
    out.wordWrap = f1 & 0x40;
    out.multiline = f1 & 0x20;
    out.password = f1 & 0x10;
    out.readOnly = f1 & 0x08;
    bool hasColor = f1 & 0x04, hasMaxLength = f1 & 0x02, hasFont = f1 & 0x01;
    bool hasFontClass = f2 & 0x80;
    out.autoSize = f2 & 0x40;
    out.hasLayout = f2 & 0x20;
    out.noSelect = f2 & 0x10;
    out.border = f2 & 0x08;
    out.wasStatic = f2 & 0x04;
    out.html = f2 & 0x02;
    out.useOutlines = f2 & 0x01;
    if (hasFont) out.fontId = r.u16();
    if (hasFontClass) out.fontClass = r.string();
    // One height serves both ways of naming a font; with neither, the default of 240 stays.
    if (hasFont || hasFontClass) out.fontHeight = r.u16();
    if (hasColor) out.color = readRgba(r);
    if (hasMaxLength) out.maxLength = r.u16();
    if (out.hasLayout) {
        out.align = r.u8();
        out.leftMargin = r.u16();
        out.rightMargin = r.u16();
        out.indent = r.s16();
        out.leading = r.s16();
    }
    // Checked before the strings, so a failure while reading those does not reject the field.
    if (!r.ok()) return false;
    out.variableName = r.string();
    if (out.hasText) out.initialText = r.string();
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
        // A zero flags byte closes the record list.
        if (flags == 0 || !r.ok()) break;
        TextRecord rec;
        if (flags & 0x08) rec.fontId = r.u16();
        if (flags & 0x04) rec.color = version >= 2 ? readRgba(r) : readRgb(r);
        if (flags & 0x01) rec.xOffset = r.s16();
        if (flags & 0x02) rec.yOffset = r.s16();
        // Shares its flag with the font id but is stored after the colour and offsets, so it
        // cannot be read together with the id.
        if (flags & 0x08) rec.height = r.u16();
        unsigned count = r.u8();
        for (unsigned i = 0; i < count && r.ok(); ++i) {
            GlyphEntry g;
            g.index = r.ub(glyphBits);
            g.advance = r.sb(advanceBits);
            rec.glyphs.push_back(g);
        }
        // Entries are packed in bits while the next record starts on a byte: three entries of 5 +
        // 7 bits take 36 bits, and 4 more are skipped.
        r.align();
        if (!r.ok()) break;
        out.records.push_back(std::move(rec));
    }
    return true;
}

}  // namespace flash::swf
