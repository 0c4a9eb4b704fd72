// What the control asks of the SWF player engine: load a movie, advance it a frame at a time
// and draw it into a premultiplied 0xAARRGGBB pixel buffer of any size.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace flashctl {

enum class ScaleMode { kShowAll = 0, kNoBorder = 1, kExactFit = 2, kNoScale = 3 };

class MovieEngine {
 public:
  virtual ~MovieEngine() = default;
  // False with a one-line reason when the bytes are not a movie this player can play.
  virtual bool Load(std::vector<std::uint8_t> bytes, std::string* error) = 0;
  virtual double FrameRate() const = 0;
  virtual int FrameCount() const = 0;
  virtual int CurrentFrame() const = 0;  // 0-based
  // Runs one frame of the timeline and its scripts.
  virtual void Advance() = 0;
  virtual void Play() = 0;
  virtual void Stop() = 0;
  virtual bool Playing() const = 0;
  virtual void SetLoop(bool loop) = 0;
  // Draws the stage scaled as `mode` says into `pixels` (stride in pixels); the margins get the
  // background colour, or `background` (0xRRGGBB) when it is not -1.
  virtual void Render(std::uint32_t* pixels, int width, int height, int stride, ScaleMode mode, long background) = 0;
  // Whether the sound device is open (it opens when the movie first makes a sound).
  virtual bool SoundOutputOpen() const { return false; }
  // Waits up to `ms` for a device that is being opened; true once it is open (for tests).
  virtual bool WaitForSoundOutput(int ms) { (void)ms; return SoundOutputOpen(); }
};

// The engine of this build.
std::unique_ptr<MovieEngine> CreateMovieEngine();

}  // namespace flashctl
