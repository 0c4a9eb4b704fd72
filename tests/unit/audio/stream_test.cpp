#include <gtest/gtest.h>

#include "audio/frame_clock.h"
#include "audio/mixer.h"
#include "audio/stream_decoder.h"
#include "test_support.h"

using namespace audio;

namespace {

StreamHead pcmHead(uint8_t rateCode = 3, bool stereo = false) {
  StreamHead h;
  h.format = 3;
  h.rateCode = rateCode;
  h.is16Bit = true;
  h.stereo = stereo;
  h.samplesPerBlock = 1838;
  return h;
}

std::vector<uint8_t> pcmBlock(size_t frames, int16_t first, int channels = 1) {
  std::vector<uint8_t> b;
  for (size_t i = 0; i < frames * size_t(channels); ++i) {
    int16_t v = int16_t(first + int(i));
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(uint16_t(v) >> 8));
  }
  return b;
}

std::vector<int16_t> render(Mixer& m, size_t frames) {
  std::vector<int16_t> out(frames * 2);
  m.render(out.data(), frames);
  return out;
}

}  // namespace

TEST(Stream, PlaysBlocksInOrderAndWaitsWhenStarved) {
  Mixer m;
  VoiceId s = m.startStream(pcmHead());
  auto b1 = pcmBlock(100, 0), b2 = pcmBlock(100, 100);
  m.feedStream(s, b1.data(), b1.size(), 1);
  StreamStatus st = m.streamStatus(s);
  EXPECT_TRUE(st.active);
  EXPECT_EQ(st.bufferedFrames44, 100u);
  EXPECT_EQ(st.playingTag, 1);

  auto out = render(m, 150);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(out[2 * i], i);
  for (int i = 100; i < 150; ++i) ASSERT_EQ(out[2 * i], 0);
  st = m.streamStatus(s);
  EXPECT_TRUE(st.starved);
  EXPECT_EQ(st.playedFrames44, 100u);
  EXPECT_EQ(st.bufferedFrames44, 0u);

  m.feedStream(s, b2.data(), b2.size(), 2);
  out = render(m, 50);
  for (int i = 0; i < 50; ++i) ASSERT_EQ(out[2 * i], 100 + i);  // resumes where it stopped
  st = m.streamStatus(s);
  EXPECT_FALSE(st.starved);
  EXPECT_EQ(st.playingTag, 2);
  EXPECT_EQ(st.bufferedFrames44, 50u);

  m.endStream(s);
  out = render(m, 60);
  EXPECT_EQ(out[2 * 49], 199);
  EXPECT_EQ(out[2 * 50], 0);
  EXPECT_FALSE(m.streamStatus(s).active);
  EXPECT_TRUE(m.takeCompleted().empty());  // streams have no onSoundComplete
}

// A headless run: every timeline frame feeds its block and renders its share of samples. The
// movie's blocks may fall short of a frame's share by a few samples; that costs a few samples of
// silence once, at the start, and the stream then plays on without a gap and without drifting.
TEST(Stream, HeadlessTimelineStaysInStepWithItsSound) {
  for (uint8_t rateCode : {0, 1, 3}) {
    const double rate = sampleRateForCode(rateCode);
    Mixer m;
    VoiceId s = m.startStream(pcmHead(rateCode));
    FrameClock clock(0x1800);  // 24 fps
    uint64_t fed = 0;
    uint64_t silent = 0;
    for (int frame = 1; frame <= 240; ++frame) {
      uint64_t want = uint64_t(double(frame) * rate / 24);  // the movie's cumulative frames
      auto block = pcmBlock(size_t(want - fed), 1000);
      fed = want;
      m.feedStream(s, block.data(), block.size(), frame);
      std::vector<int16_t> out = render(m, clock.next());
      for (size_t i = 0; i < out.size(); i += 2) silent += out[i] == 0;
      StreamStatus st = m.streamStatus(s);
      ASSERT_EQ(st.playingTag, frame) << rate;
      ASSERT_LT(st.bufferedFrames44, 16u) << frame;
    }
    EXPECT_LE(silent, 8u) << rate;
  }
}

TEST(Stream, StereoLowRateStreamUpsamplesBothChannels) {
  Mixer m;
  VoiceId s = m.startStream(pcmHead(0, true));  // 5,512.5 Hz stereo
  std::vector<uint8_t> block;
  for (int i = 0; i < 50; ++i)
    for (int16_t v : {int16_t(3000), int16_t(-3000)}) {
      block.push_back(uint8_t(v));
      block.push_back(uint8_t(uint16_t(v) >> 8));
    }
  m.feedStream(s, block.data(), block.size(), 0);
  m.endStream(s);
  auto out = render(m, 420);
  for (int i = 0; i < 400; ++i) {
    ASSERT_EQ(out[2 * i], 3000) << i;
    ASSERT_EQ(out[2 * i + 1], -3000) << i;
  }
  EXPECT_EQ(out[2 * 400], 0);
}

TEST(Stream, UnconsumedStreamsStayBounded) {
  Mixer m;
  VoiceId s = m.startStream(pcmHead());
  auto block = pcmBlock(44100, 0);
  for (int i = 0; i < 40; ++i) m.feedStream(s, block.data(), block.size(), i);
  StreamStatus st = m.streamStatus(s);
  EXPECT_LE(st.bufferedFrames44, 30u * 44100);
  EXPECT_GE(st.playingTag, 9);
}

TEST(Stream, AdpcmBlocksEachCarryTheirOwnHeader) {
  std::vector<int16_t> signal = audio_test::sine(1000, 200, 22050, 9000);
  std::vector<int16_t> expected;
  auto block = audio_test::encodeAdpcm(signal, 1, 4, &expected);
  StreamHead h;
  h.format = 1;
  h.rateCode = 2;
  h.samplesPerBlock = 1000;  // the block's padding bits are no samples
  StreamDecoder d(h);
  std::vector<int16_t> out;
  d.decodeBlock(block.data(), block.size(), out);
  d.decodeBlock(block.data(), block.size(), out);
  std::vector<int16_t> once = expected;
  expected.insert(expected.end(), once.begin(), once.end());
  EXPECT_EQ(out, expected);
}

TEST(Stream, Mp3BlocksSkipTheFirstSeekAndSpanFramesAcrossBlocks) {
  StreamHead h;
  h.format = 2;
  h.rateCode = 3;
  h.samplesPerBlock = 1152;
  StreamDecoder d(h);
  auto frame = audio_test::silentMp3Frame();
  // Block 1: sample count, seek 300, one frame and the first half of the next.
  std::vector<uint8_t> b1 = {0x80, 0x04, 0x2c, 0x01};
  b1.insert(b1.end(), frame.begin(), frame.end());
  b1.insert(b1.end(), frame.begin(), frame.begin() + 200);
  std::vector<uint8_t> b2 = {0x80, 0x04, 0x2c, 0x01};  // its seek is not applied
  b2.insert(b2.end(), frame.begin() + 200, frame.end());
  b2.insert(b2.end(), frame.begin(), frame.end());
  std::vector<int16_t> out;
  d.decodeBlock(b1.data(), b1.size(), out);
  d.decodeBlock(b2.data(), b2.size(), out);
  std::vector<uint8_t> b3 = {0, 0, 0, 0};  // no frames
  d.decodeBlock(b3.data(), b3.size(), out);
  // All three frames are complete; the decoder may still hold the last one back.
  EXPECT_GE(out.size(), 2u * 1152 - 300);
  EXPECT_LE(out.size(), 3u * 1152 - 300);
  EXPECT_EQ(d.sampleRate(), 44100);
}

TEST(Stream, UndecodableStreamsKeepTheirTimingInSilence) {
  StreamHead h;
  h.format = 6;  // Nellymoser
  h.rateCode = 1;
  h.samplesPerBlock = 459;
  Mixer m;
  VoiceId s = m.startStream(h);
  std::vector<uint8_t> block(64, 0x33);
  m.feedStream(s, block.data(), block.size(), 1);
  EXPECT_EQ(m.streamStatus(s).bufferedFrames44, 459u * 4);
}
