// A decoded sound: 16-bit PCM at its own rate, mono or stereo, ready for the mixer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace audio {

struct PcmSound {
  double sampleRate = 44100.0;  // Hz; 5512.5 for rate code 0
  int channels = 1;             // 1 or 2
  // Interleaved samples, channels per frame. May hold fewer than `frames` frames: the rest is
  // silence (a sound of a format we cannot decode keeps its length but no data).
  std::vector<int16_t> samples;
  uint64_t frames = 0;

  // Sound.duration: the length in milliseconds, rounded to the nearest.
  uint32_t durationMs() const;
  uint64_t framesWithData() const { return channels > 0 ? samples.size() / size_t(channels) : 0; }
};

using SoundHandle = std::shared_ptr<const PcmSound>;

}  // namespace audio
