/*
 * Pins down how raw sound bytes become 16-bit samples, first through the bare codec functions and
 * then through decodeSound on a filled SoundDefinition. The codec cases give exact bytes and the
 * samples they must yield. The decoder cases check what surrounds the samples: rate, channels,
 * frame count, duration, and silence with a log line for formats that yield no samples.
 */
#include <gtest/gtest.h>

#include "audio/pcm_codec.h"
#include "audio/audio_log.h"
#include "audio/sound_decoder.h"

using namespace audio;

TEST(PcmCodec, SixteenBitIsLittleEndianSigned) {
  const uint8_t bytes[] = {0x34, 0x12, 0xff, 0xff, 0x00, 0x80, 0xff, 0x7f, 0x55};  // odd byte left over
  std::vector<int16_t> out;
  // Nine bytes make four whole samples; the ninth is dropped and not counted.
  EXPECT_EQ(decodeUncompressed(bytes, sizeof bytes, true, 1, 100, out), 4u);
  EXPECT_EQ(out, (std::vector<int16_t>{0x1234, -1, -32768, 32767}));
}

TEST(PcmCodec, EightBitIsUnsignedAroundMidScale) {
  const uint8_t bytes[] = {0, 128, 255, 64};
  std::vector<int16_t> out;
  // Each byte maps to (b - 128) * 256, so 255 gives 32512 rather than 32767, and 64 gives -16384.
  decodeUncompressed(bytes, sizeof bytes, false, 1, 100, out);
  EXPECT_EQ(out, (std::vector<int16_t>{-32768, 0, 32512, -16384}));
}

TEST(PcmCodec, StereoCountsFramesAndHonoursTheLimit) {
  const uint8_t bytes[] = {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0};
  std::vector<int16_t> out;
  // The limit counts frames, not values: two stereo frames are four samples, and the third frame
  // in the data stays unread.
  EXPECT_EQ(decodeUncompressed(bytes, sizeof bytes, true, 2, 2, out), 2u);
  EXPECT_EQ(out, (std::vector<int16_t>{1, 2, 3, 4}));
}

TEST(PcmCodec, G711MatchesTheStandardTables) {
  const std::pair<uint8_t, int16_t> aLaw[] = {{0xd5, 8},      {0x55, -8},   {0xaa, 32256}, {0x2a, -32256},
                                              {0x80, 5504},   {0x00, -5504}, {0xff, 848},  {0x7f, -848}};
  for (auto [code, value] : aLaw) EXPECT_EQ(aLawToLinear(code), value) << int(code);
  const std::pair<uint8_t, int16_t> muLaw[] = {{0x00, -32124}, {0x80, 32124}, {0xff, 0},
                                               {0x7f, 0},      {0x7e, -8},    {0xfe, 8}};
  for (auto [code, value] : muLaw) EXPECT_EQ(muLawToLinear(code), value) << int(code);
}

TEST(SoundDecoder, UncompressedSoundKeepsRateChannelsAndDeclaredLength) {
  SoundDefinition d;
  d.format = 3;
  d.rateCode = 0;
  d.is16Bit = true;
  d.stereo = true;
  d.sampleCount = 2;  // the data holds 3 frames; the declared count wins
  d.data = {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0};
  SoundHandle s = decodeSound(d);
  EXPECT_EQ(s->sampleRate, 5512.5);
  EXPECT_EQ(s->channels, 2);
  EXPECT_EQ(s->frames, 2u);
  EXPECT_EQ(s->samples, (std::vector<int16_t>{1, 2, 3, 4}));
}

TEST(SoundDecoder, DurationRoundsToTheNearestMillisecond) {
  // At 11,025 Hz, 16008 frames last 1451.97 ms and must round up to 1452, while 10000 frames last
  // 907.03 ms and round down.
  struct Case { uint32_t frames; uint8_t rate; uint32_t ms; };
  // Values the reference player reports as Sound.duration for corpus sounds.
  const Case cases[] = {{16008, 1, 1452}, {10000, 1, 907}, {47232, 3, 1071}, {0, 3, 0}};
  for (const Case& c : cases) {
    PcmSound s;
    s.sampleRate = sampleRateForCode(c.rate);
    s.frames = c.frames;
    EXPECT_EQ(s.durationMs(), c.ms) << c.frames;
  }
}

TEST(SoundDecoder, UndecodableFormatsAreSilentWithALogLine) {
  std::vector<std::string> lines;
  setLogSink([&](const std::string& l) { lines.push_back(l); });
  for (uint8_t format : {4, 5, 6, 11, 9}) {
    SoundDefinition d;
    d.format = format;
    d.rateCode = 1;
    d.sampleCount = 1000;
    d.data.assign(10, 0x5a);  // 10 bytes cannot justify 1,000 samples: 160 at most
    SoundHandle s = decodeSound(d);
    EXPECT_TRUE(s->samples.empty());
    EXPECT_EQ(s->frames, 160u) << int(format);
  }
  // The sink holds a reference to the local lines, so it has to go before the ASSERT below can
  // leave the test early.
  resetLogSink();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_NE(lines[0].find("Nellymoser"), std::string::npos);
  EXPECT_NE(lines[3].find("Speex"), std::string::npos);
}
