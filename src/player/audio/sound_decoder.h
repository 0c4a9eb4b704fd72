// Event sounds to PCM, whatever their format. Decoding is done once, when the sound is
// defined or first played; the mixer then only reads samples.
#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/pcm_sound.h"
#include "audio/sound_records.h"

namespace audio {

// Always returns a sound: data that cannot be decoded (Nellymoser, Speex, unknown formats)
// gives silence of the declared length, bounded by what the data size can justify, and a log
// line. The result never holds more than sampleCount frames when sampleCount is not 0.
SoundHandle decodeSound(const SoundDefinition& definition);

// A whole MP3 file (Sound.loadSound): ID3v2 tag skipped, every frame decoded.
SoundHandle decodeMp3File(const uint8_t* data, size_t size);

const char* soundFormatName(uint8_t format);

}  // namespace audio
