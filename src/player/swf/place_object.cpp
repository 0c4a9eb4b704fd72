#include "place_object.h"

#include "bit_reader.h"

namespace flash::swf {

bool parsePlaceObject(BitReader& r, PlaceObject& out) {
    out = PlaceObject{};
    out.version = 1;
    out.characterId = r.u16();
    out.depth = r.u16();
    out.matrix = readMatrix(r);
    if (!r.ok()) return false;
    if (!r.atEnd()) {
        BitReader probe = r;
        ColorTransform cx = readCxform(probe);
        if (probe.ok()) out.colorTransform = cx;
    }
    return true;
}

size_t filterListLength(const BitReader& start) {
    BitReader r = start;
    size_t from = r.pos();
    unsigned count = r.u8();
    for (unsigned i = 0; i < count && r.ok(); ++i) {
        uint8_t id = r.u8();
        switch (id) {
        case 0: r.skip(23); break;  // drop shadow
        case 1: r.skip(9); break;   // blur
        case 2: r.skip(15); break;  // glow
        case 3: r.skip(27); break;  // bevel
        case 4:                     // gradient glow
        case 7: {                   // gradient bevel
            unsigned n = r.u8();
            r.skip(n * 5 + 19);
            break;
        }
        case 5: {  // convolution
            unsigned mx = r.u8();
            unsigned my = r.u8();
            r.skip(8 + mx * my * 4 + 4 + 1);
            break;
        }
        case 6: r.skip(80); break;  // colour matrix
        default: return 0;
        }
    }
    return r.ok() ? r.pos() - from : 0;
}

static bool parsePlaceObject23(BitReader& r, int swfVersion, int version, PlaceObject& out) {
    out = PlaceObject{};
    out.version = version;
    uint8_t f1 = r.u8();
    uint8_t f2 = version >= 3 ? r.u8() : 0;
    bool hasClipActions = f1 & 0x80, hasClipDepth = f1 & 0x40, hasName = f1 & 0x20, hasRatio = f1 & 0x10;
    bool hasCxform = f1 & 0x08, hasMatrix = f1 & 0x04, hasCharacter = f1 & 0x02;
    out.move = f1 & 0x01;
    bool hasBackground = f2 & 0x40, hasVisible = f2 & 0x20, hasClassName = f2 & 0x08;
    bool hasCache = f2 & 0x04, hasBlend = f2 & 0x02, hasFilters = f2 & 0x01;
    out.depth = r.u16();
    if (!r.ok()) return false;
    // A field cut off by the end of the tag stays unset, and so does everything after it.
    if (hasClassName) {
        std::string s = r.string();
        if (!r.ok()) return true;
        out.className = s;
    }
    if (hasCharacter) {
        uint16_t id = r.u16();
        if (!r.ok()) return true;
        out.characterId = id;
    }
    if (hasMatrix) {
        Matrix m = readMatrix(r);
        if (!r.ok()) return true;
        out.matrix = m;
    }
    if (hasCxform) {
        ColorTransform cx = readCxformWithAlpha(r);
        if (!r.ok()) return true;
        out.colorTransform = cx;
    }
    if (hasRatio) {
        uint16_t v = r.u16();
        if (!r.ok()) return true;
        out.ratio = v;
    }
    if (hasName) {
        std::string s = r.string();
        if (!r.ok()) return true;
        out.name = s;
    }
    if (hasClipDepth) {
        uint16_t v = r.u16();
        if (!r.ok()) return true;
        out.clipDepth = v;
    }
    if (hasFilters) {
        size_t n = filterListLength(r);
        if (n == 0) return true;  // filters we cannot walk hide whatever follows them
        const uint8_t* p = r.bytes(n);
        out.filters.assign(p, p + n);
    }
    if (hasBlend) {
        uint8_t b = r.u8();
        if (r.ok()) out.blendMode = b;
    }
    if (hasCache) {
        uint8_t c = r.u8();
        if (r.ok()) out.cacheAsBitmap = c != 0;
    }
    if (hasVisible) {
        uint8_t v = r.u8();
        if (r.ok()) out.visible = v != 0;
    }
    if (hasBackground) {
        Rgba c = readRgba(r);
        if (r.ok()) out.backgroundColor = c;
    }
    if (hasClipActions && r.ok() && swfVersion >= 5) {
        size_t n = r.remaining();
        const uint8_t* p = r.bytes(n);
        if (p) out.clipActions.assign(p, p + n);
    }
    return true;
}

bool parsePlaceObject2(BitReader& r, int swfVersion, PlaceObject& out) {
    return parsePlaceObject23(r, swfVersion, 2, out);
}

bool parsePlaceObject3(BitReader& r, int swfVersion, PlaceObject& out) {
    return parsePlaceObject23(r, swfVersion, 3, out);
}

}  // namespace flash::swf
