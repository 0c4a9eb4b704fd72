// The control's engine: our SWF player (parser, display list, timelines, renderer).
#include <chrono>
#include <ctime>
#include <memory>

#include "display/player.h"
#include "display/script_runner.h"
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
    scripts_.reset();
    player_ = std::make_unique<flash::display::Player>(movie);
    scripts_ = std::make_unique<flash::display::ScriptRunner>(*player_, movie);
    scripts_->setClock(NowEpochMs(), LocalOffsetMinutes());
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
  static double NowEpochMs() {
    using namespace std::chrono;
    return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
  }
  // The local zone's offset from UTC now, from the C library's view of local and UTC time.
  static int LocalOffsetMinutes() {
    std::time_t now = std::time(nullptr);
    std::tm local = *std::localtime(&now);
    std::tm utc = *std::gmtime(&now);
    local.tm_isdst = 0;
    utc.tm_isdst = 0;
    return static_cast<int>(std::difftime(std::mktime(&local), std::mktime(&utc)) / 60);
  }

  // The scripts listen to the player: declared after it so that they go first.
  std::unique_ptr<flash::display::Player> player_;
  std::unique_ptr<flash::display::ScriptRunner> scripts_;
  flash::render::Renderer renderer_;
  bool started_ = false;
  bool playing_ = false;
};

}  // namespace

std::unique_ptr<MovieEngine> CreateMovieEngine() { return std::make_unique<PlayerEngine>(); }

}  // namespace flashctl
