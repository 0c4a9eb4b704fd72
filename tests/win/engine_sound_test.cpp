// The control's engine and the sound device: a silent movie opens none, a movie that starts a
// sound opens it on the spot (without holding up the frame), and the engine closes it on exit.
// Runs under Wine with an ALSA null device as the default sound output.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "flashctl/movie_engine.h"
#include "swf_writer.h"

namespace {

void Put(swfwriter::Bytes& b, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A movie of `frames` frames; with `sound`, frame 2 starts a one-second tone.
std::vector<std::uint8_t> Movie(int frames, bool sound) {
  swfwriter::TagStream t;
  if (sound) {
    swfwriter::Bytes def;
    Put(def, 1, 2);
    def.push_back(0x3E);  // uncompressed, 44 kHz, 16-bit, mono
    Put(def, 44100, 4);
    for (int i = 0; i < 44100; ++i) Put(def, static_cast<std::uint16_t>((i % 100) * 300 - 15000), 2);
    t.Tag(14, def);
  }
  for (int f = 1; f <= frames; ++f) {
    if (sound && f == 2) t.Tag(15, {1, 0, 0});
    t.ShowFrame();
  }
  swfwriter::MovieHeader h;
  h.frame_rate = 25;
  return swfwriter::WriteMovie(h, t);
}

}  // namespace

TEST(EngineSound, SilentMovieOpensNoWaveDevice) {
  std::unique_ptr<flashctl::MovieEngine> e = flashctl::CreateMovieEngine();
  std::string error;
  ASSERT_TRUE(e->Load(Movie(10, false), &error)) << error;
  for (int i = 0; i < 10; ++i) e->Advance();
  EXPECT_FALSE(e->WaitForSoundOutput(300));
}

TEST(EngineSound, FirstSoundOpensTheDeviceAndExitClosesIt) {
  std::unique_ptr<flashctl::MovieEngine> e = flashctl::CreateMovieEngine();
  std::string error;
  ASSERT_TRUE(e->Load(Movie(20, true), &error)) << error;
  e->Advance();  // frame 1: nothing to hear yet
  EXPECT_FALSE(e->SoundOutputOpen());
  const DWORD before = GetTickCount();
  e->Advance();  // frame 2 starts the sound
  const DWORD took = GetTickCount() - before;
  EXPECT_LT(took, 1000u) << "the frame waited for the device";
  ASSERT_TRUE(e->WaitForSoundOutput(10000)) << "no wave device: is the ALSA null device configured?";
  for (int i = 0; i < 10; ++i) e->Advance();
  e.reset();  // closes the device and ends its thread; a hang here fails the test by timeout
  SUCCEED();
}
