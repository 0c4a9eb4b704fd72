#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "audio/mp3_frames.h"
#include "audio/mp3_stream.h"
#include "audio/sound_decoder.h"
#include "test_support.h"

using namespace audio;

TEST(Mp3Frames, HeadersGiveFormatAndFrameLength) {
  struct Case {
    uint8_t bytes[4];
    int version, kbps, rate, channels, samples;
    size_t length;
  };
  const Case cases[] = {
      {{0xff, 0xfb, 0x40, 0xc0}, 10, 56, 44100, 1, 1152, 182},   // corpus event sound
      {{0xff, 0xe3, 0x20, 0xc0}, 25, 16, 11025, 1, 576, 104},    // MPEG-2.5 at 11 kHz
      {{0xff, 0xfb, 0x92, 0x00}, 10, 128, 44100, 2, 1152, 418},  // padded
      {{0xff, 0xf3, 0x84, 0x40}, 20, 64, 24000, 2, 576, 192},
      {{0xff, 0xfa, 0xe0, 0x00}, 10, 320, 44100, 2, 1152, 1044}, // with CRC
  };
  for (const Case& c : cases) {
    Mp3Header h;
    ASSERT_TRUE(parseMp3Header(c.bytes, 4, h)) << int(c.bytes[2]);
    EXPECT_EQ(h.version, c.version);
    EXPECT_EQ(h.bitrateKbps, c.kbps);
    EXPECT_EQ(h.sampleRate, c.rate);
    EXPECT_EQ(h.channels, c.channels);
    EXPECT_EQ(h.samplesPerFrame, c.samples);
    EXPECT_EQ(h.frameBytes, c.length);
  }
  const uint8_t bad[][4] = {
      {0xff, 0xfd, 0x90, 0x00},  // layer I
      {0xff, 0xfb, 0x00, 0x00},  // free format
      {0xff, 0xfb, 0xf0, 0x00},  // bad bitrate
      {0xff, 0xfb, 0x9c, 0x00},  // reserved rate
      {0xff, 0xeb, 0x90, 0x00},  // reserved version
      {0xfe, 0xfb, 0x90, 0x00},  // no sync
  };
  for (const auto& b : bad) {
    Mp3Header h;
    EXPECT_FALSE(parseMp3Header(b, 4, h));
  }
}

TEST(Mp3Frames, SplitterFindsWholeFramesAcrossAnyCut) {
  std::vector<uint8_t> stream = {0x12, 0x34, 0xff};  // garbage before the first frame
  for (int i = 0; i < 3; ++i) {
    auto f = audio_test::silentMp3Frame(i == 1);
    f[100] = uint8_t(i + 1);  // mark each frame
    stream.insert(stream.end(), f.begin(), f.end());
  }
  for (size_t cut : {size_t(1), size_t(7), size_t(416), size_t(417), size_t(500), stream.size()}) {
    Mp3FrameSplitter splitter;
    std::vector<int> marks;
    std::vector<int> channels;
    for (size_t at = 0; at < stream.size(); at += cut)
      splitter.feed(stream.data() + at, std::min(cut, stream.size() - at),
                    [&](const uint8_t* frame, const Mp3Header& h) {
                      EXPECT_EQ(h.frameBytes, 417u);
                      marks.push_back(frame[100]);
                      channels.push_back(h.channels);
                    });
    // The last frame needs no following header to be complete.
    EXPECT_EQ(marks, (std::vector<int>{1, 2, 3})) << "cut " << cut;
    EXPECT_EQ(channels, (std::vector<int>{1, 2, 1})) << "cut " << cut;
  }
}

TEST(Mp3Frames, Id3AndInfoFrames) {
  std::vector<uint8_t> id3 = {'I', 'D', '3', 4, 0, 0, 0, 0, 1, 5};
  EXPECT_EQ(id3v2Length(id3.data(), 1000), 10u + 128 + 5);
  EXPECT_EQ(id3v2Length(id3.data(), 50), 50u);  // never past the data
  id3[8] = 0x80;  // not a sync-safe size
  EXPECT_EQ(id3v2Length(id3.data(), 1000), 0u);

  auto frame = audio_test::silentMp3Frame();
  Mp3Header h;
  ASSERT_TRUE(parseMp3Header(frame.data(), frame.size(), h));
  EXPECT_FALSE(isInfoFrame(frame.data(), h));
  std::memcpy(&frame[4 + 17], "Xing", 4);
  EXPECT_TRUE(isInfoFrame(frame.data(), h));
}

namespace {

std::vector<uint8_t> silentFrames(int count) {
  std::vector<uint8_t> out;
  for (int i = 0; i < count; ++i) {
    auto f = audio_test::silentMp3Frame();
    out.insert(out.end(), f.begin(), f.end());
  }
  return out;
}

}  // namespace

TEST(Mp3Decode, EventSoundSkipsSeekSamplesAndKeepsTheDeclaredCount) {
  struct Case { int16_t seek; uint32_t declared; uint64_t frames; };
  const Case cases[] = {
      {0, 5760, 5760},     // five whole frames
      {576, 4000, 4000},   // skipped and trimmed
      {1000, 0, 4760},     // no declared count: all that is left
      {2000, 5000, 3760},  // declared more than the frames hold
      {-5, 100, 100},      // a negative seek skips nothing
  };
  for (const Case& c : cases) {
    SoundDefinition d;
    d.format = 2;
    d.rateCode = 3;
    d.sampleCount = c.declared;
    d.data = {uint8_t(c.seek), uint8_t(uint16_t(c.seek) >> 8)};
    auto frames = silentFrames(5);
    d.data.insert(d.data.end(), frames.begin(), frames.end());
    SoundHandle s = decodeSound(d);
    EXPECT_EQ(s->frames, c.frames) << c.seek << " " << c.declared;
    EXPECT_EQ(s->channels, 1);
    EXPECT_EQ(s->sampleRate, 44100);
    for (int16_t v : s->samples) ASSERT_LE(std::abs(v), 4);  // some decoders dither
  }
}

TEST(Mp3Decode, OneLoneFrameStillDecodes) {
  auto frame = audio_test::silentMp3Frame(true);
  SoundHandle s = decodeMp3File(frame.data(), frame.size());
  EXPECT_EQ(s->frames, 1152u);
  EXPECT_EQ(s->channels, 2);
}

TEST(Mp3Decode, FileSkipsId3AndTheInfoFrame) {
  std::vector<uint8_t> file = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20};
  file.resize(30, 0xff);  // tag body: bytes that look like sync must be skipped with it
  auto info = audio_test::silentMp3Frame();
  std::memcpy(&info[4 + 17], "Info", 4);
  file.insert(file.end(), info.begin(), info.end());
  auto frames = silentFrames(3);
  file.insert(file.end(), frames.begin(), frames.end());
  SoundHandle s = decodeMp3File(file.data(), file.size());
  EXPECT_EQ(s->frames, 3u * 1152);
}

// Loudness and zero crossings (between samples of magnitude 64 or more) per 1,152-sample block of the corpus' sound.mp3 as libmpg123
// decodes it. Run natively it checks our use of mpg123; cross-built and run under Wine it
// checks the ACM decoder against the same figures.
TEST(Mp3Decode, CorpusFileMatchesTheReferenceDecode) {
  std::vector<uint8_t> file;
  if (!audio_test::readFile(audio_test::corpusPath("avm1/sound_start_stop/sound.mp3"), file))
    GTEST_SKIP() << "corpus not found";
  SoundHandle s = decodeMp3File(file.data(), file.size());
  ASSERT_EQ(s->channels, 1);
  ASSERT_EQ(s->sampleRate, 44100);
  struct Block { double rms; int crossings; };
  const Block expected[] = {
#include "sound_mp3_blocks.inc"
  };
  const size_t blocks = sizeof expected / sizeof expected[0];
  ASSERT_GE(s->frames, blocks * 1152);
  ASSERT_LE(s->frames, blocks * 1152 + 2304);
  // A decoder may lag by up to a frame: take the best alignment within one.
  double best = 1e9;
  int bestLag = -1;
  std::string detail;
  for (int lag = 0; lag <= 1152 && size_t(lag) + blocks * 1152 <= s->samples.size(); ++lag) {
    double worst = 0;
    std::string why;
    for (size_t b = 0; b < blocks && worst < best; ++b) {
      const int16_t* p = &s->samples[size_t(lag) + b * 1152];
      double sum = 0;
      int crossings = 0, sign = 0;
      for (size_t i = 0; i < 1152; ++i) {
        sum += double(p[i]) * p[i];
        if (std::abs(p[i]) >= 64) {  // dither around silence is no crossing
          int s = p[i] > 0 ? 1 : -1;
          crossings += sign && s != sign;
          sign = s;
        }
      }
      double rms = std::sqrt(sum / 1152);
      double error = std::fabs(rms - expected[b].rms) / std::max(expected[b].rms, 300.0);
      if (std::abs(crossings - expected[b].crossings) > 2) error = 1.0;
      if (error > worst) {
        worst = error;
        why = "block " + std::to_string(b) + ": rms " + std::to_string(rms) + " crossings " +
              std::to_string(crossings);
      }
    }
    if (worst < best) {
      best = worst;
      bestLag = lag;
      detail = why;
    }
    if (best < 0.01) break;
  }
  EXPECT_LT(best, 0.05) << "at lag " << bestLag << ", " << detail;
}
