/*
 * Checks the parsers that turn sound tag bodies into structs, on bodies built by hand. Each test
 * writes the raw bytes, hands pointer and length to one parser, and compares the fields that come
 * back. The bodies hold only what follows the tag header, so the length passed in is the parser's
 * only bound. Several bodies are cut short: some parsers must then report failure, others keep the
 * entries that were whole. Nothing is shared between tests but the byte builder.
 */
#include <gtest/gtest.h>

#include <vector>

#include "sound/sound_tags.h"

using namespace flash::sound;

namespace {
// Takes pairs of value and byte count and writes each value low byte first, so {900, 4} gives 84
// 03 00 00. Bits above the given count are dropped.
std::vector<uint8_t> le(std::initializer_list<std::pair<uint32_t, int>> fields) {
  std::vector<uint8_t> out;
  for (auto [v, n] : fields)
    for (int i = 0; i < n; ++i) out.push_back(uint8_t(v >> (8 * i)));
  return out;
}
}  // namespace

TEST(SoundTags, StartSoundInfoFields) {
  struct Case {
    const char* what;
    std::vector<uint8_t> body;
    bool ok;
    bool stop, noMultiple;
    bool hasIn;
    uint32_t in;
    bool hasOut;
    uint32_t out;
    // Stays 1 when the flags byte announces no loop field: a sound without one plays once.
    uint16_t loops;
    // Points actually stored. A count of 200 with bytes for a single 8-byte point still succeeds
    // and gives 1.
    size_t envelope;
  };
  // The flags byte decides which fields follow, and they are read in a fixed order. For example,
  // 0x14 is 0x10 (no multiple) plus 0x04 (a two-byte loop count), while 0x03 brings the in point
  // and then the out point, four bytes each.
  const Case cases[] = {
      {"plain", le({{7, 2}, {0, 1}}), true, false, false, false, 0, false, 0, 1, 0},
      {"stop", le({{7, 2}, {0x20, 1}}), true, true, false, false, 0, false, 0, 1, 0},
      {"no multiple, loops", le({{7, 2}, {0x14, 1}, {3, 2}}), true, false, true, false, 0, false, 0, 3, 0},
      {"in and out points", le({{7, 2}, {0x03, 1}, {100, 4}, {900, 4}}), true, false, false, true, 100, true, 900, 1, 0},
      {"envelope of two",
       le({{7, 2}, {0x08, 1}, {2, 1}, {0, 4}, {0, 2}, {32768, 2}, {44100, 4}, {32768, 2}, {0, 2}}),
       true, false, false, false, 0, false, 0, 1, 2},
      {"envelope claims more points than it holds", le({{7, 2}, {0x08, 1}, {200, 1}, {0, 4}, {1, 2}, {1, 2}}), true,
       false, false, false, 0, false, 0, 1, 1},
      {"truncated in point", le({{7, 2}, {0x01, 1}, {5, 2}}), false, false, false, true, 0, false, 0, 1, 0},
      {"no info byte", le({{7, 2}}), false, false, false, false, 0, false, 0, 1, 0},
  };
  for (const Case& c : cases) {
    uint16_t id = 0;
    audio::SoundInfo info;
    bool ok = parseStartSound(c.body.data(), c.body.size(), id, info);
    EXPECT_EQ(ok, c.ok) << c.what;
    // After a failed parse the fields are not compared, so the remaining columns of a failing row
    // have no effect.
    if (!ok || !c.ok) continue;
    EXPECT_EQ(id, 7) << c.what;
    EXPECT_EQ(info.syncStop, c.stop) << c.what;
    EXPECT_EQ(info.syncNoMultiple, c.noMultiple) << c.what;
    EXPECT_EQ(info.hasInPoint, c.hasIn) << c.what;
    EXPECT_EQ(info.inPoint44, c.in) << c.what;
    EXPECT_EQ(info.hasOutPoint, c.hasOut) << c.what;
    EXPECT_EQ(info.outPoint44, c.out) << c.what;
    EXPECT_EQ(info.loopCount, c.loops) << c.what;
    EXPECT_EQ(info.envelope.size(), c.envelope) << c.what;
  }
}

TEST(SoundTags, EnvelopePointsKeepTheirValues) {
  auto body = le({{1, 2}, {0x08, 1}, {2, 1}, {10, 4}, {100, 2}, {200, 2}, {44100, 4}, {32768, 2}, {0, 2}});
  uint16_t id;
  audio::SoundInfo info;
  ASSERT_TRUE(parseStartSound(body.data(), body.size(), id, info));
  ASSERT_EQ(info.envelope.size(), 2u);
  EXPECT_EQ(info.envelope[0].position44, 10u);
  EXPECT_EQ(info.envelope[0].leftLevel, 100);
  EXPECT_EQ(info.envelope[0].rightLevel, 200);
  EXPECT_EQ(info.envelope[1].position44, 44100u);
  EXPECT_EQ(info.envelope[1].leftLevel, 32768);
  EXPECT_EQ(info.envelope[1].rightLevel, 0);
}

TEST(SoundTags, StartSound2NamesItsClass) {
  // The class name ends at its zero byte and the flags byte comes straight after it; 0x04 then
  // announces the loop count 2, 0.
  std::vector<uint8_t> body = {'b', 'e', 'e', 'p', 0, 0x04, 2, 0};
  std::string name;
  audio::SoundInfo info;
  ASSERT_TRUE(parseStartSound2(body.data(), body.size(), name, info));
  EXPECT_EQ(name, "beep");
  EXPECT_EQ(info.loopCount, 2);
}

TEST(SoundTags, DefineSoundFormatFlags) {
  struct Case {
    uint8_t flags;
    uint8_t format, rate;
    bool is16, stereo;
  };
  // The flags byte holds the format in its high four bits, then two bits of rate, one for 16-bit
  // and one for stereo. 0x74 is 0111 01 0 0: format 7, rate 1, 8-bit, mono.
  const Case cases[] = {{0x3F, 3, 3, true, true}, {0x22, 2, 0, true, false}, {0x74, 7, 1, false, false},
                        {0x19, 1, 2, false, true}};
  for (const Case& c : cases) {
    auto body = le({{9, 2}, {c.flags, 1}, {1234, 4}, {0xAABB, 2}});
    uint16_t id = 0;
    audio::SoundDefinition d;
    ASSERT_TRUE(parseDefineSound(body.data(), body.size(), id, d)) << int(c.flags);
    EXPECT_EQ(id, 9);
    EXPECT_EQ(d.format, c.format) << int(c.flags);
    EXPECT_EQ(d.rateCode, c.rate) << int(c.flags);
    EXPECT_EQ(d.is16Bit, c.is16) << int(c.flags);
    EXPECT_EQ(d.stereo, c.stereo) << int(c.flags);
    EXPECT_EQ(d.sampleCount, 1234u);
    EXPECT_EQ(d.data, (std::vector<uint8_t>{0xBB, 0xAA}));
  }
  // Only two of the four sample count bytes are there, so the parse must fail.
  auto shortBody = le({{9, 2}, {0x3F, 1}, {12, 2}});
  uint16_t id;
  audio::SoundDefinition d;
  EXPECT_FALSE(parseDefineSound(shortBody.data(), shortBody.size(), id, d));
}

TEST(SoundTags, StreamHeadReadsTheStreamFieldsAndMp3Latency) {
  // The first byte describes playback and the second the stream. They differ in their high bits
  // here, so reading the wrong one would give format 0 instead of 3.
  auto pcm = le({{0x0E, 1}, {0x3E, 1}, {1838, 2}});
  audio::StreamHead h;
  ASSERT_TRUE(parseStreamHead(pcm.data(), pcm.size(), h));
  EXPECT_EQ(h.format, 3);
  EXPECT_EQ(h.rateCode, 3);
  EXPECT_TRUE(h.is16Bit);
  EXPECT_FALSE(h.stereo);
  EXPECT_EQ(h.samplesPerBlock, 1838);
  // The same struct is filled again, so mono must turn into stereo. The latency is signed: 0xFFFE
  // reads as -2.
  auto mp3 = le({{0x0E, 1}, {0x2F, 1}, {1152, 2}, {0xFFFE, 2}});
  ASSERT_TRUE(parseStreamHead(mp3.data(), mp3.size(), h));
  EXPECT_EQ(h.format, 2);
  EXPECT_TRUE(h.stereo);
  EXPECT_EQ(h.latencySeek, -2);
  auto cut = le({{0x0E, 1}, {0x3E, 1}});
  EXPECT_FALSE(parseStreamHead(cut.data(), cut.size(), h));
}

TEST(SoundTags, ExportsStopAtTheEndOfTheData) {
  std::vector<uint8_t> body = {3, 0, 1, 0, 'a', 0, 2, 0, 'b', 'c', 0, 3};  // claims 3, holds 2 and a bit
  // The last byte is only half an id, so that entry is dropped while the two whole ones are kept.
  auto e = parseExports(body.data(), body.size());
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0], (std::pair<uint16_t, std::string>{1, "a"}));
  EXPECT_EQ(e[1], (std::pair<uint16_t, std::string>{2, "bc"}));
}

TEST(SoundTags, ButtonSoundGivesEachStateChangeItsSound) {
  // Button 4: no sound when leaving, sound 9 looping twice when entering, sound 3 on press,
  // and the tag ends before the release entry.
  auto body = le({{4, 2}, {0, 2}, {9, 2}, {0x04, 1}, {2, 2}, {3, 2}, {0, 1}});
  ButtonSounds b;
  // Running out of data before the last state change is no failure; its sound id stays 0, the same
  // as no sound. An id of 0 has no info after it, which is why 9 directly follows the first entry.
  ASSERT_TRUE(parseButtonSound(body.data(), body.size(), b));
  EXPECT_EQ(b.buttonId, 4);
  EXPECT_EQ(b.sound[0], 0);
  EXPECT_EQ(b.sound[1], 9);
  EXPECT_EQ(b.info[1].loopCount, 2);
  EXPECT_EQ(b.sound[2], 3);
  EXPECT_EQ(b.sound[3], 0);
}
