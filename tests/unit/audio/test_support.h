// Helpers shared by the audio tests: a bit writer for hand-made packets, a small SWF-style
// ADPCM encoder, synthetic MP3 frames and corpus file access.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/adpcm_codec.h"

namespace audio_test {

constexpr double kPi = 3.14159265358979323846;

class BitWriter {
 public:
  void put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (used_ == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= uint8_t(0x80 >> used_);
      used_ = (used_ + 1) & 7;
    }
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  int used_ = 0;
};

// Greedy encoder: for every sample the code whose decoded value comes closest. `decoded`
// receives what a correct decoder must give back.
inline std::vector<uint8_t> encodeAdpcm(const std::vector<int16_t>& interleaved, int channels,
                                        int bits, std::vector<int16_t>* decoded) {
  BitWriter w;
  w.put(uint32_t(bits - 2), 2);
  audio::AdpcmChannel state[2];
  size_t frames = interleaved.size() / size_t(channels);
  for (size_t f = 0; f < frames; ++f) {
    if (f % 4096 == 0) {
      for (int c = 0; c < channels; ++c) {
        state[c].sample = interleaved[f * size_t(channels) + size_t(c)];
        w.put(uint16_t(int16_t(state[c].sample)), 16);
        w.put(uint32_t(state[c].index), 6);
        if (decoded) decoded->push_back(int16_t(state[c].sample));
      }
      continue;
    }
    for (int c = 0; c < channels; ++c) {
      int target = interleaved[f * size_t(channels) + size_t(c)];
      uint32_t best = 0;
      long bestError = -1;
      for (uint32_t code = 0; code < (1u << bits); ++code) {
        audio::AdpcmChannel trial = state[c];
        trial.decode(code, bits);
        long error = std::labs(long(trial.sample) - target);
        if (bestError < 0 || error < bestError) {
          bestError = error;
          best = code;
        }
      }
      state[c].decode(best, bits);
      w.put(best, bits);
      if (decoded) decoded->push_back(int16_t(state[c].sample));
    }
  }
  return w.bytes();
}

// A sine, as 16-bit samples. Tests only: the engine itself uses no libm transcendental.
inline std::vector<int16_t> sine(size_t frames, double frequency, double rate, double amplitude,
                                 int channels = 1) {
  std::vector<int16_t> out;
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      out.push_back(int16_t(std::lround(amplitude * std::sin(2 * kPi * frequency * double(i) / rate + c))));
  return out;
}

// A silent MPEG-1 layer III frame, 44.1 kHz, 128 kbit/s: all side information zero, so every
// decoder gives 1,152 zero samples per channel.
inline std::vector<uint8_t> silentMp3Frame(bool stereo = false) {
  std::vector<uint8_t> f(417, 0);  // 144 * 128000 / 44100
  f[0] = 0xff;
  f[1] = 0xfb;  // MPEG-1, layer III, no CRC
  f[2] = 0x90;  // 128 kbit/s, 44.1 kHz, no padding
  f[3] = stereo ? 0x00 : 0xc0;
  return f;
}

inline std::string corpusPath(const std::string& relative) {
  return std::string(FLASHSCR_CORPUS_DIR) + "/" + relative;
}

inline bool readFile(const std::string& path, std::vector<uint8_t>& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
#ifdef _WIN32
  if (!f) f = std::fopen(("Z:" + path).c_str(), "rb");  // Unix paths under Wine
#endif
  if (!f) return false;
  out.clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return true;
}

}  // namespace audio_test
