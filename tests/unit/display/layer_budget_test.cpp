// The blur work of one frame is bounded whatever a movie asks for: past the frame's budget the
// blurs of further objects get fewer passes.
#include <gtest/gtest.h>

#include "display/layers.h"
#include "render/renderer.h"

namespace flash::display {
namespace {

TEST(LayerBudget, BlursPastTheFramesBudgetGetFewerPasses) {
    const int size = 500;
    render::PixelBuffer stage(size, size);
    render::Renderer renderer;
    renderer.begin(stage.view(), render::Rgba{255, 255, 255, 255});
    LayerCompositor layers;
    layers.beginFrame(1.0 / 20);

    render::VisualEffects fx;
    render::BlurFilter blur;
    blur.blurX = blur.blurY = 20;
    blur.passes = 15;
    fx.filters.push_back(blur);
    DeviceBounds bounds;
    bounds.add(0, 0);
    bounds.add(size, size);
    int drawn = 0;
    auto content = [&](const LayerCompositor::Target&, const render::Matrix&) { ++drawn; };
    const LayerCompositor::Target stageTarget{&renderer, stage.view(), 0};

    // The first object gets all its passes.
    ASSERT_TRUE(layers.draw(stageTarget, fx, render::Matrix{}, render::ColorTransform{}, bounds, content));
    const long long first = layers.blurWorkThisFrame();
    EXPECT_GE(first, 15ll * size * size);
    // Twenty of them would need far more than the budget; each later one gets what is left
    // and at least one pass.
    const int objects = 20;
    for (int i = 1; i < objects; ++i)
        ASSERT_TRUE(layers.draw(stageTarget, fx, render::Matrix{}, render::ColorTransform{}, bounds, content));
    EXPECT_EQ(drawn, objects);
    ASSERT_GT(first * objects, LayerCompositor::kBlurWorkPerFrame);
    EXPECT_LE(layers.blurWorkThisFrame(), LayerCompositor::kBlurWorkPerFrame + objects * first / 15);

    // A new frame has the whole budget again.
    layers.beginFrame(1.0 / 20);
    EXPECT_EQ(layers.blurWorkThisFrame(), 0);
    renderer.end();
}

}  // namespace
}  // namespace flash::display
