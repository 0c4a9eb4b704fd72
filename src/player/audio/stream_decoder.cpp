#include "audio/stream_decoder.h"

#include <algorithm>
#include <string>

#include "audio/adpcm_codec.h"
#include "audio/audio_log.h"
#include "audio/mp3_stream.h"
#include "audio/pcm_codec.h"
#include "audio/sound_decoder.h"

namespace audio {
namespace {

// A block's samples can be no more than 65,535 (its MP3 sample count is 16 bits wide).
constexpr uint64_t kMaxBlockFrames = 65535;

}  // namespace

StreamDecoder::StreamDecoder(const StreamHead& head)
    : head_(head), rate_(sampleRateForCode(head.rateCode)), channels_(head.stereo ? 2 : 1) {
  if (head.format == uint8_t(SoundFormat::kMp3)) mp3_ = std::make_unique<Mp3Stream>();
}

StreamDecoder::~StreamDecoder() = default;

void StreamDecoder::appendConverted(const std::vector<int16_t>& in, int inChannels,
                                    std::vector<int16_t>& out) {
  if (inChannels == channels_) {
    out.insert(out.end(), in.begin(), in.end() - long(in.size() % size_t(inChannels)));
  } else if (inChannels == 2) {  // stereo data in a mono stream
    for (size_t i = 0; i + 1 < in.size(); i += 2) out.push_back(int16_t((in[i] + in[i + 1]) / 2));
  } else {
    for (int16_t v : in) {
      out.push_back(v);
      out.push_back(v);
    }
  }
}

void StreamDecoder::decodeBlock(const uint8_t* data, size_t size, std::vector<int16_t>& out) {
  switch (SoundFormat(head_.format)) {
    case SoundFormat::kUncompressedNative:
    case SoundFormat::kUncompressedLittleEndian:
      decodeUncompressed(data, size, head_.is16Bit, channels_, kMaxBlockFrames, out);
      return;
    case SoundFormat::kAdpcm:
      // The last byte's padding bits would read as extra codes: a block holds the head's count.
      decodeAdpcm(data, size, channels_, head_.samplesPerBlock ? head_.samplesPerBlock : kMaxBlockFrames, out);
      return;
    case SoundFormat::kG711ALaw:
    case SoundFormat::kG711MuLaw:
      decodeG711(data, size, head_.format == 7, channels_, kMaxBlockFrames, out);
      return;
    case SoundFormat::kMp3: {
      if (size < 4) return;  // a block with no frames
      if (firstMp3Block_) {
        // The first block fed says how many decoded samples come before its frame's start.
        int seek = int16_t(uint16_t(data[2] | (data[3] << 8)));
        mp3Skip_ = seek > 0 ? uint64_t(seek) : 0;
        firstMp3Block_ = false;
      }
      std::vector<int16_t> pcm;
      mp3_->feed(data + 4, size - 4, pcm);
      if (mp3_->sampleRate() > 0) rate_ = mp3_->sampleRate();
      int inChannels = mp3_->channels() > 0 ? mp3_->channels() : channels_;
      if (mp3Skip_ && !pcm.empty()) {
        uint64_t frames = pcm.size() / size_t(inChannels);
        uint64_t drop = std::min(mp3Skip_, frames);
        pcm.erase(pcm.begin(), pcm.begin() + long(drop * uint64_t(inChannels)));
        mp3Skip_ -= drop;
      }
      appendConverted(pcm, inChannels, out);
      return;
    }
    default: {
      if (!loggedUnsupported_) {
        loggedUnsupported_ = true;
        logLine(std::string("stream sound format ") + std::to_string(head_.format) + " (" +
                soundFormatName(head_.format) + ") cannot be decoded; it plays as silence");
      }
      uint64_t frames = std::min<uint64_t>(head_.samplesPerBlock, uint64_t(size) * 16);
      out.insert(out.end(), size_t(frames) * size_t(channels_), int16_t(0));
      return;
    }
  }
}

}  // namespace audio
