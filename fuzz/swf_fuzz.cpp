// libFuzzer target: movie bytes through the parser, the timelines and the renderer.
// Build and run with fuzz/run.sh (not part of the default build).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "display/basic_actions.h"
#include "display/player.h"
#include "render/frame_buffer.h"
#include "render/renderer.h"
#include "swf/movie.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    std::shared_ptr<flash::swf::Movie> movie = flash::swf::parseMovie(data, size, error);
    if (!movie) return 0;
    flash::display::Player player(movie);
    flash::display::BasicFrameActions actions;
    player.setListener(&actions);
    flash::render::Renderer renderer;
    // Odd-sized inputs draw aliased (the low-quality path), even-sized ones anti-aliased.
    if (size & 1) renderer.setQuality(flash::render::Quality::Low);
    flash::render::PixelBuffer buffer(64, 48);
    player.start();
    player.render(renderer, buffer.view());
    for (int i = 0; i < 4; ++i) {
        player.advance();
        player.render(renderer, buffer.view());
    }
    // Jumps the way scripts will make them.
    player.root().gotoFrame(player.root().totalFrames());
    player.root().gotoFrame(1);
    player.render(renderer, buffer.view());
    return 0;
}
