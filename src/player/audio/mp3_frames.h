// MP3 (MPEG audio layer III) frame headers and frame splitting. The platform decoder only ever
// sees whole, checked frames of one format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/mp3/mp3_decoder.h"

namespace audio {

struct Mp3Header {
  int version = 0;  // 10 = MPEG-1, 20 = MPEG-2, 25 = MPEG-2.5
  int bitrateKbps = 0;
  int sampleRate = 0;
  int channels = 0;
  int samplesPerFrame = 0;
  size_t frameBytes = 0;  // header included
  size_t sideInfoBytes = 0;
  bool crc = false;

  platform::Mp3FrameFormat format() const {
    return {sampleRate, channels, bitrateKbps, samplesPerFrame};
  }
};

// Reads a layer III frame header at p (4 bytes needed). Free-format and reserved values fail.
bool parseMp3Header(const uint8_t* p, size_t available, Mp3Header& header);

// Length of an ID3v2 tag at the start of a file (0 when there is none).
size_t id3v2Length(const uint8_t* data, size_t size);

// True for the "Xing"/"Info"/"VBRI" frame that encoders put first: it carries no sound.
bool isInfoFrame(const uint8_t* frame, const Mp3Header& header);

// Cuts a byte stream into frames, across calls: bytes of a frame split between two feeds wait
// for the rest. Garbage between frames is skipped. Holds at most one frame of bytes.
class Mp3FrameSplitter {
 public:
  using FrameFn = std::function<void(const uint8_t* frame, const Mp3Header& header)>;
  void feed(const uint8_t* data, size_t size, const FrameFn& onFrame);
  void reset() { carry_.clear(); }

 private:
  size_t scan(const uint8_t* data, size_t size, const FrameFn& onFrame);
  std::vector<uint8_t> carry_;
};

}  // namespace audio
