// How many 44.1 kHz output frames belong to each timeline frame, so that a headless run at
// virtual time renders exactly the sound of the frames it played (at 24 fps, frames take 1,837
// or 1,838 samples in turn and never drift).
#pragma once

#include <cstddef>
#include <cstdint>

namespace audio {

class FrameClock {
 public:
  // frameRate88: the movie's frame rate as stored, 8.8 fixed point (24 fps = 0x1800).
  explicit FrameClock(uint16_t frameRate88) : rate88_(frameRate88 ? frameRate88 : 256) {}

  // Output frames for the next timeline frame.
  size_t next() {
    ++frame_;
    uint64_t end = frame_ * 44100ull * 256ull / rate88_;
    size_t n = size_t(end - done_);
    done_ = end;
    return n;
  }
  uint64_t framesSoFar() const { return done_; }

 private:
  uint32_t rate88_;
  uint64_t frame_ = 0;
  uint64_t done_ = 0;
};

}  // namespace audio
