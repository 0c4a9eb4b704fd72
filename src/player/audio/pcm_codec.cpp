/*
 * Expands raw and G.711 bytes to 16-bit samples appended to the caller's vector. Both decoders
 * take whole frames only, limited by the data and by maxFrames, and ignore leftover bytes: 10
 * bytes of 16-bit stereo give 2 frames.
 */
#include "audio/pcm_codec.h"

#include <algorithm>

namespace audio {

uint64_t decodeUncompressed(const uint8_t* data, size_t size, bool is16Bit, int channels,
                            uint64_t maxFrames, std::vector<int16_t>& out) {
  if (channels < 1) return 0;
  size_t bytesPerFrame = size_t(channels) * (is16Bit ? 2 : 1);
  uint64_t frames = std::min<uint64_t>(size / bytesPerFrame, maxFrames);
  size_t count = size_t(frames) * size_t(channels);
  out.reserve(out.size() + count);
  if (is16Bit) {
    for (size_t i = 0; i < count; ++i)
      out.push_back(int16_t(uint16_t(data[2 * i] | (data[2 * i + 1] << 8))));
  } else {
    // Maps 0 to -32768, 128 to 0 and 255 to 32512.
    for (size_t i = 0; i < count; ++i) out.push_back(int16_t((int(data[i]) - 128) * 256));
  }
  return frames;
}

// A-law sends every other bit inverted, which the XOR undoes; a set sign bit then means positive.
// Code 0xd5 gives 8 and 0x55 gives -8, so no code decodes to zero.
int16_t aLawToLinear(uint8_t code) {
  int a = code ^ 0x55;
  int magnitude = (a & 0x0f) << 4;
  int segment = (a & 0x70) >> 4;
  if (segment == 0) {
    magnitude += 8;
  } else {
    magnitude += 0x108;
    magnitude <<= segment - 1;
  }
  return int16_t((a & 0x80) ? magnitude : -magnitude);
}

// Mu-law codes are stored complemented. The bias 0x84 is added before the shift and taken off
// after it: 0xff gives 0, and 0x00 gives 132 - (252 << 7) = -32124.
int16_t muLawToLinear(uint8_t code) {
  int u = ~code & 0xff;
  int magnitude = (((u & 0x0f) << 3) + 0x84) << ((u & 0x70) >> 4);
  return int16_t((u & 0x80) ? (0x84 - magnitude) : (magnitude - 0x84));
}

uint64_t decodeG711(const uint8_t* data, size_t size, bool aLaw, int channels, uint64_t maxFrames,
                    std::vector<int16_t>& out) {
  if (channels < 1) return 0;
  uint64_t frames = std::min<uint64_t>(size / size_t(channels), maxFrames);
  size_t count = size_t(frames) * size_t(channels);
  out.reserve(out.size() + count);
  for (size_t i = 0; i < count; ++i) out.push_back(aLaw ? aLawToLinear(data[i]) : muLawToLinear(data[i]));
  return frames;
}

}  // namespace audio
