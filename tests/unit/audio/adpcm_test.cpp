#include <gtest/gtest.h>

#include <cmath>

#include "audio/adpcm_codec.h"
#include "audio/sound_decoder.h"
#include "test_support.h"

using namespace audio;
using audio_test::BitWriter;

namespace {

std::vector<uint8_t> packet(int bits, int initial, int index, const std::vector<uint32_t>& codes) {
  BitWriter w;
  w.put(uint32_t(bits - 2), 2);
  w.put(uint16_t(int16_t(initial)), 16);
  w.put(uint32_t(index), 6);
  for (uint32_t c : codes) w.put(c, bits);
  return w.bytes();
}

std::vector<int16_t> decode(const std::vector<uint8_t>& data, int channels, uint64_t limit = UINT64_MAX) {
  std::vector<int16_t> out;
  decodeAdpcm(data.data(), data.size(), channels, limit, out);
  return out;
}

}  // namespace

// Values worked out by hand from the step table and index tables.
TEST(Adpcm, HandMadePacketsDecodeToKnownSamples) {
  struct Case {
    int bits, initial, index;
    std::vector<uint32_t> codes;
    std::vector<int16_t> expected;
  };
  const Case cases[] = {
      // 4 bits: +7 steps up, -7 down, +0 and -0 still move by step/8.
      {4, 1000, 0, {7, 15, 0, 8}, {1000, 1011, 981, 985, 982}},
      // 2 bits at the largest index a header holds: clamps at both ends of the 16-bit range.
      {2, 30000, 63, {1, 3, 2, 0}, {30000, 32767, 27277, 25063, 27076}},
      {2, -30000, 63, {3}, {-30000, -32768}},
      // 5 bits: the largest magnitude jumps the index by 16.
      {5, 0, 10, {15, 15}, {0, 35, 205}},
      // 3 bits.
      {3, -200, 20, {3, 7, 4}, {-200, -113, -240, -266}},
  };
  for (const Case& c : cases) {
    std::vector<int16_t> got = decode(packet(c.bits, c.initial, c.index, c.codes), 1);
    got.resize(std::min(got.size(), c.expected.size()));
    EXPECT_EQ(got, c.expected) << c.bits << " bits";
  }
}

TEST(Adpcm, EncodedSignalsRoundTripAtEveryCodeSize) {
  for (int channels : {1, 2}) {
    // 10,000 frames: two full packets and a short third one.
    std::vector<int16_t> signal = audio_test::sine(10000, 440, 22050, 12000, channels);
    for (int bits = 2; bits <= 5; ++bits) {
      std::vector<int16_t> expected;
      std::vector<uint8_t> data = audio_test::encodeAdpcm(signal, channels, bits, &expected);
      std::vector<int16_t> got = decode(data, channels, 10000);
      ASSERT_EQ(got.size(), signal.size()) << bits << " bits, " << channels << " channels";
      EXPECT_EQ(got, expected) << bits << " bits, " << channels << " channels";
      // And the decode follows the signal: error energy falls with every added bit.
      double err = 0, sig = 0;
      for (size_t i = 0; i < got.size(); ++i) {
        err += double(got[i] - signal[i]) * (got[i] - signal[i]);
        sig += double(signal[i]) * signal[i];
      }
      double snr = 10 * std::log10(sig / std::max(err, 1.0));
      EXPECT_GT(snr, 4.0 + 6.0 * (bits - 2)) << bits << " bits";
    }
  }
}

TEST(Adpcm, PacketHeadersRestartTheState) {
  // Packet 2 starts at 4,096: its stored sample must come out exactly, whatever came before.
  std::vector<int16_t> signal(4100, 0);
  for (size_t i = 4096; i < signal.size(); ++i) signal[i] = -20000;
  std::vector<int16_t> expected;
  std::vector<uint8_t> data = audio_test::encodeAdpcm(signal, 1, 4, &expected);
  std::vector<int16_t> got = decode(data, 1);
  ASSERT_GE(got.size(), 4097u);
  EXPECT_EQ(got[4096], -20000);
}

TEST(Adpcm, TruncatedDataGivesWhatItHolds) {
  std::vector<int16_t> signal = audio_test::sine(5000, 300, 11025, 8000);
  std::vector<int16_t> expected;
  std::vector<uint8_t> data = audio_test::encodeAdpcm(signal, 1, 3, &expected);
  data.resize(1000);  // 8,000 bits: 2 + 22 header bits, then 3-bit codes
  std::vector<int16_t> got = decode(data, 1);
  ASSERT_EQ(got.size(), 1u + (8000 - 24) / 3);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin()));
}

TEST(Adpcm, SoundDefinitionUsesIt) {
  std::vector<int16_t> signal = audio_test::sine(3000, 1000, 44100, 10000, 2);
  std::vector<int16_t> expected;
  SoundDefinition d;
  d.format = 1;
  d.rateCode = 3;
  d.stereo = true;
  d.sampleCount = 3000;
  d.data = audio_test::encodeAdpcm(signal, 2, 4, &expected);
  SoundHandle s = decodeSound(d);
  EXPECT_EQ(s->frames, 3000u);
  EXPECT_EQ(s->samples, expected);
}
