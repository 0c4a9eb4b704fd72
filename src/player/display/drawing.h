// The vector drawing a script makes on a movie clip (moveTo, lineTo, curveTo, beginFill,
// lineStyle, ...), kept as renderer geometry that is always ready to draw.
//
// Painter's order: each fill starts a new layer, holding the fill and the strokes drawn while it
// is open; strokes drawn with no fill open go on top of everything drawn before them. A fill
// whose outline does not return to its start is closed by a straight edge (stroked with the
// line style in use), whether or not endFill was called yet: a moveTo, endFill or a new fill
// makes that closing edge final, and a further edge replaces it.
//
// Coordinates are twips of the clip's space. Everything is bounded: edges past kMaxEdges are
// dropped, so a runaway script cannot exhaust memory.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "render/geometry.h"

namespace avm1::pixels { class Bitmap; }

namespace flash::display {

class Drawing {
public:
    static constexpr std::size_t kMaxEdges = 1u << 19;

    // Removes everything, the line style and the fill included; the pen returns to (0, 0).
    void clear();
    // The style of the edges drawn next; nullopt draws them unstroked.
    void setLineStyle(const std::optional<render::LineStyle>& style);
    // Paints the current line style's strokes with a fill (a gradient) instead of its colour;
    // does nothing without a line style.
    void setLineFill(const render::FillStyle& fill);
    // Ends an open fill, then starts a new fill at the pen. A bitmap fill may name the script
    // bitmap it shows: its pixels are then taken as they are whenever the layers are read.
    void beginFill(const render::FillStyle& fill, std::shared_ptr<const avm1::pixels::Bitmap> source = nullptr);
    void endFill();
    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void curveTo(double cx, double cy, double x, double y);

    // The layers to draw, bottom first.
    const std::vector<render::ShapeGeometry>& layers() const {
        if (!sources_.empty()) refreshBitmaps();
        return layers_;
    }
    bool empty() const { return layers_.empty(); }
    // Bounds of everything drawn (strokes by half their width), twips; false when empty.
    bool bounds(double& xMin, double& yMin, double& xMax, double& yMax) const;

private:
    render::ShapeGeometry& layerForStyles();
    void addEdge(const render::Edge& e);
    void settleClosingEdge();
    uint16_t lineIndex();
    void refreshBitmaps() const;

    // A bitmap fill that shows a script bitmap: layer and fill index (0-based) and the pixels.
    struct BitmapSource {
        std::size_t layer, fill;
        std::shared_ptr<const avm1::pixels::Bitmap> pixels;
    };
    std::vector<BitmapSource> sources_;
    // Refreshing replaces a fill's bitmap when its source changed; nothing else changes.
    mutable std::vector<render::ShapeGeometry> layers_;
    std::optional<render::LineStyle> line_;
    uint16_t lineIndex_ = 0;    // index of line_ in the last layer, 0 before its first edge
    uint16_t fillIndex_ = 0;    // the open fill in the last layer, 0 when none
    bool provisionalClose_ = false;  // the last edge of the last layer is the open fill's closing edge
    double penX_ = 0, penY_ = 0;
    double startX_ = 0, startY_ = 0;  // where the open fill's current outline began
    std::size_t edgeCount_ = 0;
};

}  // namespace flash::display
