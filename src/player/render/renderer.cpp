#include "render/renderer.h"

namespace flash::render {

class RendererImpl {};

Renderer::Renderer() : impl_(new RendererImpl) {}
Renderer::~Renderer() = default;
void Renderer::begin(const FrameBuffer& target, Rgba background) { clear(target, background); }
void Renderer::beginNoClear(const FrameBuffer&) {}
void Renderer::end() {}
void Renderer::setStageScale(double) {}
void Renderer::drawShape(const ShapeGeometry&, const Matrix&, const ColorTransform&) {}
void Renderer::pushMask() {}
void Renderer::drawMaskShape(const ShapeGeometry&, const Matrix&, bool) {}
void Renderer::applyMask() {}
void Renderer::popMask() {}
int Renderer::maskDepth() const { return 0; }
void Renderer::setMaskStrokes(bool) {}

}  // namespace flash::render
