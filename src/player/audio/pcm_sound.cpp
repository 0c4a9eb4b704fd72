/*
 * Maps the low two bits of a rate code to hertz and computes a sound's rounded length in
 * milliseconds, capped at the 32-bit maximum.
 */
#include "audio/pcm_sound.h"
#include "audio/sound_records.h"

namespace audio {

double sampleRateForCode(uint8_t rateCode) {
  switch (rateCode & 3) {
    case 0: return 5512.5;
    case 1: return 11025.0;
    case 2: return 22050.0;
    default: return 44100.0;
  }
}

uint32_t PcmSound::durationMs() const {
  if (sampleRate <= 0) return 0;
  double ms = double(frames) * 1000.0 / sampleRate + 0.5;
  return ms >= 4294967295.0 ? 4294967295u : uint32_t(ms);
}

}  // namespace audio
