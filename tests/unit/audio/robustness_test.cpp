/*
 * Feeds seeded random bytes through both sound paths, 300 rounds long. Each round decodes a whole
 * SoundDefinition and checks its size limits, then sends the same bytes as stream blocks to a
 * fresh Mixer and plays the decoded sound with random loop, in and out points and envelope. The
 * mixer half has no expectations of its own; it passes by finishing.
 */
#include <gtest/gtest.h>

#include <random>

#include "audio/mixer.h"
#include "audio/audio_log.h"
#include "audio/sound_decoder.h"
#include "audio/stream_decoder.h"
#include "test_support.h"

using namespace audio;

// Movies are untrusted: random data in every format must decode to bounded output, never crash.
TEST(Robustness, RandomDataInEveryFormat) {
  setLogSink(nullptr);
  // The fixed seed makes each run draw the same sequence, so a failing round can be repeated.
  std::mt19937 rng(1234);
  for (int round = 0; round < 300; ++round) {
    SoundDefinition d;
    d.format = uint8_t(rng() % 16);
    d.rateCode = uint8_t(rng() % 4);
    d.is16Bit = rng() & 1;
    d.stereo = rng() & 1;
    d.sampleCount = rng() % 3 == 0 ? 0xffffffffu : rng() % 100000;
    d.data.resize(rng() % 3000);
    for (auto& b : d.data) b = uint8_t(rng());
    if (round % 5 == 0 && d.data.size() > 10) {  // plausible MP3 headers in the noise
      auto f = audio_test::silentMp3Frame();
      std::copy(f.begin(), f.begin() + 4, d.data.begin() + 2);
    }
    SoundHandle s = decodeSound(d);
    ASSERT_TRUE(s);
    // The constant covers tiny inputs: empty data may still give 4608 samples, which equals the
    // 1152 * 4 frames allowed below.
    EXPECT_LE(s->samples.size(), size_t(d.data.size()) * 200 + 4608);
    EXPECT_LE(s->frames, std::max<uint64_t>(d.data.size() * 100, 1152 * 4));

    StreamHead h;
    h.format = d.format;
    h.rateCode = d.rateCode;
    h.is16Bit = d.is16Bit;
    h.stereo = d.stereo;
    h.samplesPerBlock = uint16_t(rng());
    Mixer m;
    VoiceId v = m.startStream(h);
    m.feedStream(v, d.data.data(), d.data.size(), 0);
    m.feedStream(v, d.data.data(), d.data.size() / 2, 1);
    std::vector<int16_t> out(2 * 2048);
    m.render(out.data(), 2048);
    SoundInfo info;
    info.loopCount = uint16_t(rng());
    info.hasInPoint = rng() & 1;
    info.inPoint44 = rng();
    info.hasOutPoint = rng() & 1;
    info.outPoint44 = rng();
    info.envelope.push_back({uint32_t(rng()), uint16_t(rng()), uint16_t(rng())});
    info.envelope.push_back({uint32_t(rng()), uint16_t(rng()), uint16_t(rng())});
    m.startSound(s, info);
    m.render(out.data(), 2048);
  }
  resetLogSink();
}
