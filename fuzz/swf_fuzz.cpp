// libFuzzer target: movie bytes through the whole player, driven the way swfplay drives it:
// parse, run frames with their scripts, mix the sound on the virtual clock and draw every
// frame (text, filters, bitmaps, blend modes) at a small stage size. Built in the sanitizer
// tree by fuzz/run.sh (cmake --preset fuzz), not part of the default build.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/frame_clock.h"
#include "audio/mixer.h"
#include "display/player.h"
#include "display/script_runner.h"
#include "render/frame_buffer.h"
#include "render/renderer.h"
#include "sound/movie_sound.h"
#include "swf/movie.h"

namespace {

// Per-input work stays bounded so that the fuzzer keeps a high rate: a few frames, and a
// script budget far below the player's own (the budget logic is the same).
constexpr int kFrames = 8;
constexpr int kWidth = 40, kHeight = 30;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    std::shared_ptr<flash::swf::Movie> movie = flash::swf::parseMovie(data, size, error);
    if (!movie) return 0;
    flash::display::Player player(movie);
    // Odd-sized inputs draw aliased (the low-quality path), even-sized ones anti-aliased.
    if (size & 1) player.setQuality(flash::display::Player::Quality::Low);
    avm1::VmLimits limits;
    limits.instructionsPerEntry = 200000;
    limits.maxHeapBytes = 64u << 20;
    flash::display::ScriptRunner scripts(player, movie, limits);
    scripts.setClock(981152406000.0, 5 * 60 + 45);
    scripts.setViewport(kWidth, kHeight);
    scripts.setTraceSink([](std::string_view) {});
    audio::Mixer mixer;
    flash::sound::MovieSound sound(player, mixer);
    sound.connect(&scripts);
    audio::FrameClock soundClock(flash::sound::frameRate88(player));
    std::vector<int16_t> samples;
    flash::render::Renderer renderer;
    flash::render::PixelBuffer buffer(kWidth, kHeight);
    for (int frame = 1; frame <= kFrames; ++frame) {
        if (frame == 1) player.start();
        else player.advance();
        sound.frameDone();
        // A movie at a fraction of a frame per second asks for minutes of sound per frame.
        size_t n = std::min<size_t>(soundClock.next(), 4410);
        samples.resize(2 * n);
        mixer.render(samples.data(), n);
        player.render(renderer, buffer.view());
    }
    // Jumps the way scripts make them, then one more tick with its scripts.
    player.root().gotoFrame(player.root().totalFrames());
    player.root().gotoFrame(1);
    player.advance();
    sound.frameDone();
    player.render(renderer, buffer.view());
    return 0;
}
