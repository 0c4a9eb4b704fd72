// Prints milliseconds per filter pass on a full-HD layer for growing blur widths: with moving
// sums the cost per pixel stays flat whatever the radius. Also a bevel, a colour matrix and
// full-frame blends for scale. Results go back to the runner, as the layer compositor hands
// them back, so that the figures are the filters' work and not fresh memory.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "render/blend.h"
#include "render/filters/filters.h"

using namespace flash::render;

namespace {

// A layer with a soft mix of opaque and transparent areas, like a drawn object.
PixelBuffer makeLayer(int w, int h) {
    PixelBuffer b(w, h);
    FrameBuffer v = b.view();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool inside = ((x / 120) + (y / 90)) % 2 == 0;
            v.row(y)[x] = inside ? premultiply({static_cast<uint8_t>(x), static_cast<uint8_t>(y), 128, 255}) : 0;
        }
    return b;
}

template <class F>
double medianMs(int runs, F&& f) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

}  // namespace

int main() {
    const int w = 1920, h = 1080, runs = 5;
    PixelBuffer layer = makeLayer(w, h);
    FilterRunner runner;
    std::printf("layer %dx%d, median of %d runs\n", w, h, runs);
    std::printf("%-8s %-8s %12s %12s %12s %12s\n", "blur", "passes", "blur ms", "ms/pass", "glow ms",
                "ms/pass");
    for (double blur : {2.0, 4.0, 8.0, 16.0, 32.0, 64.0, 128.0, 255.0}) {
        for (int passes : {1, 3}) {
            size_t sink = 0;
            auto run = [&](const Filter& f) {
                FilterResult r = runner.apply(layer.view(), f);
                sink += r.image.pixels().size();
                runner.recycle(std::move(r));
            };
            double b = medianMs(runs, [&] { run(BlurFilter{blur, blur, passes}); });
            GlowFilter g;
            g.blurX = g.blurY = blur;
            g.passes = passes;
            double gl = medianMs(runs, [&] { run(g); });
            std::printf("%-8g %-8d %12.2f %12.2f %12.2f %12.2f%s\n", blur, passes, b, b / passes, gl,
                        gl / passes, sink == 0 ? " (empty)" : "");
        }
    }
    auto once = [&](const Filter& f) {
        return medianMs(runs, [&] { runner.recycle(runner.apply(layer.view(), f)); });
    };
    BevelFilter bevel;
    bevel.blurX = bevel.blurY = 16;
    std::printf("bevel 16 full frame: %.2f ms\n", once(bevel));
    ColorMatrixFilter grey;
    const float m[20] = {0.3f, 0.6f, 0.1f, 0, 0, 0.3f, 0.6f, 0.1f, 0, 0, 0.3f, 0.6f, 0.1f, 0, 0, 0, 0, 0, 1, 0};
    std::copy(m, m + 20, grey.matrix);
    std::printf("colour matrix full frame: %.2f ms\n", once(grey));
    PixelBuffer dst = makeLayer(w, h);
    for (BlendMode m : {BlendMode::Normal, BlendMode::Multiply, BlendMode::Darken, BlendMode::Overlay}) {
        double ms = medianMs(runs, [&] { blendLayer(dst.view(), layer.view(), 0, 0, m); });
        std::printf("blend mode %d full frame: %.2f ms\n", static_cast<int>(m), ms);
    }
    return 0;
}
