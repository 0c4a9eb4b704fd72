// Windows sound output: 44,100 Hz 16-bit stereo on the default device (WAVE_MAPPER), fed by a
// thread of its own that opens the device and then asks a render function for each buffer the
// device has finished with. Neither opening nor playing ever makes the caller wait: drawing and
// the message loop go on while the device opens. Start it only once a movie makes a sound, so
// that a silent movie opens no wave device.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

class WaveOutput {
 public:
  // Fills `frames` stereo frames (2 * frames samples); called on the output thread.
  using RenderFn = std::function<void(int16_t* out, size_t frames)>;
  enum class State { kIdle, kOpening, kPlaying, kFailed };

  static constexpr size_t kBufferFrames = 1024;  // 23 ms each
  static constexpr size_t kBufferCount = 4;      // about 93 ms queued at most

  WaveOutput() = default;
  ~WaveOutput();
  WaveOutput(const WaveOutput&) = delete;
  WaveOutput& operator=(const WaveOutput&) = delete;

  // Starts the output thread, which opens the device and plays; returns at once. Calling it
  // again before stop() does nothing.
  void start(RenderFn render);
  // Stops and closes the device; waits for the output thread to end (at most one buffer).
  void stop();
  State state() const { return state_.load(); }
  bool isOpen() const { return state_.load() == State::kPlaying; }
  // Waits until the device is open or has failed to open (for tests); false on timeout.
  bool waitUntilSettled(std::chrono::milliseconds timeout);

 private:
  void run();
  bool open();
  void close();

  void* device_ = nullptr;  // HWAVEOUT, used by the output thread only
  void* event_ = nullptr;   // HANDLE signalled by the device when a buffer is done
  RenderFn render_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<State> state_{State::kIdle};
  std::mutex settleMutex_;
  std::condition_variable settled_;
  struct Buffers;
  Buffers* buffers_ = nullptr;
};

}  // namespace platform
