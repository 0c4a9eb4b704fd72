/*
 * Finds the layer III frames in a byte stream and hands each whole one to a callback. The header
 * parser checks four bytes and works out the frame's length, which the scan uses to step to the
 * next header. What a scan leaves unread is carried and put in front of the next feed's bytes, so
 * frames come out in stream order. The ID3v2 and info-frame checks stand apart from the splitter
 * and are called by the decoders.
 */
#include "audio/mp3_frames.h"

#include <cstring>

namespace audio {
namespace {

const int kBitratesV1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
const int kBitratesV2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
const int kRatesV1[3] = {44100, 48000, 32000};

constexpr size_t kMaxFrameBytes = 2881;  // MPEG-1, 320 kbit/s, 32 kHz, padded

}  // namespace

bool parseMp3Header(const uint8_t* p, size_t available, Mp3Header& h) {
  if (available < 4) return false;
  if (p[0] != 0xff || (p[1] & 0xe0) != 0xe0) return false;
  int versionBits = (p[1] >> 3) & 3;  // 0 = 2.5, 1 = reserved, 2 = MPEG-2, 3 = MPEG-1
  int layerBits = (p[1] >> 1) & 3;    // 1 = layer III
  if (versionBits == 1 || layerBits != 1) return false;
  int bitrateIndex = p[2] >> 4;
  int rateIndex = (p[2] >> 2) & 3;
  if (bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return false;
  bool mpeg1 = versionBits == 3;
  h.version = mpeg1 ? 10 : versionBits == 2 ? 20 : 25;
  h.bitrateKbps = mpeg1 ? kBitratesV1[bitrateIndex] : kBitratesV2[bitrateIndex];
  // MPEG-2 halves and MPEG-2.5 quarters the MPEG-1 rates: index 0 gives 44100, 22050 or 11025 Hz.
  int divisor = mpeg1 ? 1 : versionBits == 2 ? 2 : 4;
  h.sampleRate = kRatesV1[rateIndex] / divisor;
  h.channels = ((p[3] >> 6) & 3) == 3 ? 1 : 2;
  h.samplesPerFrame = mpeg1 ? 1152 : 576;
  bool padding = (p[2] >> 1) & 1;
  // The division rounds down before padding is added: 128 kbit/s at 44100 Hz gives 417 bytes, or
  // 418 padded.
  h.frameBytes = size_t((mpeg1 ? 144 : 72) * h.bitrateKbps * 1000 / h.sampleRate + (padding ? 1 : 0));
  h.sideInfoBytes = mpeg1 ? (h.channels == 1 ? 17 : 32) : (h.channels == 1 ? 9 : 17);
  // The bit is inverted: 0 means that a two-byte CRC follows the header.
  h.crc = !(p[1] & 1);
  return h.frameBytes >= 4 + (h.crc ? 2 : 0) + h.sideInfoBytes && h.frameBytes <= kMaxFrameBytes;
}

size_t id3v2Length(const uint8_t* d, size_t size) {
  if (size < 10 || std::memcmp(d, "ID3", 3) != 0) return 0;
  if ((d[6] | d[7] | d[8] | d[9]) & 0x80) return 0;
  // The size has seven bits per byte: 00 00 02 01 is 2 * 128 + 1 = 257, so the whole tag takes 267
  // bytes.
  size_t body = (size_t(d[6]) << 21) | (size_t(d[7]) << 14) | (size_t(d[8]) << 7) | d[9];
  size_t total = 10 + body + ((d[5] & 0x10) ? 10 : 0);
  // Capped at size, so a caller can subtract the result from size without wrapping.
  return total <= size ? total : size;
}

bool isInfoFrame(const uint8_t* frame, const Mp3Header& h) {
  size_t at = 4 + (h.crc ? 2 : 0) + h.sideInfoBytes;
  if (at + 4 <= h.frameBytes &&
      (std::memcmp(frame + at, "Xing", 4) == 0 || std::memcmp(frame + at, "Info", 4) == 0))
    return true;
  // VBRI sits at a fixed offset, whatever the side information's length; Xing and Info come right
  // after it.
  return 36 + 4 <= h.frameBytes && std::memcmp(frame + 36, "VBRI", 4) == 0;
}

size_t Mp3FrameSplitter::scan(const uint8_t* data, size_t size, const FrameFn& onFrame) {
  size_t pos = 0;
  while (pos + 4 <= size) {
    Mp3Header h;
    if (!parseMp3Header(data + pos, size - pos, h)) {
      ++pos;  // resynchronise on the next header
      continue;
    }
    if (pos + h.frameBytes > size) break;  // the rest comes with the next feed
    onFrame(data + pos, h);
    pos += h.frameBytes;
  }
  return pos;
}

void Mp3FrameSplitter::feed(const uint8_t* data, size_t size, const FrameFn& onFrame) {
  // What is left after a scan is the start of one frame (at most kMaxFrameBytes) or fewer
  // than 4 bytes, so the carried bytes stay small.
  if (carry_.empty()) {
    size_t used = scan(data, size, onFrame);
    carry_.assign(data + used, data + size);
    return;
  }
  std::vector<uint8_t> work;
  work.reserve(carry_.size() + size);
  work.insert(work.end(), carry_.begin(), carry_.end());
  work.insert(work.end(), data, data + size);
  size_t used = scan(work.data(), work.size(), onFrame);
  // The frame pointers given to onFrame point into work or the caller's data, so they hold only
  // during the callback.
  carry_.assign(work.begin() + long(used), work.end());
}

}  // namespace audio
