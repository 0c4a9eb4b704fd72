// The movie's ADPCM sound format: IMA-style ADPCM with 2 to 5 bits per code, in packets of
// 4,096 samples per channel that each restart from a stored 16-bit sample and step index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace audio {

// Decodes one ADPCM stream (its 2-bit code size, then its packets) of 1 or 2 channels.
// Appends at most maxFrames interleaved frames; returns the frames added. A truncated packet
// yields the samples it holds.
uint64_t decodeAdpcm(const uint8_t* data, size_t size, int channels, uint64_t maxFrames,
                     std::vector<int16_t>& out);

// The step sizes and index changes, shared with the tests' encoder.
extern const int16_t kAdpcmStepSizes[89];
const int8_t* adpcmIndexTable(int bitsPerCode);  // 2..5; 1 << (bits - 1) entries

// One decoding step: the new sample for `code` from the channel's state.
struct AdpcmChannel {
  int sample = 0;
  int index = 0;
  void decode(uint32_t code, int bitsPerCode);
};

}  // namespace audio
