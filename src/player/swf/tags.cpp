/*
 * Cuts a tag stream into code and body ranges, and tells which codes introduce a character. The
 * spans hold offsets rather than copies of the bytes, so they mean something only together with
 * the buffer they were cut from.
 */
#include "tags.h"

namespace flash::swf {

std::vector<TagSpan> splitTags(const uint8_t* data, size_t size) {
    std::vector<TagSpan> out;
    size_t pos = 0;
    while (pos + 2 <= size) {
        // The low six bits are the length, the rest the code: bytes 43 02 give 0x0243, code 9 with
        // a 3-byte body. A length of 63 announces a 32-bit one instead.
        unsigned hdr = data[pos] | (data[pos + 1] << 8);
        pos += 2;
        TagSpan t;
        t.code = static_cast<uint16_t>(hdr >> 6);
        size_t len = hdr & 0x3F;
        if (len == 0x3F) {
            if (pos + 4 > size) break;
            len = size_t(data[pos]) | (size_t(data[pos + 1]) << 8) | (size_t(data[pos + 2]) << 16) |
                  (size_t(data[pos + 3]) << 24);
            pos += 4;
        }
        t.offset = pos;
        // pos never exceeds size here, so the subtraction cannot wrap.
        if (len > size - pos) {
            len = size - pos;
            t.truncated = true;
        }
        t.length = len;
        out.push_back(t);
        pos += len;
        if (t.code == tag::End || t.truncated) break;
    }
    return out;
}

bool definesCharacter(uint16_t code) {
    switch (code) {
    case tag::DefineShape: case tag::DefineShape2: case tag::DefineShape3: case tag::DefineShape4:
    case tag::DefineBits: case tag::DefineBitsJPEG2: case tag::DefineBitsJPEG3: case tag::DefineBitsJPEG4:
    case tag::DefineBitsLossless: case tag::DefineBitsLossless2:
    case tag::DefineButton: case tag::DefineButton2:
    case tag::DefineFont: case tag::DefineFont2: case tag::DefineFont3: case tag::DefineFont4:
    case tag::DefineText: case tag::DefineText2: case tag::DefineEditText:
    case tag::DefineSound: case tag::DefineSprite: case tag::DefineMorphShape: case tag::DefineMorphShape2:
    case tag::DefineVideoStream: case tag::DefineBinaryData:
        return true;
    // Tags like DefineFontInfo land here: their id names a font defined earlier.
    default:
        return false;
    }
}

}  // namespace flash::swf
