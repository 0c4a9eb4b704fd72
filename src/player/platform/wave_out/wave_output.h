// Windows sound output: 44,100 Hz 16-bit stereo on the default device (WAVE_MAPPER), fed by a
// thread of its own that asks a render function for each buffer the device has finished with.
// Drawing and the message loop never wait for it. Open it only once a movie makes a sound, so
// that a silent movie opens no wave device.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>

namespace platform {

class WaveOutput {
 public:
  // Fills `frames` stereo frames (2 * frames samples); called on the output thread.
  using RenderFn = std::function<void(int16_t* out, size_t frames)>;

  static constexpr size_t kBufferFrames = 1024;  // 23 ms each
  static constexpr size_t kBufferCount = 4;      // about 93 ms queued at most

  WaveOutput() = default;
  ~WaveOutput();
  WaveOutput(const WaveOutput&) = delete;
  WaveOutput& operator=(const WaveOutput&) = delete;

  // Opens the device and starts playing; false when there is no device (the movie then plays
  // silently). Calling it again while open does nothing.
  bool start(RenderFn render);
  // Stops and closes the device; waits for the output thread to end.
  void stop();
  bool isOpen() const { return device_ != nullptr; }

 private:
  void run();

  void* device_ = nullptr;  // HWAVEOUT
  void* event_ = nullptr;   // HANDLE signalled by the device when a buffer is done
  RenderFn render_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  struct Buffers;
  Buffers* buffers_ = nullptr;
};

}  // namespace platform
