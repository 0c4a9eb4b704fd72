// Writes 44,100 Hz 16-bit stereo PCM as a WAV file (swfplay --audio). The sizes in the header
// are patched when the file is closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace audio {

class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  bool open(const std::string& path, int sampleRate = 44100, int channels = 2);
  // Interleaved samples, `frames` frames of the channel count given to open().
  bool write(const int16_t* samples, size_t frames);
  // Patches the header and closes; false when anything failed since open().
  bool close();

  bool isOpen() const { return file_ != nullptr; }
  uint64_t framesWritten() const { return frames_; }

 private:
  std::FILE* file_ = nullptr;
  int channels_ = 2;
  int rate_ = 44100;
  uint64_t frames_ = 0;
  bool ok_ = true;
};

}  // namespace audio
