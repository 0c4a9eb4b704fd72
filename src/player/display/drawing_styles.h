// Converts the drawing API's script parameters (pixels, percent alphas, strings) into the
// renderer's styles (twips, 0..255, enums).
#pragma once

#include <memory>
#include <optional>

#include "avm1/host.h"
#include "render/geometry.h"

namespace flash::display {

// Percent alpha 0..100 -> 0..255.
uint8_t alphaByte(double percent);
// nullopt for lineStyle() without a thickness.
std::optional<render::LineStyle> toLineStyle(const avm1::LineStyle& s);
render::FillStyle solidFill(uint32_t rgb, double alphaPercent);
// An empty stop list paints nothing.
render::FillStyle gradientFill(const avm1::GradientFill& g);
// Without its pixels: the drawing takes them from the script bitmap (Drawing::beginFill).
render::FillStyle bitmapFill(const avm1::BitmapFill& f);

}  // namespace flash::display
