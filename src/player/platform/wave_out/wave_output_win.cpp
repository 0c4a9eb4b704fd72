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

bool WaveOutput::start(RenderFn render) {
  if (device_) return true;
  render_ = std::move(render);
  WAVEFORMATEX format;
  std::memset(&format, 0, sizeof format);
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 2;
  format.nSamplesPerSec = 44100;
  format.wBitsPerSample = 16;
  format.nBlockAlign = 4;
  format.nAvgBytesPerSec = 44100 * 4;
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (!event) return false;
  HWAVEOUT device = nullptr;
  if (waveOutOpen(&device, WAVE_MAPPER, &format, DWORD_PTR(event), 0, CALLBACK_EVENT) != MMSYSERR_NOERROR) {
    CloseHandle(event);
    return false;
  }
  device_ = device;
  event_ = event;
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
  stopping_ = false;
  thread_ = std::thread([this] { run(); });
  return true;
}

void WaveOutput::run() {
  HWAVEOUT device = static_cast<HWAVEOUT>(device_);
  while (!stopping_) {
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
}

void WaveOutput::stop() {
  if (!device_) return;
  stopping_ = true;
  SetEvent(static_cast<HANDLE>(event_));
  if (thread_.joinable()) thread_.join();
  HWAVEOUT device = static_cast<HWAVEOUT>(device_);
  waveOutReset(device);
  for (size_t i = 0; i < kBufferCount; ++i)
    waveOutUnprepareHeader(device, &buffers_->headers[i], sizeof(WAVEHDR));
  waveOutClose(device);
  CloseHandle(static_cast<HANDLE>(event_));
  delete buffers_;
  buffers_ = nullptr;
  device_ = nullptr;
  event_ = nullptr;
}

}  // namespace platform
