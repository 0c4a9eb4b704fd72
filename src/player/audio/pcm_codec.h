// Uncompressed and G.711 sound data to 16-bit PCM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace audio {

// Raw samples: 16-bit ones little-endian and signed, 8-bit ones unsigned (128 is silence).
// Appends at most maxFrames frames of `channels` interleaved samples; returns the frames added.
uint64_t decodeUncompressed(const uint8_t* data, size_t size, bool is16Bit, int channels,
                            uint64_t maxFrames, std::vector<int16_t>& out);

// One byte per sample, A-law or mu-law companded.
uint64_t decodeG711(const uint8_t* data, size_t size, bool aLaw, int channels, uint64_t maxFrames,
                    std::vector<int16_t>& out);

int16_t aLawToLinear(uint8_t code);
int16_t muLawToLinear(uint8_t code);

}  // namespace audio
