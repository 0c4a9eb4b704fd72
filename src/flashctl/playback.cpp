/*
 * Runs a loop on a background thread that turns stored requests into engine calls and engine
 * output into pixel buffers. The setters leave a value or flag under the mutex and, where the
 * thread must react, wake it; Run takes all pending requests in one locked step and then works on
 * the engine unlocked. A drawn frame is handed over by exchanging pointers, after which the window
 * is invalidated and Paint copies pixels to it. Shutdown has to be called, because the thread's
 * own reference keeps the object alive until Run sees quit_.
 */
#include "flashctl/playback.h"

#include <chrono>
#include <fstream>

namespace flashctl {

namespace {

using Clock = std::chrono::steady_clock;

// A movie larger than this is not read: no screensaver movie comes near it.
constexpr std::uint64_t kMaxMovieBytes = 1ull << 30;

// Fails on a file over the limit, on a read error and when the file ends before the size taken at
// the start; `bytes` may then hold a partial read. An empty file succeeds with no bytes.
bool ReadWholeFile(const std::wstring& path, std::vector<std::uint8_t>* bytes) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  bool ok = GetFileSizeEx(f, &size) && size.QuadPart >= 0 && static_cast<std::uint64_t>(size.QuadPart) <= kMaxMovieBytes;
  if (ok) {
    bytes->resize(static_cast<std::size_t>(size.QuadPart));
    std::size_t done = 0;
    while (ok && done < bytes->size()) {
      DWORD got = 0;
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes->size() - done, 1 << 20));
      ok = ReadFile(f, bytes->data() + done, want, &got, nullptr) && got > 0;
      done += got;
    }
  }
  CloseHandle(f);
  return ok;
}

}  // namespace

std::shared_ptr<Playback> Playback::Create() {
  std::shared_ptr<Playback> playback(new Playback());
  playback->thread_ = std::thread([self = playback] { self->Run(); });
  return playback;
}

// The last reference may be the one the thread lets go, which puts this destructor on that very
// thread. Joining there would wait for itself, so it detaches.
Playback::~Playback() {
  if (thread_.joinable()) thread_.detach();
}

void Playback::Shutdown() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
    // A frame finished after this point finds no window to invalidate.
    window_ = nullptr;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.detach();
}

void Playback::SetWindow(HWND window) {
  std::lock_guard<std::mutex> lock(mutex_);
  window_ = window;
}

void Playback::SetSize(int width, int height) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    dirty_ = true;
  }
  wake_.notify_all();
}

void Playback::SetScaleMode(ScaleMode mode) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    scale_mode_ = mode;
    dirty_ = true;
  }
  wake_.notify_all();
}

void Playback::SetBackground(long rgb) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    background_ = rgb;
    dirty_ = true;
  }
  wake_.notify_all();
}

// Does not wake the thread: the engine gets the value on the next pass, and no frame has to be
// redrawn for it.
void Playback::SetLoop(bool loop) {
  std::lock_guard<std::mutex> lock(mutex_);
  loop_ = loop;
}

void Playback::SetQuality(DrawQuality quality) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (quality == quality_) return;
    quality_ = quality;
    quality_changed_ = true;
    dirty_ = true;
  }
  wake_.notify_all();
}

void Playback::LoadMovie(const std::wstring& path) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The flag is separate from the path because an empty path is a request too. A second call
    // before the thread wakes replaces the first, whose file is then not read.
    have_load_ = true;
    pending_path_ = path;
  }
  wake_.notify_all();
}

void Playback::Play() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Play and Stop cancel each other's pending request, so the thread sees just the later of the
    // two.
    want_play_ = true;
    want_stop_ = false;
  }
  playing_ = true;
  wake_.notify_all();
}

void Playback::GotoFrame(long frame) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // -1 means no request, so a negative frame is raised to 0: GotoFrame(-5) goes to the first
    // frame.
    pending_frame_ = frame < 0 ? 0 : frame;
  }
  wake_.notify_all();
}

void Playback::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    want_stop_ = true;
    want_play_ = false;
  }
  playing_ = false;
  wake_.notify_all();
}

void Playback::LoadOnThread(const std::wstring& path) {
  // The old movie goes first, so a file that cannot be read or loaded leaves no movie and both
  // counters at 0.
  engine_.reset();
  total_frames_ = 0;
  current_frame_ = 0;
  if (path.empty()) return;
  std::vector<std::uint8_t> bytes;
  if (!ReadWholeFile(path, &bytes)) return;
  auto engine = CreateMovieEngine();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    engine->SetQuality(quality_);
  }
  std::string error;
  if (!engine->Load(std::move(bytes), &error)) return;
  engine_ = std::move(engine);
  total_frames_ = engine_->FrameCount();
}

void Playback::RenderOnThread() {
  int w, h;
  ScaleMode mode;
  long background;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    w = width_;
    h = height_;
    mode = scale_mode_;
    background = background_;
  }
  if (w <= 0 || h <= 0) return;
  if (!back_) back_ = std::make_unique<Frame>();
  back_->width = w;
  back_->height = h;
  // This opaque fill, white when no background is set, is what shows without a movie; a background
  // of 0x000080 becomes 0xFF000080.
  back_->pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h),
                       0xFF000000u | static_cast<std::uint32_t>(background < 0 ? 0xFFFFFF : background));
  if (engine_) engine_->Render(back_->pixels.data(), w, h, w, mode, background);
  HWND window;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::swap(ready_, back_);  // the older unshown frame, if any, is drawn over next time
    window = window_;
  }
  if (window) InvalidateRect(window, nullptr, FALSE);
}

void Playback::Run() {
  Clock::time_point next = Clock::now();
  for (;;) {
    bool load = false, play = false, stop = false, dirty = false, loop = true, new_quality = false;
    long go_to = -1;
    DrawQuality quality = DrawQuality::kHigh;
    std::wstring path;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Without a running movie the thread sleeps until a request arrives; with one, until the
      // next frame is due at the latest.
      const bool running = engine_ && playing_.load();
      auto has_work = [&] { return quit_ || have_load_ || want_play_ || want_stop_ || dirty_ || pending_frame_ >= 0; };
      if (running)
        wake_.wait_until(lock, next, has_work);
      else
        wake_.wait(lock, has_work);
      if (quit_) return;
      load = have_load_;
      path = pending_path_;
      have_load_ = false;
      go_to = pending_frame_;
      pending_frame_ = -1;
      play = want_play_;
      stop = want_stop_;
      want_play_ = want_stop_ = false;
      dirty = dirty_;
      dirty_ = false;
      loop = loop_;
      new_quality = quality_changed_;
      quality_changed_ = false;
      quality = quality_;
    }
    // Loading comes before the other requests so that a Play or GotoFrame taken in the same pass
    // reaches the new movie.
    if (load) {
      LoadOnThread(path);
      dirty = true;
      next = Clock::now();
    }
    if (engine_) {
      engine_->SetLoop(loop);
      if (new_quality) engine_->SetQuality(quality);
      if (play) {
        engine_->Play();
        next = Clock::now();
      }
      if (stop) engine_->Stop();
      if (go_to >= 0) {
        engine_->GotoFrame(static_cast<int>(go_to));
        current_frame_ = engine_->CurrentFrame();
        dirty = true;
      }
    }
    const auto now = Clock::now();
    bool advanced = false;
    if (engine_ && playing_.load() && now >= next) {
      engine_->Advance();
      current_frame_ = engine_->CurrentFrame();
      advanced = true;
      const double rate = engine_->FrameRate() > 0 ? engine_->FrameRate() : 12.0;
      const auto interval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
      // Counting from the due time rather than from now keeps small delays from adding up. At 25
      // frames a second the interval is 40 ms: a frame due at 1000 and run at 1300 gives 1040,
      // which is 260 behind and over the limit of 160, so the next is due at 1340.
      next += interval;
      // Far behind (a slow frame, a suspended machine): start counting again from now rather
      // than racing to catch up.
      if (now - next > 4 * interval) next = now + interval;
    }
    if (advanced || dirty) RenderOnThread();
  }
}

void Playback::Paint(HDC dc, const RECT& client) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ready_) std::swap(front_, ready_);
  }
  const int cw = client.right - client.left, ch = client.bottom - client.top;
  if (!front_ || front_->pixels.empty()) {
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    return;
  }
  BITMAPINFO bi{};
  // The 32-bit BI_RGB layout matches the engine's 0xAARRGGBB pixels in memory, and its top byte is
  // ignored, so alpha plays no part here.
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = front_->width;
  bi.bmiHeader.biHeight = -front_->height;  // top-down rows
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  if (front_->width == cw && front_->height == ch) {
    SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(cw), static_cast<DWORD>(ch), 0, 0, 0,
                      static_cast<UINT>(front_->height), front_->pixels.data(), &bi, DIB_RGB_COLORS);
  } else {
    // A frame drawn for an earlier size, shown stretched until the next one is ready.
    StretchDIBits(dc, 0, 0, cw, ch, 0, 0, front_->width, front_->height, front_->pixels.data(), &bi, DIB_RGB_COLORS,
                  SRCCOPY);
  }
}

}  // namespace flashctl
