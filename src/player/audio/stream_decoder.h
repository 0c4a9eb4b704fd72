// A timeline's streamed sound, decoded block by block as the timeline reaches each
// SoundStreamBlock. MP3 keeps its decoder state across blocks (frames may span them); ADPCM
// blocks each start a new ADPCM stream; formats we cannot decode give silence of the block's
// length so that the stream keeps its timing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/sound_records.h"

namespace audio {

class Mp3Stream;

class StreamDecoder {
 public:
  explicit StreamDecoder(const StreamHead& head);
  ~StreamDecoder();

  // Appends the block's samples, channels() per frame.
  void decodeBlock(const uint8_t* data, size_t size, std::vector<int16_t>& out);

  // The head's rate until MP3 frames say otherwise.
  double sampleRate() const { return rate_; }
  int channels() const { return channels_; }

 private:
  void appendConverted(const std::vector<int16_t>& in, int inChannels, std::vector<int16_t>& out);

  StreamHead head_;
  double rate_;
  int channels_;
  std::unique_ptr<Mp3Stream> mp3_;
  bool firstMp3Block_ = true;
  uint64_t mp3Skip_ = 0;
  bool loggedUnsupported_ = false;
};

}  // namespace audio
