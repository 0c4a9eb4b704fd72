// The control's engine: our SWF player (parser, display list, timelines, renderer).
#include <memory>

#include "display/basic_actions.h"
#include "display/player.h"
#include "flashctl/movie_engine.h"
#include "render/renderer.h"
#include "swf/movie.h"

namespace flashctl {
namespace {

class PlayerEngine : public MovieEngine {
 public:
  bool Load(std::vector<std::uint8_t> bytes, std::string* error) override {
    std::string why;
    std::shared_ptr<flash::swf::Movie> movie = flash::swf::parseMovie(bytes.data(), bytes.size(), why);
    if (!movie) {
      *error = why;
      return false;
    }
    player_ = std::make_unique<flash::display::Player>(movie);
    player_->setListener(&frame_actions_);
    started_ = false;
    return true;
  }
  double FrameRate() const override { return player_ ? player_->frameRate() : 12; }
  int FrameCount() const override { return player_ ? static_cast<int>(player_->movie().header.frameCount) : 0; }
  int CurrentFrame() const override { return player_ ? player_->root().currentFrame() - 1 : 0; }
  void Advance() override {
    if (!player_) return;
    if (!started_) {
      player_->start();
      started_ = true;
    } else {
      player_->advance();
    }
  }
  void Play() override { playing_ = true; }
  void Stop() override { playing_ = false; }
  bool Playing() const override { return playing_; }
  void SetLoop(bool) override {}
  void Render(std::uint32_t* pixels, int width, int height, int stride, ScaleMode, long) override {
    if (!player_) return;
    if (!started_) Advance();
    flash::render::FrameBuffer target{reinterpret_cast<flash::render::Pixel*>(pixels), width, height, stride};
    player_->render(renderer_, target);
  }

 private:
  std::unique_ptr<flash::display::Player> player_;
  flash::display::BasicFrameActions frame_actions_;
  flash::render::Renderer renderer_;
  bool started_ = false;
  bool playing_ = false;
};

}  // namespace

std::unique_ptr<MovieEngine> CreateMovieEngine() { return std::make_unique<PlayerEngine>(); }

}  // namespace flashctl
