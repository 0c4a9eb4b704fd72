/*
 * Writes a three-frame file with WavWriter, reads it back whole and compares the header fields and
 * sample bytes at their fixed offsets. A second case checks that a failed open makes later writes
 * fail too.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "audio/wav_writer.h"
#include "test_support.h"

using namespace audio;

namespace {
// The top byte is widened before its shift, since a value of 0x80 or more would not fit a signed
// int there.
uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
}  // namespace

TEST(WavWriter, WritesAPlayableHeaderAndTheSamples) {
  const std::string path = testing::TempDir() + "audio_wav_writer_test.wav";
  {
    // The inner scope ends the writer's life before the file is read back.
    WavWriter w;
    ASSERT_TRUE(w.open(path));
    const int16_t a[] = {1, -1, 32767, -32768};
    const int16_t b[] = {0x1234, 0x5678};
    ASSERT_TRUE(w.write(a, 2));
    ASSERT_TRUE(w.write(b, 1));
    EXPECT_EQ(w.framesWritten(), 3u);
    ASSERT_TRUE(w.close());
  }
  std::vector<uint8_t> f;
  ASSERT_TRUE(audio_test::readFile(path, f));
  std::remove(path.c_str());
  ASSERT_EQ(f.size(), 44u + 12);
  EXPECT_EQ(std::memcmp(f.data(), "RIFF", 4), 0);
  // The RIFF size leaves out the first eight bytes: 56 - 8 = 48.
  EXPECT_EQ(le32(&f[4]), 36u + 12);
  EXPECT_EQ(std::memcmp(&f[8], "WAVEfmt ", 8), 0);
  EXPECT_EQ(le16(&f[20]), 1);      // PCM
  EXPECT_EQ(le16(&f[22]), 2);      // stereo
  EXPECT_EQ(le32(&f[24]), 44100u);
  // Bytes per second: 44100 frames of 4 bytes.
  EXPECT_EQ(le32(&f[28]), 176400u);
  EXPECT_EQ(le16(&f[32]), 4);
  EXPECT_EQ(le16(&f[34]), 16);
  EXPECT_EQ(std::memcmp(&f[36], "data", 4), 0);
  EXPECT_EQ(le32(&f[40]), 12u);
  const uint8_t samples[] = {1, 0, 0xff, 0xff, 0xff, 0x7f, 0, 0x80, 0x34, 0x12, 0x78, 0x56};
  EXPECT_EQ(std::memcmp(&f[44], samples, 12), 0);
}

TEST(WavWriter, FailsCleanlyOnAnUnwritablePath) {
  WavWriter w;
  EXPECT_FALSE(w.open(testing::TempDir() + "no/such/folder/x.wav"));
  const int16_t s[2] = {0, 0};
  EXPECT_FALSE(w.write(s, 1));
}
