// Linux: MP3 frames through libmpg123 in feed mode.
#include "platform/mp3/mp3_decoder.h"

#include <mpg123.h>

#include <mutex>

namespace platform {
namespace {

class Mpg123Decoder final : public Mp3Decoder {
 public:
  Mpg123Decoder() {
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
    int err = MPG123_OK;
    handle_ = mpg123_new(nullptr, &err);
    if (!handle_) return;
    mpg123_param(handle_, MPG123_FLAGS, MPG123_QUIET, 0);
    // The movie says itself how many samples to skip at the start (its seek samples); the
    // system codec on Windows trims nothing, so neither do we.
    mpg123_param(handle_, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
    // Native rate and channel count, always 16-bit signed.
    mpg123_format_none(handle_);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
      mpg123_format(handle_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open_feed(handle_) != MPG123_OK) {
      mpg123_delete(handle_);
      handle_ = nullptr;
    }
  }
  ~Mpg123Decoder() override {
    if (handle_) mpg123_delete(handle_);
  }
  bool valid() const { return handle_ != nullptr; }

  bool decodeFrame(const uint8_t* frame, size_t size, const Mp3FrameFormat& format,
                   std::vector<int16_t>& out) override {
    if (!handle_ || size < 4) return false;
    if (!haveFirstHeader_) {
      for (int i = 0; i < 4; ++i) firstHeader_[i] = frame[i];
      haveFirstHeader_ = true;
    }
    channels_ = format.channels;
    bool ok = drain(frame, size, out);
    fedFrames_ = true;
    return ok;
  }

  void flush(std::vector<int16_t>& out) override {
    // mpg123 waits for a second frame header before it decodes the first frame; a lone frame
    // gets that header from a copy of its own.
    if (handle_ && fedFrames_ && !producedOutput_ && haveFirstHeader_) drain(firstHeader_, 4, out);
  }

 private:
  bool drain(const uint8_t* in, size_t size, std::vector<int16_t>& out) {
    alignas(4) unsigned char buffer[8192];
    size_t done = 0;
    int rc = mpg123_decode(handle_, in, size, buffer, sizeof buffer, &done);
    for (int guard = 0; guard < 64; ++guard) {
      append(buffer, done, out);
      if (rc == MPG123_NEED_MORE || rc == MPG123_DONE) return true;
      if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT) return false;
      if (rc == MPG123_NEW_FORMAT) {
        long rate = 0;
        int encoding = 0;
        mpg123_getformat(handle_, &rate, &outChannels_, &encoding);
      }
      rc = mpg123_decode(handle_, nullptr, 0, buffer, sizeof buffer, &done);
    }
    return true;
  }

  void append(const unsigned char* bytes, size_t count, std::vector<int16_t>& out) {
    if (count == 0) return;
    producedOutput_ = true;
    const int16_t* samples = reinterpret_cast<const int16_t*>(bytes);
    size_t n = count / 2;
    if (outChannels_ == channels_ || outChannels_ <= 0) {
      out.insert(out.end(), samples, samples + n);
    } else if (outChannels_ == 2 && channels_ == 1) {
      for (size_t i = 0; i + 1 < n; i += 2) out.push_back(int16_t((samples[i] + samples[i + 1]) / 2));
    } else {
      for (size_t i = 0; i < n; ++i) {
        out.push_back(samples[i]);
        out.push_back(samples[i]);
      }
    }
  }

  mpg123_handle* handle_ = nullptr;
  int channels_ = 1;
  int outChannels_ = 0;
  bool fedFrames_ = false;
  bool producedOutput_ = false;
  bool haveFirstHeader_ = false;
  uint8_t firstHeader_[4] = {};
};

}  // namespace

std::unique_ptr<Mp3Decoder> createMp3Decoder() {
  auto decoder = std::make_unique<Mpg123Decoder>();
  if (!decoder->valid()) return nullptr;
  return decoder;
}

}  // namespace platform
