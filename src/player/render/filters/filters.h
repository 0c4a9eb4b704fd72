// Applying Flash 8 filters to an object's rendered layer.
//
// The display layer draws the object (with its children) into an offscreen premultiplied
// layer, then runs its filter list over it: each filter takes the previous result and returns a
// new image, usually larger (blur, shadows, glows and outer bevels spread beyond the object).
// The result says where its top-left pixel lies relative to the input's, so the caller places
// it at layer position + offset and composites it with the object's blend mode.
#pragma once

#include <vector>

#include "render/filters/box_blur.h"
#include "render/filters/filter_types.h"
#include "render/frame_buffer.h"
#include "render/types.h"

namespace flash::render {

struct FilterOptions {
    // Device pixels per movie pixel (the stage's zoom). Blur widths scale as
    // (blur - 1) * scale + 1, so that a width of 1 stays sharp; distances scale by `scale`.
    double scale = 1;
    // Where the object's own origin lies in the input image, in device pixels (the
    // displacement map is placed relative to it).
    double originX = 0, originY = 0;
};

struct FilterResult {
    PixelBuffer image;
    // The image's (0, 0) relative to the input's (0, 0); negative when the filter grew it.
    int offsetX = 0, offsetY = 0;
};

// The largest result a filter may produce; beyond it the filter is skipped (the input comes
// back unchanged), as the reference player drops filters whose bitmaps would be too large.
constexpr int kMaxFilterSide = 8191;
constexpr long long kMaxFilterPixels = 16777215;

// The area `f` draws when applied to an image covering `r` (both in device pixels). Lets the
// caller size layers and dirty rectangles before running the filter.
IntRect filterBounds(const Filter& f, const IntRect& r, const FilterOptions& o = {});
IntRect filterListBounds(const std::vector<Filter>& list, const IntRect& r,
                         const FilterOptions& o = {});

// The filters' working memory, kept from one call to the next.
struct FilterScratch {
    BlurScratch blur;
    std::vector<uint8_t> plane;       // the blurred alpha of shadows, glows and bevels
    std::vector<uint8_t> rowSamples;  // one or two rows of it, offset
    std::vector<Pixel> zeroPixels;    // a transparent row
};

// Runs filters, keeping its working buffers from one call to the next.
class FilterRunner {
public:
    FilterResult apply(const FrameBuffer& src, const Filter& f, const FilterOptions& o = {});
    // The whole list in order; an empty list gives a copy of src.
    FilterResult applyList(const FrameBuffer& src, const std::vector<Filter>& list,
                           const FilterOptions& o = {});
    // Hands a result's memory back for the next results, so that a runner used frame after
    // frame allocates nothing once warm (at most kMaxSpares buffers are kept).
    void recycle(FilterResult&& r);

private:
    static constexpr size_t kMaxSpares = 3;
    FilterScratch scratch_;
    std::vector<PixelBuffer> spares_;
};

// One-off conveniences over a temporary FilterRunner.
FilterResult applyFilter(const FrameBuffer& src, const Filter& f, const FilterOptions& o = {});

// A gradient's 256 premultiplied colours by ratio, as gradient glow and bevel look them up.
// Before the first and after the last stop the end colours continue; no stops give transparent.
void gradientLookup(const GradientFilter& g, Pixel out[256]);

}  // namespace flash::render
