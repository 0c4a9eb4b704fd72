#include "audio/mp3_stream.h"

#include "audio/audio_log.h"

namespace audio {

Mp3Stream::Mp3Stream() = default;
Mp3Stream::~Mp3Stream() = default;

void Mp3Stream::feed(const uint8_t* data, size_t size, std::vector<int16_t>& out) {
  splitter_.feed(data, size, [&](const uint8_t* frame, const Mp3Header& h) { onFrame(frame, h, out); });
}

void Mp3Stream::onFrame(const uint8_t* frame, const Mp3Header& h, std::vector<int16_t>& out) {
  if (format_.sampleRate == 0) {
    if (isInfoFrame(frame, h)) return;
    format_ = h.format();
  } else if (h.sampleRate != format_.sampleRate || h.channels != format_.channels) {
    return;
  }
  if (!triedDecoder_) {
    triedDecoder_ = true;
    decoder_ = platform::createMp3Decoder();
    if (!decoder_) logLine("no MP3 decoder on this system; MP3 sounds play as silence");
  }
  ++framesFed_;
  platform::Mp3FrameFormat f = h.format();
  if (!decoder_ || !decoder_->decodeFrame(frame, h.frameBytes, f, out)) {
    if (!decoder_) out.insert(out.end(), size_t(f.samplesPerFrame) * size_t(f.channels), int16_t(0));
  }
}

void Mp3Stream::finish(std::vector<int16_t>& out) {
  if (decoder_) decoder_->flush(out);
}

}  // namespace audio
