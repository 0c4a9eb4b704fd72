// The control's engine: our SWF player (parser, display list, timelines, renderer, sound).
//
// Sound: the mix plays through waveOut, opened on its own thread when the movie first starts
// a sound (a silent movie opens no wave device). A timeline with a stream sound follows the
// sound: while the device is short of the stream's samples the engine runs extra frames per
// tick (drawing only the last), while it holds too many it runs none, so slow drawing drops
// frames rather than stalling the sound. Without a device the mix is rendered to nowhere at the
// frame rate, so that sounds still end and Sound.onSoundComplete still comes.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

#include "audio/frame_clock.h"
#include "audio/mixer.h"
#include "display/movie_clip.h"
#include "display/player.h"
#include "display/script_runner.h"
#include "flashctl/movie_engine.h"
#include "platform/wave_out/wave_output.h"
#include "render/renderer.h"
#include "sound/movie_sound.h"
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
    sound_.reset();
    scripts_.reset();
    mixer_.stopAll();
    movie_ = movie;
    own_background_ = movie->background;
    player_ = std::make_unique<flash::display::Player>(movie);
    player_->setQuality(PlayerQuality(quality_));
    scripts_ = std::make_unique<flash::display::ScriptRunner>(*player_, movie);
    scripts_->setClock(NowEpochMs(), LocalOffsetMinutes());
    sound_ = std::make_unique<flash::sound::MovieSound>(*player_, mixer_);
    sound_->connect(scripts_.get());
    sound_->setFirstSoundHandler([this] { output_.start([this](std::int16_t* out, size_t n) { mixer_.render(out, n); }); });
    clock_ = std::make_unique<audio::FrameClock>(flash::sound::frameRate88(*player_));
    samplesPerFrame_ = static_cast<std::uint64_t>(44100.0 / player_->frameRate()) + 1;
    started_ = false;
    return true;
  }
  ~PlayerEngine() override {
    output_.stop();  // before the mixer and the movie go
    sound_.reset();
  }
  double FrameRate() const override { return player_ ? player_->frameRate() : 12; }
  int FrameCount() const override { return player_ ? static_cast<int>(player_->movie().header.frameCount) : 0; }
  int CurrentFrame() const override { return player_ ? player_->root().currentFrame() - 1 : 0; }
  void Advance() override {
    if (!player_) return;
    if (!started_) {
      player_->start();
      started_ = true;
      FrameRan();
      return;
    }
    for (int i = FramesThisTick(); i > 0; --i) {
      // Without Loop the movie plays once: the main timeline stops on its last frame instead
      // of going back to the first, while clips and scripts go on.
      flash::display::MovieClip& root = player_->root();
      if (!loop_ && root.isPlaying() && root.currentFrame() >= root.totalFrames()) root.stop();
      player_->advance();
      FrameRan();
    }
  }
  void GotoFrame(int frame) override {
    if (!player_) return;
    if (!started_) Advance();
    flash::display::MovieClip& root = player_->root();
    const bool playing = root.isPlaying();
    root.gotoFrame(std::clamp(frame + 1, 1, std::max(1, root.totalFrames())));
    if (playing) root.play();
    else root.stop();
  }
  bool SoundOutputOpen() const override { return output_.isOpen(); }
  bool WaitForSoundOutput(int ms) override {
    if (output_.state() == platform::WaveOutput::State::kIdle) return false;
    output_.waitUntilSettled(std::chrono::milliseconds(ms));
    return output_.isOpen();
  }
  void Play() override { playing_ = true; }
  void Stop() override { playing_ = false; }
  bool Playing() const override { return playing_; }
  void SetLoop(bool loop) override { loop_ = loop; }
  void SetQuality(DrawQuality quality) override {
    quality_ = quality;
    if (player_) player_->setQuality(PlayerQuality(quality));
  }
  void Render(std::uint32_t* pixels, int width, int height, int stride, ScaleMode mode, long background) override {
    if (!player_) return;
    if (!started_) Advance();
    // A background colour set by the host takes the place of the movie's own.
    movie_->background = background < 0 ? own_background_
                                        : flash::swf::Rgba{static_cast<std::uint8_t>((background >> 16) & 0xFF),
                                                           static_cast<std::uint8_t>((background >> 8) & 0xFF),
                                                           static_cast<std::uint8_t>(background & 0xFF), 255};
    flash::render::FrameBuffer target{reinterpret_cast<flash::render::Pixel*>(pixels), width, height, stride};
    const flash::swf::Rect& fs = player_->movie().header.frameSize;
    const double stage_w = (fs.xMax - fs.xMin) / 20.0, stage_h = (fs.yMax - fs.yMin) / 20.0;
    // ShowAll is the player's own fit.
    if (mode == ScaleMode::kShowAll || stage_w < 1 || stage_h < 1) {
      player_->render(renderer_, target);
      return;
    }
    // NoScale draws the stage at its own size, NoBorder scaled to cover the window; both
    // centred, cut off where they pass the window's edges, the margins in the background colour.
    // Drawn at that size with the player's fit, which is then exact, and copied in.
    // (ExactFit draws as NoBorder would, then squeezes.)
    const double k = mode == ScaleMode::kNoScale ? 1.0 : std::max(width / stage_w, height / stage_h);
    const int w = std::clamp(static_cast<int>(stage_w * k + 0.5), 1, kMaxScratchSide);
    const int h = std::clamp(static_cast<int>(stage_h * k + 0.5), 1, kMaxScratchSide);
    scratch_pixels_.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    player_->render(renderer_, flash::render::FrameBuffer{scratch_pixels_.data(), w, h, w});
    if (mode == ScaleMode::kExactFit && w >= width && h >= height) {
      // The whole stage stretched to the window: drawn to cover it, then squeezed along the
      // axis where it is larger, each pixel the average of the area it covers.
      ShrinkInto(scratch_pixels_.data(), w, h, pixels, width, height, stride);
      return;
    }
    const flash::swf::Rgba& bg = movie_->background;
    const std::uint32_t margin = 0xFF000000u | static_cast<std::uint32_t>(bg.r) << 16 |
                                 static_cast<std::uint32_t>(bg.g) << 8 | bg.b;
    for (int y = 0; y < height; ++y) std::fill(pixels + static_cast<std::ptrdiff_t>(y) * stride,
                                               pixels + static_cast<std::ptrdiff_t>(y) * stride + width, margin);
    const int x0 = (width - w) / 2, y0 = (height - h) / 2;
    for (int y = std::max(0, y0); y < std::min(height, y0 + h); ++y) {
      const int from = std::max(0, x0), to = std::min(width, x0 + w);
      if (from < to)
        std::copy(scratch_pixels_.begin() + static_cast<std::ptrdiff_t>(y - y0) * w + (from - x0),
                  scratch_pixels_.begin() + static_cast<std::ptrdiff_t>(y - y0) * w + (to - x0),
                  pixels + static_cast<std::ptrdiff_t>(y) * stride + from);
    }
  }

 private:
  static double NowEpochMs() {
    using namespace std::chrono;
    return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
  }
  // For each destination pixel of a row of `to` pixels made from `from` (from >= to), the source
  // pixels it covers and how much of each.
  struct Cover {
    int first = 0, last = 0;  // inclusive
    std::vector<double> weights;
  };
  static std::vector<Cover> Covers(int from, int to) {
    std::vector<Cover> covers(static_cast<std::size_t>(to));
    const double step = static_cast<double>(from) / to;
    for (int i = 0; i < to; ++i) {
      const double start = i * step, end = std::min<double>(from, (i + 1) * step);
      Cover& c = covers[static_cast<std::size_t>(i)];
      c.first = static_cast<int>(start);
      c.last = std::max(c.first, std::min(from - 1, static_cast<int>(std::ceil(end)) - 1));
      for (int j = c.first; j <= c.last; ++j)
        c.weights.push_back((std::min<double>(end, j + 1) - std::max<double>(start, j)) / step);
    }
    return covers;
  }
  // Shrinks a premultiplied picture of sw x sh into dw x dh (dw <= sw, dh <= sh) by averaging.
  static void ShrinkInto(const std::uint32_t* src, int sw, int sh, std::uint32_t* dst, int dw, int dh, int stride) {
    const std::vector<Cover> across = Covers(sw, dw), down = Covers(sh, dh);
    std::vector<double> row(static_cast<std::size_t>(dw) * 4);
    for (int y = 0; y < dh; ++y) {
      std::fill(row.begin(), row.end(), 0.0);
      const Cover& cy = down[static_cast<std::size_t>(y)];
      for (int sy = cy.first; sy <= cy.last; ++sy) {
        const double wy = cy.weights[static_cast<std::size_t>(sy - cy.first)];
        const std::uint32_t* line = src + static_cast<std::ptrdiff_t>(sy) * sw;
        for (int x = 0; x < dw; ++x) {
          const Cover& cx = across[static_cast<std::size_t>(x)];
          for (int sx = cx.first; sx <= cx.last; ++sx) {
            const double wgt = wy * cx.weights[static_cast<std::size_t>(sx - cx.first)];
            const std::uint32_t p = line[sx];
            for (int k = 0; k < 4; ++k) row[static_cast<std::size_t>(x) * 4 + k] += wgt * ((p >> (8 * k)) & 0xFF);
          }
        }
      }
      std::uint32_t* out = dst + static_cast<std::ptrdiff_t>(y) * stride;
      for (int x = 0; x < dw; ++x) {
        std::uint32_t p = 0;
        for (int k = 0; k < 4; ++k) {
          const double v = std::floor(row[static_cast<std::size_t>(x) * 4 + k] + 0.5);
          p |= static_cast<std::uint32_t>(std::clamp(v, 0.0, 255.0)) << (8 * k);
        }
        out[x] = p;
      }
    }
  }

  static flash::display::Player::Quality PlayerQuality(DrawQuality q) {
    using Q = flash::display::Player::Quality;
    switch (q) {
      case DrawQuality::kLow: return Q::Low;
      case DrawQuality::kMedium: return Q::Medium;
      case DrawQuality::kBest: return Q::Best;
      case DrawQuality::kHigh: break;
    }
    return Q::High;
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

  // How many frames this tick runs: one, unless a stream sound is playing on the device and
  // the timeline has fallen behind it (more) or run ahead of it (none).
  int FramesThisTick() const {
    if (!output_.isOpen()) return 1;
    std::optional<audio::StreamStatus> s = sound_->syncStream();
    if (!s) return 1;
    const std::uint64_t lead =
        platform::WaveOutput::kBufferFrames * platform::WaveOutput::kBufferCount + samplesPerFrame_;
    return flash::sound::streamFramesToRun(s->bufferedFrames44, samplesPerFrame_, lead, kMaxCatchUpFrames);
  }
  void FrameRan() {
    sound_->frameDone();
    // No device: the mix goes nowhere, at the frame rate, so that sounds still end.
    if (output_.state() == platform::WaveOutput::State::kFailed) {
      size_t n = clock_->next();
      scratch_.resize(2 * n);
      mixer_.render(scratch_.data(), n);
    }
  }

  static constexpr int kMaxCatchUpFrames = 4;
  // The largest side of the picture drawn for NoScale and NoBorder.
  static constexpr int kMaxScratchSide = 8192;

  // Declared first so that it goes last: the output thread and the movie's sounds use it.
  audio::Mixer mixer_;
  platform::WaveOutput output_;
  std::unique_ptr<audio::FrameClock> clock_;
  std::vector<std::int16_t> scratch_;
  std::uint64_t samplesPerFrame_ = 3675;
  // The scripts listen to the player: declared after it so that they go first.
  std::shared_ptr<flash::swf::Movie> movie_;
  flash::swf::Rgba own_background_;  // the movie's own background colour
  std::unique_ptr<flash::display::Player> player_;
  std::unique_ptr<flash::display::ScriptRunner> scripts_;
  std::unique_ptr<flash::sound::MovieSound> sound_;
  flash::render::Renderer renderer_;
  std::vector<flash::render::Pixel> scratch_pixels_;
  bool started_ = false;
  bool playing_ = false;
  bool loop_ = true;
  DrawQuality quality_ = DrawQuality::kHigh;
};

}  // namespace

std::unique_ptr<MovieEngine> CreateMovieEngine() { return std::make_unique<PlayerEngine>(); }

}  // namespace flashctl
