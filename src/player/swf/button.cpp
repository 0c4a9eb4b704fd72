/*
 * Reads a button tag of either version into its state records and the raw bytes of its actions,
 * keeping the records already complete when a later one cannot be read.
 */
#include "button.h"

#include "bit_reader.h"
#include "place_object.h"

namespace flash::swf {

bool parseButton(BitReader& r, int version, Button& out) {
    out.version = version;
    out.id = r.u16();
    size_t actionsAt = 0;
    if (version >= 2) {
        out.trackAsMenu = r.u8() & 1;
        size_t offsetField = r.pos();
        uint16_t offset = r.u16();
        // The offset counts from its own field, so a field at 3 holding 20 puts the actions at 23;
        // zero means none.
        if (offset) actionsAt = offsetField + offset;
    }
    if (!r.ok()) return false;
    while (r.ok() && !r.atEnd()) {
        uint8_t flags = r.u8();
        if (flags == 0) break;
        ButtonRecord b;
        b.hitTest = flags & 0x08;
        b.down = flags & 0x04;
        b.over = flags & 0x02;
        b.up = flags & 0x01;
        b.characterId = r.u16();
        b.depth = r.u16();
        b.matrix = readMatrix(r);
        if (version >= 2) {
            b.colorTransform = readCxformWithAlpha(r);
            if (flags & 0x10) {
                if (!readFilterList(r, b.filters)) break;
            }
            if (flags & 0x20) b.blendMode = r.u8();
        }
        if (!r.ok()) break;
        out.records.push_back(std::move(b));
    }
    // Version 1 has no offset: its actions start right behind the zero byte that ends the records.
    if (version < 2) actionsAt = r.pos();
    if (actionsAt && actionsAt < r.size()) out.actions.assign(r.data() + actionsAt, r.data() + r.size());
    return true;
}

}  // namespace flash::swf
