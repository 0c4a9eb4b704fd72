// Plays a movie on a thread of its own, at the movie's frame rate, so that however long a frame
// takes to run or draw, the user-interface thread's message loop is never held up. The
// user-interface thread only copies finished frames to the window.
#pragma once

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "flashctl/movie_engine.h"

namespace flashctl {

class Playback : public std::enable_shared_from_this<Playback> {
 public:
  // The playback thread keeps its own reference, so a frame that takes long to run never makes
  // its owner wait: Shutdown() returns at once and the thread ends after that frame.
  static std::shared_ptr<Playback> Create();
  ~Playback();
  void Shutdown();

  // The window finished frames are shown in; the thread asks it to repaint.
  void SetWindow(HWND window);
  void SetSize(int width, int height);
  void SetScaleMode(ScaleMode mode);
  void SetBackground(long rgb);
  void SetLoop(bool loop);
  // Reaches the movie playing now and those loaded later; a movie's scripts may change it.
  void SetQuality(DrawQuality quality);

  // Reads and loads the movie file on the playback thread; an empty path unloads.
  void LoadMovie(const std::wstring& path);
  void Play();
  void Stop();
  // Moves the movie to `frame` (0-based) on the playback thread.
  void GotoFrame(long frame);
  bool Playing() const { return playing_.load(); }
  long CurrentFrame() const { return current_frame_.load(); }
  long TotalFrames() const { return total_frames_.load(); }

  // Paints the newest finished frame into `dc` (the window's client area).
  void Paint(HDC dc, const RECT& client);

 private:
  Playback() = default;
  struct Frame {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
  };
  void Run();
  void LoadOnThread(const std::wstring& path);
  void RenderOnThread();

  std::thread thread_;
  std::mutex mutex_;                 // guards the fields below it
  std::condition_variable wake_;
  bool quit_ = false;
  bool have_load_ = false;
  std::wstring pending_path_;
  long pending_frame_ = -1;          // a frame to go to, or -1
  bool want_play_ = false, want_stop_ = false;
  int width_ = 0, height_ = 0;
  ScaleMode scale_mode_ = ScaleMode::kShowAll;
  long background_ = -1;
  bool loop_ = true;
  DrawQuality quality_ = DrawQuality::kHigh;
  bool quality_changed_ = false;
  bool dirty_ = true;                // size or settings changed: draw again
  std::unique_ptr<Frame> ready_;     // a finished frame not yet taken by the window
  HWND window_ = nullptr;

  std::unique_ptr<Frame> front_;     // user-interface thread only
  std::unique_ptr<Frame> back_;      // playback thread only
  std::unique_ptr<MovieEngine> engine_;  // playback thread only
  std::atomic<bool> playing_{false};
  std::atomic<long> current_frame_{0};
  std::atomic<long> total_frames_{0};
};

}  // namespace flashctl
