/*
 * Decodes stored bitmap tags into premultiplied pixels. decodeBitmap picks the route by format:
 * JPEG-family data is rebuilt by joinJpegBlocks unless it is really PNG or GIF, and then goes
 * through stb_image in decodeImage, while lossless data is inflated and unpacked in
 * decodeLossless. Both routes check the declared size before they allocate pixels. JPEG3 and JPEG4
 * add a last step that applies a separate alpha plane to the decoded image.
 */
#include "bitmap.h"

#include "bit_reader.h"
#include "inflate.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_ONLY_GIF
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <algorithm>

namespace flash::swf {
namespace {

// Adding 127 before dividing rounds to the nearest value: a channel of 200 at alpha 128 gives
// (25600 + 127) / 255 = 100.
uint32_t premultiply(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    if (a == 255) return 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
    auto mul = [a](uint8_t c) { return uint32_t((c * a + 127) / 255); };
    return (uint32_t(a) << 24) | (mul(r) << 16) | (mul(g) << 8) | mul(b);
}

// Colours already premultiplied by the writer; clamp so that no channel exceeds alpha.
uint32_t packPremultiplied(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    r = std::min(r, a);
    g = std::min(g, a);
    b = std::min(b, a);
    return (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
}

// Ties the pixel count to the bytes at hand, so a tiny tag cannot ask for a huge image. 100 bytes
// allow 100 * 2048 + 65536 = 270336 pixels: 512 x 512 passes, 600 x 600 does not.
bool sizeAllowed(int64_t w, int64_t h, size_t dataSize) {
    if (w <= 0 || h <= 0) return false;
    int64_t px = w * h;
    if (px > kMaxBitmapPixels) return false;
    // No encoding packs more than about a thousand pixels per byte of data.
    return px <= static_cast<int64_t>(std::max<size_t>(dataSize, 1)) * 2048 + 65536;
}

void skipMarker(size_t n, size_t& i) { i = std::min(n, i + 2); }

// Appends the marker segments of one JPEG block, without its SOI and EOI markers.
// Returns true once the scan data (SOS and all that follows) has been copied.
bool appendJpegSegments(const uint8_t* p, size_t n, std::vector<uint8_t>& out) {
    size_t i = 0;
    while (i + 1 < n) {
        if (p[i] != 0xFF) {
            // Not a marker where one should be: keep the rest as it is.
            out.insert(out.end(), p + i, p + n);
            return true;
        }
        uint8_t m = p[i + 1];
        if (m == 0xFF) {  // fill byte
            // Steps one byte only, so that the last FF of a run is still paired with its marker
            // code.
            ++i;
            continue;
        }
        // SOI and EOI are dropped wherever they stand between segments; an EOI left after the
        // tables would end the joined stream before the image.
        if (m == 0xD8 || m == 0xD9) {
            skipMarker(n, i);
            continue;
        }
        // Behind SOS comes entropy-coded data, which has no segment lengths to walk, so the rest
        // is copied unchanged, including its closing EOI.
        if (m == 0xDA) {
            out.insert(out.end(), p + i, p + n);
            return true;
        }
        // TEM and the restart markers stand alone, with no length field to read.
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
            out.insert(out.end(), p + i, p + i + 2);
            i += 2;
            continue;
        }
        if (i + 3 >= n) break;
        // The length counts its own two bytes but not the marker: a length of 67 copies 69 bytes.
        // Even a length of 0 moves on by 2, so the loop cannot stall.
        size_t len = (size_t(p[i + 2]) << 8) | p[i + 3];
        size_t end = std::min(n, i + 2 + len);
        out.insert(out.end(), p + i, p + end);
        i = end;
    }
    return false;
}

// stb_image trusts the symbol counts of a Huffman table (DHT): more than 256 symbols overrun
// its tables. Every FF C4 in a JPEG stream is a DHT marker (entropy-coded data escapes FF), so
// checking each one before decoding keeps such files away from the decoder.
bool huffmanTablesSane(const uint8_t* p, size_t n) {
    for (size_t i = 0; i + 1 < n; ++i) {
        if (p[i] != 0xFF || p[i + 1] != 0xC4) continue;
        // Walk the tables the way the decoder does: while the segment length says more follow.
        long left = (i + 3 < n ? long((size_t(p[i + 2]) << 8) | p[i + 3]) : 0) - 2;
        // The marker and length take 4 bytes. Each table is then one id byte, 16 counts and the
        // symbols they add up to: a segment length of 31 leaves 29, and a table with 12 symbols
        // uses 17 + 12, which ends the walk.
        size_t at = i + 4;
        while (left > 0 && at + 17 <= n) {
            unsigned symbols = 0;
            for (int k = 1; k <= 16; ++k) symbols += p[at + k];
            if (symbols > 256) return false;
            at += 17 + symbols;
            left -= 17 + long(symbols);
        }
    }
    return true;
}

std::shared_ptr<Bitmap> decodeImage(const uint8_t* data, size_t size) {
    // stb_image takes the size as an int, hence the upper limit.
    if (size == 0 || size > 0x7fffffff) return nullptr;
    bool jpeg = size >= 2 && data[0] == 0xFF && data[1] == 0xD8;
    if (jpeg && !huffmanTablesSane(data, size)) return nullptr;
    int w = 0, h = 0, comp = 0;
    // Reads only the header, so that the dimensions can be judged before the pixels are decoded.
    if (!stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &comp)) return nullptr;
    if (!sizeAllowed(w, h, size)) return nullptr;
    // The final 4 asks for RGBA whatever the source holds, which the loop below relies on.
    unsigned char* px = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &comp, 4);
    if (!px) return nullptr;
    auto bmp = std::make_shared<Bitmap>();
    bmp->width = w;
    bmp->height = h;
    bmp->pixels.resize(size_t(w) * h);
    for (size_t i = 0; i < bmp->pixels.size(); ++i) {
        const unsigned char* s = px + 4 * i;
        bmp->pixels[i] = premultiply(s[0], s[1], s[2], s[3]);
    }
    stbi_image_free(px);
    return bmp;
}

bool isPng(const uint8_t* p, size_t n) { return n >= 8 && p[0] == 0x89 && p[1] == 'P' && p[2] == 'N' && p[3] == 'G'; }
bool isGif(const uint8_t* p, size_t n) { return n >= 6 && p[0] == 'G' && p[1] == 'I' && p[2] == 'F' && p[3] == '8'; }

// wasJpeg tells the caller whether a separate alpha plane applies; PNG and GIF data carry their
// own transparency. It is set even when decoding fails. A null tables pointer means that the data
// brings its own tables.
std::shared_ptr<Bitmap> decodeJpegOrOther(const uint8_t* data, size_t size, const std::vector<uint8_t>* tables,
                                          bool& wasJpeg) {
    wasJpeg = false;
    if (isPng(data, size) || isGif(data, size)) return decodeImage(data, size);
    wasJpeg = true;
    // The rebuilt stream always starts with FF D8, so decodeImage always runs its Huffman table
    // check on it.
    std::vector<uint8_t> jpeg = tables ? joinJpegBlocks(tables->data(), tables->size(), data, size)
                                       : joinJpegBlocks(nullptr, 0, data, size);
    return decodeImage(jpeg.data(), jpeg.size());
}

// The header is a format byte, width and height, plus a palette count for format 3; the zlib data
// follows, holding the palette (if there is one) and then the rows.
std::shared_ptr<Bitmap> decodeLossless(const BitmapDef& def) {
    BitReader r(def.data.data(), def.data.size());
    bool withAlpha = def.format == BitmapFormat::Lossless2;
    uint8_t format = r.u8();
    int w = r.u16();
    int h = r.u16();
    int paletteSize = 0;
    // The count is stored less one, so a byte of 255 means 256 colours.
    if (format == 3) paletteSize = r.u8() + 1;
    if (!r.ok() || w == 0 || h == 0) return nullptr;
    size_t compressed = r.remaining();
    if (!sizeAllowed(w, h, compressed)) return nullptr;

    size_t stride = 0;
    // Rows of formats 3 and 4 are padded to 4 bytes: a width of 5 takes 8 bytes with a palette,
    // and 10 rounded up to 12 with 16-bit pixels.
    if (format == 3) stride = (size_t(w) + 3) & ~size_t(3);
    else if (format == 4) stride = (size_t(w) * 2 + 3) & ~size_t(3);
    else if (format == 5) stride = size_t(w) * 4;
    else return nullptr;
    size_t paletteBytes = size_t(paletteSize) * (withAlpha ? 4 : 3);
    size_t want = paletteBytes + stride * h;
    // Refuses a size these compressed bytes could not fill, before the buffers are allocated.
    if (want > maxInflatedSize(compressed)) return nullptr;

    std::vector<uint8_t> raw;
    inflateCapped(r.cursor(), compressed, want, raw);
    // A cut palette makes the image undecodable, whereas missing rows are tolerated.
    if (raw.size() < paletteBytes) return nullptr;
    raw.resize(want, 0);  // a short stream leaves the remaining rows empty

    auto bmp = std::make_shared<Bitmap>();
    bmp->width = w;
    bmp->height = h;
    bmp->pixels.assign(size_t(w) * h, 0);
    if (format == 3) {
        std::vector<uint32_t> palette(256, withAlpha ? 0u : 0xFF000000u);
        for (int i = 0; i < paletteSize; ++i) {
            const uint8_t* c = raw.data() + i * (withAlpha ? 4 : 3);
            palette[i] = withAlpha ? packPremultiplied(c[0], c[1], c[2], c[3]) : premultiply(c[0], c[1], c[2], 255);
        }
        const uint8_t* px = raw.data() + paletteBytes;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t idx = px[y * stride + x];
                // An index past the palette gives a transparent pixel, even in the format without
                // alpha.
                bmp->pixels[size_t(y) * w + x] = idx < paletteSize ? palette[idx] : 0;
            }
    } else if (format == 4) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = raw.data() + y * stride + x * 2;
                // Pixels are stored high byte first, unlike the little-endian header.
                unsigned v = (unsigned(p[0]) << 8) | p[1];
                uint8_t r5 = (v >> 10) & 31, g5 = (v >> 5) & 31, b5 = v & 31;
                // Repeating the top bits in the low ones stretches 5 bits over the full range: 31
                // becomes 255 and 16 becomes 132.
                bmp->pixels[size_t(y) * w + x] =
                    premultiply(uint8_t(r5 << 3 | r5 >> 2), uint8_t(g5 << 3 | g5 >> 2), uint8_t(b5 << 3 | b5 >> 2), 255);
            }
    } else {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = raw.data() + y * stride + x * 4;
                // The first byte of a pixel is alpha; without alpha support it is ignored and the
                // pixel is opaque.
                bmp->pixels[size_t(y) * w + x] =
                    withAlpha ? packPremultiplied(p[1], p[2], p[3], p[0]) : premultiply(p[1], p[2], p[3], 255);
            }
    }
    return bmp;
}

}  // namespace

// The tables must go in first, because the image block ends with scan data that needs them.
std::vector<uint8_t> joinJpegBlocks(const uint8_t* tables, size_t tablesSize, const uint8_t* image,
                                    size_t imageSize) {
    std::vector<uint8_t> out{0xFF, 0xD8};
    if (tables && tablesSize) appendJpegSegments(tables, tablesSize, out);
    if (image && imageSize) appendJpegSegments(image, imageSize, out);
    return out;
}

std::shared_ptr<Bitmap> decodeBitmap(const BitmapDef& def, const std::vector<uint8_t>& jpegTables) {
    const std::vector<uint8_t>& d = def.data;
    switch (def.format) {
    case BitmapFormat::Jpeg: {
        bool wasJpeg;
        return decodeJpegOrOther(d.data(), d.size(), &jpegTables, wasJpeg);
    }
    case BitmapFormat::Jpeg2: {
        bool wasJpeg;
        return decodeJpegOrOther(d.data(), d.size(), nullptr, wasJpeg);
    }
    case BitmapFormat::Jpeg3:
    case BitmapFormat::Jpeg4: {
        BitReader r(d.data(), d.size());
        uint32_t alphaOffset = r.u32();
        if (def.format == BitmapFormat::Jpeg4) r.u16();
        size_t imageStart = r.pos();
        if (!r.ok()) return nullptr;
        // The offset counts from the start of the image data, so it is also that data's size. The
        // clamp keeps an oversized one inside the tag.
        size_t imageSize = std::min<size_t>(alphaOffset, d.size() - imageStart);
        bool wasJpeg;
        auto bmp = decodeJpegOrOther(d.data() + imageStart, imageSize, nullptr, wasJpeg);
        // The alpha plane is for JPEG data only; a PNG or GIF is returned as decoded.
        if (!bmp || !wasJpeg) return bmp;
        size_t alphaStart = imageStart + imageSize;
        if (alphaStart >= d.size()) return bmp;
        std::vector<uint8_t> alpha;
        size_t n = bmp->pixels.size();
        inflateCapped(d.data() + alphaStart, d.size() - alphaStart, n, alpha);
        // No alpha at all leaves the image opaque, but a plane cut short makes the pixels it does
        // not reach transparent.
        if (alpha.empty()) return bmp;
        alpha.resize(n, 0);
        // JPEG colours are straight; the alpha plane makes them premultiplied.
        for (size_t i = 0; i < n; ++i) {
            uint32_t p = bmp->pixels[i];
            bmp->pixels[i] = premultiply(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), alpha[i]);
        }
        return bmp;
    }
    case BitmapFormat::Lossless:
    case BitmapFormat::Lossless2:
        return decodeLossless(def);
    }
    return nullptr;
}

}  // namespace flash::swf
