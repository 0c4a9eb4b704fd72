// The corpus movie audio/stream_incomplete_loop, played as a timeline would: its sprite's
// SoundStreamBlocks fed frame by frame, the mix rendered per frame at virtual time, and the
// movie's audio assertions (test.toml) checked on the result. The few tag fields needed are
// read here directly, so that the test depends on no other part of the player.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "audio/frame_clock.h"
#include "audio/mixer.h"
#include "test_support.h"

using namespace audio;

namespace {

struct Movie {
  uint16_t frameRate88 = 0;
  int movieFrames = 0;  // the main timeline's
  StreamHead head;
  bool hasHead = false;
  std::map<int, std::vector<uint8_t>> blocks;  // sprite frame (1-based) -> block bytes
};

uint32_t le(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

bool load(const std::string& path, Movie& movie) {
  std::vector<uint8_t> file;
  if (!audio_test::readFile(path, file) || file.size() < 8 || file[0] != 'C') return false;
  uLongf size = le(&file[4], 4);
  std::vector<uint8_t> d(size);
  std::copy(file.begin(), file.begin() + 8, d.begin());
  uLongf body = size - 8;
  if (uncompress(d.data() + 8, &body, file.data() + 8, uLong(file.size() - 8)) != Z_OK) return false;
  size_t pos = 8 + (5 + 4 * (d[8] >> 3) + 7) / 8;
  movie.frameRate88 = uint16_t(le(&d[pos], 2));
  movie.movieFrames = int(le(&d[pos + 2], 2));
  pos += 4;
  // Top-level tags until the first sprite; then the sprite's own tags.
  size_t end = d.size();
  int frame = 1;
  bool inSprite = false;
  while (pos + 2 <= end) {
    uint32_t h = le(&d[pos], 2);
    pos += 2;
    uint32_t code = h >> 6, len = h & 63;
    if (len == 63) {
      len = le(&d[pos], 4);
      pos += 4;
    }
    if (pos + len > end) return false;
    const uint8_t* t = &d[pos];
    if (!inSprite && code == 39) {
      end = pos + len;
      pos += 4;
      inSprite = true;
      continue;
    }
    if (inSprite && code == 18) {
      movie.head.format = t[1] >> 4;
      movie.head.rateCode = (t[1] >> 2) & 3;
      movie.head.is16Bit = (t[1] >> 1) & 1;
      movie.head.stereo = t[1] & 1;
      movie.head.samplesPerBlock = uint16_t(le(t + 2, 2));
      movie.hasHead = true;
    }
    if (inSprite && code == 19) movie.blocks[frame].assign(t, t + len);
    if (inSprite && code == 1) ++frame;
    if (inSprite && code == 0) break;
    pos += len;
  }
  return movie.hasHead && movie.movieFrames > 0;
}

}  // namespace

TEST(CorpusStream, IncompleteStreamIsSilentAfterItsEndAndRestartsWithTheLoop) {
  Movie movie;
  if (!load(audio_test::corpusPath("audio/stream_incomplete_loop/test.swf"), movie))
    GTEST_SKIP() << "corpus movie not found";
  ASSERT_EQ(movie.movieFrames, 90);
  ASSERT_EQ(movie.blocks.size(), 72u);

  Mixer mixer;
  FrameClock clock(movie.frameRate88);
  VoiceId stream = 0;
  std::vector<double> peak;  // per tick, 0..1
  for (int tick = 1; tick <= 120; ++tick) {
    // The reference player restarts the sprite's stream when the movie loops to its first frame.
    int frame = (tick - 1) % movie.movieFrames + 1;
    if (frame == 1) {
      mixer.stopVoice(stream);
      stream = mixer.startStream(movie.head);
    }
    auto b = movie.blocks.find(frame);
    if (b != movie.blocks.end()) mixer.feedStream(stream, b->second.data(), b->second.size(), frame);
    std::vector<int16_t> out(clock.next() * 2);
    mixer.render(out.data(), out.size() / 2);
    int m = 0;
    for (int16_t v : out) m = std::max(m, std::abs(int(v)));
    peak.push_back(m / 32768.0);
    if (frame <= 72) EXPECT_EQ(mixer.streamStatus(stream).playingTag, frame) << tick;
  }
  auto maxOver = [&](int from, int to) {
    return *std::max_element(peak.begin() + (from - 1), peak.begin() + to);
  };
  EXPECT_GE(maxOver(1, 70), 0.75);   // [audio_assertions.start]
  EXPECT_EQ(maxOver(75, 85), 0.0);   // [audio_assertions.gap]
  EXPECT_GE(maxOver(95, 115), 0.75); // [audio_assertions.loop]
  for (int tick = 1; tick <= 72; ++tick) EXPECT_GT(peak[size_t(tick - 1)], 0.0) << tick;
}
