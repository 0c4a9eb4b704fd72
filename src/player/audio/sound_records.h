// The plain sound records the display layer hands to the audio engine, one per sound tag, with
// the field values as they are stored in the movie. The audio engine knows nothing of tags.
#pragma once

#include <cstdint>
#include <vector>

namespace audio {

// Codes of the sound formats a movie may use.
enum class SoundFormat : uint8_t {
  kUncompressedNative = 0,  // raw samples; 16-bit ones are little-endian as on x86
  kAdpcm = 1,
  kMp3 = 2,
  kUncompressedLittleEndian = 3,
  kNellymoser16k = 4,
  kNellymoser8k = 5,
  kNellymoser = 6,
  kG711ALaw = 7,
  kG711MuLaw = 8,
  kSpeex = 11,
};

// Rate codes: 0 = 5,512.5 Hz, 1 = 11,025 Hz, 2 = 22,050 Hz, 3 = 44,100 Hz.
double sampleRateForCode(uint8_t rateCode);

// An event sound's definition (DefineSound).
struct SoundDefinition {
  uint8_t format = 0;      // a SoundFormat code; unknown codes play as silence
  uint8_t rateCode = 0;    // 0..3
  bool is16Bit = true;     // uncompressed formats only: 8-bit samples are unsigned
  bool stereo = false;
  uint32_t sampleCount = 0;  // sample frames (a stereo pair counts once)
  // Everything after the sample count: for MP3 this starts with the signed 16-bit seek-sample
  // count, then the frames.
  std::vector<uint8_t> data;
};

struct EnvelopePoint {
  uint32_t position44 = 0;  // in 44.1 kHz samples from the start of the sound
  uint16_t leftLevel = 32768;   // 0 .. 32768
  uint16_t rightLevel = 32768;
};

// How one StartSound (or a button's sound) plays a sound (SOUNDINFO).
struct SoundInfo {
  bool syncStop = false;        // stop the playing instances of this sound, start nothing
  bool syncNoMultiple = false;  // start only when this sound is not playing already
  bool hasInPoint = false;
  uint32_t inPoint44 = 0;       // in 44.1 kHz samples
  bool hasOutPoint = false;
  uint32_t outPoint44 = 0;
  uint16_t loopCount = 1;       // 0 plays once too
  std::vector<EnvelopePoint> envelope;
};

// A timeline's streamed sound (SoundStreamHead / SoundStreamHead2): the stream fields; the
// "playback" fields are only a hint for the player and are not needed.
struct StreamHead {
  uint8_t format = 0;
  uint8_t rateCode = 0;
  bool is16Bit = true;
  bool stereo = false;
  uint16_t samplesPerBlock = 0;  // average sample frames per SoundStreamBlock
  int16_t latencySeek = 0;       // MP3 only: samples to skip at the start of the stream
};

// SoundStreamBlock: the bytes of the block; for MP3 they start with the block's UI16 sample
// count and SI16 seek samples, then the frames.
struct StreamBlock {
  std::vector<uint8_t> data;
};

}  // namespace audio
