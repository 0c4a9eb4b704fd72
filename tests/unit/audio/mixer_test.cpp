/*
 * Drives the mixer with small generated sounds and checks the 16-bit samples it renders, in most
 * cases against exact values. Sounds are built in memory, started as voices, and rendered into
 * interleaved stereo at 44,100 frames per second, so out[2 * i] is the left and out[2 * i + 1] the
 * right sample of frame i. Rendering is what moves time forward: successive render calls on one
 * mixer continue where the last stopped, so their order and lengths are part of each expectation.
 * No mixer is shared between tests.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "audio/mixer.h"
#include "test_support.h"

using namespace audio;

namespace {

SoundHandle makeSound(std::vector<int16_t> samples, double rate = 44100, int channels = 1) {
  auto s = std::make_shared<PcmSound>();
  s->sampleRate = rate;
  s->channels = channels;
  s->samples = std::move(samples);
  // Derived from the stored samples, so it has to come after channels and samples are set.
  s->frames = s->framesWithData();
  return s;
}

SoundHandle constant(int16_t value, size_t frames, double rate = 44100) {
  return makeSound(std::vector<int16_t>(frames, value), rate);
}

// Each sample equals its own frame index, so an output value tells which source frame was played.
// Lengths must stay within 32,768 frames for the values to fit 16 bits.
SoundHandle ramp(size_t frames) {
  std::vector<int16_t> v(frames);
  for (size_t i = 0; i < frames; ++i) v[i] = int16_t(i);
  return makeSound(v);
}

std::vector<int16_t> render(Mixer& m, size_t frames) {
  // The nonzero fill makes a frame that the mixer leaves unwritten fail the checks for silence.
  std::vector<int16_t> out(frames * 2, 12345);
  m.render(out.data(), frames);
  return out;
}

}  // namespace

TEST(Mixer, NativeRateSoundPlaysBitExactOnBothChannelsThenCompletes) {
  Mixer m;
  SoundHandle s = ramp(1000);
  VoiceId v = m.startSound(s, {});
  ASSERT_NE(v, 0u);
  auto out = render(m, 1200);
  for (size_t i = 0; i < 1000; ++i) {
    ASSERT_EQ(out[2 * i], int16_t(i));
    ASSERT_EQ(out[2 * i + 1], int16_t(i));
  }
  for (size_t i = 1000; i < 1200; ++i) ASSERT_EQ(out[2 * i], 0);
  EXPECT_FALSE(m.isActive(v));
  EXPECT_EQ(m.takeCompleted(), std::vector<VoiceId>{v});
  // Taking the completed list also empties it, so each ending is reported once.
  EXPECT_TRUE(m.takeCompleted().empty());
}

TEST(Mixer, LowRatesStretchToTheirLengthAndKeepAConstantConstant) {
  for (uint8_t code = 0; code < 3; ++code) {
    double rate = sampleRateForCode(code);
    Mixer m;
    m.startSound(constant(-7000, 1000, rate), {});
    // At 11,025 Hz, for example, 1000 source frames become 4000 output frames. The constant must
    // hold up to the last of them, so interpolation may not fade towards zero at the sound's
    // edges.
    const size_t expectedFrames = size_t(1000 * 44100 / rate);
    auto out = render(m, expectedFrames + 50);
    for (size_t i = 0; i < expectedFrames; ++i) ASSERT_EQ(out[2 * i], -7000) << rate << " at " << i;
    for (size_t i = expectedFrames; i < expectedFrames + 50; ++i) ASSERT_EQ(out[2 * i], 0) << rate;
  }
}

TEST(Mixer, ResamplingFollowsASineCloserThanLinearInterpolationCan) {
  // 500 Hz at 5,512.5 Hz: linear interpolation errs by up to 4% of the amplitude here.
  const double rate = 5512.5, f = 500, a = 20000;
  Mixer m;
  m.startSound(makeSound(audio_test::sine(2000, f, rate, a), rate), {});
  auto out = render(m, 16000);
  double worst = 0;
  // Frames near both ends are left out, since interpolation there lacks real neighbours on one
  // side. The 2000 source frames stretch to 16,000 output frames.
  for (size_t i = 16; i < 15900; ++i) {
    double ideal = a * std::sin(2 * audio_test::kPi * f * double(i) / 44100);
    worst = std::max(worst, std::fabs(out[2 * i] - ideal));
  }
  EXPECT_LT(worst, 0.005 * a);
}

TEST(Mixer, InAndOutPointsBoundEveryLoop) {
  Mixer m;
  SoundInfo info;
  info.hasInPoint = true;
  info.inPoint44 = 100;
  info.hasOutPoint = true;
  info.outPoint44 = 200;
  info.loopCount = 3;
  m.startSound(ramp(1000), info);
  auto out = render(m, 400);
  // The out point is exclusive: each loop plays values 100 to 199, and three loops give 300
  // frames.
  for (size_t i = 0; i < 300; ++i) ASSERT_EQ(out[2 * i], int16_t(100 + i % 100)) << i;
  for (size_t i = 300; i < 400; ++i) ASSERT_EQ(out[2 * i], 0);
}

TEST(Mixer, InPointCountsOutputSamplesForLowRateSounds) {
  std::vector<int16_t> v(100);
  for (size_t i = 0; i < v.size(); ++i) v[i] = int16_t(i * 10);
  Mixer m;
  SoundInfo info;
  info.hasInPoint = true;
  info.inPoint44 = 40;  // source frame 10 of an 11,025 Hz sound
  m.startSound(makeSound(v, 11025), info);
  auto out = render(m, 400);
  EXPECT_EQ(out[0], 100);
  EXPECT_EQ(out[8], 110);  // output frame 4 = source frame 11
  // The 400 stretched frames less the 40 skipped leave 360. The last one falls at source position
  // 99.75, past the final sample, whose value 990 is held.
  EXPECT_EQ(out[2 * 359], 990);
  EXPECT_EQ(out[2 * 360], 0);
}

TEST(Mixer, EmptyRangeStartsNothing) {
  Mixer m;
  SoundInfo info;
  info.hasInPoint = info.hasOutPoint = true;
  info.inPoint44 = 500;
  info.outPoint44 = 500;
  EXPECT_EQ(m.startSound(ramp(1000), info), 0u);
}

TEST(Mixer, EnvelopeInterpolatesLevelsPerChannelAcrossLoops) {
  Mixer m;
  SoundInfo info;
  info.loopCount = 2;
  // Positions are in output frames and 32768 is full level. At frame 950 the envelope is 750/1000
  // of the way between the points, leaving the left at a quarter and the right at three quarters.
  info.envelope = {{200, 32768, 0}, {1200, 0, 32768}};
  m.startSound(constant(10000, 800), info);
  auto out = render(m, 1700);
  auto left = [&](size_t i) { return out[2 * i]; };
  auto right = [&](size_t i) { return out[2 * i + 1]; };
  EXPECT_EQ(left(0), 10000);  // before the first point: its levels
  EXPECT_EQ(right(0), 0);
  EXPECT_EQ(left(700), 5000);  // halfway
  EXPECT_EQ(right(700), 5000);
  // Frame 950 is only frame 150 of the second loop; an envelope restarted with each loop would
  // still give 10000 here.
  EXPECT_EQ(left(950), 2500);  // in the second loop: the envelope runs on
  EXPECT_EQ(right(950), 7500);
  EXPECT_EQ(left(1500), 0);  // after the last point: its levels
  EXPECT_EQ(right(1500), 10000);
  EXPECT_EQ(left(1600), 0);  // the two loops are over
  EXPECT_EQ(right(1600), 0);
}

TEST(Mixer, StopAndNoMultipleFollowTheSound) {
  Mixer m;
  SoundHandle a = constant(1000, 10000), b = constant(100, 10000);
  VoiceId a1 = m.startSound(a, {});
  ASSERT_NE(m.startSound(a, {}), 0u);  // a second instance is fine
  SoundInfo noMultiple;
  noMultiple.syncNoMultiple = true;
  EXPECT_EQ(m.startSound(a, noMultiple), 0u);
  EXPECT_NE(m.startSound(b, noMultiple), 0u);
  // Two instances of a and one of b: 1000 + 1000 + 100. The refused start adds nothing.
  EXPECT_EQ(render(m, 1)[0], 2100);
  SoundInfo stop;
  stop.syncStop = true;
  // A stop request starts no voice, hence the 0, and ends both instances of a.
  EXPECT_EQ(m.startSound(a, stop), 0u);
  EXPECT_FALSE(m.isActive(a1));
  EXPECT_FALSE(m.isPlaying(a.get()));
  EXPECT_TRUE(m.isPlaying(b.get()));
  EXPECT_EQ(render(m, 1)[0], 100);
  EXPECT_TRUE(m.takeCompleted().empty());  // stopped voices do not complete
}

TEST(Mixer, StopGroupAndStopAll) {
  Mixer m;
  m.startSound(constant(1, 1000), {}, 7);
  m.startSound(constant(2, 1000), {}, 8);
  m.startStream(StreamHead{}, 7);
  EXPECT_EQ(m.activeVoiceCount(), 3u);
  m.stopGroup(7);
  EXPECT_EQ(m.activeVoiceCount(), 1u);
  // The two sounds have different values, so the sum also shows which one survived.
  EXPECT_EQ(render(m, 1)[0], 2);
  m.stopAll();
  EXPECT_EQ(m.activeVoiceCount(), 0u);
}

TEST(Mixer, TransformsScaleAndRouteChannels) {
  struct Case {
    SoundTransform group, global;
    int16_t left, right;
  };
  // Stereo source: left 8000, right 2000.
  SoundTransform half;
  half.volume = 50;
  SoundTransform swap;
  swap.leftToLeft = 0;
  swap.leftToRight = 100;
  swap.rightToLeft = 100;
  swap.rightToRight = 0;
  SoundTransform panRight;
  panRight.setPan(75);
  SoundTransform mute;
  mute.volume = 0;
  // Group and global volumes multiply: 50% of 50% turns 8000 into 2000. Panning 75 to the right
  // cuts the left to 25%, also 2000, and leaves the right as it was.
  const Case cases[] = {
      {{}, {}, 8000, 2000},
      {half, {}, 4000, 1000},
      {{}, half, 4000, 1000},
      {half, half, 2000, 500},
      {swap, {}, 2000, 8000},
      {swap, half, 1000, 4000},
      {panRight, {}, 2000, 2000},
      {mute, {}, 0, 0},
  };
  for (const Case& c : cases) {
    Mixer m;
    // Set before any voice of group 3 exists, so the transform must be kept for the group and not
    // only for voices already playing.
    m.setGroupTransform(3, c.group);
    m.setGlobalTransform(c.global);
    m.startSound(makeSound({8000, 2000, 8000, 2000}, 44100, 2), {}, 3);
    auto out = render(m, 1);
    EXPECT_EQ(out[0], c.left);
    EXPECT_EQ(out[1], c.right);
  }
}

TEST(Mixer, GroupTransformChangesApplyToPlayingVoices) {
  Mixer m;
  m.startSound(constant(10000, 1000), {}, 5);
  EXPECT_EQ(render(m, 1)[0], 10000);
  SoundTransform t;
  t.volume = 25;
  m.setGroupTransform(5, t);
  EXPECT_EQ(render(m, 1)[0], 2500);
  m.clearGroupTransform(5);
  EXPECT_EQ(render(m, 1)[0], 10000);
}

TEST(Mixer, SumsClipInsteadOfWrapping) {
  Mixer m;
  m.startSound(constant(30000, 10), {});
  m.startSound(constant(30000, 10), {});
  m.startSound(constant(-30000, 10, 44100), {});
  m.startSound(constant(30000, 10), {});
  // The four voices add up to 60000, which would wrap to -5536 in 16 bits.
  EXPECT_EQ(render(m, 1)[0], 32767);
  Mixer n;
  n.startSound(constant(-30000, 10), {});
  n.startSound(constant(-30000, 10), {});
  EXPECT_EQ(render(n, 1)[1], -32768);
}

TEST(Mixer, PositionCountsMillisecondsIntoTheLoop) {
  Mixer m;
  SoundInfo info;
  info.loopCount = 2;
  VoiceId v = m.startSound(constant(1, 22050, 22050), info);  // one second
  render(m, 22050);
  EXPECT_EQ(m.positionMs(v), 500u);
  // 66,150 output frames in total make 1.5 seconds, so 500 ms into the second one-second loop.
  render(m, 44100);
  EXPECT_EQ(m.positionMs(v), 500u);  // half-way through the second loop
  render(m, 22050);
  EXPECT_EQ(m.positionMs(v), 0u);  // ended
}

TEST(Mixer, VoiceCountIsBounded) {
  Mixer m;
  SoundHandle s = constant(1, 100000);
  size_t started = 0;
  // A start beyond the limit returns 0 and is not counted; the sound is long enough that no voice
  // ends meanwhile.
  for (int i = 0; i < 200; ++i) started += m.startSound(s, {}) != 0;
  EXPECT_EQ(started, Mixer::kMaxVoices);
  render(m, 10);
  EXPECT_EQ(m.activeVoiceCount(), Mixer::kMaxVoices);
}

TEST(Mixer, SilentSoundsKeepTheirLength) {
  auto s = std::make_shared<PcmSound>();
  s->sampleRate = 11025;
  // Set by hand, as there are no samples to derive it from. At 11,025 Hz it lasts 400 output
  // frames, so 399 leave the voice active and the next render ends it.
  s->frames = 100;  // no data: an undecodable format
  Mixer m;
  VoiceId v = m.startSound(s, {});
  auto out = render(m, 399);
  EXPECT_TRUE(m.isActive(v));
  for (int16_t x : out) ASSERT_EQ(x, 0);
  render(m, 2);
  EXPECT_FALSE(m.isActive(v));
  EXPECT_EQ(m.takeCompleted(), std::vector<VoiceId>{v});
}
