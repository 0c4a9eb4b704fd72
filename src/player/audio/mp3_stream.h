// An MP3 byte stream to 16-bit PCM: frames cut by Mp3FrameSplitter, decoded by the platform's
// decoder. The first sound frame fixes the rate and channel count; later frames of another
// format are dropped. Without a platform decoder every frame decodes as silence of its length,
// so that timing still holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/mp3_frames.h"
#include "platform/mp3/mp3_decoder.h"

namespace audio {

class Mp3Stream {
 public:
  Mp3Stream();
  ~Mp3Stream();

  // Appends the decoded samples of every frame completed by these bytes.
  void feed(const uint8_t* data, size_t size, std::vector<int16_t>& out);
  // Appends what the decoder still holds back: decoders wait for the next frame before they
  // give out the last one (or a lone first one), so a silent frame of the same format pushes it
  // out; the total stays within what the fed frames hold.
  void finish(std::vector<int16_t>& out);

  int sampleRate() const { return format_.sampleRate; }  // 0 before the first frame
  int channels() const { return format_.channels; }
  uint64_t framesFed() const { return framesFed_; }

 private:
  void onFrame(const uint8_t* frame, const Mp3Header& header, std::vector<int16_t>& out);

  Mp3FrameSplitter splitter_;
  std::unique_ptr<platform::Mp3Decoder> decoder_;
  bool triedDecoder_ = false;
  platform::Mp3FrameFormat format_;
  uint8_t firstHeader_[4] = {};
  uint64_t framesFed_ = 0;
  uint64_t samplesOut_ = 0;  // interleaved samples the decoder gave for the fed frames
};

}  // namespace audio
