// Bitmap characters: the stored tag bytes and their decoding to premultiplied pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace flash::swf {

// Decoded pixels, row-major, premultiplied 0xAARRGGBB.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

enum class BitmapFormat : uint8_t {
    Jpeg,        // DefineBits: JPEG image data that needs the movie's JPEGTables
    Jpeg2,       // DefineBitsJPEG2: JPEG, PNG or GIF data
    Jpeg3,       // DefineBitsJPEG3: as JPEG2, plus zlib alpha plane
    Jpeg4,       // DefineBitsJPEG4: as JPEG3, plus a deblocking value
    Lossless,    // DefineBitsLossless
    Lossless2,   // DefineBitsLossless2 (with alpha)
};

struct BitmapDef {
    uint16_t id = 0;
    BitmapFormat format = BitmapFormat::Lossless;
    std::vector<uint8_t> data;   // tag body after the character id
    double deblocking = 0;       // DefineBitsJPEG4, 8.8
};

// Largest bitmap decoded, in pixels; larger ones are refused.
constexpr int64_t kMaxBitmapPixels = 4096LL * 4096LL;

// Decodes a bitmap tag. jpegTables is the body of the movie's JPEGTables tag (may be empty).
// Returns nullptr when the data cannot be decoded.
std::shared_ptr<Bitmap> decodeBitmap(const BitmapDef& def, const std::vector<uint8_t>& jpegTables);

// Rebuilds a JPEG stream from SWF JPEG blocks: drops the stray EOI/SOI pair that SWF writers
// put between tables and image (and at the very start), keeping one SOI at the front.
std::vector<uint8_t> joinJpegBlocks(const uint8_t* tables, size_t tablesSize, const uint8_t* image,
                                    size_t imageSize);

}  // namespace flash::swf
