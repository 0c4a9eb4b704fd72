/*
 * Turns packed ADPCM codes into 16-bit samples. decodeAdpcm reads the code size once, then loads a
 * starting sample and step index per channel for each packet and passes the codes that follow to
 * AdpcmChannel::decode. That step moves the running sample and index and clamps both, so the index
 * stays a valid place in kAdpcmStepSizes.
 */
#include "audio/adpcm_codec.h"

#include "audio/bit_reader.h"

namespace audio {

const int16_t kAdpcmStepSizes[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

namespace {

const int8_t kIndex2[] = {-1, 2};
const int8_t kIndex3[] = {-1, -1, 2, 4};
const int8_t kIndex4[] = {-1, -1, -1, -1, 2, 4, 6, 8};
const int8_t kIndex5[] = {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16};

constexpr int kSamplesPerPacket = 4096;

}  // namespace

const int8_t* adpcmIndexTable(int bits) {
  switch (bits) {
    case 2: return kIndex2;
    case 3: return kIndex3;
    case 4: return kIndex4;
    default: return kIndex5;
  }
}

// Example with 4 bits, code 5 and index 0: step is 7, diff starts at 7 >> 3 = 0, mask 4 adds 7,
// mask 2 is not set and mask 1 adds 7 >> 2 = 1. The sample rises by 8 and the index by 4.
void AdpcmChannel::decode(uint32_t code, int bits) {
  const uint32_t signBit = 1u << (bits - 1);
  const uint32_t magnitude = code & (signBit - 1);
  int step = kAdpcmStepSizes[index];
  // diff = (magnitude + 1/2) * step / 2^(bits-2), summed from shifted steps so that it rounds
  // exactly as the encoder's table-free decoder does.
  int diff = step >> (bits - 1);
  for (uint32_t mask = signBit >> 1; mask; mask >>= 1, step >>= 1)
    if (magnitude & mask) diff += step;
  sample += (code & signBit) ? -diff : diff;
  if (sample > 32767) sample = 32767;
  if (sample < -32768) sample = -32768;
  // The changed index takes effect with the next code, as this one has already used its step.
  index += adpcmIndexTable(bits)[magnitude];
  if (index < 0) index = 0;
  if (index > 88) index = 88;
}

uint64_t decodeAdpcm(const uint8_t* data, size_t size, int channels, uint64_t maxFrames,
                     std::vector<int16_t>& out) {
  if (channels < 1 || channels > 2) return 0;
  BitReader bits(data, size);
  if (bits.bitsLeft() < 2) return 0;
  const int codeBits = int(bits.read(2)) + 2;
  AdpcmChannel state[2];
  uint64_t frames = 0;
  // A header has 16 bits of sample and 6 of index per channel. Fewer bits than that at the end are
  // ignored.
  const uint64_t headerBits = uint64_t(22) * channels;
  const uint64_t frameBits = uint64_t(codeBits) * channels;
  while (frames < maxFrames && bits.bitsLeft() >= headerBits) {
    for (int c = 0; c < channels; ++c) {
      state[c].sample = bits.readSigned(16);
      state[c].index = int(bits.read(6));
      if (state[c].index > 88) state[c].index = 88;
      out.push_back(int16_t(state[c].sample));
    }
    ++frames;
    // The header's sample is already the packet's first frame, so counting starts at 1 and at most
    // 4095 coded frames follow.
    for (int i = 1; i < kSamplesPerPacket && frames < maxFrames && bits.bitsLeft() >= frameBits; ++i) {
      for (int c = 0; c < channels; ++c) {
        state[c].decode(bits.read(codeBits), codeBits);
        out.push_back(int16_t(state[c].sample));
      }
      ++frames;
    }
  }
  return frames;
}

}  // namespace audio
