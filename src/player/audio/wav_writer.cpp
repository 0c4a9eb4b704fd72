/*
 * Streams interleaved 16-bit samples to disk behind a 44-byte header. open() first writes that
 * header with a data size of zero, write() appends samples and counts frames, and close() goes
 * back to the start to write the header again with the real size. A failed write clears ok_, which
 * stays false until the next open().
 */
#include "audio/wav_writer.h"

#include <algorithm>
#include <vector>

namespace audio {
namespace {

void put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  put16(p, v & 0xffff);
  put16(p + 2, v >> 16);
}

// h must have room for 44 bytes. The size at offset 4 leaves out the first 8 bytes, hence 36 plus
// the data. 44,100 Hz stereo gives blockAlign 4 and 176,400 bytes per second.
void header(uint8_t* h, int rate, int channels, uint32_t dataBytes) {
  const uint32_t blockAlign = uint32_t(channels) * 2;
  std::copy_n("RIFF", 4, h);
  put32(h + 4, 36 + dataBytes);
  std::copy_n("WAVEfmt ", 8, h + 8);
  put32(h + 16, 16);
  put16(h + 20, 1);  // PCM
  put16(h + 22, uint32_t(channels));
  put32(h + 24, uint32_t(rate));
  put32(h + 28, uint32_t(rate) * blockAlign);
  put16(h + 32, blockAlign);
  put16(h + 34, 16);
  std::copy_n("data", 4, h + 36);
  put32(h + 40, dataBytes);
}

}  // namespace

WavWriter::~WavWriter() { close(); }

bool WavWriter::open(const std::string& path, int sampleRate, int channels) {
  close();
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) return false;
  channels_ = channels;
  frames_ = 0;
  ok_ = true;
  uint8_t h[44];
  header(h, sampleRate, channels, 0);
  ok_ = std::fwrite(h, 1, sizeof h, file_) == sizeof h;
  rate_ = sampleRate;
  return ok_;
}

bool WavWriter::write(const int16_t* samples, size_t frames) {
  if (!file_) return false;
  const size_t count = frames * size_t(channels_);
  std::vector<uint8_t> bytes(count * 2);
  for (size_t i = 0; i < count; ++i) put16(&bytes[2 * i], uint16_t(samples[i]));
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) ok_ = false;
  frames_ += frames;
  return ok_;
}

bool WavWriter::close() {
  if (!file_) return ok_;
  uint64_t dataBytes = frames_ * uint64_t(channels_) * 2;
  // Leaving room for 36 keeps header()'s sum within 32 bits.
  if (dataBytes > 0xffffffffull - 36) dataBytes = 0xffffffffull - 36;  // a WAV holds 4 GiB
  uint8_t h[44];
  header(h, rate_, channels_, uint32_t(dataBytes));
  if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, file_) != sizeof h) ok_ = false;
  if (std::fclose(file_) != 0) ok_ = false;
  file_ = nullptr;
  return ok_;
}

}  // namespace audio
