/*
 * Turns pen commands into filled and stroked edges, grouped in layers. Lines and curves both go
 * through addEdge, which appends to the last layer and, while a fill is open, keeps its outline
 * closed with a provisional edge. A line style enters a layer's table only when an edge needs it,
 * so a new style or layer resets the cached index. Bitmap fills remember their script bitmap, and
 * reading the layers compares the pixels again and takes a shared copy when they differ.
 */
#include "display/drawing.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>
#include <unordered_map>

#include "avm1/bitmap_pixels.h"

namespace flash::display {

namespace {

constexpr std::size_t kMaxStyles = std::numeric_limits<uint16_t>::max();

bool samePixels(const render::Bitmap* have, const avm1::pixels::Bitmap& src) {
    const std::vector<uint32_t>& px = src.data();
    return have && have->width == src.width() && have->height == src.height() && have->pixels.size() == px.size() &&
           std::memcmp(have->pixels.data(), px.data(), px.size() * sizeof(uint32_t)) == 0;
}

// The renderer's copy of a script bitmap, shared by every fill that shows it (however many
// fills or clips a script makes with one big bitmap, its pixels are copied once).
std::shared_ptr<const render::Bitmap> sharedCopy(const avm1::pixels::Bitmap& src) {
    static std::mutex lock;
    static std::unordered_map<const avm1::pixels::Bitmap*, std::weak_ptr<const render::Bitmap>> copies;
    std::lock_guard<std::mutex> guard(lock);
    std::weak_ptr<const render::Bitmap>& slot = copies[&src];
    std::shared_ptr<const render::Bitmap> have = slot.lock();
    // The key is only an address, which a later bitmap may reuse, and pixels can change under it,
    // so a cached copy counts only while its pixels still match.
    if (samePixels(have.get(), src)) return have;
    auto copy = std::make_shared<render::Bitmap>();
    copy->width = src.width();
    copy->height = src.height();
    copy->pixels = src.data();
    // Filled before the sweep below: an empty slot counts as expired and would be erased while
    // still referenced here.
    slot = copy;
    if (copies.size() > 256)
        for (auto it = copies.begin(); it != copies.end();) it = it->second.expired() ? copies.erase(it) : std::next(it);
    return copy;
}

}  // namespace

void Drawing::clear() { *this = Drawing(); }

render::ShapeGeometry& Drawing::layerForStyles() {
    if (layers_.empty()) layers_.emplace_back();
    return layers_.back();
}

uint16_t Drawing::lineIndex() {
    if (!line_) return 0;
    if (lineIndex_ == 0) {
        render::ShapeGeometry& g = layerForStyles();
        // With the table full, further edges take its last style.
        if (g.lines.size() >= kMaxStyles) return static_cast<uint16_t>(g.lines.size());
        g.lines.push_back(*line_);
        lineIndex_ = static_cast<uint16_t>(g.lines.size());
    }
    return lineIndex_;
}

void Drawing::setLineStyle(const std::optional<render::LineStyle>& style) {
    line_ = style;
    lineIndex_ = 0;
}

void Drawing::setLineFill(const render::FillStyle& fill) {
    if (!line_) return;
    line_->hasFill = true;
    line_->fill = fill;
    lineIndex_ = 0;
}

void Drawing::settleClosingEdge() { provisionalClose_ = false; }

void Drawing::beginFill(const render::FillStyle& fill, std::shared_ptr<const avm1::pixels::Bitmap> source) {
    endFill();
    // A last layer holding nothing but line styles is reused, and lineIndex_ stays valid with it.
    if (layers_.empty() || !layers_.back().edges.empty() || !layers_.back().fills.empty()) {
        layers_.emplace_back();
        lineIndex_ = 0;
    }
    render::ShapeGeometry& g = layers_.back();
    g.fills.push_back(fill);
    fillIndex_ = static_cast<uint16_t>(g.fills.size());
    if (source) sources_.push_back({layers_.size() - 1, g.fills.size() - 1, std::move(source)});
    startX_ = penX_;
    startY_ = penY_;
}

void Drawing::endFill() {
    if (fillIndex_ == 0) return;
    // The pen follows the closing edge: a fill begun at (0, 0) and left at (100, 100) ends with
    // the pen at (0, 0). This must be tested before settling clears the flag.
    if (provisionalClose_) {
        penX_ = startX_;
        penY_ = startY_;
    }
    settleClosingEdge();
    fillIndex_ = 0;
}

void Drawing::moveTo(double x, double y) {
    settleClosingEdge();
    penX_ = startX_ = x;
    penY_ = startY_ = y;
}

void Drawing::addEdge(const render::Edge& e) {
    penX_ = e.x1;
    penY_ = e.y1;
    if (e.fill1 == 0 && e.line == 0) return;
    // With a fill begun at (0, 0), a line to (100, 0) also stores an edge back to (0, 0). A line
    // to (100, 100) first removes that edge, then adds its own and a new closing one. The removed
    // edge is in the last layer because beginFill settles it before adding a layer.
    if (provisionalClose_) {
        layers_.back().edges.pop_back();
        --edgeCount_;
        provisionalClose_ = false;
    }
    if (edgeCount_ >= kMaxEdges) return;
    render::ShapeGeometry& g = layerForStyles();
    g.edges.push_back(e);
    ++edgeCount_;
    if (fillIndex_ != 0 && (penX_ != startX_ || penY_ != startY_)) {
        g.edges.push_back(render::Edge::straight(penX_, penY_, startX_, startY_, 0, fillIndex_, e.line));
        ++edgeCount_;
        provisionalClose_ = true;
    }
}

void Drawing::lineTo(double x, double y) {
    uint16_t line = lineIndex();
    addEdge(render::Edge::straight(penX_, penY_, x, y, 0, fillIndex_, line));
}

void Drawing::curveTo(double cx, double cy, double x, double y) {
    uint16_t line = lineIndex();
    addEdge(render::Edge::curve(penX_, penY_, cx, cy, x, y, 0, fillIndex_, line));
}

void Drawing::refreshBitmaps() const {
    for (const BitmapSource& s : sources_) {
        render::FillStyle& f = layers_[s.layer].fills[s.fill];
        const avm1::pixels::Bitmap& src = *s.pixels;
        if (src.width() <= 0 || src.height() <= 0) {
            f.bitmap = nullptr;  // disposed: paints nothing
            continue;
        }
        if (!samePixels(f.bitmap.get(), src)) f.bitmap = sharedCopy(src);
    }
}

bool Drawing::bounds(double& xMin, double& yMin, double& xMax, double& yMax) const {
    bool any = false;
    auto add = [&](double x, double y, double pad) {
        if (!any) {
            xMin = x - pad, yMin = y - pad, xMax = x + pad, yMax = y + pad;
            any = true;
            return;
        }
        xMin = std::min(xMin, x - pad), yMin = std::min(yMin, y - pad);
        xMax = std::max(xMax, x + pad), yMax = std::max(yMax, y + pad);
    };
    for (const render::ShapeGeometry& g : layers_) {
        for (const render::Edge& e : g.edges) {
            double pad = e.line > 0 && e.line <= g.lines.size() ? g.lines[e.line - 1].width / 2.0 : 0;
            add(e.x0, e.y0, pad);
            add(e.x1, e.y1, pad);
            // A curve stays within the hull of its three points, so the box may be larger than the
            // curve: from (0, 0) by (50, 100) to (100, 0) it reaches y = 50, but yMax is 100.
            if (e.curved) add(e.cx, e.cy, pad);
        }
    }
    return any;
}

}  // namespace flash::display
