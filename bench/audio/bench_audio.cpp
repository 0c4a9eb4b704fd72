// bench_audio [SECONDS] [MP3 FILE]: plays a long MP3 stream sound the way a movie's timeline
// feeds it (one SoundStreamBlock per frame at 24 fps), with three event sounds mixed on top
// (ADPCM at 11 kHz looping, 8-bit PCM at 22 kHz with an envelope, the MP3 as an event sound),
// and prints the CPU time spent per second of audio. No MP3 encoder is installed, so the stream
// loops the frames of an MP3 from the corpus (read at run time, never copied).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "audio/adpcm_codec.h"
#include "audio/audio_log.h"
#include "audio/frame_clock.h"
#include "audio/mixer.h"
#include "audio/mp3_frames.h"
#include "audio/sound_decoder.h"

using namespace audio;
using Clock = std::chrono::steady_clock;

namespace {

// Appends to out in 64 KiB pieces and keeps what was there. False means only that the file would
// not open; an empty file returns true with nothing added.
bool readFile(const std::string& path, std::vector<uint8_t>& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
#ifdef _WIN32
  // An absolute Unix path has no drive letter. Under Wine, Z: is by default the host's root, so
  // /a/b.mp3 is found as Z:/a/b.mp3.
  if (!f) f = std::fopen(("Z:" + path).c_str(), "rb");
#endif
  if (!f) return false;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return true;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A 16-bit triangle wave as 4-bit ADPCM, encoded with the decoder's own step (greedy search).
std::vector<uint8_t> adpcmTriangle(size_t frames) {
  std::vector<uint8_t> bytes;
  int used = 0;
  // Appends the low bits of v, highest first. used counts the bits taken in the last byte, and at
  // 0 a new byte starts. For example, put(2, 2) on an empty vector leaves 0x80 and used = 2.
  auto put = [&](uint32_t v, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (used == 0) bytes.push_back(0);
      if ((v >> i) & 1) bytes.back() |= uint8_t(0x80 >> used);
      used = (used + 1) & 7;
    }
  };
  // This header field comes once, before the first packet; the value 2 selects the 4-bit codes
  // written below.
  put(2, 2);
  AdpcmChannel state;
  for (size_t i = 0; i < frames; ++i) {
    // One period is 100 samples: -10000 at 0, up by 400 a step to 10000 at 50, then down to -9600
    // at 99. The unsigned subtraction wraps for low values, and the cast to int brings the
    // negative number back.
    int target = int((i % 100) < 50 ? (i % 100) * 400 - 10000 : (100 - i % 100) * 400 - 10000);
    // Each 4096th frame, the first included, opens a packet with a raw 16-bit sample and the 6-bit
    // step index. That sample is this frame's value, so no code follows for it. The state takes
    // the same value to stay level with a decoder reading the packet.
    if (i % 4096 == 0) {
      state.sample = target;
      put(uint16_t(int16_t(target)), 16);
      put(uint32_t(state.index), 6);
      continue;
    }
    // Each code is tried on a copy, so only the winner moves the real state. The next target is
    // then compared with what a decoder would hold, and errors do not pile up. On a tie the lower
    // code stays.
    uint32_t best = 0;
    int bestError = 1 << 30;
    for (uint32_t code = 0; code < 16; ++code) {
      AdpcmChannel t = state;
      t.decode(code, 4);
      if (std::abs(t.sample - target) < bestError) {
        bestError = std::abs(t.sample - target);
        best = code;
      }
    }
    state.decode(best, 4);
    put(best, 4);
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  const double wantSeconds = argc > 1 ? std::atof(argv[1]) : 600.0;
  const std::string path =
      argc > 2 ? argv[2] : std::string(FLASHSCR_CORPUS_DIR) + "/avm1/sound_start_stop/sound.mp3";
  std::vector<uint8_t> file;
  if (!readFile(path, file)) {
    std::fprintf(stderr, "bench_audio: cannot read %s\n", path.c_str());
    return 1;
  }
  // The file's frames, without its ID3 tag.
  std::vector<std::vector<uint8_t>> frames;
  Mp3FrameSplitter splitter;
  size_t skip = id3v2Length(file.data(), file.size());
  int rate = 0, samplesPerFrame = 0, channels = 0;
  splitter.feed(file.data() + skip, file.size() - skip, [&](const uint8_t* f, const Mp3Header& h) {
    if (isInfoFrame(f, h)) return;
    // The first audio frame sets rate, frame length and channel count for the whole run; later
    // frames are taken to match.
    if (!rate) {
      rate = h.sampleRate;
      samplesPerFrame = h.samplesPerFrame;
      channels = h.channels;
    }
    frames.emplace_back(f, f + h.frameBytes);
  });
  // Past this point the list has at least one frame, which the modulo by frames.size() in the loop
  // relies on.
  if (frames.empty()) {
    std::fprintf(stderr, "bench_audio: no MP3 frames in %s\n", path.c_str());
    return 1;
  }
  setLogSink(nullptr);

  // Event sounds on top of the stream.
  SoundDefinition adpcm;
  adpcm.format = 1;
  adpcm.rateCode = 1;
  // Three seconds at 11025 Hz are 33075 samples, which adpcmTriangle spreads over nine packets.
  adpcm.sampleCount = 11025 * 3;
  adpcm.data = adpcmTriangle(adpcm.sampleCount);
  SoundDefinition pcm8;
  pcm8.format = 3;
  pcm8.rateCode = 2;
  pcm8.is16Bit = false;
  pcm8.stereo = true;
  pcm8.sampleCount = 22050 * 2;
  // sampleCount counts left and right pairs, so stereo takes two bytes for each. The bytes climb
  // from 96 to 159 around the 8-bit midpoint of 128, then start again.
  for (uint32_t i = 0; i < pcm8.sampleCount * 2; ++i) pcm8.data.push_back(uint8_t(128 + (i % 64) - 32));
  SoundDefinition mp3Event;
  mp3Event.format = 2;
  mp3Event.rateCode = 3;
  // The event sound's data opens with a 16-bit count of samples to skip, here 0, and the MP3
  // frames follow it.
  mp3Event.data = {0, 0};
  for (const auto& f : frames) mp3Event.data.insert(mp3Event.data.end(), f.begin(), f.end());

  auto t0 = Clock::now();
  SoundHandle adpcmSound = decodeSound(adpcm);
  SoundHandle pcmSound = decodeSound(pcm8);
  SoundHandle mp3Sound = decodeSound(mp3Event);
  const double eventDecode = seconds(Clock::now() - t0);
  const double eventSeconds = double(mp3Sound->frames) / mp3Sound->sampleRate;

  Mixer mixer;
  SoundInfo loop;
  // High enough that the event sounds outlast the run: the three-second ADPCM sound alone would
  // repeat for about 54 hours.
  loop.loopCount = 65535;
  mixer.startSound(adpcmSound, loop, 1);
  SoundInfo enveloped = loop;
  enveloped.envelope = {{0, 0, 32768}, {44100, 32768, 0}, {88200, 0, 32768}};
  mixer.startSound(pcmSound, enveloped, 2);
  mixer.startSound(mp3Sound, loop, 3);
  SoundTransform quieter;
  quieter.volume = 40;
  quieter.setPan(-30);
  mixer.setGroupTransform(2, quieter);

  StreamHead head;
  head.format = 2;
  head.rateCode = 3;
  head.stereo = channels == 2;
  head.samplesPerBlock = uint16_t(rate / 24);
  VoiceId stream = mixer.startStream(head, 4);

  // Timeline at 24 fps: each frame gets the MP3 frames that cover its share of samples.
  FrameClock clock(24 * 256);
  std::vector<int16_t> out;
  double decodeTime = 0, mixTime = 0;
  uint64_t samplesFed = 0, outputFrames = 0, underruns = 0;
  size_t nextFrame = 0;
  const std::clock_t cpu0 = std::clock();
  const uint64_t totalFrames = uint64_t(wantSeconds * 24);
  for (uint64_t frame = 1; frame <= totalFrames; ++frame) {
    std::vector<uint8_t> block = {0, 0, 0, 0};
    // Worked out from the start each time, so the rounding never adds up. At 44100 Hz with 1152
    // samples per MP3 frame, the first due is 1837 and takes two MP3 frames (2304), the second is
    // 3675 and takes two more (4608), the third is 5512 and takes one.
    uint64_t due = frame * uint64_t(rate) / 24;
    uint16_t count = 0;
    while (samplesFed < due) {
      const auto& f = frames[nextFrame++ % frames.size()];
      block.insert(block.end(), f.begin(), f.end());
      samplesFed += uint64_t(samplesPerFrame);
      count = uint16_t(count + samplesPerFrame);
    }
    // The block starts with its sample count, low byte first. The next two bytes, the samples to
    // skip, stay zero.
    block[0] = uint8_t(count);
    block[1] = uint8_t(count >> 8);
    auto a = Clock::now();
    mixer.feedStream(stream, block.data(), block.size(), int32_t(frame));
    auto b = Clock::now();
    size_t n = clock.next();
    // Two values, left and right, for each output frame.
    out.resize(n * 2);
    mixer.render(out.data(), n);
    auto c = Clock::now();
    decodeTime += seconds(b - a);
    mixTime += seconds(c - b);
    outputFrames += n;
    underruns += mixer.streamStatus(stream).starved;
  }
  // Covers the whole loop, building the blocks included, whereas decodeTime and mixTime are
  // wall-clock sums around their own calls.
  const double cpuTotal = double(std::clock() - cpu0) / CLOCKS_PER_SEC;
  const double audioSeconds = double(outputFrames) / Mixer::kOutputRate;

  std::printf("bench_audio: %s, %d Hz, %d channel(s), %zu frames looped\n", path.c_str(), rate, channels,
              frames.size());
  std::printf("  audio played           %.1f s (%d voices: MP3 stream + 3 event sounds)\n", audioSeconds,
              int(mixer.activeVoiceCount()));
  std::printf("  event sounds decoded   %.2f ms (%.2f s of MP3 among them)\n", eventDecode * 1000, eventSeconds);
  std::printf("  stream MP3 decoding    %.3f%% of one CPU per second of audio\n", 100 * decodeTime / audioSeconds);
  std::printf("  mixing (4 voices)      %.3f%% of one CPU per second of audio\n", 100 * mixTime / audioSeconds);
  std::printf("  total                  %.3f%% (process CPU time %.3f%%), target under 1%%\n",
              100 * (decodeTime + mixTime) / audioSeconds, 100 * cpuTotal / audioSeconds);
  std::printf("  stream underruns       %llu frames\n", (unsigned long long)underruns);
  return 0;
}
