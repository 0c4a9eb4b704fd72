#include "render/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "render/composite.h"
#include "render/coverage_cache.h"
#include "render/paint.h"
#include "render/rasterizer.h"
#include "render/stroker.h"

namespace flash::render {

namespace {

// Curves are flattened to within this many pixels of the true curve; aliased drawing (which
// only samples pixel centres) to within 1/8 pixel, which also comes closest to the reference
// player's low-quality edges.
constexpr double kCurveTolerance = 1.0 / 16;
constexpr double kAliasedCurveTolerance = 1.0 / 8;
// Masks nest at most this deep; deeper ones are ignored (their content draws unclipped).
constexpr int kMaxMaskDepth = 64;

// Pending shapes are painted in bands of this many rows (a band of a 1920-pixel target is
// 240 KB: it stays in the core's cache while every shape is laid over it).
constexpr int kBandRows = 32;
// Pending coverage beyond this many bytes, or this many shapes, is painted at once.
constexpr size_t kPendingBytes = size_t(16) << 20;
constexpr size_t kMaxPending = 1 << 16;

// A buffer of bytes that starts all zero. calloc can hand out fresh pages that the system
// zeroes only when they are first touched, so a full-target mask costs only the part of it a
// movie draws into, not a clear of the whole target first.
class ZeroedBytes {
public:
    size_t size() const { return size_; }
    uint8_t* data() { return data_.get(); }
    const uint8_t* data() const { return data_.get(); }
    // Every byte is zero afterwards.
    void reset(size_t n) {
        data_.reset(n ? static_cast<uint8_t*>(std::calloc(n, 1)) : nullptr);
        if (n && !data_) throw std::bad_alloc();
        size_ = n;
    }

private:
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> data_;
    size_t size_ = 0;
};

struct MaskLayer {
    ZeroedBytes coverage;  // width * height of the target, 0 outside `dirty`
    IntRect dirty;                  // everything written while recording
    IntRect bounds;                 // where the applied mask may be non-zero
};

IntRect unite(const IntRect& a, const IntRect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

}  // namespace

class RendererImpl {
public:
    void begin(const FrameBuffer& target, const Rgba* background) {
        endFrame();  // paints what an unfinished frame left pending while its cells still exist
        if (target.width != cacheWidth_ || target.height != cacheHeight_) {
            cache_.clear();  // clips change with the target's size
            cacheWidth_ = target.width;
            cacheHeight_ = target.height;
        }
        cache_.beginFrame();
        ramps_.beginFrame();
        target_ = target;
        frameOpen_ = true;
        full_ = {0, 0, target.width, target.height};
        size_t w = static_cast<size_t>(std::max(0, target.width));
        if (span_.size() < w) {
            span_.resize(w);
            covers_.resize(w);
        }
        clearPending_ = background != nullptr;
        if (background) {
            clearPixel_ = premultiply(*background);
            rowNeedsClear_.assign(static_cast<size_t>(std::max(0, target.height)), 1);
        }
    }

    // Drops the masks of the frame; the target stays known until the next begin.
    void endFrame() {
        flush();
        frameOpen_ = false;
        clipRects_.clear();
        for (int i = 0; i < depth_; ++i) clearLayer(*layers_[i]);
        depth_ = 0;
        recording_ = false;
        ignoredMasks_ = 0;
    }

    void drawShape(const ShapeGeometry& shape, const Matrix& m, const ColorTransform& cx) {
        if (!frameOpen_ || target_.empty()) return;
        hashFor_ = nullptr;  // the same address may hold changed geometry: hash it again
        if (recording_) {
            drawMask(shape, m, maskStrokes_);
            return;
        }
        IntRect clip = currentClip();
        if (clip.empty()) return;
        drawFills(shape, m, cx, clip, nullptr);
        drawStrokes(shape, m, cx, clip, nullptr);
    }

    void drawMask(const ShapeGeometry& shape, const Matrix& m, bool strokes) {
        if (!frameOpen_ || !recording_ || target_.empty()) return;
        hashFor_ = nullptr;
        MaskLayer& layer = *layers_[depth_ - 1];
        IntRect clip = depth_ >= 2 ? layers_[depth_ - 2]->bounds : full_;
        if (!clipRects_.empty()) clip = intersect(clip, clipRects_.back());
        if (clip.empty()) return;
        drawFills(shape, m, ColorTransform(), clip, &layer);
        if (strokes) drawStrokes(shape, m, ColorTransform(), clip, &layer);
    }

    void pushMask() {
        if (recording_ || depth_ >= kMaxMaskDepth) {
            ++ignoredMasks_;
            return;
        }
        if (static_cast<int>(layers_.size()) <= depth_) layers_.push_back(std::make_unique<MaskLayer>());
        MaskLayer& layer = *layers_[depth_++];
        size_t need = static_cast<size_t>(std::max(0, target_.width)) * std::max(0, target_.height);
        if (layer.coverage.size() != need) layer.coverage.reset(need);
        layer.dirty = layer.bounds = {};
        recording_ = true;
    }

    void applyMask() {
        if (ignoredMasks_ > 0 || !recording_) return;
        recording_ = false;
        MaskLayer& layer = *layers_[depth_ - 1];
        layer.bounds = layer.dirty;
        if (depth_ >= 2) {
            // Intersect with the enclosing mask.
            const MaskLayer& parent = *layers_[depth_ - 2];
            const int w = target_.width;
            for (int y = layer.dirty.y0; y < layer.dirty.y1; ++y) {
                uint8_t* m = layer.coverage.data() + static_cast<size_t>(y) * w;
                const uint8_t* p = parent.coverage.data() + static_cast<size_t>(y) * w;
                for (int x = layer.dirty.x0; x < layer.dirty.x1; ++x) m[x] = static_cast<uint8_t>(mul255(m[x], p[x]));
            }
            layer.bounds = intersect(layer.dirty, parent.bounds);
        }
    }

    void popMask() {
        if (ignoredMasks_ > 0) {
            --ignoredMasks_;
            return;
        }
        if (depth_ == 0) return;
        flush();  // pending paints may read this mask
        clearLayer(*layers_[--depth_]);
        recording_ = false;
    }

    int maskDepth() const { return depth_; }

    void pushClipRect(const IntRect& r) {
        clipRects_.push_back(clipRects_.empty() ? r : intersect(clipRects_.back(), r));
    }
    void popClipRect() {
        if (!clipRects_.empty()) clipRects_.pop_back();
    }

    void clearRowIfPending(int y) {
        if (!clearPending_ || !rowNeedsClear_[y]) return;
        rowNeedsClear_[y] = 0;
        std::fill(target_.row(y), target_.row(y) + target_.width, clearPixel_);
    }
    // Whether painting these spans with `p` sets every pixel of row y to the paint's colour,
    // whatever was there: an opaque paint at full coverage from x = 0 to the row's end.
    bool replacesRow(const PreparedPaint& p, const CoverageSpan* s, int n, const uint8_t* covers) const {
        if (!p.opaque() || n == 0 || s[0].x != 0) return false;
        int x = 0;
        for (int i = 0; i < n; ++i) {
            if (s[i].x != x) return false;
            if (s[i].alpha >= 0) {
                if (s[i].alpha != 255) return false;
            } else {
                for (int k = 0; k < s[i].len; ++k)
                    if (covers[s[i].coverOffset + k] != 255) return false;
            }
            x += s[i].len;
        }
        return x == target_.width;
    }

    // Paints everything pending into the target, one band of rows at a time: every pending
    // shape is swept over the band before the next band starts, so the band's pixels stay in
    // cache however many shapes overlap there. The result is the same as painting each shape
    // over the whole target in turn, since every pixel still sees the shapes in order.
    void flush() {
        if (pending_.empty() && !clearPending_) return;
        const int height = target_.height;
        for (int b0 = 0; b0 < height; b0 += kBandRows) {
            const int b1 = std::min(height, b0 + kBandRows);
            // Rows are cleared when a shape first reaches them (unless it replaces the whole
            // row), and at the end of the band when none did.
            for (const PendingPaint& p : pending_) {
                if (p.y1 <= b0 || p.y0 >= b1) continue;
                PaintSink sink{*this, framePaints_.data() + p.paintBase, p.mask};
                rast_.sweepSortedRows(p.rule, sink, *p.cells, b0, b1, p.dx, p.dy);
            }
            if (clearPending_)
                for (int y = b0; y < b1; ++y) clearRowIfPending(y);
        }
        clearPending_ = false;
        pending_.clear();
        paintsUsed_ = 0;
        poolUsed_ = 0;
        poolBytes_ = 0;
    }

    double stageScale = 1.0 / 20;
    Quality quality = Quality::High;
    bool aliased() const { return quality == Quality::Low; }
    bool smoothing() const { return quality >= Quality::High; }
    double curveTolerance() const { return aliased() ? kAliasedCurveTolerance : kCurveTolerance; }
    size_t cacheBudget_ = size_t(32) << 20;
    CoverageCache cache_{cacheBudget_};
    bool maskStrokes_ = false;

private:
    IntRect currentClip() const {
        IntRect c = depth_ > 0 ? intersect(full_, layers_[depth_ - 1]->bounds) : full_;
        return clipRects_.empty() ? c : intersect(c, clipRects_.back());
    }
    const MaskLayer* activeMask() const { return depth_ > 0 ? layers_[depth_ - 1].get() : nullptr; }

    void clearLayer(MaskLayer& layer) {
        const int w = target_.width;
        for (int y = layer.dirty.y0; y < layer.dirty.y1; ++y) {
            uint8_t* m = layer.coverage.data() + static_cast<size_t>(y) * w;
            std::fill(m + layer.dirty.x0, m + layer.dirty.x1, 0);
        }
        layer.dirty = layer.bounds = {};
    }

    // ---- sinks the rasterizer sweeps into ----

    // Paints styles into the target, through the active mask if any.
    struct PaintSink {
        RendererImpl& r;
        const PreparedPaint* paints;  // indexed by style
        const MaskLayer* mask;

        void spans(uint32_t style, int y, const CoverageSpan* s, int n, const uint8_t* covers) {
            const PreparedPaint& p = paints[style];
            if (p.paintsNothing()) return;
            if (r.clearPending_ && r.rowNeedsClear_[y]) {
                if (!mask && r.replacesRow(p, s, n, covers)) r.rowNeedsClear_[y] = 0;
                else r.clearRowIfPending(y);
            }
            Pixel* row = r.target_.row(y);
            const uint8_t* maskRow = mask ? mask->coverage.data() + static_cast<size_t>(y) * r.target_.width : nullptr;
            if (!maskRow && p.isSolid()) {  // the common case, without per-span dispatch
                const Pixel color = p.solidColor();
                for (int i = 0; i < n; ++i) {
                    const CoverageSpan& sp = s[i];
                    if (sp.alpha < 0) blendSolidCovers(row + sp.x, sp.len, color, covers + sp.coverOffset);
                    else blendSolid(row + sp.x, sp.len, color, static_cast<uint32_t>(sp.alpha));
                }
                return;
            }
            uint8_t* cov = r.covers_.data();
            Pixel* buf = r.span_.data();
            for (int i = 0; i < n; ++i) {
                const CoverageSpan& sp = s[i];
                const uint8_t* c = nullptr;
                if (maskRow) {
                    if (sp.alpha == 255) {
                        std::copy(maskRow + sp.x, maskRow + sp.x + sp.len, cov);  // mask x 255 / 255
                    } else {
                        if (sp.alpha >= 0) std::fill(cov, cov + sp.len, static_cast<uint8_t>(sp.alpha));
                        else std::copy(covers + sp.coverOffset, covers + sp.coverOffset + sp.len, cov);
                        maskCovers(cov, maskRow + sp.x, sp.len);
                    }
                    c = cov;
                } else if (sp.alpha < 0) {
                    c = covers + sp.coverOffset;
                }
                Pixel color;
                if (p.constantSpan(sp.x, y, sp.len, &color)) {
                    if (c) blendSolidCovers(row + sp.x, sp.len, color, c);
                    else blendSolid(row + sp.x, sp.len, color, static_cast<uint32_t>(sp.alpha));
                } else if (!c && sp.alpha == 255 && p.opaque()) {
                    p.generate(sp.x, y, sp.len, row + sp.x);  // replaces the target exactly
                } else {
                    p.generate(sp.x, y, sp.len, buf);
                    if (c) blendPixelsCovers(row + sp.x, buf, sp.len, c);
                    else blendPixels(row + sp.x, buf, sp.len, static_cast<uint32_t>(sp.alpha));
                }
            }
        }

        // Several fills share these pixels (their common edge, or an overlap). Each style is
        // laid over what the lower styles left, taking the part of the pixel they did not cover
        // first: disjoint neighbours add up to full coverage, true overlaps blend source-over.
        void mixed(int y, int x, int len, const StyleAlpha* list, int n) {
            r.clearRowIfPending(y);
            Pixel* row = r.target_.row(y);
            const uint8_t* maskRow = mask ? mask->coverage.data() + static_cast<size_t>(y) * r.target_.width : nullptr;
            if (r.mixAcc_.size() < static_cast<size_t>(len) * 5) r.mixAcc_.resize(static_cast<size_t>(len) * 5);
            float* acc = r.mixAcc_.data();  // r, g, b, a, covered fraction per pixel
            for (int i = 0; i < len * 5; ++i) acc[i] = 0.0f;
            Pixel* buf = r.span_.data();
            for (int k = 0; k < n; ++k) {
                const PreparedPaint& p = paints[list[k].style];
                float c = list[k].alpha / 255.0f;
                if (p.isSolid()) {
                    // One colour: its terms once, then the same operations per pixel as below.
                    const Pixel s = p.solidColor();
                    const float sa = pixelA(s) / 255.0f;
                    const float cr = c * pixelR(s), cg = c * pixelG(s), cb = c * pixelB(s), ca = c * pixelA(s);
                    for (int i = 0; i < len; ++i) {
                        float* a = acc + i * 5;
                        float overlap = a[4] + c - 1;
                        float keep = 1;
                        if (overlap > 0 && a[4] > 0) keep = 1 - overlap * sa / a[4];
                        a[0] = a[0] * keep + cr;
                        a[1] = a[1] * keep + cg;
                        a[2] = a[2] * keep + cb;
                        a[3] = a[3] * keep + ca;
                        a[4] = std::min(1.0f, a[4] + c);
                    }
                    continue;
                }
                p.generate(x, y, len, buf);
                for (int i = 0; i < len; ++i) {
                    float* a = acc + i * 5;
                    Pixel s = buf[i];
                    float sa = pixelA(s) / 255.0f;
                    float overlap = a[4] + c - 1;
                    float keep = 1;
                    if (overlap > 0 && a[4] > 0) keep = 1 - overlap * sa / a[4];
                    a[0] = a[0] * keep + c * pixelR(s);
                    a[1] = a[1] * keep + c * pixelG(s);
                    a[2] = a[2] * keep + c * pixelB(s);
                    a[3] = a[3] * keep + c * pixelA(s);
                    a[4] = std::min(1.0f, a[4] + c);
                }
            }
            for (int i = 0; i < len; ++i) {
                const float* a = acc + i * 5;
                auto q = [](float v) { return static_cast<uint32_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)); };
                uint32_t al = q(a[3]);
                Pixel s = packPixel(al, std::min(q(a[0]), al), std::min(q(a[1]), al), std::min(q(a[2]), al));
                if (maskRow) s = scalePixel(s, maskRow[x + i]);
                if (s) row[x + i] = over(row[x + i], s);
            }
        }
    };

    // Adds coverage to a mask being recorded (union).
    struct MaskSink {
        RendererImpl& r;
        MaskLayer& layer;

        void spans(uint32_t, int y, const CoverageSpan* s, int n, const uint8_t* covers) {
            uint8_t* row = layer.coverage.data() + static_cast<size_t>(y) * r.target_.width;
            for (int i = 0; i < n; ++i) {
                const CoverageSpan& sp = s[i];
                uint8_t* m = row + sp.x;
                if (sp.alpha >= 0) {
                    uint32_t c = static_cast<uint32_t>(sp.alpha);
                    if (c == 255) std::fill(m, m + sp.len, 255);
                    else for (int k = 0; k < sp.len; ++k) m[k] = static_cast<uint8_t>(m[k] + mul255(c, 255 - m[k]));
                } else {
                    const uint8_t* c = covers + sp.coverOffset;
                    for (int k = 0; k < sp.len; ++k) m[k] = static_cast<uint8_t>(m[k] + mul255(c[k], 255 - m[k]));
                }
                layer.dirty = unite(layer.dirty, {sp.x, y, sp.x + sp.len, y + 1});
            }
        }
        void mixed(int y, int x, int len, const StyleAlpha* list, int n) {
            // Neighbouring fills: their coverages add (clamped), like one region.
            int sum = 0;
            for (int k = 0; k < n; ++k) sum += list[k].alpha;
            CoverageSpan sp{x, len, std::min(sum, 255), 0};
            spans(0, y, &sp, 1, nullptr);
        }
    };

    // Feeds stroke outlines and polygons to the rasterizer, all oriented alike for the nonzero
    // union: polygons turn the way a segment's body does (negative shoelace area).
    struct PolygonFeeder final : PolygonSink {
        CellRasterizer& rast;
        explicit PolygonFeeder(CellRasterizer& r) : rast(r) {}
        void polygon(const Vec2* p, int n) override {
            double area = 0;
            for (int i = 0; i < n; ++i) {
                const Vec2& a = p[i];
                const Vec2& b = p[(i + 1) % n];
                area += a.x * b.y - b.x * a.y;
            }
            if (area == 0) return;
            if (area < 0) {
                outline(p, n);
            } else {
                for (int i = n; i > 0; --i)
                    rast.addLine(p[i % n].x, p[i % n].y, p[i - 1].x, p[i - 1].y);
            }
        }
        void outline(const Vec2* p, int n) override {
            if (n < 2) return;
            for (int i = 0; i + 1 < n; ++i) rast.addLine(p[i].x, p[i].y, p[i + 1].x, p[i + 1].y);
            rast.addLine(p[n - 1].x, p[n - 1].y, p[0].x, p[0].y);
        }
    };

    // ---- fills ----

    void drawFills(const ShapeGeometry& shape, const Matrix& m, const ColorTransform& cx, const IntRect& clip,
                   MaskLayer* maskOut) {
        const uint32_t nFills = static_cast<uint32_t>(shape.fills.size());
        if (nFills == 0) return;
        FillRule rule = shape.nonZeroWinding ? FillRule::NonZero : FillRule::EvenOdd;
        const Placement at = place(m);
        CoverageCache::Key key{shapeHash(shape), at.local, clip, 0, 0, aliased()};
        if (const Reuse hit = findCached(key, at); hit.cells) {
            sweepFills(shape, m, cx, rule, maskOut, hit.cells->maxStyle, hit);
            return;
        }
        rast_.reset(clip);
        rast_.setOrigin(at.x, at.y);
        rast_.setAliased(aliased());
        uint32_t lastPos = UINT32_MAX, lastNeg = UINT32_MAX;
        for (const Edge& e : shape.edges) {
            uint32_t f0 = e.fill0 <= nFills ? e.fill0 : 0;
            uint32_t f1 = e.fill1 <= nFills ? e.fill1 : 0;
            if (f0 == f1) continue;  // the same fill (or none) on both sides bounds nothing
            if (f1 != lastPos || f0 != lastNeg) {
                rast_.setStyles(f1, f0);
                lastPos = f1;
                lastNeg = f0;
            }
            const Matrix& l = at.local;
            double x0 = l.applyX(e.x0, e.y0), y0 = l.applyY(e.x0, e.y0);
            double x1 = l.applyX(e.x1, e.y1), y1 = l.applyY(e.x1, e.y1);
            if (e.curved) {
                rast_.addQuad(x0, y0, l.applyX(e.cx, e.cy), l.applyY(e.cx, e.cy), x1, y1, curveTolerance());
            } else {
                rast_.addLine(x0, y0, x1, y1);
            }
        }
        rast_.finish();
        Reuse stored;
        if (cacheOn()) {
            const CellRasterizer::Sorted* kept = cache_.offer(key, rast_, rule);
            if (!maskOut) stored.cells = kept;  // painting can use the cache's copy
        }
        sweepFills(shape, m, cx, rule, maskOut, rast_.maxStyle(), stored);
    }

    // Where a matrix puts a shape: its whole-pixel translation apart (the rasterizer's origin),
    // and the rest, which alone decides the cells' shape. A shape that moves by whole pixels
    // keeps its cached coverage.
    struct Placement {
        Matrix local;
        int x = 0, y = 0;
    };
    static Placement place(const Matrix& m) {
        Placement p{m};
        // Far outside any target (or not a number), the translation stays whole.
        if (std::fabs(m.tx) < 32768 && std::fabs(m.ty) < 32768) {
            const double fx = std::floor(m.tx), fy = std::floor(m.ty);
            p.x = static_cast<int>(fx);
            p.y = static_cast<int>(fy);
            p.local.tx = m.tx - fx;  // exact: the integer part of a double below 2^15
            p.local.ty = m.ty - fy;
        }
        return p;
    }

    // Cached coverage, and the move that puts it where the shape is drawn now.
    struct Reuse {
        const CellRasterizer::Sorted* cells = nullptr;
        int dx = 0, dy = 0;
    };
    Reuse findCached(const CoverageCache::Key& key, const Placement& at) {
        Reuse r;
        if (!cacheOn()) return r;
        if (const CellRasterizer::Sorted* c = cache_.find(key, at.x, at.y)) {
            r.cells = c;
            r.dx = at.x - c->originX;
            r.dy = at.y - c->originY;
        }
        return r;
    }

    // Sweeps the fills' coverage (from the rasterizer, or cached) into the mask or the target.
    void sweepFills(const ShapeGeometry& shape, const Matrix& m, const ColorTransform& cx, FillRule rule,
                    MaskLayer* maskOut, uint32_t maxStyle, const Reuse& cached) {
        if (maskOut) {
            MaskSink sink{*this, *maskOut};
            if (cached.cells) rast_.sweepSorted(rule, sink, *cached.cells, cached.dx, cached.dy);
            else rast_.sweep(rule, sink);
            return;
        }
        const uint32_t nFills = static_cast<uint32_t>(shape.fills.size());
        const uint32_t used = std::min(nFills, maxStyle);
        uint32_t base = allocPaints(used + 1);
        for (uint32_t s = 1; s <= used; ++s) framePaints_[base + s].prepare(shape.fills[s - 1], m, cx, smoothing(), &ramps_);
        defer(cached, rule, base);
    }

    // Paints of one pending shape: n slots in framePaints_ (kept across frames, so no
    // allocation once warm). Returns the first slot.
    uint32_t allocPaints(uint32_t n) {
        if (framePaints_.size() < paintsUsed_ + n) framePaints_.resize(std::max<size_t>(paintsUsed_ + n, framePaints_.size() * 2));
        uint32_t base = static_cast<uint32_t>(paintsUsed_);
        paintsUsed_ += n;
        return base;
    }

    // Queues the coverage just rasterized (or cached) for painting at the next flush.
    void defer(const Reuse& cached, FillRule rule, uint32_t paintBase) {
        const CellRasterizer::Sorted* cells = cached.cells;
        if (!cells) {
            if (pool_.size() <= poolUsed_) pool_.push_back(std::make_unique<CellRasterizer::Sorted>());
            CellRasterizer::Sorted& copy = *pool_[poolUsed_++];
            // Large coverage is handed over rather than copied (a traced picture's first
            // frame); small coverage is copied, which keeps every buffer near its content.
            if (!rast_.takeSorted(copy)) rast_.exportSorted(copy);
            poolBytes_ += copy.bytes();
            cells = &copy;
        }
        if (cells->rows == 0) return;
        pending_.push_back({cells, rule, paintBase, activeMask(), cached.dx, cached.dy, cells->y0 + cached.dy,
                            cells->y0 + cached.dy + cells->rows});
        // Pending coverage is memory: past a budget, paint what is pending now.
        if (poolBytes_ > kPendingBytes || pending_.size() >= kMaxPending) flush();
    }

    bool cacheOn() const { return cacheBudget_ > 0; }
    uint64_t shapeHash(const ShapeGeometry& shape) {
        if (hashFor_ != &shape) {
            hash_ = hashGeometry(shape);
            hashFor_ = &shape;
        }
        return hash_;
    }

    // ---- strokes ----

    double strokeHalfWidth(const LineStyle& ls, const Matrix& m) const {
        double sx = std::sqrt(m.a * m.a + m.b * m.b), sy = std::sqrt(m.c * m.c + m.d * m.d);
        double scale;
        // The flags are named after the scaling the width ignores, yet the reference player
        // widens a line with only the no-horizontal flag by the horizontal scale (and the other
        // way round), as authoring tools' "horizontal" and "vertical" stroke scaling expect.
        if (ls.noHScale && ls.noVScale) scale = stageScale;
        else if (ls.noHScale) scale = sx;
        else if (ls.noVScale) scale = sy;
        else scale = (sx + sy) / 2;
        double w = ls.width * scale;
        if (!(w >= 1)) w = 1;  // hairlines and thin lines are one pixel wide (NaN too)
        return w / 2;
    }

    // A stroke that scales with the object under a transform that stretches one direction more
    // than another is outlined in the shape's own space and then transformed, as the reference
    // player does: its width follows the stretch (a circle's ring squashed into an ellipse is
    // thick at the sides and thin at the top). Returns the local half width, or 0 when the
    // device-space outline (one width everywhere) applies.
    // A stroke that scales with neither axis is outlined the same way, its local width chosen so
    // that it is as wide as asked across its thinnest direction.
    double anisotropicHalfWidth(const LineStyle& ls, const Matrix& m) const {
        if (ls.noHScale != ls.noVScale) return 0;
        // Singular values of the linear part: sqrt of the eigenvalues of M^T M.
        double p = m.a * m.a + m.b * m.b, q = m.c * m.c + m.d * m.d, r = m.a * m.c + m.b * m.d;
        double mean = (p + q) / 2, dev = std::sqrt((p - q) * (p - q) / 4 + r * r);
        double big = std::sqrt(mean + dev), small = std::sqrt(std::max(0.0, mean - dev));
        if (!(small > 0) || !std::isfinite(big) || big <= small * 1.001) return 0;
        // Lines that would come out thinner than a pixel anywhere keep the one-pixel minimum of
        // the device-space outline.
        double width = ls.noHScale ? ls.width * stageScale / small : ls.width;
        if (!(width * small >= 1)) return 0;
        return width / 2.0;
    }

    // Maps a local-space outline into device space for the rasterizer's feeder.
    struct TransformingSink final : PolygonSink {
        PolygonSink& out;
        const Matrix& m;
        std::vector<Vec2> buf;
        TransformingSink(PolygonSink& o, const Matrix& mm) : out(o), m(mm) {}
        void map(const Vec2* p, int n) {
            buf.resize(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) buf[i] = {m.applyX(p[i].x, p[i].y), m.applyY(p[i].x, p[i].y)};
        }
        void polygon(const Vec2* p, int n) override {
            map(p, n);
            out.polygon(buf.data(), n);
        }
        void outline(const Vec2* p, int n) override {
            map(p, n);
            // A mirroring transform turns the ring the other way round; polygons are oriented by
            // the feeder itself.
            if (m.determinant() < 0) std::reverse(buf.begin(), buf.end());
            out.outline(buf.data(), n);
        }
    };

    void drawStrokes(const ShapeGeometry& shape, const Matrix& m, const ColorTransform& cx, const IntRect& clip,
                     MaskLayer* maskOut) {
        const uint32_t nLines = static_cast<uint32_t>(shape.lines.size());
        if (nLines == 0) return;
        // Edges of each line style, in order (a counting sort by style).
        lineStart_.assign(nLines + 2, 0);
        for (const Edge& e : shape.edges)
            if (e.line >= 1 && e.line <= nLines) lineStart_[e.line + 1]++;
        for (uint32_t s = 1; s <= nLines; ++s) lineStart_[s + 1] += lineStart_[s];
        lineEdges_.resize(lineStart_[nLines + 1]);
        lineCursor_.assign(lineStart_.begin(), lineStart_.end());
        for (uint32_t i = 0; i < shape.edges.size(); ++i) {
            uint16_t l = shape.edges[i].line;
            if (l >= 1 && l <= nLines) lineEdges_[lineCursor_[l]++] = i;
        }
        for (uint32_t s = 1; s <= nLines; ++s) {
            if (lineStart_[s] == lineStart_[s + 1]) continue;
            const LineStyle& ls = shape.lines[s - 1];
            const Placement at = place(m);
            const Matrix& lm = at.local;  // outlines are made relative to the origin
            CoverageCache::Key key{shapeHash(shape), lm, clip, stageScale, s, aliased()};
            if (const Reuse hit = findCached(key, at); hit.cells) {
                sweepStroke(ls, m, cx, maskOut, hit);
                continue;
            }
            const double localHalf = anisotropicHalfWidth(ls, m);
            const bool local = localHalf > 0;
            // Local outlines: tolerances shrink by the largest stretch.
            const double toLocal = local ? 1 / std::sqrt(std::max(m.a * m.a + m.b * m.b, m.c * m.c + m.d * m.d)) : 1;
            StrokeParams params;
            params.halfWidth = local ? localHalf : strokeHalfWidth(ls, m);
            params.startCap = ls.startCap;
            params.endCap = ls.endCap;
            params.join = ls.join;
            params.miterLimit = ls.miterLimit;
            params.tolerance = toLocal / 32;
            // Nothing of a stroke this far outside the clip can show (the clip relative to the
            // origin, as the outline is).
            IntRect grown{clip.x0 - at.x, clip.y0 - at.y, clip.x1 - at.x, clip.y1 - at.y};
            rast_.reset(clip);
            rast_.setOrigin(at.x, at.y);
            rast_.setAliased(aliased());
            rast_.setStyles(1, 0);
            PolygonFeeder feeder(rast_);
            TransformingSink toDevice(feeder, lm);
            PolygonSink& sink = local ? static_cast<PolygonSink&>(toDevice) : feeder;
            double pad = (local ? localHalf / toLocal : params.halfWidth) * std::max(1.0, ls.miterLimit) + 2;
            auto emitPath = [&](const Edge& firstEdge, const Edge& lastEdge) {
                bool closed = !ls.noClose && firstEdge.x0 == lastEdge.x1 && firstEdge.y0 == lastEdge.y1;
                // Skip paths whose bounds miss the clip entirely.
                double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
                for (const Vec2& p : path_) {
                    double px = local ? lm.applyX(p.x, p.y) : p.x, py = local ? lm.applyY(p.x, p.y) : p.y;
                    x0 = std::min(x0, px), y0 = std::min(y0, py);
                    x1 = std::max(x1, px), y1 = std::max(y1, py);
                }
                if (x1 + pad < grown.x0 || y1 + pad < grown.y0 || x0 - pad > grown.x1 || y0 - pad > grown.y1) {
                    rast_.markClipped();  // elsewhere this path might show
                    return;
                }
                if (!local && params.halfWidth <= 0.5) snapThinStroke(path_, closed);
                strokePolyline(path_, closed, params, sink);
            };
            const Edge* first = nullptr;
            const Edge* prev = nullptr;
            path_.clear();
            for (uint32_t k = lineStart_[s]; k < lineStart_[s + 1]; ++k) {
                const Edge& e = shape.edges[lineEdges_[k]];
                if (!prev || e.x0 != prev->x1 || e.y0 != prev->y1) {
                    if (prev) emitPath(*first, *prev);
                    path_.clear();
                    path_.push_back(local ? Vec2{e.x0, e.y0} : Vec2{lm.applyX(e.x0, e.y0), lm.applyY(e.x0, e.y0)});
                    first = &e;
                }
                Vec2 start = path_.back();
                if (local) {
                    if (e.curved) flattenQuad(start, {e.cx, e.cy}, {e.x1, e.y1}, curveTolerance() * toLocal, path_);
                    else path_.push_back({e.x1, e.y1});
                    prev = &e;
                    continue;
                }
                Vec2 end{lm.applyX(e.x1, e.y1), lm.applyY(e.x1, e.y1)};
                if (e.curved) flattenQuad(start, {lm.applyX(e.cx, e.cy), lm.applyY(e.cx, e.cy)}, end, curveTolerance(), path_);
                else path_.push_back(end);
                prev = &e;
            }
            if (prev) emitPath(*first, *prev);
            rast_.finish();
            Reuse stored;
            if (cacheOn()) {
                const CellRasterizer::Sorted* kept = cache_.offer(key, rast_, FillRule::NonZero);
                if (!maskOut) stored.cells = kept;
            }
            sweepStroke(ls, m, cx, maskOut, stored);
        }
    }

    void sweepStroke(const LineStyle& ls, const Matrix& m, const ColorTransform& cx, MaskLayer* maskOut,
                     const Reuse& cached) {
        if (maskOut) {
            MaskSink sink{*this, *maskOut};
            if (cached.cells) rast_.sweepSorted(FillRule::NonZero, sink, *cached.cells, cached.dx, cached.dy);
            else rast_.sweep(FillRule::NonZero, sink);
            return;
        }
        uint32_t base = allocPaints(2);
        if (ls.hasFill) framePaints_[base + 1].prepare(ls.fill, m, cx, smoothing(), &ramps_);
        else framePaints_[base + 1].prepareSolid(ls.color, cx);
        defer(cached, FillRule::NonZero, base);
    }

    FrameBuffer target_;
    IntRect full_;
    std::vector<IntRect> clipRects_;  // pixel rectangles clipping on top of the masks
    CellRasterizer rast_;
    // Painting waits for flush(): the shapes of a frame, in order.
    struct PendingPaint {
        const CellRasterizer::Sorted* cells;  // in pool_ or in the cache (which keeps entries all frame)
        FillRule rule;
        uint32_t paintBase;  // framePaints_ index of style 0
        const MaskLayer* mask;
        int dx, dy;  // where the cells are swept, relative to where they were made
        int y0, y1;  // rows with coverage
    };
    std::vector<PendingPaint> pending_;
    std::vector<PreparedPaint> framePaints_;
    RampCache ramps_;  // entries live at least until the frame after their last use
    size_t paintsUsed_ = 0;
    std::vector<std::unique_ptr<CellRasterizer::Sorted>> pool_;
    size_t poolUsed_ = 0, poolBytes_ = 0;
    bool clearPending_ = false;
    Pixel clearPixel_ = 0;
    std::vector<uint8_t> rowNeedsClear_;
    std::vector<Pixel> span_;
    std::vector<uint8_t> covers_;
    std::vector<float> mixAcc_;
    std::vector<uint32_t> lineStart_, lineCursor_, lineEdges_;
    std::vector<Vec2> path_;
    const ShapeGeometry* hashFor_ = nullptr;
    int cacheWidth_ = -1, cacheHeight_ = -1;
    bool frameOpen_ = false;
    uint64_t hash_ = 0;

    std::vector<std::unique_ptr<MaskLayer>> layers_;
    int depth_ = 0;
    bool recording_ = false;
    int ignoredMasks_ = 0;
};

Renderer::Renderer() : impl_(new RendererImpl) {}
Renderer::~Renderer() = default;

void Renderer::begin(const FrameBuffer& target, Rgba background) { impl_->begin(target, &background); }
void Renderer::beginNoClear(const FrameBuffer& target) { impl_->begin(target, nullptr); }
void Renderer::flush() { impl_->flush(); }
void Renderer::end() { impl_->endFrame(); }
void Renderer::setQuality(Quality q) { impl_->quality = q; }
Quality Renderer::quality() const { return impl_->quality; }
void Renderer::setStageScale(double pixelsPerTwip) {
    if (std::isfinite(pixelsPerTwip) && pixelsPerTwip > 0) impl_->stageScale = pixelsPerTwip;
}
void Renderer::drawShape(const ShapeGeometry& shape, const Matrix& m, const ColorTransform& cx) {
    impl_->drawShape(shape, m, cx);
}
void Renderer::pushMask() { impl_->pushMask(); }
void Renderer::drawMaskShape(const ShapeGeometry& shape, const Matrix& m, bool includeStrokes) {
    impl_->drawMask(shape, m, includeStrokes);
}
void Renderer::applyMask() { impl_->applyMask(); }
void Renderer::popMask() { impl_->popMask(); }
int Renderer::maskDepth() const { return impl_->maskDepth(); }
void Renderer::pushClipRect(const IntRect& r) { impl_->pushClipRect(r); }
void Renderer::popClipRect() { impl_->popClipRect(); }
void Renderer::setMaskStrokes(bool include) { impl_->maskStrokes_ = include; }
void Renderer::setCoverageCacheBytes(size_t bytes) {
    impl_->flush();  // pending paints may point into the cache
    impl_->cacheBudget_ = bytes;
    impl_->cache_ = CoverageCache(bytes);
}

}  // namespace flash::render
