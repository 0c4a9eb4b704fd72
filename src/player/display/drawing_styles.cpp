/*
 * Translates script drawing parameters into renderer styles, with no state kept between calls.
 * Colours and gradient stops share one percent-to-byte conversion, and gradient and bitmap fills
 * share one matrix conversion that differs only in its linear scale. Unrecognised strings fall
 * back to a default such as round caps or pad spread.
 */
#include "display/drawing_styles.h"

#include <algorithm>
#include <cmath>


namespace flash::display {

namespace {

// Script numbers reach the renderer's matrices finite and bounded.
double finite(double v, double limit = 1e9) { return std::isfinite(v) ? std::clamp(v, -limit, limit) : 0.0; }

// The casts keep the low byte of each shift, so bits above the 24 of the colour are dropped:
// 0x12FF8000 gives 255, 128, 0.
render::Rgba rgba(uint32_t rgb, double alphaPercent) {
    return {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), alphaByte(alphaPercent)};
}

// A script matrix in pixels -> the renderer's, whose translation is in twips.
render::Matrix pixelMatrix(const double m[6], double linearScale) {
    // Values are bounded before they are scaled, so a result can reach 20 times the limit. A
    // translation of 5 pixels becomes 100 twips.
    return {finite(m[0]) * linearScale, finite(m[1]) * linearScale, finite(m[2]) * linearScale,
            finite(m[3]) * linearScale, finite(m[4]) * 20, finite(m[5]) * 20};
}

}  // namespace

uint8_t alphaByte(double percent) {
    // Written as a negation so that NaN also gives 0 and never reaches the cast below, which
    // truncates: 50 percent is 127.5 and gives 127.
    if (!(percent > 0)) return 0;
    if (percent >= 100) return 255;
    return static_cast<uint8_t>(percent * 255 / 100);
}

std::optional<render::LineStyle> toLineStyle(const avm1::LineStyle& s) {
    if (s.none) return std::nullopt;
    render::LineStyle l;
    // Pixels to twips, at most 255 pixels: a thickness of 2.5 gives 50, and 300 is held at 5100.
    l.width = static_cast<uint16_t>(std::clamp(std::round(s.thickness * 20), 0.0, 5100.0));
    l.color = rgba(s.rgb, s.alpha);
    render::CapStyle cap = s.caps == "none" ? render::CapStyle::None
                           : s.caps == "square" ? render::CapStyle::Square
                                                : render::CapStyle::Round;
    l.startCap = l.endCap = cap;
    l.join = s.joints == "miter" ? render::JoinStyle::Miter
             : s.joints == "bevel" ? render::JoinStyle::Bevel
                                   : render::JoinStyle::Round;
    l.miterLimit = std::clamp(s.miterLimit, 1.0, 255.0);
    // "horizontal" keeps the width under horizontal scaling (it follows the vertical scale
    // only), "vertical" the other way round.
    l.noHScale = s.scaleMode == "none" || s.scaleMode == "horizontal";
    l.noVScale = s.scaleMode == "none" || s.scaleMode == "vertical";
    return l;
}

render::FillStyle solidFill(uint32_t rgb, double alphaPercent) { return render::FillStyle::solid(rgba(rgb, alphaPercent)); }

render::FillStyle gradientFill(const avm1::GradientFill& g) {
    render::FillStyle f;
    bool focal = g.radial && g.focalPointRatio != 0;
    f.kind = !g.radial ? render::PaintKind::LinearGradient
             : focal   ? render::PaintKind::FocalGradient
                       : render::PaintKind::RadialGradient;
    // The matrix maps the gradient square (+-819.2 pixels) to the clip: in twips on both sides.
    f.matrix = pixelMatrix(g.matrix, 1);
    f.gradient.spread = g.spreadMethod == "reflect"  ? render::SpreadMode::Reflect
                        : g.spreadMethod == "repeat" ? render::SpreadMode::Repeat
                                                     : render::SpreadMode::Pad;
    f.gradient.interpolation =
        g.interpolationMethod == "linearRGB" ? render::InterpolationMode::LinearRgb : render::InterpolationMode::Rgb;
    f.gradient.focalPoint = std::clamp(g.focalPointRatio, -1.0, 1.0);
    // The shortest list decides, so three colours with two alphas give two stops, and stops past
    // the fifteenth are dropped.
    std::size_t n = std::min({g.colors.size(), g.alphas.size(), g.ratios.size(), std::size_t(15)});
    for (std::size_t i = 0; i < n; ++i) {
        render::GradientStop s;
        s.ratio = static_cast<uint8_t>(std::clamp(g.ratios[i], 0.0, 255.0));
        s.color = rgba(g.colors[i], g.alphas[i]);
        f.gradient.stops.push_back(s);
    }
    return f;
}

render::FillStyle bitmapFill(const avm1::BitmapFill& b) {
    render::FillStyle f;
    f.kind = render::PaintKind::Bitmap;
    // The source side is in bitmap pixels here, unlike a gradient's twips, so the linear part is
    // scaled too: under an identity matrix, bitmap x = 10 lands at 200 twips.
    f.matrix = pixelMatrix(b.matrix, 20);
    f.repeat = b.repeat;
    f.smooth = b.smooth;
    return f;
}

}  // namespace flash::display
