// Movies made with our SWF writer, run as swfplay runs them, and the mix they give frame by
// frame. At 25 frames per second a frame is exactly 1,764 output samples, and 44.1 kHz 16-bit
// sounds pass the mixer unchanged, so sample values can be compared exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sound_run.h"
#include "swf_writer.h"

using sound_test::MixRun;
using swfwriter::Bytes;

namespace {

constexpr int kFrame = 1764;
constexpr uint16_t kDefineSound = 14, kStartSound = 15, kStreamHead = 18, kStreamBlock = 19, kExport = 56;

void put(Bytes& b, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// 44.1 kHz 16-bit mono samples of one value.
Bytes pcm(int16_t value, int samples) {
  Bytes b;
  for (int i = 0; i < samples; ++i) put(b, uint16_t(value), 2);
  return b;
}

Bytes defineSound(uint16_t id, int16_t value, int samples) {
  Bytes b;
  put(b, id, 2);
  b.push_back(0x3E);  // uncompressed little-endian, 44 kHz, 16-bit, mono
  put(b, uint32_t(samples), 4);
  Bytes s = pcm(value, samples);
  b.insert(b.end(), s.begin(), s.end());
  return b;
}

Bytes startSound(uint16_t id, const Bytes& info = {0}) {
  Bytes b;
  put(b, id, 2);
  b.insert(b.end(), info.begin(), info.end());
  return b;
}

Bytes streamHead() { return {0x0E, 0x3E, uint8_t(kFrame & 0xFF), uint8_t(kFrame >> 8)}; }

Bytes movie(const swfwriter::TagStream& tags) {
  swfwriter::MovieHeader h;
  h.frame_rate = 25;
  return swfwriter::WriteMovie(h, tags);
}

// ---- a few actions, enough for the Sound object ----
struct Actions {
  Bytes b;
  Actions& pushString(const std::string& s) {
    Bytes v = {0};
    v.insert(v.end(), s.begin(), s.end());
    v.push_back(0);
    return push(v);
  }
  Actions& pushInt(int32_t i) {
    Bytes v = {7};
    put(v, uint32_t(i), 4);
    return push(v);
  }
  Actions& push(const Bytes& value) {
    b.push_back(0x96);
    put(b, uint32_t(value.size()), 2);
    b.insert(b.end(), value.begin(), value.end());
    return *this;
  }
  Actions& op(uint8_t code) {
    b.push_back(code);
    return *this;
  }
  Actions& gotoFrame(uint16_t zeroBased) {
    b.insert(b.end(), {0x81, 2, 0});
    put(b, zeroBased, 2);
    return *this;
  }
  // An anonymous function around `body`.
  Actions& function(const Bytes& body, const std::vector<std::string>& params = {}) {
    Bytes v = {0};  // no name
    put(v, uint32_t(params.size()), 2);
    for (const std::string& p : params) {
      v.insert(v.end(), p.begin(), p.end());
      v.push_back(0);
    }
    put(v, uint32_t(body.size()), 2);
    b.push_back(0x9B);
    put(b, uint32_t(v.size()), 2);
    b.insert(b.end(), v.begin(), v.end());
    b.insert(b.end(), body.begin(), body.end());
    return *this;
  }
  // target.method(args...) with the arguments already pushed in reverse, then the result dropped.
  Actions& callMethod(const std::string& variable, const std::string& method, int args) {
    return pushInt(args).pushString(variable).op(0x1C).pushString(method).op(0x52).op(0x17);
  }
};
constexpr uint8_t kNewObject = 0x40, kSetVariable = 0x1D, kGetVariable = 0x1C, kSetMember = 0x4F, kTrace = 0x26,
                  kPlay = 0x06;

MixRun run(const swfwriter::TagStream& tags, int frames) {
  MixRun r;
  EXPECT_TRUE(sound_test::runMovie(movie(tags), frames, r));
  return r;
}

}  // namespace

TEST(MovieSound, EventSoundPlaysFromItsFrameForItsLength) {
  swfwriter::TagStream t;
  t.Tag(kDefineSound, defineSound(1, 8000, 2 * kFrame));
  t.ShowFrame();
  t.Tag(kStartSound, startSound(1));
  for (int i = 0; i < 5; ++i) t.ShowFrame();
  MixRun r = run(t, 6);
  ASSERT_EQ(r.frames.size(), 6u);
  EXPECT_EQ(r.peak(1), 0.0);
  EXPECT_EQ(r.firstLeft(2), 8000);
  EXPECT_EQ(r.frames[2].back(), 8000);  // the last sample of the sound closes frame 3
  EXPECT_EQ(r.peak(4, 6), 0.0);
  EXPECT_EQ(r.firstSoundCalls, 1);
}

TEST(MovieSound, SoundInfoDecidesHowFramesPlayTheSound) {
  // The sound lasts three frames; StartSound in frames 1 and 2 with the second one's info.
  struct Case {
    const char* what;
    Bytes first, second;
    int frame2Left, frame2Right, frame4;
  };
  const Case cases[] = {
      {"two instances overlap", {0}, {0}, 16000, 16000, 8000},
      {"no multiple skips the second", {0}, {0x10}, 8000, 8000, 0},
      {"stop ends the first", {0}, {0x20}, 0, 0, 0},
      {"an envelope silences the left", {0}, {0x08, 1, 0, 0, 0, 0, 0, 0, 0, 0x80}, 8000, 16000, 0},
      {"the in point skips into the sound", {0}, {0x01, 0xC8, 0x0D, 0, 0}, 16000, 16000, 0},  // two frames in
      {"loops play it again", {0}, {0x04, 2, 0}, 16000, 16000, 8000},
  };
  for (const Case& c : cases) {
    swfwriter::TagStream t;
    t.Tag(kDefineSound, defineSound(1, 8000, 3 * kFrame));
    t.Tag(kStartSound, startSound(1, c.first));
    t.ShowFrame();
    t.Tag(kStartSound, startSound(1, c.second));
    for (int i = 0; i < 8; ++i) t.ShowFrame();
    MixRun r = run(t, 9);
    EXPECT_EQ(r.firstLeft(1), 8000) << c.what;
    EXPECT_EQ(r.frames[1][0], c.frame2Left) << c.what;
    EXPECT_EQ(r.frames[1][1], c.frame2Right) << c.what;
    EXPECT_EQ(r.firstLeft(4), c.frame4) << c.what;
  }
}

TEST(MovieSound, LoopsAndOutPointBoundTheSound) {
  swfwriter::TagStream t;
  t.Tag(kDefineSound, defineSound(1, 8000, kFrame));
  // out point at half a frame, three loops: 1.5 frames of sound
  t.Tag(kStartSound, startSound(1, {0x06, uint8_t(882 & 0xFF), uint8_t(882 >> 8), 0, 0, 3, 0}));
  for (int i = 0; i < 4; ++i) t.ShowFrame();
  MixRun r = run(t, 4);
  EXPECT_EQ(r.frames[0][0], 8000);
  EXPECT_EQ(r.frames[0][2 * (kFrame - 1)], 8000);
  EXPECT_EQ(r.frames[1][2 * 881], 8000);
  EXPECT_EQ(r.frames[1][2 * 882], 0);
  EXPECT_EQ(r.peak(3, 4), 0.0);
}

TEST(MovieSound, StreamFollowsTheFramesAndRestartsWhereAGotoLands) {
  // Each frame's block holds the frame number times 1,000; frame 3 jumps back to frame 1.
  swfwriter::TagStream t;
  t.Tag(kStreamHead, streamHead());
  for (int f = 1; f <= 4; ++f) {
    t.Tag(kStreamBlock, pcm(int16_t(1000 * f), kFrame));
    if (f == 3) t.DoAction(Actions().gotoFrame(0).op(kPlay).b);
    t.ShowFrame();
  }
  MixRun r = run(t, 6);
  const int expected[] = {1000, 2000, 1000, 2000, 1000, 2000};
  for (int f = 1; f <= 6; ++f) {
    EXPECT_EQ(r.firstLeft(f), expected[f - 1]) << "frame " << f;
    EXPECT_EQ(r.frames[size_t(f - 1)].back(), expected[f - 1]) << "frame " << f;
  }
  EXPECT_EQ(r.firstSoundCalls, 1);
}

TEST(MovieSound, StreamEndsInSilenceWhenTheBlocksStop) {
  swfwriter::TagStream t;
  t.Tag(kStreamHead, streamHead());
  for (int f = 1; f <= 5; ++f) {
    if (f <= 2) t.Tag(kStreamBlock, pcm(5000, kFrame));
    t.ShowFrame();
  }
  MixRun r = run(t, 5);
  EXPECT_EQ(r.peak(1, 2), 5000 / 32768.0);
  EXPECT_EQ(r.peak(3, 5), 0.0);
}

TEST(MovieSound, StreamInsideASpriteStopsWhenTheSpriteIsRemoved) {
  swfwriter::TagStream sprite;
  sprite.Tag(kStreamHead, streamHead());
  for (int f = 1; f <= 6; ++f) {
    sprite.Tag(kStreamBlock, pcm(int16_t(100 * f), kFrame));
    sprite.ShowFrame();
  }
  swfwriter::TagStream t;
  t.DefineSprite(5, sprite);
  swfwriter::PlaceObject p;
  p.depth = 1;
  p.character = 5;
  t.Place(p);
  t.ShowFrame();
  t.ShowFrame();
  t.ShowFrame();
  t.Remove(1);
  t.ShowFrame();
  t.ShowFrame();
  MixRun r = run(t, 5);
  EXPECT_EQ(r.firstLeft(1), 100);
  EXPECT_EQ(r.firstLeft(2), 200);
  EXPECT_EQ(r.firstLeft(3), 300);
  EXPECT_EQ(r.peak(4, 5), 0.0);
}

TEST(MovieSound, SilentMovieNeverAsksForOutput) {
  swfwriter::TagStream t;
  t.Tag(kDefineSound, defineSound(1, 8000, kFrame));  // defined, never started
  for (int i = 0; i < 3; ++i) t.ShowFrame();
  MixRun r = run(t, 3);
  EXPECT_EQ(r.firstSoundCalls, 0);
  EXPECT_EQ(r.peak(1, 3), 0.0);
}

TEST(MovieSound, SoundObjectStartsAnExportedSoundAndReportsItsEnd) {
  swfwriter::TagStream t;
  t.Tag(kDefineSound, defineSound(3, 8000, kFrame));
  Bytes exports;
  put(exports, 1, 2);
  put(exports, 3, 2);
  for (char c : std::string("beep")) exports.push_back(uint8_t(c));
  exports.push_back(0);
  t.Tag(kExport, exports);
  Actions a;
  a.pushString("s").pushInt(0).pushString("Sound").op(kNewObject).op(kSetVariable);  // s = new Sound()
  a.pushString("beep").callMethod("s", "attachSound", 1);
  a.pushString("s").op(kGetVariable).pushString("onSoundComplete");
  a.function(Actions().pushString("done").op(kTrace).b).op(kSetMember);
  a.pushInt(2).pushInt(0).callMethod("s", "start", 2);  // s.start(0, 2): two loops
  a.pushInt(50).callMethod("s", "setVolume", 1);          // the global volume
  t.DoAction(a.b);
  for (int i = 0; i < 5; ++i) t.ShowFrame();
  MixRun r = run(t, 5);
  EXPECT_EQ(r.firstLeft(1), 4000);
  EXPECT_EQ(r.firstLeft(2), 4000);
  EXPECT_EQ(r.peak(3, 5), 0.0);
  EXPECT_EQ(r.trace, (std::vector<std::string>{"done"}));
}

TEST(MovieSound, StopAllSoundsStopsEventSounds) {
  swfwriter::TagStream t;
  t.Tag(kDefineSound, defineSound(1, 8000, 4 * kFrame));
  t.Tag(kStartSound, startSound(1));
  t.ShowFrame();
  t.DoAction(Actions().op(0x09).b);  // stopAllSounds
  t.ShowFrame();
  t.ShowFrame();
  MixRun r = run(t, 3);
  EXPECT_EQ(r.firstLeft(1), 8000);
  EXPECT_EQ(r.peak(2, 3), 0.0);
}

TEST(MovieSound, ClipLevelsReachTheSoundsOfItsChildren) {
  swfwriter::TagStream sprite;
  sprite.Tag(kStartSound, startSound(2));
  sprite.ShowFrame();
  swfwriter::TagStream t;
  t.Tag(kDefineSound, defineSound(1, 1000, 4 * kFrame));
  t.Tag(kDefineSound, defineSound(2, 8000, 4 * kFrame));
  t.DefineSprite(5, sprite);
  swfwriter::PlaceObject p;
  p.depth = 1;
  p.character = 5;
  p.name = "kid";
  t.Place(p);
  t.Tag(kStartSound, startSound(1));
  Actions root;  // r = new Sound(_root); r.setVolume(50)
  root.pushString("r").pushString("_root").op(kGetVariable).pushInt(1).pushString("Sound").op(kNewObject).op(kSetVariable);
  root.pushInt(50).callMethod("r", "setVolume", 1);
  t.DoAction(root.b);
  t.ShowFrame();
  Actions kid;  // k = new Sound("kid"); k.setVolume(0)
  kid.pushString("k").pushString("kid").pushInt(1).pushString("Sound").op(kNewObject).op(kSetVariable);
  kid.pushInt(0).callMethod("k", "setVolume", 1);
  t.DoAction(kid.b);
  t.ShowFrame();
  t.ShowFrame();
  MixRun r = run(t, 3);
  EXPECT_EQ(r.firstLeft(1), 4500);  // both halved by the root's level
  EXPECT_EQ(r.firstLeft(2), 500);   // the child's own level silences its sound only
  EXPECT_EQ(r.firstLeft(3), 500);
}

TEST(StreamSync, FramesPerTickFollowTheBufferedSound) {
  // 24 fps: 1,838 samples a frame; the device should hold its queue (4,096) plus a frame.
  const uint64_t perFrame = 1838, lead = 4096 + 1838;
  struct Case {
    uint64_t buffered;
    int frames;
  };
  const Case cases[] = {
      {lead, 1},                      // on time
      {lead + perFrame, 1},           // a frame ahead is still on time
      {lead + perFrame + 1, 0},       // more: the picture waits for the sound
      {lead - 1, 1},                  // less than a frame short
      {lead - perFrame, 2},           // a frame short: one frame dropped
      {lead - 3 * perFrame, 4},
      {0, 4},                         // starved
  };
  for (const Case& c : cases) EXPECT_EQ(flash::sound::streamFramesToRun(c.buffered, perFrame, lead, 4), c.frames) << c.buffered;
  EXPECT_EQ(flash::sound::streamFramesToRun(0, 100, lead, 4), 5);  // at most four extra frames
  EXPECT_EQ(flash::sound::streamFramesToRun(0, 0, lead, 4), 1);
}

TEST(MovieSound, DamagedSoundTagsNeitherCrashNorStall) {
  // Deterministic noise for tag bodies.
  uint32_t seed = 12345;
  auto noise = [&](size_t n) {
    Bytes b;
    for (size_t i = 0; i < n; ++i) {
      seed = seed * 1103515245u + 12345u;
      b.push_back(uint8_t(seed >> 16));
    }
    return b;
  };
  auto withPrefix = [&](Bytes prefix, size_t n) {
    Bytes tail = noise(n);
    prefix.insert(prefix.end(), tail.begin(), tail.end());
    return prefix;
  };
  const uint16_t codes[] = {kDefineSound, kStartSound, kStreamHead, kStreamBlock, 45, 89, kExport, 17};
  const size_t sizes[] = {0, 1, 2, 3, 7, 50, 700};
  for (uint16_t code : codes) {
    for (size_t n : sizes) {
      swfwriter::TagStream t;
      t.Tag(code, noise(n));
      t.Tag(kStartSound, startSound(uint16_t(seed & 3)));
      t.Tag(kStreamBlock, noise(n));
      t.ShowFrame();
      t.Tag(code, noise(n));
      t.ShowFrame();
      MixRun r = run(t, 3);
      EXPECT_EQ(r.frames.size(), 3u) << code << " " << n;
    }
  }
  // Headers that promise much and hold little: an MP3 sound of 2^32-1 samples, MP3 and ADPCM
  // streams fed noise, an envelope of 255 points with none there.
  struct Case {
    const char* what;
    std::vector<std::pair<uint16_t, Bytes>> frame1;
  };
  const Case cases[] = {
      {"huge MP3 sound", {{kDefineSound, withPrefix({1, 0, 0x2E, 0xFF, 0xFF, 0xFF, 0xFF}, 400)}, {kStartSound, {1, 0, 0x04, 0xFF, 0xFF}}}},
      {"huge PCM sound", {{kDefineSound, withPrefix({1, 0, 0x3F, 0xFF, 0xFF, 0xFF, 0xFF}, 64)}, {kStartSound, {1, 0, 0}}}},
      {"MP3 stream of noise", {{kStreamHead, {0x0E, 0x2E, 0x80, 0x04, 0x10, 0x00}}, {kStreamBlock, withPrefix({0x80, 0x04, 0, 0}, 900)}}},
      {"ADPCM stream of noise", {{kStreamHead, {0x0E, 0x1E, 0x80, 0x04}}, {kStreamBlock, noise(900)}}},
      {"empty envelope", {{kDefineSound, defineSound(1, 100, 100)}, {kStartSound, {1, 0, 0x08, 0xFF}}}},
  };
  for (const Case& c : cases) {
    swfwriter::TagStream t;
    for (int f = 0; f < 3; ++f) {
      for (const auto& [code, body] : c.frame1) t.Tag(code, body);
      t.ShowFrame();
    }
    MixRun r = run(t, 3);
    EXPECT_EQ(r.frames.size(), 3u) << c.what;
  }
}

TEST(MovieSound, ButtonStateChangesPlayTheirSounds) {
  swfwriter::TagStream t;
  t.Tag(kDefineSound, defineSound(1, 3000, kFrame));
  t.Tag(34, {7, 0, 0, 0, 0, 0});                         // DefineButton2 7, no records, no actions
  t.Tag(17, {7, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0});          // entering plays sound 1
  swfwriter::PlaceObject p;
  p.depth = 1;
  p.character = 7;
  t.Place(p);
  t.ShowFrame();
  t.ShowFrame();
  std::string error;
  Bytes bytes = movie(t);
  std::shared_ptr<flash::swf::Movie> m = flash::swf::parseMovie(bytes.data(), bytes.size(), error);
  ASSERT_TRUE(m) << error;
  flash::display::Player player(m);
  audio::Mixer mixer;
  flash::sound::MovieSound sound(player, mixer);
  player.start();
  flash::display::DisplayObject* button = player.root().childAt(1);
  ASSERT_TRUE(button);
  std::vector<int16_t> out(2 * kFrame);
  sound.buttonTransition(*button, 0);  // leaving: no sound given
  mixer.render(out.data(), kFrame);
  EXPECT_EQ(out[0], 0);
  sound.buttonTransition(*button, 1);
  mixer.render(out.data(), kFrame);
  EXPECT_EQ(out[0], 3000);
  EXPECT_TRUE(sound.madeSound());
}

TEST(MovieSound, LoadSoundFetchesNothingAndFailsAfterTheFrameScripts) {
  swfwriter::TagStream t;
  Actions a;
  a.pushString("s").pushInt(0).pushString("Sound").op(kNewObject).op(kSetVariable);
  a.pushString("s").op(kGetVariable).pushString("onLoad");
  a.function(Actions().pushString("ok").op(kGetVariable).op(kTrace).b, {"ok"}).op(kSetMember);
  a.pushInt(0).pushString("http://example.com/a.mp3").pushInt(2).pushString("s").op(kGetVariable);
  a.pushString("loadSound").op(0x52).op(0x17);  // s.loadSound(url, false)
  a.pushString("loaded").op(kTrace);
  t.DoAction(a.b);
  t.ShowFrame();
  t.ShowFrame();
  t.ShowFrame();
  MixRun r = run(t, 3);
  EXPECT_EQ(r.trace, (std::vector<std::string>{"loaded", "false"}));
  EXPECT_EQ(r.firstSoundCalls, 0);
}

TEST(MovieSound, StoppedTimelineSilencesItsStream) {
  // Blocks of two frames' worth, so that a stream left alone would still sound after a stop.
  swfwriter::TagStream t;
  t.Tag(kStreamHead, streamHead());
  for (int f = 1; f <= 4; ++f) {
    t.Tag(kStreamBlock, pcm(int16_t(1000 * f), 2 * kFrame));
    if (f == 2) t.DoAction(Actions().op(0x07).b);  // stop
    t.ShowFrame();
  }
  MixRun r = run(t, 4);
  EXPECT_EQ(r.firstLeft(1), 1000);
  EXPECT_EQ(r.peak(2, 4), 0.0);  // stopped in frame 2: its block is not heard, nor what was queued
}

TEST(MovieSound, StoppingAClipsSoundsStopsThoseOfItsChildrenOnly) {
  swfwriter::TagStream inner;  // a clip inside "kid" whose sound stops with kid's
  inner.Tag(kStartSound, startSound(3));
  inner.ShowFrame();
  swfwriter::TagStream t;
  t.Tag(kDefineSound, defineSound(1, 1000, 4 * kFrame));
  t.Tag(kDefineSound, defineSound(2, 8000, 4 * kFrame));
  t.Tag(kDefineSound, defineSound(3, 100, 4 * kFrame));
  t.DefineSprite(6, inner);
  swfwriter::TagStream kidSprite;
  kidSprite.Tag(kStartSound, startSound(2));
  swfwriter::PlaceObject in;
  in.depth = 1;
  in.character = 6;
  kidSprite.Place(in);
  kidSprite.ShowFrame();
  t.DefineSprite(5, kidSprite);
  swfwriter::PlaceObject p;
  p.depth = 1;
  p.character = 5;
  p.name = "kid";
  t.Place(p);
  t.Tag(kStartSound, startSound(1));
  t.ShowFrame();
  Actions kid;  // new Sound("kid").stop()
  kid.pushString("k").pushString("kid").pushInt(1).pushString("Sound").op(kNewObject).op(kSetVariable);
  kid.callMethod("k", "stop", 0);
  t.DoAction(kid.b);
  t.ShowFrame();
  t.ShowFrame();
  MixRun r = run(t, 3);
  EXPECT_EQ(r.firstLeft(1), 9100);  // all three
  EXPECT_EQ(r.firstLeft(2), 1000);  // the root's only
}

TEST(MovieSound, RemovedClipsSoundsKeepTheirLevels) {
  swfwriter::TagStream kidSprite;
  kidSprite.Tag(kStartSound, startSound(2));
  kidSprite.ShowFrame();
  swfwriter::TagStream t;
  t.Tag(kDefineSound, defineSound(2, 8000, 4 * kFrame));
  t.DefineSprite(5, kidSprite);
  swfwriter::PlaceObject p;
  p.depth = 1;
  p.character = 5;
  p.name = "kid";
  t.Place(p);
  Actions kid;  // new Sound("kid").setVolume(25)
  kid.pushString("k").pushString("kid").pushInt(1).pushString("Sound").op(kNewObject).op(kSetVariable);
  kid.pushInt(25).callMethod("k", "setVolume", 1);
  t.DoAction(kid.b);
  t.ShowFrame();
  t.Remove(1);
  t.ShowFrame();
  t.ShowFrame();
  MixRun r = run(t, 3);
  EXPECT_EQ(r.firstLeft(1), 2000);
  EXPECT_EQ(r.firstLeft(2), 2000);  // the clip is gone, its event sound plays on as it was
  EXPECT_EQ(r.firstLeft(3), 2000);
}
