// Runs a movie the way swfplay does (player, scripts, sound, mixer on the virtual clock) and
// keeps the mix of every frame, for the sound tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "audio/frame_clock.h"
#include "audio/mixer.h"
#include "display/player.h"
#include "display/script_runner.h"
#include "sound/movie_sound.h"
#include "swf/movie.h"

namespace sound_test {

struct MixRun {
  std::vector<std::vector<int16_t>> frames;  // interleaved stereo, one entry per frame
  std::vector<std::string> trace;
  int firstSoundCalls = 0;

  // Largest magnitude (0..1) over frames from..to (1-based, inclusive).
  double peak(int from, int to) const {
    int m = 0;
    for (int f = from; f <= to && f <= int(frames.size()); ++f)
      for (int16_t v : frames[size_t(f - 1)]) m = std::max(m, std::abs(int(v)));
    return m / 32768.0;
  }
  double peak(int frame) const { return peak(frame, frame); }
  // The left channel's first sample of a frame.
  int firstLeft(int frame) const { return frames[size_t(frame - 1)].empty() ? 0 : frames[size_t(frame - 1)][0]; }
  double rms(int frame) const {
    const auto& f = frames[size_t(frame - 1)];
    double s = 0;
    for (int16_t v : f) s += double(v) * v;
    return f.empty() ? 0 : std::sqrt(s / double(f.size()));
  }
};

inline bool runMovie(const std::vector<uint8_t>& bytes, int frameCount, MixRun& run) {
  std::string error;
  std::shared_ptr<flash::swf::Movie> movie = flash::swf::parseMovie(bytes.data(), bytes.size(), error);
  if (!movie) return false;
  flash::display::Player player(movie);
  flash::display::ScriptRunner scripts(player, movie);
  scripts.setTraceSink([&run](std::string_view line) { run.trace.emplace_back(line); });
  audio::Mixer mixer;
  flash::sound::MovieSound sound(player, mixer);
  sound.connect(&scripts);
  sound.setFirstSoundHandler([&run] { ++run.firstSoundCalls; });
  audio::FrameClock clock(flash::sound::frameRate88(player));
  for (int f = 1; f <= frameCount; ++f) {
    if (f == 1) player.start();
    else player.advance();
    sound.frameDone();
    std::vector<int16_t> out(2 * clock.next());
    mixer.render(out.data(), out.size() / 2);
    run.frames.push_back(std::move(out));
  }
  return true;
}

inline std::string corpusPath(const std::string& rel) { return std::string(FLASHSCR_CORPUS_DIR) + "/" + rel; }

inline bool readFile(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace sound_test
