// The corpus movies' audio assertions (their test.toml), checked on the mix of an in-process
// run, and the mix of an MP3 event sound against the figures libmpg123 gives: run natively it
// checks our use of mpg123, cross-built and run under Wine the system's ACM decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sound_run.h"

using sound_test::MixRun;

namespace {

bool runCorpus(const std::string& name, int frames, MixRun& r) {
  std::vector<uint8_t> bytes;
  if (!sound_test::readFile(sound_test::corpusPath(name + "/test.swf"), bytes)) return false;
  return sound_test::runMovie(bytes, frames, r);
}

}  // namespace

TEST(CorpusAudio, AssertionsOfTheCorpusMovies) {
  struct Assertion {
    const char* movie;
    int frames;  // to run
    int from, to;
    double minPeak, maxPeak;
  };
  const Assertion cases[] = {
      {"avm1/sound_start_stop", 5, 3, 4, 0.6, 1.0},
      {"avm1/sound_start_stop", 5, 1, 2, 0.0, 0.0},
      {"avm1/sound_start_stop", 5, 5, 5, 0.0, 0.0},
      {"audio/stream_incomplete_loop", 120, 1, 70, 0.75, 1.0},
      {"audio/stream_incomplete_loop", 120, 75, 85, 0.0, 0.0},
      {"audio/g711_event_alaw", 2, 1, 2, 0.5, 1.0},
  };
  for (const Assertion& a : cases) {
    MixRun r;
    if (!runCorpus(a.movie, a.frames, r)) GTEST_SKIP() << "corpus not found";
    const double peak = r.peak(a.from, a.to);
    EXPECT_GE(peak, a.minPeak) << a.movie << " frames " << a.from << ".." << a.to;
    EXPECT_LE(peak, a.maxPeak) << a.movie << " frames " << a.from << ".." << a.to;
  }
}

TEST(CorpusAudio, Mp3EventSoundMixesAsLibmpg123DecodesIt) {
  MixRun r;
  if (!runCorpus("avm1/sound_start_stop", 4, r)) GTEST_SKIP() << "corpus not found";
  // RMS of each tenth of frames 3 and 4 (one second each) of the native build's mix.
  const double expected[] = {
#include "sound_start_stop_rms.inc"
  };
  size_t i = 0;
  for (int f = 3; f <= 4; ++f) {
    const std::vector<int16_t>& s = r.frames[size_t(f - 1)];
    const size_t part = s.size() / 10;
    for (size_t k = 0; k < 10; ++k, ++i) {
      double sum = 0;
      for (size_t j = k * part; j < (k + 1) * part; ++j) sum += double(s[j]) * s[j];
      const double rms = std::sqrt(sum / double(part));
      if (getenv("SOUND_TEST_PRINT")) std::printf("%.1f,\n", rms);
      ASSERT_LT(i, sizeof expected / sizeof expected[0]);
      EXPECT_NEAR(rms, expected[i], std::max(expected[i], 300.0) * 0.03) << "frame " << f << " part " << k;
    }
  }
}
