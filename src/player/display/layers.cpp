/*
 * Draws objects that need a layer of their own, for filters, blend modes or bitmap caching, and
 * puts the result into the parent's pixels. The bounds functions measure in device pixels how far
 * an object's content reaches, and contentSignature condenses that content into a number.
 * LayerCompositor::draw uses both: it sizes a layer, reuses a kept image when the key still
 * matches, or else draws, filters, colours and composites a new one. Layers nest, each level
 * having its own renderer and pixel buffer. beginFrame must run once per frame, since it ages the
 * kept images and resets the blur budget.
 */
#include "display/layers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <variant>

#include "display/edit_text.h"
#include "display/movie_clip.h"
#include "display/player.h"
#include "display/shape_convert.h"
#include "render/composite.h"

namespace flash::display {

// Points that are infinite or not a number are skipped, since one of them would spoil every later
// min and max.
void DeviceBounds::add(double x, double y) {
    if (!(std::isfinite(x) && std::isfinite(y))) return;
    if (empty) {
        x0 = x1 = x;
        y0 = y1 = y;
        empty = false;
        return;
    }
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
}

// Two opposite corners are enough, as both boxes are axis-aligned. An empty box must be skipped,
// or its corners would count as points.
void DeviceBounds::add(const DeviceBounds& b) {
    if (b.empty) return;
    add(b.x0, b.y0);
    add(b.x1, b.y1);
}

void DeviceBounds::grow(double d) {
    if (empty) return;
    x0 -= d;
    y0 -= d;
    x1 += d;
    y1 += d;
}

// Rounds outward, so 3.2 to 7.1 covers pixels 3 up to, not including, 8. The clamp comes first
// because converting a double beyond int's range is undefined.
render::IntRect DeviceBounds::pixels(const render::IntRect& limit) const {
    if (empty) return {};
    auto clampD = [](double v) { return std::max(-1e8, std::min(1e8, v)); };
    render::IntRect r{static_cast<int>(std::floor(clampD(x0))), static_cast<int>(std::floor(clampD(y0))),
                      static_cast<int>(std::ceil(clampD(x1))), static_cast<int>(std::ceil(clampD(y1)))};
    return render::intersect(r, limit);
}

namespace {

// How much a length grows under m at most (the larger column norm), for stroke widths.
double matrixScale(const render::Matrix& m) {
    double sx = std::sqrt(m.a * m.a + m.b * m.b), sy = std::sqrt(m.c * m.c + m.d * m.d);
    return std::max(sx, sy);
}

// Gathers into a local box so that the stroke margin widens only this geometry and not what b
// already holds. A curve stays within the triangle of its end and control points, so including the
// control point may enlarge the box but never cuts the curve.
void addGeometry(DeviceBounds& b, const render::ShapeGeometry& g, const render::Matrix& m, bool tight) {
    DeviceBounds local;
    for (const render::Edge& e : g.edges) {
        local.add(m.applyX(e.x0, e.y0), m.applyY(e.x0, e.y0));
        local.add(m.applyX(e.x1, e.y1), m.applyY(e.x1, e.y1));
        if (e.curved) local.add(m.applyX(e.cx, e.cy), m.applyY(e.cx, e.cy));
    }
    double widest = 0;
    for (const render::LineStyle& l : g.lines) widest = std::max<double>(widest, l.width);
    if (!g.lines.empty()) {
        // Strokes reach half their width beyond the path (miters a little more); hairlines 1 px.
        local.grow(tight ? widest * matrixScale(m) * 0.5 : std::max(1.0, widest * matrixScale(m) * 1.5));
    }
    b.add(local);
}

// Takes pixels and converts them to twips for m. All four corners are mapped because under
// rotation any of them can be the outermost.
void addRect(DeviceBounds& b, const render::EffectRect& r, const render::Matrix& m) {
    double x0 = r.x * 20, y0 = r.y * 20, x1 = (r.x + r.width) * 20, y1 = (r.y + r.height) * 20;
    b.add(m.applyX(x0, y0), m.applyY(x0, y0));
    b.add(m.applyX(x1, y0), m.applyY(x1, y0));
    b.add(m.applyX(x0, y1), m.applyY(x0, y1));
    b.add(m.applyX(x1, y1), m.applyY(x1, y1));
}

// Adds the device-space box of o and its descendants to out; m is o's full matrix, with its own
// already multiplied in. unknown may be null and is set when a kind without a measurable extent
// turns up. ownFilters applies to o alone: the recursive call leaves it at true, so children's
// filters are always counted.
void collect(Player& player, DisplayObject& o, const render::Matrix& m, double filterScale, bool* unknown,
             bool tight, DeviceBounds& out, bool ownFilters = true) {
    // The object's own box is kept apart from out, so that its filters widen it and not its
    // siblings' boxes.
    DeviceBounds b;
    if (o.effects.hasScrollRect) {
        // Only the scroll rectangle shows, whatever the content.
        addRect(b, render::EffectRect{0, 0, o.effects.scrollRect.width, o.effects.scrollRect.height}, m);
    } else {
        switch (o.kind()) {
        case ObjectKind::Shape:
        case ObjectKind::Bitmap:
        case ObjectKind::Text: {
            const swf::Character* ch = tight ? player.movie().character(o.characterId()) : nullptr;
            if (const auto* shape = ch ? std::get_if<swf::Shape>(ch) : nullptr) {
                // The character's own bounds, strokes included, as getBounds reports them.
                const swf::Rect& r = shape->bounds;
                // Twips become pixels here because addRect multiplies by 20 again.
                render::EffectRect er{r.xMin / 20.0, r.yMin / 20.0, (r.xMax - r.xMin) / 20.0, (r.yMax - r.yMin) / 20.0};
                addRect(b, er, m);
                break;
            }
            if (const auto* geoms = player.shapeGeometry(o.characterId()))
                for (const render::ShapeGeometry& g : *geoms) addGeometry(b, g, m, tight);
            break;
        }
        case ObjectKind::MorphShape: {
            auto& mi = static_cast<MorphInstance&>(o);
            // The morph's shape is rebuilt only when its ratio has changed; ratios 0 to 65535 map
            // to 0 to 1. The refreshed geometry stays on the instance for other users.
            if (mi.cachedRatio != o.ratio) {
                const swf::Character* c = player.movie().character(o.characterId());
                if (const auto* morph = c ? std::get_if<swf::MorphShape>(c) : nullptr)
                    mi.cachedGeometry = convertMorph(*morph, o.ratio / 65535.0,
                                                     [&player](uint16_t id) { return player.bitmap(id); });
                mi.cachedRatio = o.ratio;
            }
            addGeometry(b, mi.cachedGeometry, m, tight);
            break;
        }
        case ObjectKind::MovieClip:
        case ObjectKind::Button: {
            auto& clip = static_cast<MovieClip&>(o);
            for (const render::ShapeGeometry& g : clip.drawing()) addGeometry(b, g, m, tight);
            for (const auto& [d, c] : clip.children()) {
                // Hidden children and mask layers paint nothing themselves, so they must not
                // enlarge the box.
                if (!c->visible || c->clipDepth > 0) continue;
                collect(player, *c, m * toRender(c->matrix), filterScale, unknown, tight, b);
            }
            break;
        }
        case ObjectKind::EditText: {
            // Text fields draw inside their box (and their border on it).
            const swf::Rect& r = static_cast<const EditTextInstance&>(o).bounds;
            addRect(b, render::EffectRect{r.xMin / 20.0, r.yMin / 20.0, (r.xMax - r.xMin) / 20.0, (r.yMax - r.yMin) / 20.0},
                    m);
            if (!tight) b.grow(1);
            break;
        }
        default:
            if (unknown) *unknown = true;
            break;
        }
    }
    if (ownFilters && !b.empty && !o.effects.filters.empty()) {
        render::IntRect r{static_cast<int>(std::floor(b.x0)), static_cast<int>(std::floor(b.y0)),
                          static_cast<int>(std::ceil(b.x1)), static_cast<int>(std::ceil(b.y1))};
        render::FilterOptions fo;
        fo.scale = filterScale;
        // The filters are asked how far this box spreads, for instance by a blur or a shadow's
        // distance. Adding the answer to b only ever widens it.
        render::IntRect g = render::filterListBounds(o.effects.filters, r, fo);
        b.add(g.x0, g.y0);
        b.add(g.x1, g.y1);
    }
    out.add(b);
}

// The colour transform applied to premultiplied pixels in place.
void applyColorTransform(const render::FrameBuffer& fb, const render::ColorTransform& cx) {
    if (cx.isIdentity()) return;
    for (int y = 0; y < fb.height; ++y) {
        render::Pixel* row = fb.row(y);
        if (cx.isAlphaScaleOnly()) {
            // Brings the 0 to 256 multiplier to the 0 to 255 range of scalePixel: 256 gives 255,
            // and 128 gives 127.
            uint32_t a = static_cast<uint32_t>(cx.aMult) * 255 / 256;
            for (int x = 0; x < fb.width; ++x) row[x] = render::scalePixel(row[x], a);
            continue;
        }
        // Drawn layers are mostly runs of one colour: remember the last pixel transformed.
        render::Pixel lastIn = 0, lastOut = cx.aAdd > 0 ? render::premultiply(cx.apply(render::Rgba{0, 0, 0, 0})) : 0;
        for (int x = 0; x < fb.width; ++x) {
            render::Pixel p = row[x];
            if (p != lastIn) {
                lastIn = p;
                lastOut = render::premultiply(cx.apply(render::unpremultiply(p)));
            }
            row[x] = lastOut;
        }
    }
}

// FNV-1a over the bytes of plain values.
struct Hasher {
    uint64_t h = 1469598103934665603ull;
    void bytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    // Hashes the exact bits, so 0.0 and -0.0 differ; that can cost a redraw but not a wrong reuse.
    void d(double v) { bytes(&v, sizeof v); }
    void i(int64_t v) { bytes(&v, sizeof v); }
    void rgba(const render::Rgba& c) { i((c.r << 24) | (c.g << 16) | (c.b << 8) | c.a); }
    void matrix(const render::Matrix& m) {
        d(m.a), d(m.b), d(m.c), d(m.d), d(m.tx), d(m.ty);
    }
};

// Shared by gradient glow and gradient bevel, which hold the same fields; the variant index hashed
// by hashFilter keeps the two apart.
void hashGradient(Hasher& h, const render::GradientFilter& g) {
    for (const render::Rgba& c : g.colors) h.rgba(c);
    for (uint8_t r : g.ratios) h.i(r);
    h.d(g.blurX), h.d(g.blurY), h.d(g.angle), h.d(g.distance), h.d(g.strength);
    h.i(g.innerShadow | (g.knockout << 1) | (g.compositeSource << 2) | (g.onTop << 3)), h.i(g.passes);
}

// Every field that affects a filter's look has to be hashed here. A field added to a filter but
// not here would let an outdated layer be reused after a script changes it.
void hashFilter(Hasher& h, const render::Filter& f) {
    h.i(static_cast<int64_t>(f.index()));
    if (const auto* d = std::get_if<render::DropShadowFilter>(&f)) {
        h.rgba(d->color), h.d(d->blurX), h.d(d->blurY), h.d(d->angle), h.d(d->distance), h.d(d->strength);
        h.i(d->innerShadow | (d->knockout << 1) | (d->compositeSource << 2)), h.i(d->passes);
    } else if (const auto* b = std::get_if<render::BlurFilter>(&f)) {
        h.d(b->blurX), h.d(b->blurY), h.i(b->passes);
    } else if (const auto* g = std::get_if<render::GlowFilter>(&f)) {
        h.rgba(g->color), h.d(g->blurX), h.d(g->blurY), h.d(g->strength);
        h.i(g->innerGlow | (g->knockout << 1) | (g->compositeSource << 2)), h.i(g->passes);
    } else if (const auto* v = std::get_if<render::BevelFilter>(&f)) {
        h.rgba(v->shadowColor), h.rgba(v->highlightColor), h.d(v->blurX), h.d(v->blurY), h.d(v->angle);
        h.d(v->distance), h.d(v->strength);
        h.i(v->innerShadow | (v->knockout << 1) | (v->compositeSource << 2) | (v->onTop << 3)), h.i(v->passes);
    } else if (const auto* gg = std::get_if<render::GradientGlowFilter>(&f)) {
        hashGradient(h, *gg);
    } else if (const auto* gb = std::get_if<render::GradientBevelFilter>(&f)) {
        hashGradient(h, *gb);
    } else if (const auto* c = std::get_if<render::ConvolutionFilter>(&f)) {
        h.i(c->matrixX), h.i(c->matrixY), h.d(c->divisor), h.d(c->bias), h.rgba(c->defaultColor);
        h.i(c->clamp | (c->preserveAlpha << 1));
        for (float k : c->matrix) h.d(k);
    } else if (const auto* m = std::get_if<render::ColorMatrixFilter>(&f)) {
        for (float k : m->matrix) h.d(k);
    } else if (const auto* dm = std::get_if<render::DisplacementMapFilter>(&f)) {
        h.d(dm->mapPointX), h.d(dm->mapPointY), h.i(dm->componentX), h.i(dm->componentY);
        h.d(dm->scaleX), h.d(dm->scaleY), h.i(dm->mode), h.rgba(dm->color);
        h.i(static_cast<int64_t>(reinterpret_cast<uintptr_t>(dm->map.get())));
    }
}

void hashEffects(Hasher& h, const render::VisualEffects& fx) {
    // The blend mode takes the low 8 bits and the flags bits 8 to 11, so mode 3 with cacheAsBitmap
    // alone hashes as 259.
    h.i(fx.blendMode | (fx.cacheAsBitmap << 8) | (fx.hasOpaqueBackground << 9) | (fx.hasScrollRect << 10) |
        (fx.hasScale9Grid << 11));
    h.i(fx.opaqueBackground);
    h.d(fx.scrollRect.x), h.d(fx.scrollRect.y), h.d(fx.scrollRect.width), h.d(fx.scrollRect.height);
    h.d(fx.scale9Grid.x), h.d(fx.scale9Grid.y), h.d(fx.scale9Grid.width), h.d(fx.scale9Grid.height);
    // The count goes in before the filters, so that the end of the list is part of the hash.
    h.i(static_cast<int64_t>(fx.filters.size()));
    for (const render::Filter& f : fx.filters) hashFilter(h, f);
}

void hashGeometry(Hasher& h, const render::ShapeGeometry& g) {
    // The edge count shares one value with the winding flag, which sits at bit 40, clear of any
    // realistic count.
    h.i(static_cast<int64_t>(g.edges.size()) | (int64_t(g.nonZeroWinding) << 40));
    for (const render::Edge& e : g.edges) {
        h.d(e.x0), h.d(e.y0), h.d(e.cx), h.d(e.cy), h.d(e.x1), h.d(e.y1);
        h.i(e.fill0 | (int64_t(e.fill1) << 16) | (int64_t(e.line) << 32) | (int64_t(e.curved) << 48));
    }
    // Used for region fills and for strokes that carry a fill of their own.
    auto fill = [&](const render::FillStyle& f) {
        h.i(static_cast<int64_t>(f.kind) | (f.repeat << 8) | (f.smooth << 9));
        h.rgba(f.color);
        h.matrix(f.matrix);
        for (const render::GradientStop& s : f.gradient.stops) h.i(s.ratio), h.rgba(s.color);
        h.d(f.gradient.focalPoint);
        h.i(static_cast<int64_t>(reinterpret_cast<uintptr_t>(f.bitmap.get())));
    };
    for (const render::FillStyle& f : g.fills) fill(f);
    for (const render::LineStyle& l : g.lines) {
        h.i(l.width | (int64_t(l.noHScale) << 16) | (int64_t(l.noVScale) << 17) | (int64_t(l.hasFill) << 18));
        h.rgba(l.color);
        h.i(static_cast<int64_t>(l.startCap) | (static_cast<int64_t>(l.endCap) << 8) | (static_cast<int64_t>(l.join) << 16));
        h.d(l.miterLimit);
        if (l.hasFill) fill(l.fill);
    }
}

// The root's own matrix and colour transform are left out: the layer is drawn without them
// and they are part of the layer's key instead.
bool hashObject(Hasher& h, const DisplayObject& o, int depth) {
    // Returning false makes the whole layer unkeepable, and it passes up through every caller.
    // Stopping at depth 64 also bounds the recursion.
    if (depth > 64) return false;
    // A script mask inside the layer may be anywhere on the stage and changes without the
    // subtree showing it: such layers are never reused. (The root's own mask clips the layer
    // from outside.)
    if (depth > 0 && (o.maskSerial || o.maskOfSerial)) return false;
    h.i(static_cast<int64_t>(o.kind()) | (int64_t(o.characterId()) << 8) | (int64_t(o.ratio) << 24) |
        (int64_t(o.clipDepth) << 40) | (int64_t(o.visible) << 56));
    if (depth > 0) {
        h.matrix(toRender(o.matrix));
        const swf::ColorTransform& c = o.colorTransform;
        h.i(c.rMult), h.i(c.gMult), h.i(c.bMult), h.i(c.aMult), h.i(c.rAdd), h.i(c.gAdd), h.i(c.bAdd), h.i(c.aAdd);
    }
    hashEffects(h, o.effects);
    switch (o.kind()) {
    case ObjectKind::Shape:
    case ObjectKind::Bitmap:
    case ObjectKind::Text:
    case ObjectKind::MorphShape:
        return true;  // fixed by the character (and the ratio)
    case ObjectKind::MovieClip:
    case ObjectKind::Button: {
        const auto& clip = static_cast<const MovieClip&>(o);
        for (const render::ShapeGeometry& g : clip.drawing()) {
            // Script bitmaps may change their pixels in place: such drawings are never reused.
            for (const render::FillStyle& f : g.fills)
                if (f.kind == render::PaintKind::Bitmap) return false;
            hashGeometry(h, g);
        }
        // With the child count and each child's depth number hashed, the same objects nested or
        // stacked differently give a different result.
        h.i(static_cast<int64_t>(clip.children().size()));
        for (const auto& [d, c] : clip.children()) {
            h.i(d);
            if (!hashObject(h, *c, depth + 1)) return false;
        }
        return true;
    }
    default:
        return false;  // edit text and other characters change without the tree showing it
    }
}

// The smallest rectangle holding every pixel that is not fully transparent.
render::IntRect drawnBounds(const render::FrameBuffer& fb) {
    // Starts inside out, so that an image with nothing drawn leaves x1 <= x0 and yields the empty
    // rectangle. Pixels in columns 4 to 9 give x0 = 4 and x1 = 10, the right and bottom ends being
    // exclusive.
    int x0 = fb.width, x1 = 0, y0 = fb.height, y1 = 0;
    for (int y = 0; y < fb.height; ++y) {
        const render::Pixel* row = fb.row(y);
        int first = 0;
        while (first < fb.width && row[first] == 0) ++first;
        if (first == fb.width) continue;
        // Needs no bounds check: the row is known to hold a drawn pixel at first, where the
        // backward search stops at the latest.
        int last = fb.width - 1;
        while (row[last] == 0) --last;
        x0 = std::min(x0, first);
        x1 = std::max(x1, last + 1);
        y0 = std::min(y0, y);
        y1 = y + 1;
    }
    if (x1 <= x0) return {};
    return {x0, y0, x1, y1};
}

// The blur passes of a filter; filters without a blur have none.
template <class F>
int* blurPassesOf(F& f) { return &f.passes; }
// These exact overloads win over the template, which needs a member named passes. A new filter
// type without one has to get its own overload here or the visits below won't compile.
int* blurPassesOf(render::ConvolutionFilter&) { return nullptr; }
int* blurPassesOf(render::ColorMatrixFilter&) { return nullptr; }
int* blurPassesOf(render::DisplacementMapFilter&) { return nullptr; }

// Negative pass counts are taken as 0. The sum is a long long because the caller multiplies it by
// the layer's area.
long long totalBlurPasses(std::vector<render::Filter>& filters) {
    long long n = 0;
    for (render::Filter& f : filters)
        if (int* p = std::visit([](auto& x) { return blurPassesOf(x); }, f)) n += std::max(0, *p);
    return n;
}

// Cuts every blur to at most `most` passes (at least one).
void limitBlurPasses(std::vector<render::Filter>& filters, int most) {
    // The visit returns a pointer into the filter itself, so the limit is written in place. With
    // most = 0 a blur of 3 passes keeps 1, while a blur of 0 passes stays at 0.
    for (render::Filter& f : filters)
        if (int* p = std::visit([](auto& x) { return blurPassesOf(x); }, f)) *p = std::min(*p, std::max(1, most));
}

}  // namespace

// 0 is reserved for content that must not be reused, so a hash that happens to be 0 is returned as
// 1.
uint64_t contentSignature(const DisplayObject& o) {
    Hasher h;
    if (!hashObject(h, o, 0)) return 0;
    return h.h == 0 ? 1 : h.h;
}

DeviceBounds objectBounds(Player& player, DisplayObject& o, const render::Matrix& m, double filterScale,
                          bool* unknown, bool tight) {
    DeviceBounds b;
    collect(player, o, m, filterScale, unknown, tight, b);
    return b;
}

// Measures tightly and without the object's own filters, giving the corner that alignedMatrix
// moves onto a whole pixel. Filters of descendants still count, since they are part of the
// content.
DeviceBounds layerOriginBounds(Player& player, DisplayObject& o, const render::Matrix& m, double filterScale) {
    DeviceBounds b;
    bool unknown = false;
    collect(player, o, m, filterScale, &unknown, true, b, false);
    if (unknown) b.unknownExtent = true;
    return b;
}

// Shifts the matrix by at most half a pixel so that the content's top left corner lands on a
// pixel: x0 = 10.3 moves by -0.3 and 10.5 by +0.5. An empty or unknown box gives no corner to
// align, so m is returned unchanged.
render::Matrix alignedMatrix(const render::Matrix& m, const DeviceBounds& tight) {
    if (tight.empty || tight.unknownExtent) return m;
    auto shiftOf = [](double v) {
        if (!(std::fabs(v) < 1e8)) return 0.0;
        return std::floor(v + 0.5) - v;
    };
    render::Matrix out = m;
    out.tx += shiftOf(tight.x0);
    out.ty += shiftOf(tight.y0);
    return out;
}

// Every level exists from the start, so that references to one stay valid while deeper levels
// are drawn.
LayerCompositor::LayerCompositor() : levels_(kMaxLevels + 1) {}
LayerCompositor::~LayerCompositor() = default;

void LayerCompositor::beginFrame(double pixelsPerTwip, render::Quality quality) {
    pixelsPerTwip_ = pixelsPerTwip > 0 ? pixelsPerTwip : 1.0 / 20;
    // The quality isn't part of a layer's key, so a change has to discard every kept image.
    if (quality != quality_) {
        quality_ = quality;
        kept_.clear();
        keptBytes_ = 0;
    }
    // Layers not used in the last frame are dropped.
    for (auto it = kept_.begin(); it != kept_.end();) {
        // A layer used in frame 7 survives the next call, which compares it with 7 and then moves
        // on to 8. If frame 8 doesn't use it, the call after that drops it. This must happen
        // before the counter advances.
        if (it->second.frame < frame_) {
            keptBytes_ -= it->second.image.pixels().capacity() * sizeof(render::Pixel);
            it = kept_.erase(it);
        } else {
            ++it;
        }
    }
    ++frame_;
    blurWork_ = 0;
}

// Renderers are created when a level is first reached, each with a coverage cache of 4 MiB. The
// quality is set on each call because it may have changed since.
LayerCompositor::Level& LayerCompositor::level(int n) {
    Level& l = levels_[static_cast<size_t>(n)];
    if (!l.renderer) {
        l.renderer = std::make_unique<render::Renderer>();
        l.renderer->setCoverageCacheBytes(size_t(4) << 20);
    }
    l.renderer->setQuality(quality_);
    return l;
}

// Counts capacity, not size, since the level buffers keep their memory when a smaller layer
// follows.
size_t LayerCompositor::pooledBytes() const {
    size_t n = 0;
    for (const Level& l : levels_) n += l.pixels.capacity() * sizeof(render::Pixel);
    return n + keptBytes_;
}

void LayerCompositor::composite(const Target& parent, const render::FrameBuffer& image, int dx, int dy,
                                render::BlendMode mode) {
    if (image.empty()) return;
    const bool normal = mode == render::BlendMode::Normal || mode == render::BlendMode::Layer;
    if (parent.renderer->maskDepth() > 0) {
        // Through the parent's masks: the image becomes a bitmap fill, pixel for pixel. Other
        // modes are blended with what lies beneath first; painting that result through the
        // mask then mixes it with the background by the mask's coverage.
        if (!maskedImage_ || maskedImage_.use_count() > 1) maskedImage_ = std::make_shared<render::Bitmap>();
        render::IntRect r{dx, dy, dx + image.width, dy + image.height};
        if (!normal) {
            r = render::intersect(r, render::IntRect{0, 0, parent.fb.width, parent.fb.height});
            if (r.empty()) return;
            // Pending drawing has to reach the parent's pixels before they are copied as the
            // backdrop.
            parent.renderer->flush();
        }
        const int w = r.width(), h = r.height();
        maskedImage_->width = w;
        maskedImage_->height = h;
        maskedImage_->pixels.resize(static_cast<size_t>(w) * h);
        render::FrameBuffer copy{maskedImage_->pixels.data(), w, h, w};
        const render::FrameBuffer& from = normal ? image : parent.fb;
        const int fx = normal ? 0 : r.x0, fy = normal ? 0 : r.y0;
        for (int y = 0; y < h; ++y)
            std::memcpy(copy.row(y), from.row(fy + y) + fx, sizeof(render::Pixel) * static_cast<size_t>(w));
        // The offsets place the image inside the cut-out region: with dx = -5 the region starts at
        // 0 and the image at -5.
        if (!normal) render::blendLayer(copy, image, dx - r.x0, dy - r.y0, mode);
        render::ShapeGeometry g = bitmapRectangle(maskedImage_, false);
        // bitmapRectangle is in twips (20 per bitmap pixel).
        parent.renderer->drawShape(g, render::Matrix{0.05, 0, 0, 0.05, double(r.x0), double(r.y0)});
        return;
    }
    // The blend writes straight into the parent's pixels, so earlier drawing must be there first
    // to keep the stacking order.
    parent.renderer->flush();
    render::blendLayer(parent.fb, image, dx, dy, mode);
}

// Returns false only when the layer can't be made, and then the parent is untouched and the caller
// has to deal with the object another way. True means it is finished, even if nothing of it shows.
// serial identifies the kept image and signature its content; if either is 0, nothing is kept.
bool LayerCompositor::draw(const Target& parent, const render::VisualEffects& fx, const render::Matrix& m,
                           const render::ColorTransform& cx, const DeviceBounds& bounds,
                           const DrawContent& content, uint64_t serial, uint64_t signature,
                           const DeviceBounds* tight) {
    const int lv = parent.level + 1;
    if (lv > kMaxLevels || parent.fb.empty() || !parent.renderer) return false;
    const render::BlendMode mode = render::blendModeFromSwf(fx.blendMode);
    // Alpha and erase change what lies beneath in the parent's own layer; on the stage there is
    // no such layer, and the object shows nothing.
    if (render::blendModeNeedsParentLayer(mode) && parent.level == 0) return true;

    render::FilterOptions fo;
    fo.scale = filterScale();
    const render::IntRect targetRect{0, 0, parent.fb.width, parent.fb.height};
    // Content this far outside the target can still reach it through the filters.
    render::IntRect reach = render::filterListBounds(fx.filters, targetRect, fo);
    // The larger reach of the two sides is used for both, because a shadow that falls to the right
    // is cast by content on the left. If a 100-pixel target spreads to -10 and 104, gx is 10 and
    // the limit runs from -10 to 110.
    int gx = std::max(targetRect.x0 - reach.x0, reach.x1 - targetRect.x1);
    int gy = std::max(targetRect.y0 - reach.y0, reach.y1 - targetRect.y1);
    render::IntRect limit{-gx, -gy, targetRect.x1 + gx, targetRect.y1 + gy};
    DeviceBounds padded = bounds;
    padded.grow(1);  // anti-aliasing reaches the pixel beyond the geometry
    render::IntRect in = padded.pixels(limit);
    if (in.empty()) return true;  // nothing of it can show
    if (static_cast<long long>(in.width()) * in.height() > kMaxLayerPixels) return false;

    // The same content under the same matrix (up to whole pixels) gives the same layer.
    const double fx0 = std::floor(m.tx), fy0 = std::floor(m.ty);
    // Splitting the position into whole pixels and a fraction lets a layer be reused after a
    // whole-pixel move: 57.25 and 60.25 share the fraction 0.25.
    const int ix = static_cast<int>(std::max(-1e8, std::min(1e8, fx0)));
    const int iy = static_cast<int>(std::max(-1e8, std::min(1e8, fy0)));
    uint64_t key = 0;
    if (signature && serial) {
        Hasher h;
        h.i(static_cast<int64_t>(signature));
        h.d(m.a), h.d(m.b), h.d(m.c), h.d(m.d), h.d(m.tx - fx0), h.d(m.ty - fy0);
        // The layer's rectangle is hashed relative to the object, so content cut off differently
        // at the target's edge gets a new layer.
        h.i(in.x0 - ix), h.i(in.y0 - iy), h.i(in.width()), h.i(in.height());
        h.i(cx.rMult), h.i(cx.gMult), h.i(cx.bMult), h.i(cx.aMult), h.i(cx.rAdd), h.i(cx.gAdd), h.i(cx.bAdd), h.i(cx.aAdd);
        h.d(pixelsPerTwip_);
        key = h.h;
        auto it = kept_.find(serial);
        if (it != kept_.end() && it->second.key == key) {
            it->second.frame = frame_;
            ++reused_;
            // The kept image already has its filters and colour transform applied, so only
            // compositing remains. That is why cx is part of the key.
            composite(parent, it->second.image.view(), it->second.x + ix, it->second.y + iy, mode);
            return true;
        }
    }
    ++drawn_;

    Level& l = level(lv);
    // The buffer belongs to this level alone; content may draw nested layers, which use deeper
    // levels and leave it untouched.
    l.pixels.resize(static_cast<size_t>(in.width()) * in.height());
    static_assert(sizeof(LayerPixel) == sizeof(render::Pixel), "layer pixels are plain pixels");
    render::FrameBuffer fb{&l.pixels.data()->value, in.width(), in.height(), in.width()};
    l.renderer->begin(fb, render::Rgba{0, 0, 0, 0});
    l.renderer->setStageScale(pixelsPerTwip_);
    // Filtered and cached objects are drawn as bitmaps on whole pixels; blend modes alone keep
    // the object where it is.
    const bool aligned = tight && (!fx.filters.empty() || fx.cacheAsBitmap);
    const render::Matrix placed = aligned ? alignedMatrix(m, *tight) : m;
    // Moves the layer's corner to the origin: with in.x0 = 30, device column 42 is drawn in column
    // 12.
    content(Target{l.renderer.get(), fb, lv}, render::Matrix::translate(-in.x0, -in.y0) * placed);
    l.renderer->end();

    // A layer sized without knowing its content's extent is cut to what was drawn.
    int ox = in.x0, oy = in.y0;
    if (bounds.unknownExtent) {
        render::IntRect used = drawnBounds(fb);
        if (used.empty()) return true;
        // The cut view points into the same buffer and keeps the old stride, so no pixels are
        // copied; ox and oy follow the new corner.
        fb = render::FrameBuffer{fb.row(used.y0) + used.x0, used.width(), used.height(), fb.stride};
        ox += used.x0;
        oy += used.y0;
    }
    render::FilterResult res;
    render::FrameBuffer out = fb;
    if (!fx.filters.empty()) {
        // Gives the filters the object's origin relative to the layer's corner, after any cut.
        fo.originX = placed.tx - ox;
        fo.originY = placed.ty - oy;
        // A movie cannot make one object cost more than this many filters.
        std::vector<render::Filter> list(fx.filters.begin(),
                                         fx.filters.begin() + static_cast<std::ptrdiff_t>(std::min(fx.filters.size(), kMaxFilters)));
        const long long area = static_cast<long long>(fb.width) * fb.height;
        long long passes = totalBlurPasses(list);
        const long long left = std::max(0ll, kBlurWorkPerFrame - blurWork_);
        if (area > 0 && area * passes > left) {
            // Over the frame's budget: each blur gets its share of what is left.
            const long long perFilter = left / area / static_cast<long long>(list.size());
            limitBlurPasses(list, static_cast<int>(std::min<long long>(15, perFilter)));
            passes = totalBlurPasses(list);
        }
        blurWork_ += area * passes;
        res = filters_.applyList(fb, list, fo);
        out = res.image.view();
        ox += res.offsetX;
        oy += res.offsetY;
    }
    // Comes after the filters, so shadows and glows are tinted and faded along with the object.
    applyColorTransform(out, cx);
    composite(parent, out, ox, oy, mode);

    if (key) {
        Kept& k = kept_[serial];
        // The old image's bytes are taken off before the limit is tested, so a replacement isn't
        // counted twice. A new entry holds no pixels and takes off nothing.
        keptBytes_ -= k.image.pixels().capacity() * sizeof(render::Pixel);
        const size_t bytes = static_cast<size_t>(out.width) * out.height * sizeof(render::Pixel);
        if (keptBytes_ + bytes <= kMaxKeptBytes) {
            if (!fx.filters.empty()) {
                k.image = std::move(res.image);  // the filter's buffer becomes the kept one
            } else {
                k.image.reshape(out.width, out.height);  // every pixel is copied next
                for (int y = 0; y < out.height; ++y)
                    std::memcpy(k.image.view().row(y), out.row(y), sizeof(render::Pixel) * static_cast<size_t>(out.width));
            }
            k.key = key;
            k.frame = frame_;
            // Stored relative to the object's whole-pixel position: ox = 50 with ix = 57 gives -7,
            // and at ix = 60 the image is placed at 53.
            k.x = ox - ix;
            k.y = oy - iy;
            keptBytes_ += k.image.pixels().capacity() * sizeof(render::Pixel);
        } else {
            // The entry's bytes were already taken off above, so erasing it keeps keptBytes_
            // correct.
            kept_.erase(serial);
        }
    }
    if (!fx.filters.empty() && res.image.width() > 0) filters_.recycle(std::move(res));
    return true;
}

}  // namespace flash::display
