// A fill style made ready for one draw: colour transform folded in, matrices inverted to map
// device pixels back into gradient or bitmap space, gradients baked into a 256-entry ramp.
// generate() produces a span of premultiplied source pixels; solid paints need no span at all.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "render/geometry.h"
#include "render/types.h"

namespace flash::render {

// The 256-entry colour ramp of a gradient, premultiplied, colour transform applied.
void buildGradientRamp(const Gradient& g, const ColorTransform& cx, Pixel out[256]);

// Ramps built in recent frames, by gradient and colour transform: a movie's gradients mostly
// stay the same from frame to frame, and a ramp in linear light costs far more than a lookup.
// A ramp handed out stays valid until the next beginFrame after the one it was last used in.
// Halved copies (mip levels) of immutable bitmaps are kept the same way.
class RampCache {
public:
    void beginFrame();
    const Pixel* ramp(const Gradient& g, const ColorTransform& cx);
    size_t entries() const { return entries_.size(); }
    // `source` halved in each direction (see PreparedPaint), made once while it is in use.
    std::shared_ptr<const Bitmap> halved(const std::shared_ptr<const Bitmap>& source);
    size_t halvedBytes() const { return halvedBytes_; }

    static constexpr size_t kMaxHalvedBytes = size_t(128) << 20;

private:
    struct Level {
        std::weak_ptr<const Bitmap> source;
        std::shared_ptr<const Bitmap> half;
        uint64_t lastUsed;
    };
    std::unordered_map<const Bitmap*, Level> levels_;
    size_t halvedBytes_ = 0;

    struct Entry {
        std::vector<GradientStop> stops;
        InterpolationMode interpolation;
        ColorTransform cx;
        uint64_t lastUsed;
        std::unique_ptr<Pixel[]> ramp;
    };
    std::unordered_multimap<uint64_t, Entry> entries_;
    uint64_t frame_ = 1;
};

class PreparedPaint {
public:
    enum class Kind : uint8_t { None, Solid, Linear, Radial, Focal, Bitmap };

    // `toDevice` maps shape coordinates to device pixels. Bitmaps are smoothed when the fill
    // asks for it and `smoothing` allows it.
    // Gradient ramps come from `ramps` when given (which must then outlive the painting).
    void prepare(const FillStyle& fill, const Matrix& toDevice, const ColorTransform& cx, bool smoothing = true,
                 RampCache* ramps = nullptr);
    void prepareSolid(Rgba color, const ColorTransform& cx);

    Kind kind() const { return kind_; }
    bool paintsNothing() const { return kind_ == Kind::None; }
    bool isSolid() const { return kind_ == Kind::Solid; }
    Pixel solidColor() const { return solid_; }
    // True when every pixel generate() gives has alpha 255 (solids and gradients only): such
    // pixels at full coverage replace the target, so they can be generated straight into it.
    bool opaque() const { return opaque_; }

    // Premultiplied source pixels for device pixels (x .. x + len - 1, y).
    void generate(int x, int y, int len, Pixel* out) const;
    // True (and *color set) when every pixel of the span gets the same colour.
    bool constantSpan(int x, int y, int len, Pixel* color) const;

private:
    void generateGradient(int x, int y, int len, Pixel* out) const;
    void generateBitmap(int x, int y, int len, Pixel* out) const;
    void useReducedLevel(RampCache* cache);

    Kind kind_ = Kind::None;
    Pixel solid_ = 0;
    // Device pixel -> gradient unit square (-1..1) or bitmap pixels.
    Matrix inverse_;
    SpreadMode spread_ = SpreadMode::Pad;
    double focal_ = 0;
    // The ramp lives apart (a cache's, or our own allocated on the first gradient and then
    // reused), so that paints of solid fills stay small: a shape may have thousands of fills.
    const Pixel* ramp_ = nullptr;
    std::unique_ptr<Pixel[]> ownRamp_;
    std::shared_ptr<const Bitmap> bitmap_;  // held: painting may happen after the shape is gone
    bool repeat_ = false, smooth_ = true;
    ColorTransform cx_;
    bool opaque_ = false;
};

}  // namespace flash::render
