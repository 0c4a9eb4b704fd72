// MP3 decoding, the one codec the engine leaves to the operating system: libmpg123 on Linux,
// the system's ACM MP3 codec on Windows. The portable side (audio/mp3_frames.h) finds the frame
// boundaries and formats; a decoder here only turns whole frames into 16-bit PCM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

// What a frame header says; every frame handed to one decoder has the same rate and channels.
struct Mp3FrameFormat {
  int sampleRate = 0;        // Hz: 8000 .. 48000
  int channels = 0;          // 1 or 2
  int bitrateKbps = 0;       // of this frame
  int samplesPerFrame = 0;   // 1152 (MPEG-1) or 576 (MPEG-2 and 2.5)
};

class Mp3Decoder {
 public:
  virtual ~Mp3Decoder() = default;

  // Decodes one whole frame (header included, `size` bytes). Appends interleaved 16-bit samples,
  // format.channels per sample frame, to `out`. A decoder may hold output back and give it with
  // a later frame or with flush(). Returns false when the frame could not be decoded; the next
  // frame may still decode.
  virtual bool decodeFrame(const uint8_t* frame, size_t size, const Mp3FrameFormat& format,
                           std::vector<int16_t>& out) = 0;

  // Appends what the decoder still holds after the last frame.
  virtual void flush(std::vector<int16_t>& out) = 0;
};

// A new decoder, or nullptr when this system has no MP3 decoder.
std::unique_ptr<Mp3Decoder> createMp3Decoder();

}  // namespace platform
