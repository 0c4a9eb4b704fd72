// What the control asks of the SWF player engine: load a movie, advance it a frame at a time
// and draw it into a premultiplied 0xAARRGGBB pixel buffer of any size.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace flashctl {

enum class ScaleMode { kShowAll = 0, kNoBorder = 1, kExactFit = 2, kNoScale = 3 };

// The drawing quality the engine starts a movie with.
enum class DrawQuality { kLow, kMedium, kHigh, kBest };

// The drawing quality for a number of the control's Quality property: 0 Low, 1 High, 2 AutoLow
// and 3 AutoHigh (which start low and high), 4 Medium, 5 Best; High for any other number.
inline DrawQuality DrawQualityOf(int control_quality) {
  switch (control_quality) {
    case 0:
    case 2: return DrawQuality::kLow;
    case 4: return DrawQuality::kMedium;
    case 5: return DrawQuality::kBest;
    default: return DrawQuality::kHigh;
  }
}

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
  // Moves the main timeline to `frame` (0-based, kept within the movie), playing or not as it was.
  virtual void GotoFrame(int frame) = 0;
  virtual void Play() = 0;
  virtual void Stop() = 0;
  virtual bool Playing() const = 0;
  virtual void SetLoop(bool loop) = 0;
  // The drawing quality, for the movie loaded now and those loaded later; the movie's scripts
  // may change it afterwards.
  virtual void SetQuality(DrawQuality quality) = 0;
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
