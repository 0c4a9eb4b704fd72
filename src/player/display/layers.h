// Offscreen layers for display objects that cannot be drawn straight into their parent's target:
// objects with filters, a blend mode other than normal, or cacheAsBitmap.
//
// The object (with its children) is drawn into a transparent buffer covering its device-space
// bounds (cut to what can reach the target), by a renderer of its own; then its colour transform
// and its filters run over the buffer and the result is composited with the blend mode. Each
// nesting level has its own renderer and buffer, reused frame after frame (at most kMaxLevels
// levels; deeper objects are drawn without their effects).
#pragma once

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "display/display_object.h"
#include "render/blend.h"
#include "render/effects.h"
#include "render/filters/filters.h"
#include "render/frame_buffer.h"
#include "render/renderer.h"

namespace flash::display {

class Player;

// Device-space bounds of an object's drawing, as doubles; empty until something is added.
struct DeviceBounds {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty = true;
    bool unknownExtent = false;  // covers the whole target because the content's extent is unknown
    void add(double x, double y);
    void add(const DeviceBounds& b);
    void grow(double d);
    // The pixels touched (rounded out), cut to limit.
    render::IntRect pixels(const render::IntRect& limit) const;
};

// The bounds of o's drawing (shapes, morphs, bitmaps, text, drawing API, children; strokes and
// the growth of nested filters included) under matrix m, which maps o's own coordinates (twips)
// to device pixels. unknown is set when o holds something whose extent is not known here (edit
// text and other characters drawn by other parts of the player). tight gives the bounds scripts
// see (shape bounds as stored, half the stroke width) instead of a safe margin for drawing.
DeviceBounds objectBounds(Player& player, DisplayObject& o, const render::Matrix& m, double filterScale,
                          bool* unknown = nullptr, bool tight = false);

// A fingerprint of everything that decides how o's content looks in its own coordinates:
// characters, matrices, colour transforms, ratios, effects and drawing-API geometry of the whole
// subtree. 0 when the subtree holds something this cannot see (edit text, other characters),
// whose layer then is never reused.
uint64_t contentSignature(const DisplayObject& o);

// The bounds that decide where an object's bitmap lies (see alignedMatrix): as scripts see them
// (objectBounds with tight set), without the growth of the object's own filters. unknownExtent
// is set when some content's extent is not known here.
DeviceBounds layerOriginBounds(Player& player, DisplayObject& o, const render::Matrix& m, double filterScale);

// The matrix an object drawn into a layer of its own is drawn with: m moved by less than a pixel
// on each axis, so that the top-left corner of its bounds (tight, in device pixels) lies on a
// whole pixel, rounded to the nearest (halves up). The reference player renders such an object
// into a bitmap whose origin is that corner and places the bitmap on whole pixels, so the
// content shifts by that fraction. Empty bounds leave m as it is.
render::Matrix alignedMatrix(const render::Matrix& m, const DeviceBounds& tight);

class LayerCompositor {
public:
    LayerCompositor();
    ~LayerCompositor();
    LayerCompositor(const LayerCompositor&) = delete;
    LayerCompositor& operator=(const LayerCompositor&) = delete;

    static constexpr int kMaxLevels = 8;
    // Layers larger than this are drawn without their effects.
    static constexpr long long kMaxLayerPixels = render::kMaxFilterPixels;

    // Where drawing goes: level 0 is the stage's own renderer and frame buffer.
    struct Target {
        render::Renderer* renderer = nullptr;
        render::FrameBuffer fb;
        int level = 0;
    };
    // Draws the object's content into `layer` with matrix m (the object's device matrix moved to
    // the layer's origin) and no colour transform of its own.
    using DrawContent = std::function<void(const Target& layer, const render::Matrix& m)>;

    // Per frame: the stage transform's pixels per twip.
    // Starts a frame drawn at that scale and quality; a new quality drops the kept layers.
    void beginFrame(double pixelsPerTwip, render::Quality quality = render::Quality::High);
    double filterScale() const { return pixelsPerTwip_ * 20; }

    // Draws an object with its effects onto parent. m is the object's device matrix, cx its
    // concatenated colour transform, bounds its device bounds (objectBounds). Returns false when
    // no layer can be made (too deep, too large): the caller then draws it directly.
    // serial and signature (contentSignature; 0: none) let an unchanged object reuse the layer
    // it made in the previous frame, moved by whole pixels.
    // tight (layerOriginBounds) places the content as the reference player places a
    // cached bitmap: the top-left corner of the object's bounds lands on the nearest whole
    // pixel (see alignedMatrix).
    bool draw(const Target& parent, const render::VisualEffects& fx, const render::Matrix& m,
              const render::ColorTransform& cx, const DeviceBounds& bounds, const DrawContent& content,
              uint64_t serial = 0, uint64_t signature = 0, const DeviceBounds* tight = nullptr);

    // Bytes held by the pooled buffers and the kept layers (for tests and statistics).
    size_t pooledBytes() const;
    // Layers drawn from scratch and layers reused, since the compositor was made.
    uint64_t layersDrawn() const { return drawn_; }
    uint64_t layersReused() const { return reused_; }
    // Layers whose drawing was copied from another object's identical one.
    uint64_t drawingsShared() const { return drawingsShared_; }
    // Blur work done in this frame, in layer pixels times passes (see kBlurWorkPerFrame).
    long long blurWorkThisFrame() const { return blurWork_; }

    // Filters applied per object at most; the rest of a longer list is ignored.
    static constexpr size_t kMaxFilters = 16;
    // Kept layers take at most this much memory; larger ones are made afresh each frame.
    static constexpr size_t kMaxKeptBytes = size_t(96) << 20;
    // Blur work per frame, in layer pixels times blur passes (three passes over a full-HD
    // layer is about 6 million). Past it, the blurs of further objects get fewer passes, so
    // that no movie can make one frame take seconds.
    static constexpr long long kBlurWorkPerFrame = 16ll << 20;

private:
    // A layer pixel that a new buffer leaves as it is: the renderer clears every row it is
    // given, so zeroing the buffer first would only write it twice.
    struct LayerPixel {
        render::Pixel value;
        LayerPixel() {}  // NOLINT: deliberately leaves value unset
    };
    struct Level {
        std::unique_ptr<render::Renderer> renderer;
        std::vector<LayerPixel> pixels;
    };
    Level& level(int n);
    // Draws `image` at (dx, dy) onto parent with mode.
    void composite(const Target& parent, const render::FrameBuffer& image, int dx, int dy, render::BlendMode mode);

    // The finished image of an object's layer from the frame before (filtered, colour
    // transformed), relative to the integer part of its device translation.
    struct Kept {
        uint64_t key = 0;
        uint64_t frame = 0;
        render::PixelBuffer image;
        int x = 0, y = 0;
    };
    std::unordered_map<uint64_t, Kept> kept_;  // by object serial
    size_t keptBytes_ = 0;

    // An object's content as drawn into its layer (before filters and colour transform), by
    // content signature and layer matrix; kept while drawings with that key are asked for.
    struct Drawing {
        uint64_t frame = 0;  // last asked for; 0: never
        render::PixelBuffer image;  // empty until asked for a second time
    };
    static constexpr size_t kMaxDrawingBytes = size_t(32) << 20;
    static constexpr size_t kKeepDrawingAtOnceBytes = size_t(512) << 10;
    std::unordered_map<uint64_t, Drawing> drawings_;
    size_t drawingBytes_ = 0;
    uint64_t drawingsShared_ = 0;
    uint64_t frame_ = 0, drawn_ = 0, reused_ = 0;
    long long blurWork_ = 0;  // in this frame

    std::vector<Level> levels_;
    render::FilterRunner filters_;
    std::shared_ptr<render::Bitmap> maskedImage_;  // for compositing through a mask
    double pixelsPerTwip_ = 1.0 / 20;
    render::Quality quality_ = render::Quality::High;
};

}  // namespace flash::display
