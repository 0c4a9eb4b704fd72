// Stand-in engine until the SWF player engine is linked: accepts SWF files and draws the
// background only.
#include "flashctl/movie_engine.h"

namespace flashctl {
namespace {

class StubEngine : public MovieEngine {
 public:
  // Takes only files that start with "FWS" or "CWS" and have at least 8 bytes. On failure it
  // writes through error, so the caller must pass a valid pointer. The bytes are dropped on
  // return.
  bool Load(std::vector<std::uint8_t> bytes, std::string* error) override {
    if (bytes.size() < 8 || !((bytes[0] == 'F' || bytes[0] == 'C') && bytes[1] == 'W' && bytes[2] == 'S')) {
      *error = "not an SWF movie";
      return false;
    }
    return true;
  }
  double FrameRate() const override { return 12; }
  int FrameCount() const override { return 1; }
  int CurrentFrame() const override { return 0; }
  void Advance() override {}
  void Play() override { playing_ = true; }
  void Stop() override { playing_ = false; }
  bool Playing() const override { return playing_; }
  void SetLoop(bool) override {}
  void Render(std::uint32_t* pixels, int width, int height, int stride, ScaleMode, long background) override {
    // Alpha is forced to opaque: 0x336699 becomes 0xFF336699, and a negative background means none
    // was set and gives 0xFF202020.
    const std::uint32_t c = 0xFF000000u | static_cast<std::uint32_t>(background < 0 ? 0x202020 : background);
    // The stride counts pixels, not bytes; a zero width or height draws nothing.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(x)] = c;
  }

 private:
  bool playing_ = false;
};

}  // namespace

std::unique_ptr<MovieEngine> CreateMovieEngine() { return std::make_unique<StubEngine>(); }

}  // namespace flashctl
