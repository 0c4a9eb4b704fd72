// The renderer: draws ShapeGeometry into a FrameBuffer with exact-area anti-aliasing, clipped
// by a stack of masks. One Renderer is reused frame after frame; it keeps its scratch memory.
//
// A frame:
//   renderer.begin(fb, backgroundColour);          // clears the buffer
//   renderer.drawShape(shape, matrix, cxform);     // back to front
//   renderer.pushMask();                           // a clip layer (SWF clip depth):
//   renderer.drawShape(maskShape, matrix);         //   while recording, shapes only add
//   renderer.applyMask();                          //   coverage to the mask
//   renderer.drawShape(clipped, matrix, cxform);   // drawn through the mask
//   renderer.popMask();                            // the clip layer ends
//   renderer.end();
//
// Matrices given to drawShape map the shape's coordinates (twips) to frame-buffer pixels: the
// display layer composes the stage transform (see stage.h, which includes the twips-to-pixels
// 1/20) with the object's concatenated matrix. Colour transforms are applied to the paints
// before compositing (source-over, premultiplied).
#pragma once

#include <cstddef>
#include <memory>

#include "render/frame_buffer.h"
#include "render/geometry.h"
#include "render/types.h"

namespace flash::render {

class RendererImpl;

// Drawing quality, as the movie or the host sets it. Low: no anti-aliasing (a pixel is in a
// shape when its centre is) and bitmaps are not smoothed. Medium: anti-aliased, bitmaps not
// smoothed. High and Best: anti-aliased, bitmaps smoothed where their fill asks for it.
enum class Quality : uint8_t { Low, Medium, High, Best };

class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Starts a frame on `target` (which must outlive the frame) and clears it to `background`.
    // Any masks left over from an unfinished frame are dropped.
    void begin(const FrameBuffer& target, Rgba background);
    // Starts a frame without clearing the target.
    void beginNoClear(const FrameBuffer& target);
    // Ends the frame: everything drawn is in the target, open masks are dropped, and drawing
    // does nothing until the next begin.
    void end();
    // Shapes are painted into the target in batches (band by band, which keeps the pixels in
    // cache): the target holds every shape drawn so far only after end() or flush(). The
    // target must stay valid until then.
    void flush();

    // Takes effect for the shapes drawn next (default High).
    void setQuality(Quality q);
    Quality quality() const;

    // Pixels per twip of the stage transform, used by strokes that scale with neither axis.
    // Default 1/20 (stage at 100%).
    void setStageScale(double pixelsPerTwip);

    // Fills first (one seamless layer, style order), then strokes (style order).
    // While a mask is being recorded this adds the shape's coverage to the mask instead
    // (see drawMaskShape).
    void drawShape(const ShapeGeometry& shape, const Matrix& m,
                   const ColorTransform& cx = ColorTransform());

    // Masks (clip layers), nestable. pushMask starts recording a new mask; every shape drawn
    // until applyMask adds its coverage to it (union, anti-aliased; paints, colours and alpha are
    // ignored, as Flash ignores them in masks). applyMask intersects the new mask with the
    // enclosing one and makes it the clip for everything drawn until the matching popMask.
    // Unbalanced calls are tolerated: popMask without a mask does nothing, and applyMask
    // without pushMask does nothing.
    void pushMask();
    // Adds a shape's fill coverage to the mask being recorded; strokes are included only when
    // includeStrokes is set. Without a mask being recorded this does nothing.
    void drawMaskShape(const ShapeGeometry& shape, const Matrix& m, bool includeStrokes = false);
    void applyMask();
    void popMask();
    int maskDepth() const;

    // A rectangle of target pixels that clips everything drawn (and masks recorded) until the
    // matching popClipRect, within the masks; nested rectangles intersect. The same clip as a
    // mask of that rectangle on whole pixels, without a mask's memory and compositing.
    // popClipRect without a rectangle does nothing; end() drops what is left.
    void pushClipRect(const IntRect& r);
    void popClipRect();

    // Whether strokes join the mask when drawShape is called during recording (default false).
    void setMaskStrokes(bool include);

    // Shapes drawn with the same geometry, matrix and clip in consecutive frames keep their
    // rasterized coverage in a cache of at most this many bytes (default 32 MB; 0 turns it off).
    // Geometry is recognised by its content, so changing a ShapeGeometry in place is safe.
    void setCoverageCacheBytes(size_t bytes);

private:
    std::unique_ptr<RendererImpl> impl_;
};

}  // namespace flash::render
