#include "display/layers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "display/movie_clip.h"
#include "display/player.h"
#include "display/shape_convert.h"
#include "render/composite.h"

namespace flash::display {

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

void addGeometry(DeviceBounds& b, const render::ShapeGeometry& g, const render::Matrix& m) {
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
        local.grow(std::max(1.0, widest * matrixScale(m) * 1.5));
    }
    b.add(local);
}

void addRect(DeviceBounds& b, const render::EffectRect& r, const render::Matrix& m) {
    double x0 = r.x * 20, y0 = r.y * 20, x1 = (r.x + r.width) * 20, y1 = (r.y + r.height) * 20;
    b.add(m.applyX(x0, y0), m.applyY(x0, y0));
    b.add(m.applyX(x1, y0), m.applyY(x1, y0));
    b.add(m.applyX(x0, y1), m.applyY(x0, y1));
    b.add(m.applyX(x1, y1), m.applyY(x1, y1));
}

void collect(Player& player, DisplayObject& o, const render::Matrix& m, double filterScale, bool* unknown,
             DeviceBounds& out) {
    DeviceBounds b;
    if (o.effects.hasScrollRect) {
        // Only the scroll rectangle shows, whatever the content.
        addRect(b, render::EffectRect{0, 0, o.effects.scrollRect.width, o.effects.scrollRect.height}, m);
    } else {
        switch (o.kind()) {
        case ObjectKind::Shape:
        case ObjectKind::Bitmap:
        case ObjectKind::Text:
            if (const auto* geoms = player.shapeGeometry(o.characterId()))
                for (const render::ShapeGeometry& g : *geoms) addGeometry(b, g, m);
            break;
        case ObjectKind::MorphShape: {
            auto& mi = static_cast<MorphInstance&>(o);
            if (mi.cachedRatio != o.ratio) {
                const swf::Character* c = player.movie().character(o.characterId());
                if (const auto* morph = c ? std::get_if<swf::MorphShape>(c) : nullptr)
                    mi.cachedGeometry = convertMorph(*morph, o.ratio / 65535.0,
                                                     [&player](uint16_t id) { return player.bitmap(id); });
                mi.cachedRatio = o.ratio;
            }
            addGeometry(b, mi.cachedGeometry, m);
            break;
        }
        case ObjectKind::MovieClip:
        case ObjectKind::Button: {
            auto& clip = static_cast<MovieClip&>(o);
            for (const render::ShapeGeometry& g : clip.drawing()) addGeometry(b, g, m);
            for (const auto& [d, c] : clip.children()) {
                if (!c->visible || c->clipDepth > 0) continue;
                collect(player, *c, m * toRender(c->matrix), filterScale, unknown, b);
            }
            break;
        }
        case ObjectKind::Other:
            if (unknown) *unknown = true;
            break;
        }
    }
    if (!b.empty && !o.effects.filters.empty()) {
        render::IntRect r{static_cast<int>(std::floor(b.x0)), static_cast<int>(std::floor(b.y0)),
                          static_cast<int>(std::ceil(b.x1)), static_cast<int>(std::ceil(b.y1))};
        render::FilterOptions fo;
        fo.scale = filterScale;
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

}  // namespace

DeviceBounds objectBounds(Player& player, DisplayObject& o, const render::Matrix& m, double filterScale,
                          bool* unknown) {
    DeviceBounds b;
    collect(player, o, m, filterScale, unknown, b);
    return b;
}

// Every level exists from the start, so that references to one stay valid while deeper levels
// are drawn.
LayerCompositor::LayerCompositor() : levels_(kMaxLevels + 1) {}
LayerCompositor::~LayerCompositor() = default;

void LayerCompositor::beginFrame(double pixelsPerTwip) {
    pixelsPerTwip_ = pixelsPerTwip > 0 ? pixelsPerTwip : 1.0 / 20;
}

LayerCompositor::Level& LayerCompositor::level(int n) {
    Level& l = levels_[static_cast<size_t>(n)];
    if (!l.renderer) {
        l.renderer = std::make_unique<render::Renderer>();
        l.renderer->setCoverageCacheBytes(size_t(4) << 20);
    }
    return l;
}

size_t LayerCompositor::pooledBytes() const {
    size_t n = 0;
    for (const Level& l : levels_) n += l.pixels.capacity() * sizeof(render::Pixel);
    return n;
}

void LayerCompositor::composite(const Target& parent, const render::FrameBuffer& image, int dx, int dy,
                                render::BlendMode mode) {
    if (image.empty()) return;
    const bool normal = mode == render::BlendMode::Normal || mode == render::BlendMode::Layer;
    if (normal && parent.renderer->maskDepth() > 0) {
        // Through the parent's masks: the image becomes a bitmap fill, pixel for pixel.
        if (!maskedImage_ || maskedImage_.use_count() > 1) maskedImage_ = std::make_shared<render::Bitmap>();
        maskedImage_->width = image.width;
        maskedImage_->height = image.height;
        maskedImage_->pixels.resize(static_cast<size_t>(image.width) * image.height);
        for (int y = 0; y < image.height; ++y)
            std::memcpy(maskedImage_->pixels.data() + static_cast<size_t>(y) * image.width, image.row(y),
                        sizeof(render::Pixel) * static_cast<size_t>(image.width));
        render::ShapeGeometry g = bitmapRectangle(maskedImage_, false);
        // bitmapRectangle is in twips (20 per bitmap pixel).
        parent.renderer->drawShape(g, render::Matrix{0.05, 0, 0, 0.05, double(dx), double(dy)});
        return;
    }
    parent.renderer->flush();
    render::blendLayer(parent.fb, image, dx, dy, mode);
}

bool LayerCompositor::draw(const Target& parent, const render::VisualEffects& fx, const render::Matrix& m,
                           const render::ColorTransform& cx, const DeviceBounds& bounds,
                           const DrawContent& content) {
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
    int gx = std::max(targetRect.x0 - reach.x0, reach.x1 - targetRect.x1);
    int gy = std::max(targetRect.y0 - reach.y0, reach.y1 - targetRect.y1);
    render::IntRect limit{-gx, -gy, targetRect.x1 + gx, targetRect.y1 + gy};
    DeviceBounds padded = bounds;
    padded.grow(1);  // anti-aliasing reaches the pixel beyond the geometry
    render::IntRect in = padded.pixels(limit);
    if (in.empty()) return true;  // nothing of it can show
    if (static_cast<long long>(in.width()) * in.height() > kMaxLayerPixels) return false;

    Level& l = level(lv);
    l.pixels.resize(static_cast<size_t>(in.width()) * in.height());
    render::FrameBuffer fb{l.pixels.data(), in.width(), in.height(), in.width()};
    l.renderer->begin(fb, render::Rgba{0, 0, 0, 0});
    l.renderer->setStageScale(pixelsPerTwip_);
    content(Target{l.renderer.get(), fb, lv}, render::Matrix::translate(-in.x0, -in.y0) * m);
    l.renderer->end();

    if (fx.filters.empty()) {
        applyColorTransform(fb, cx);
        composite(parent, fb, in.x0, in.y0, mode);
        return true;
    }
    render::FilterResult res = filters_.applyList(fb, fx.filters, fo);
    render::FrameBuffer out = res.image.view();
    applyColorTransform(out, cx);
    composite(parent, out, in.x0 + res.offsetX, in.y0 + res.offsetY, mode);
    filters_.recycle(std::move(res));
    return true;
}

}  // namespace flash::display
