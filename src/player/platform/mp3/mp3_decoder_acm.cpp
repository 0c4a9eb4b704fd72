// Windows: MP3 frames through the system's ACM MP3 codec (present on every Windows since 98).
// One ACM stream per channel count and rate; bytes the codec has not taken yet wait for the
// next call.
#include "platform/mp3/mp3_decoder.h"

#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>
#include <msacm.h>

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

constexpr size_t kSourceCapacity = 16 * 1024;  // several frames; the largest is 2,881 bytes

// Opens its stream at the first frame, when the format is known. The ACM header is prepared on the
// memory of source_ and dest_, so neither vector may be resized until close() has unprepared it.
class AcmMp3Decoder final : public Mp3Decoder {
 public:
  ~AcmMp3Decoder() override { close(); }

  bool decodeFrame(const uint8_t* frame, size_t size, const Mp3FrameFormat& format,
                   std::vector<int16_t>& out) override {
    if (size == 0 || size > kSourceCapacity) return false;
    // A change of bitrate alone keeps the stream; a new rate or channel count needs another PCM
    // format and so a new stream.
    if (!stream_ || format.sampleRate != rate_ || format.channels != channels_) {
      close();
      if (!open(format)) return false;
    }
    pending_.insert(pending_.end(), frame, frame + size);
    return convert(0, out);
  }

  // The END flag makes convert() call the codec even with no input left, so that it can give up
  // what it holds. Bytes still not taken are dropped.
  void flush(std::vector<int16_t>& out) override {
    if (!stream_) return;
    convert(ACM_STREAMCONVERTF_END, out);
    pending_.clear();
  }

  bool open(const Mp3FrameFormat& f) {
    MPEGLAYER3WAVEFORMAT mp3;
    std::memset(&mp3, 0, sizeof mp3);
    mp3.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
    mp3.wfx.nChannels = WORD(f.channels);
    mp3.wfx.nSamplesPerSec = DWORD(f.sampleRate);
    // Kilobits to bytes per second: 128 gives 16000. The lower bound of 1 keeps the value above
    // zero when the bitrate is unknown.
    mp3.wfx.nAvgBytesPerSec = DWORD(std::max(1, f.bitrateKbps) * 1000 / 8);
    mp3.wfx.nBlockAlign = 1;
    mp3.wfx.wBitsPerSample = 0;
    mp3.wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
    mp3.wID = MPEGLAYER3_ID_MPEG;
    mp3.fdwFlags = MPEGLAYER3_FLAG_PADDING_OFF;
    // Bytes of an unpadded frame: 1152 / 8 * 128 * 1000 / 44100 = 417, rounded down.
    mp3.nBlockSize = WORD(f.samplesPerFrame / 8 * std::max(1, f.bitrateKbps) * 1000 /
                          std::max(1, f.sampleRate));
    mp3.nFramesPerBlock = 1;
    mp3.nCodecDelay = 1393;

    WAVEFORMATEX pcm;
    std::memset(&pcm, 0, sizeof pcm);
    pcm.wFormatTag = WAVE_FORMAT_PCM;
    pcm.nChannels = WORD(f.channels);
    pcm.nSamplesPerSec = DWORD(f.sampleRate);
    pcm.wBitsPerSample = 16;
    pcm.nBlockAlign = WORD(f.channels * 2);
    pcm.nAvgBytesPerSec = pcm.nSamplesPerSec * pcm.nBlockAlign;

    if (acmStreamOpen(&stream_, nullptr, &mp3.wfx, &pcm, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME) !=
        MMSYSERR_NOERROR) {
      // Null is the mark for no open stream that decodeFrame, flush and close test.
      stream_ = nullptr;
      return false;
    }
    DWORD dstSize = 0;
    // Asks how much PCM a full source buffer can give; without an answer, 64 times the source size
    // is assumed.
    if (acmStreamSize(stream_, DWORD(kSourceCapacity), &dstSize, ACM_STREAMSIZEF_SOURCE) !=
            MMSYSERR_NOERROR ||
        dstSize == 0)
      dstSize = DWORD(kSourceCapacity * 64);
    source_.assign(kSourceCapacity, 0);
    dest_.assign(dstSize + 8192, 0);
    std::memset(&header_, 0, sizeof header_);
    header_.cbStruct = sizeof header_;
    header_.pbSrc = source_.data();
    header_.cbSrcLength = DWORD(source_.size());
    header_.pbDst = dest_.data();
    header_.cbDstLength = DWORD(dest_.size());
    if (acmStreamPrepareHeader(stream_, &header_, 0) != MMSYSERR_NOERROR) {
      acmStreamClose(stream_, 0);
      stream_ = nullptr;
      return false;
    }
    rate_ = f.sampleRate;
    channels_ = f.channels;
    first_ = true;
    return true;
  }

  void close() {
    if (!stream_) return;
    // convert() shortens these lengths for each call, but ACM wants the prepared sizes back when
    // the header is unprepared. That must also come before the stream is closed.
    header_.cbSrcLength = DWORD(source_.size());
    header_.cbDstLength = DWORD(dest_.size());
    acmStreamUnprepareHeader(stream_, &header_, 0);
    acmStreamClose(stream_, 0);
    stream_ = nullptr;
    pending_.clear();
  }

 private:
  // Feeds pending_ through the prepared buffers and appends the PCM to out.
  bool convert(DWORD extraFlags, std::vector<int16_t>& out) {
    // Bounded: every round either consumes input or ends.
    for (int round = 0; round < 64; ++round) {
      size_t n = std::min(pending_.size(), source_.size());
      if (n == 0 && !(extraFlags & ACM_STREAMCONVERTF_END)) return true;
      if (n) std::memcpy(source_.data(), pending_.data(), n);
      header_.cbSrcLength = DWORD(n);
      header_.cbSrcLengthUsed = 0;
      header_.cbDstLength = DWORD(dest_.size());
      header_.cbDstLengthUsed = 0;
      // BLOCKALIGN has the codec convert whole blocks; the rest shows up as unused input and stays
      // in pending_.
      DWORD flags = ACM_STREAMCONVERTF_BLOCKALIGN | extraFlags;
      if (first_) flags |= ACM_STREAMCONVERTF_START;
      if (acmStreamConvert(stream_, &header_, flags) != MMSYSERR_NOERROR) {
        // Dropped so that a bad frame is not fed again together with the next one.
        pending_.clear();
        return false;
      }
      first_ = false;
      // cbDstLengthUsed counts bytes, and a sample has two.
      size_t produced = std::min<size_t>(header_.cbDstLengthUsed, dest_.size()) / 2;
      const int16_t* pcm = reinterpret_cast<const int16_t*>(dest_.data());
      out.insert(out.end(), pcm, pcm + produced);
      size_t used = std::min<size_t>(header_.cbSrcLengthUsed, n);
      pending_.erase(pending_.begin(), pending_.begin() + used);
      if (used == 0 || pending_.empty()) return true;  // the codec waits for more bytes
    }
    return true;
  }

  HACMSTREAM stream_ = nullptr;
  ACMSTREAMHEADER header_{};
  std::vector<uint8_t> source_;
  std::vector<uint8_t> dest_;
  std::vector<uint8_t> pending_;
  int rate_ = 0;
  int channels_ = 0;
  // True until the first successful conversion, which carries the START flag.
  bool first_ = true;
};

}  // namespace

// The codec is first looked for when decodeFrame opens a stream, so a failure to open appears
// there as false.
std::unique_ptr<Mp3Decoder> createMp3Decoder() { return std::make_unique<AcmMp3Decoder>(); }

}  // namespace platform
