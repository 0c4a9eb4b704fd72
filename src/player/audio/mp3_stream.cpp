/*
 * Turns MP3 bytes into PCM by passing each frame from the splitter to the platform decoder. The
 * first sound frame sets the format, and counts of frames fed and samples received build up from
 * there. Once the last bytes are fed, finish() uses both counts to draw out the decoder's delayed
 * samples without exceeding the stream's true length.
 */
#include "audio/mp3_stream.h"

#include <algorithm>

#include "audio/audio_log.h"

namespace audio {

Mp3Stream::Mp3Stream() = default;
Mp3Stream::~Mp3Stream() = default;

void Mp3Stream::feed(const uint8_t* data, size_t size, std::vector<int16_t>& out) {
  splitter_.feed(data, size, [&](const uint8_t* frame, const Mp3Header& h) { onFrame(frame, h, out); });
}

void Mp3Stream::onFrame(const uint8_t* frame, const Mp3Header& h, std::vector<int16_t>& out) {
  // A zero rate marks that no sound frame has come yet, so info frames are skipped only at the
  // start and never counted.
  if (format_.sampleRate == 0) {
    if (isInfoFrame(frame, h)) return;
    format_ = h.format();
    for (int i = 0; i < 4; ++i) firstHeader_[i] = frame[i];
  } else if (h.sampleRate != format_.sampleRate || h.channels != format_.channels) {
    return;
  }
  if (!triedDecoder_) {
    // Set before the attempt, so a missing decoder is logged once and not looked for at every
    // frame.
    triedDecoder_ = true;
    decoder_ = platform::createMp3Decoder();
    if (!decoder_) logLine("no MP3 decoder on this system; MP3 sounds play as silence");
  }
  ++framesFed_;
  // Taken from this frame, because the bitrate may change while rate and channels stay fixed.
  platform::Mp3FrameFormat f = h.format();
  const size_t before = out.size();
  if (decoder_) decoder_->decodeFrame(frame, h.frameBytes, f, out);
  else out.insert(out.end(), size_t(f.samplesPerFrame) * size_t(f.channels), int16_t(0));
  samplesOut_ += out.size() - before;
}

void Mp3Stream::finish(std::vector<int16_t>& out) {
  if (!decoder_ || framesFed_ == 0) return;
  const uint64_t allowed = framesFed_ * uint64_t(format_.samplesPerFrame) * uint64_t(format_.channels);
  if (samplesOut_ >= allowed) return;
  const size_t before = out.size();
  // The first frame's header without padding, and zero side information: silence that leans on
  // no earlier frame's bits.
  uint8_t header[4] = {firstHeader_[0], firstHeader_[1], uint8_t(firstHeader_[2] & ~0x02), firstHeader_[3]};
  Mp3Header h;
  if (parseMp3Header(header, 4, h)) {
    std::vector<uint8_t> silent(h.frameBytes, 0);
    std::copy(header, header + 4, silent.begin());
    // The side information is zeroed and no checksum is computed, so the header must not announce
    // one.
    silent[1] |= 1;  // no CRC
    decoder_->decodeFrame(silent.data(), silent.size(), format_, out);
  }
  decoder_->flush(out);
  // Ten stereo MPEG-1 frames allow 10 * 1152 * 2 = 23040 samples; if 20736 came out, 2304 more are
  // kept.
  const uint64_t room = allowed - samplesOut_;
  if (out.size() - before > room) out.resize(before + size_t(room));
  samplesOut_ += out.size() - before;
}

}  // namespace audio
