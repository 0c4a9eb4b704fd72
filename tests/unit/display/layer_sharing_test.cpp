// Objects with the same content drawn under the same layer matrix share one drawing, whatever
// their filters; the stage shows exactly what drawing each one afresh shows.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "display/layers.h"
#include "render/renderer.h"

namespace flash::display {
namespace {

struct Placement {
    double x, y;         // device position of the object's origin
    render::Filter filter;
};

// Draws the objects as layers onto a white stage; content stands for a symbol whose pixels
// depend on where within its layer it lands (its matrix's offset, fractions included).
std::vector<render::Pixel> drawScene(const std::vector<Placement>& objects, bool shareable, int* drawings,
                                     uint64_t* shared) {
    const int size = 200;
    render::PixelBuffer stage(size, size);
    render::Renderer renderer;
    renderer.begin(stage.view(), render::Rgba{255, 255, 255, 255});
    LayerCompositor layers;
    layers.beginFrame(1.0 / 20);
    const LayerCompositor::Target stageTarget{&renderer, stage.view(), 0};
    *drawings = 0;
    auto content = [&](const LayerCompositor::Target& t, const render::Matrix& m) {
        ++*drawings;
        const int x0 = static_cast<int>(std::floor(m.tx)), y0 = static_cast<int>(std::floor(m.ty));
        const auto shade = static_cast<uint8_t>(std::floor((m.tx - x0) * 200 + (m.ty - y0) * 50));
        for (int y = std::max(0, y0); y < std::min(t.fb.height, y0 + 12); ++y)
            for (int x = std::max(0, x0); x < std::min(t.fb.width, x0 + 12); ++x)
                t.fb.row(y)[x] = render::premultiply(render::Rgba{shade, 40, 90, 255});
    };
    uint64_t serial = 1;
    for (const Placement& p : objects) {
        render::VisualEffects fx;
        fx.filters.push_back(p.filter);
        DeviceBounds bounds;
        bounds.add(p.x, p.y);
        bounds.add(p.x + 12, p.y + 12);
        const render::Matrix m{1, 0, 0, 1, p.x, p.y};
        EXPECT_TRUE(layers.draw(stageTarget, fx, m, render::ColorTransform{}, bounds, content, serial++,
                                shareable ? 77 : 0));
    }
    renderer.end();
    *shared = layers.drawingsShared();
    return stage.pixels();
}

TEST(LayerSharing, SameContentAtTheSameOffsetIsDrawnOnceWhateverTheFilters) {
    render::GlowFilter glow;
    render::DropShadowFilter shadow;
    render::BlurFilter blur;
    blur.blurX = blur.blurY = 3;
    struct Case {
        const char* what;
        std::vector<Placement> objects;
        int drawings;  // when shared
    } cases[] = {
        // Whole-pixel moves, and moves whose arithmetic leaves the last bits of the offset
        // different, share; a different fraction of a pixel is a different drawing.
        {"whole pixels", {{20.25, 30.5, glow}, {90.25, 30.5, shadow}, {20.25, 130.5, blur}}, 1},
        {"rounding noise", {{20.25, 30.5, glow}, {90.25 + 1e-13, 30.5 - 1e-13, shadow}}, 1},
        {"other fractions", {{20.25, 30.5, glow}, {90.75, 30.5, shadow}, {20.25, 130.125, glow}}, 3},
    };
    for (const Case& c : cases) {
        int alone = 0, together = 0;
        uint64_t sharedAlone = 0, sharedTogether = 0;
        const std::vector<render::Pixel> want = drawScene(c.objects, false, &alone, &sharedAlone);
        const std::vector<render::Pixel> got = drawScene(c.objects, true, &together, &sharedTogether);
        EXPECT_EQ(alone, static_cast<int>(c.objects.size())) << c.what;
        EXPECT_EQ(together, c.drawings) << c.what;
        EXPECT_EQ(sharedTogether, c.objects.size() - c.drawings) << c.what;
        EXPECT_TRUE(got == want) << c.what << ": the shared drawing shows differently";
    }
}

}  // namespace
}  // namespace flash::display
