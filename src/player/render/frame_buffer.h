// The drawing target: a view of premultiplied 32-bit pixels, and an owning buffer behind it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/types.h"

namespace flash::render {

// A view of pixels owned elsewhere (a PixelBuffer, or a Windows DIB section's bits).
// Rows run top to bottom; row y starts at pixels + y * stride. stride is counted in pixels and
// is >= width. Every pixel is premultiplied 0xAARRGGBB (see Pixel in types.h).
struct FrameBuffer {
    Pixel* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;

    Pixel* row(int y) const { return pixels + static_cast<std::ptrdiff_t>(y) * stride; }
    Pixel at(int x, int y) const { return row(y)[x]; }
    bool empty() const { return pixels == nullptr || width <= 0 || height <= 0; }
};

// Owns width * height pixels, stride == width.
class PixelBuffer {
public:
    PixelBuffer() = default;
    PixelBuffer(int width, int height) { resize(width, height); }
    // Sizes below 0 are taken as 0. The content after a resize is transparent black.
    void resize(int width, int height);
    // The same sizes for a caller that then writes every pixel: memory the buffer already holds
    // keeps whatever it held (only memory added to it is cleared), so that a reused buffer is
    // not written twice.
    void reshape(int width, int height);
    FrameBuffer view() { return {storage_.data(), width_, height_, width_}; }
    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<Pixel>& pixels() const { return storage_; }

private:
    std::vector<Pixel> storage_;
    int width_ = 0, height_ = 0;
};

// Every pixel becomes the premultiplied form of `color`.
void clear(const FrameBuffer& fb, Rgba color);

// The buffer as an 8-bit RGBA PNG with straight (un-premultiplied) colour. The encoder is
// deterministic, so the same pixels give the same bytes on every platform.
std::vector<uint8_t> encodePng(const FrameBuffer& fb);
// encodePng written to a file; false when the file cannot be written.
bool writePng(const FrameBuffer& fb, const std::string& path);

}  // namespace flash::render
