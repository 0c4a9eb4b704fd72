/*
 * Decodes the three PlaceObject tag bodies into one record type. Version 1 has a fixed layout;
 * versions 2 and 3 share a routine driven by flag bits, with a second flag byte in version 3. The
 * flags alone tell which fields are present, so the order of the reads is part of the format. An
 * unset optional means the field was absent or cut off, and the caller cannot tell which.
 */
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
        // Reading on a copy keeps a truncated transform from failing r; the placement then stands
        // without a colour change.
        BitReader probe = r;
        ColorTransform cx = readCxform(probe);
        if (probe.ok()) out.colorTransform = cx;
    }
    return true;
}

static bool parsePlaceObject23(BitReader& r, int swfVersion, int version, PlaceObject& out) {
    out = PlaceObject{};
    out.version = version;
    uint8_t f1 = r.u8();
    uint8_t f2 = version >= 3 ? r.u8() : 0;
    // The fields do not follow in bit order: f1 = 0x26 announces name, matrix and character id,
    // yet they are read as id, matrix, name.
    bool hasClipActions = f1 & 0x80, hasClipDepth = f1 & 0x40, hasName = f1 & 0x20, hasRatio = f1 & 0x10;
    bool hasCxform = f1 & 0x08, hasMatrix = f1 & 0x04, hasCharacter = f1 & 0x02;
    out.move = f1 & 0x01;
    bool hasBackground = f2 & 0x40, hasVisible = f2 & 0x20, hasClassName = f2 & 0x08;
    bool hasCache = f2 & 0x04, hasBlend = f2 & 0x02, hasFilters = f2 & 0x01;
    out.depth = r.u16();
    // Flags and depth are the required part; past this check the result is true however little
    // follows.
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
        // Filters we cannot walk hide whatever follows them.
        if (!readFilterList(r, out.filters)) return true;
        out.hasFilters = true;
    }
    // No early return from here on: once r has failed, the later r.ok() checks keep the rest
    // unset.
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
    // Clip actions take all remaining bytes, so this step must stay last.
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
