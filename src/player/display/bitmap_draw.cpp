// BitmapData.draw of a display object: the object's content rendered into the bitmap's pixels
// by the stage's renderer code, over what the bitmap holds.
#include <algorithm>
#include <cmath>

#include "display/player.h"
#include "display/script_runner.h"
#include "display/text_field_node.h"
#include "render/frame_buffer.h"
#include "render/renderer.h"

namespace flash::display {

namespace {

int16_t fixedMultiplier(double v) { return static_cast<int16_t>(std::clamp(std::round(v * 256), -32768.0, 32767.0)); }
int16_t offset(double v) { return static_cast<int16_t>(std::clamp(std::round(v), -32768.0, 32767.0)); }

}  // namespace

bool ScriptRunner::drawNode(avm1::DisplayNode* node, const double matrix[6], const double cx[8], const int clip[4],
                            bool smoothing, int width, int height, std::uint32_t* pixels) {
    (void)smoothing;  // bitmaps smooth as the drawing quality says
    DisplayObject* o = nullptr;
    if (const auto* text = dynamic_cast<const TextFieldNode*>(node)) o = text->field();
    else if (uint64_t serial = serialOf(node)) o = player_.find(serial);
    if (!o || width <= 0 || height <= 0 || !pixels) return false;
    for (int i = 0; i < 6; ++i)
        if (!std::isfinite(matrix[i])) return false;
    // The object's space is in twips; the matrix maps pixels.
    const double k = 1.0 / 20;
    render::Matrix m{matrix[0] * k, matrix[1] * k, matrix[2] * k, matrix[3] * k, matrix[4], matrix[5]};
    render::ColorTransform c;
    c.rMult = fixedMultiplier(cx[0]), c.gMult = fixedMultiplier(cx[1]), c.bMult = fixedMultiplier(cx[2]);
    c.aMult = fixedMultiplier(cx[3]);
    c.rAdd = offset(cx[4]), c.gAdd = offset(cx[5]), c.bAdd = offset(cx[6]), c.aAdd = offset(cx[7]);
    render::FrameBuffer target{pixels, width, height, width};
    render::Renderer renderer;
    renderer.setCoverageCacheBytes(0);  // one drawing: nothing to keep
    player_.renderObject(*o, m, c, render::IntRect{clip[0], clip[1], clip[2], clip[3]}, renderer, target);
    return true;
}

}  // namespace flash::display
