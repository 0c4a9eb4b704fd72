/*
 * Plays sound through the Win32 waveOut calls, with a fixed set of buffers passed back and forth
 * between the device and one thread. That thread opens the device, publishes the outcome, refills
 * finished buffers until stop() raises the flag and wakes it, then closes the device. It alone
 * touches the device and buffers, so they need no lock.
 */
#include "platform/wave_out/wave_output.h"

#include <windows.h>
#include <mmsystem.h>

#include <cstring>
#include <vector>

namespace platform {

struct WaveOutput::Buffers {
  WAVEHDR headers[kBufferCount];
  std::vector<int16_t> samples[kBufferCount];
};

WaveOutput::~WaveOutput() { stop(); }

void WaveOutput::start(RenderFn render) {
  if (thread_.joinable()) return;
  render_ = std::move(render);
  stopping_ = false;
  // Set before the thread exists, so that waitUntilSettled() right after start() cannot see an
  // earlier run's state.
  state_ = State::kOpening;
  // The event the device signals exists before the thread, so that stop() can always wake it.
  event_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  thread_ = std::thread([this] { run(); });
}

bool WaveOutput::open() {
  if (!event_) return false;
  WAVEFORMATEX format;
  std::memset(&format, 0, sizeof format);
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 2;
  format.nSamplesPerSec = 44100;
  format.wBitsPerSample = 16;
  format.nBlockAlign = 4;
  format.nAvgBytesPerSec = 44100 * 4;
  HWAVEOUT device = nullptr;
  if (waveOutOpen(&device, WAVE_MAPPER, &format, DWORD_PTR(event_), 0, CALLBACK_EVENT) != MMSYSERR_NOERROR)
    return false;
  device_ = device;
  buffers_ = new Buffers;
  for (size_t i = 0; i < kBufferCount; ++i) {
    buffers_->samples[i].assign(kBufferFrames * 2, 0);
    WAVEHDR& h = buffers_->headers[i];
    std::memset(&h, 0, sizeof h);
    h.lpData = reinterpret_cast<LPSTR>(buffers_->samples[i].data());
    h.dwBufferLength = DWORD(kBufferFrames * 4);
    waveOutPrepareHeader(device, &h, sizeof h);
    h.dwFlags |= WHDR_DONE;  // free for the thread to fill
  }
  return true;
}

void WaveOutput::close() {
  HWAVEOUT device = static_cast<HWAVEOUT>(device_);
  if (!device) return;
  // Must come first: a header still queued cannot be unprepared, nor its samples freed.
  waveOutReset(device);  // hands every queued buffer back
  for (size_t i = 0; i < kBufferCount; ++i) waveOutUnprepareHeader(device, &buffers_->headers[i], sizeof(WAVEHDR));
  waveOutClose(device);
  delete buffers_;
  buffers_ = nullptr;
  device_ = nullptr;
}

void WaveOutput::run() {
  const bool opened = open();
  {
    // Without the lock the change could fall between a waiter's check and its sleep, and the
    // notification would be lost.
    std::lock_guard<std::mutex> lock(settleMutex_);
    state_ = opened ? State::kPlaying : State::kFailed;
  }
  settled_.notify_all();
  if (!opened) return;
  HWAVEOUT device = static_cast<HWAVEOUT>(device_);
  while (!stopping_) {
    // Every header is checked after a wake, because the auto-reset event merges signals: two
    // buffers finishing together may give one wake.
    for (size_t i = 0; i < kBufferCount && !stopping_; ++i) {
      WAVEHDR& h = buffers_->headers[i];
      if (!(h.dwFlags & WHDR_DONE)) continue;
      h.dwFlags &= ~DWORD(WHDR_DONE);
      if (render_) render_(buffers_->samples[i].data(), kBufferFrames);
      waveOutWrite(device, &h, sizeof h);
    }
    // Woken by the device as each buffer finishes; the timeout only bounds a missed signal.
    WaitForSingleObject(static_cast<HANDLE>(event_), 100);
  }
  close();
}

bool WaveOutput::waitUntilSettled(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(settleMutex_);
  return settled_.wait_for(lock, timeout, [this] { return state_.load() != State::kOpening; });
}

void WaveOutput::stop() {
  // After a failed open the ended thread is still joinable, so start() does nothing until stop()
  // has joined it.
  if (!thread_.joinable()) return;
  stopping_ = true;
  if (event_) SetEvent(static_cast<HANDLE>(event_));
  thread_.join();
  // Closed only after the join, since the thread waits on this event until it ends.
  if (event_) CloseHandle(static_cast<HANDLE>(event_));
  event_ = nullptr;
  render_ = nullptr;
  state_ = State::kIdle;
}

}  // namespace platform
