/*
 * Sizes and clears pixel storage, and turns a view into PNG bytes in memory that can then be saved
 * to disk. The stb encoder is compiled here without its own file output, so writing goes through a
 * C++ stream.
 */
#include "render/frame_buffer.h"

#include <algorithm>
#include <fstream>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

namespace flash::render {

void PixelBuffer::resize(int width, int height) {
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    // Widening before the multiplication keeps the product out of int range limits: 70000 x 70000
    // is 4.9 billion pixels.
    storage_.assign(static_cast<size_t>(width_) * height_, 0);
}

void PixelBuffer::reshape(int width, int height) {
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    storage_.resize(static_cast<size_t>(width_) * height_);
}

void clear(const FrameBuffer& fb, Rgba color) {
    if (fb.empty()) return;
    Pixel p = premultiply(color);
    // Without padding the rows form one run; otherwise the loop below leaves the pixels between
    // width and stride untouched.
    if (fb.stride == fb.width) {
        std::fill(fb.pixels, fb.pixels + static_cast<size_t>(fb.width) * fb.height, p);
        return;
    }
    for (int y = 0; y < fb.height; ++y) std::fill(fb.row(y), fb.row(y) + fb.width, p);
}

namespace {
// Encoder callback: `context` is the output vector, and appending keeps successive chunks in
// order.
void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}
}  // namespace

std::vector<uint8_t> encodePng(const FrameBuffer& fb) {
    std::vector<uint8_t> out;
    if (fb.empty()) return out;
    std::vector<uint8_t> rgba(static_cast<size_t>(fb.width) * fb.height * 4);
    uint8_t* o = rgba.data();
    for (int y = 0; y < fb.height; ++y) {
        const Pixel* row = fb.row(y);
        for (int x = 0; x < fb.width; ++x) {
            Rgba c = unpremultiply(row[x]);
            *o++ = c.r;
            *o++ = c.g;
            *o++ = c.b;
            *o++ = c.a;
        }
    }
    // The last argument is the row step in bytes; `rgba` is packed without the view's padding, so
    // width 100 gives 400.
    stbi_write_png_to_func(appendBytes, &out, fb.width, fb.height, 4, rgba.data(), fb.width * 4);
    return out;
}

bool writePng(const FrameBuffer& fb, const std::string& path) {
    // Encoding first means an empty view fails before the file is opened and truncated.
    std::vector<uint8_t> bytes = encodePng(fb);
    if (bytes.empty()) return false;
    std::ofstream f(path, std::ios::binary);
    if (!f) return false;
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

}  // namespace flash::render
