// The pixel work behind flash.display.BitmapData: plain, portable integer code over a 32-bit
// premultiplied ARGB buffer, with no knowledge of ActionScript. Every operation clips its
// rectangles to the bitmaps, so any numbers a script passes are safe.
#pragma once

#include <cstdint>
#include <vector>

namespace avm1::pixels {

// Colours at this interface are unpremultiplied 0xAARRGGBB; the buffer holds them
// premultiplied, as the reference player stores them (so a round trip can lose precision in
// translucent pixels exactly as it does there).
std::uint32_t premultiply(std::uint32_t argb);
std::uint32_t unpremultiply(std::uint32_t premultiplied);

struct IntRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
};

class Bitmap {
public:
    Bitmap() = default;
    // Caller checked the size limits; fill is unpremultiplied ARGB.
    Bitmap(int width, int height, bool transparent, std::uint32_t fill);

    int width() const { return width_; }
    int height() const { return height_; }
    bool transparent() const { return transparent_; }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    IntRect bounds() const { return {0, 0, width_, height_}; }
    // Premultiplied pixels, row by row.
    const std::vector<std::uint32_t>& data() const { return px_; }
    std::uint32_t raw(int x, int y) const { return px_[static_cast<std::size_t>(y) * width_ + x]; }
    // The premultiplied pixels to draw into (width * height, row by row).
    std::uint32_t* pixelsToDrawInto() { return px_.data(); }
    void setRaw(int x, int y, std::uint32_t p) { px_[static_cast<std::size_t>(y) * width_ + x] = p; }

    // Unpremultiplied ARGB, 0 outside the bitmap.
    std::uint32_t getPixel32(int x, int y) const;
    // Sets an unpremultiplied colour; opaque bitmaps keep alpha 255.
    void setPixel32(int x, int y, std::uint32_t argb);
    // Sets the colour channels, keeping the pixel's alpha.
    void setPixel(int x, int y, std::uint32_t rgb);
    void fillRect(IntRect r, std::uint32_t argb);
    void floodFill(int x, int y, std::uint32_t argb);
    // Moves the content by (dx, dy); uncovered pixels keep their old values.
    void scroll(int dx, int dy);
    // Channel' = clamp(channel * mult + offset) for the pixels in r (unpremultiplied).
    void colorTransform(IntRect r, const double mult[4], const double offset[4]);
    // Copies src's rect to (dx, dy). With mergeAlpha, translucent source pixels blend over
    // the destination; otherwise they replace it.
    void copyPixels(const Bitmap& src, IntRect r, int dx, int dy, bool mergeAlpha);
    // Copies one channel (1 red, 2 green, 4 blue, 8 alpha) of src into a channel of this.
    void copyChannel(const Bitmap& src, IntRect r, int dx, int dy, int srcChannel, int dstChannel);
    // The smallest rectangle holding every pixel with (pixel & mask) == color (or != color).
    IntRect colorBounds(std::uint32_t mask, std::uint32_t color, bool findColor) const;
    // Flash's noise(): channels is a mask of 1 red, 2 green, 4 blue, 8 alpha.
    void noise(std::int32_t seed, int low, int high, int channels, bool gray);
    // Applies a threshold test to src's rect and writes the result at (dx, dy); returns the
    // number of pixels that passed. op is one of "<", "<=", ">", ">=", "==", "!=".
    int threshold(const Bitmap& src, IntRect r, int dx, int dy, int op, std::uint32_t value, std::uint32_t color,
                  std::uint32_t mask, bool copySource);
    // Applies blend of srcMult/256 per channel (merge()).
    void merge(const Bitmap& src, IntRect r, int dx, int dy, const int mult[4]);
    // Replaces each channel through a 256-entry table per channel, summing the results.
    void paletteMap(const Bitmap& src, IntRect r, int dx, int dy, const std::uint32_t* tables[4]);

private:
    int width_ = 0, height_ = 0;
    bool transparent_ = true;
    std::vector<std::uint32_t> px_;
};

// draw() with a bitmap source: src painted over dst through the affine matrix m (a b c d tx ty,
// source pixels to destination pixels), each destination pixel taking the source pixel under
// its centre, within clip (destination pixels).
void drawBitmap(Bitmap& dst, const Bitmap& src, const double m[6], IntRect clip);

// Clips a copy from a source of size (sw, sh), rect r, to a destination of size (dw, dh) at
// (dx, dy); adjusts r and the destination point; false when nothing remains.
bool clipCopy(IntRect& r, int& dx, int& dy, int sw, int sh, int dw, int dh);

// BitmapData.compare: 0 equal, -3 widths differ, -4 heights differ; otherwise *diff is a new
// bitmap of the per-pixel differences (returned true).
int compareBitmaps(const Bitmap& a, const Bitmap& b, Bitmap* diff);

// Fractal noise with deterministic integer-seeded gradients and our own arithmetic only.
struct PerlinParams {
    double baseX = 0, baseY = 0;
    int octaves = 0;
    std::int32_t seed = 0;
    bool stitch = false, fractal = false, gray = false;
    int channels = 7;
    std::vector<double> offsets;  // x, y pairs per octave
};
void perlinNoise(Bitmap& b, const PerlinParams& p);

// The order pixelDissolve visits the pixels of a rectangle in: a shift register that runs
// through every index 0 .. count - 1 once (as states 1 .. count) before it repeats.
class DissolveOrder {
public:
    explicit DissolveOrder(std::uint64_t count);
    std::uint32_t next(std::uint32_t state) const;

private:
    std::uint64_t count_;
    std::uint32_t taps_;
};

// pixelDissolve: replaces the pixel the seed names and numPixels more in a pseudo-random order
// that covers the rectangle once; returns the seed to continue with (the last pixel written).
std::int32_t pixelDissolve(Bitmap& dst, const Bitmap& src, IntRect r, int dx, int dy, std::int32_t seed,
                           int numPixels, std::uint32_t fill, bool sameBitmap);

}  // namespace avm1::pixels
