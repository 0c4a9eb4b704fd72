/*
 * Decodes a whole sound into one PcmSound, choosing the codec by format code. Raw, ADPCM and G.711
 * data stop at the declared sample count while decoding. MP3 data is decoded in full and trimmed
 * afterwards, by a helper that the movie sounds and whole MP3 files share. Formats without a
 * decoder keep a length but get no samples.
 */
#include "audio/sound_decoder.h"

#include <algorithm>
#include <string>

#include "audio/adpcm_codec.h"
#include "audio/audio_log.h"
#include "audio/mp3_stream.h"
#include "audio/pcm_codec.h"

namespace audio {
namespace {

// Nellymoser packs 256 samples in 64 bytes and Speex is denser still; 16 samples per byte is
// more than any of them reaches, so silence never gets longer than its data could last.
constexpr uint64_t kSilentFramesPerByte = 16;

// Cuts to at most the given number of frames, then sets the length from the samples left, so it
// never exceeds the data. UINT64_MAX means no limit.
void trimToFrames(PcmSound& s, uint64_t frames) {
  size_t keep = size_t(std::min<uint64_t>(frames, s.framesWithData())) * size_t(s.channels);
  if (s.samples.size() > keep) s.samples.resize(keep);
  s.samples.shrink_to_fit();
  s.frames = s.framesWithData();
}

// The skip is applied before the limit, so the limit counts frames after the skipped ones. With
// 46080 decoded frames, a skip of 1105 and a limit of 44100, 44975 remain and 44100 are kept.
void decodeMp3Into(PcmSound& s, const uint8_t* data, size_t size, uint64_t skip, uint64_t limit) {
  Mp3Stream mp3;
  mp3.feed(data, size, s.samples);
  mp3.finish(s.samples);
  // The frames' own rate and channel count replace the declared ones, which stay only when no
  // sound frame was found.
  if (mp3.sampleRate() > 0) {
    s.sampleRate = mp3.sampleRate();
    s.channels = mp3.channels();
  }
  // Drops an incomplete last frame, so that the erase below keeps left and right in step.
  s.samples.resize(s.samples.size() / size_t(s.channels) * size_t(s.channels));
  uint64_t have = s.framesWithData();
  skip = std::min(skip, have);
  s.samples.erase(s.samples.begin(), s.samples.begin() + long(skip * uint64_t(s.channels)));
  trimToFrames(s, limit);
}

}  // namespace

const char* soundFormatName(uint8_t format) {
  switch (format) {
    case 0: return "uncompressed";
    case 1: return "ADPCM";
    case 2: return "MP3";
    case 3: return "uncompressed little-endian";
    case 4: return "Nellymoser 16 kHz";
    case 5: return "Nellymoser 8 kHz";
    case 6: return "Nellymoser";
    case 7: return "G.711 A-law";
    case 8: return "G.711 mu-law";
    case 11: return "Speex";
    default: return "unknown";
  }
}

SoundHandle decodeSound(const SoundDefinition& d) {
  auto s = std::make_shared<PcmSound>();
  s->sampleRate = sampleRateForCode(d.rateCode);
  s->channels = d.stereo ? 2 : 1;
  const uint64_t limit = d.sampleCount ? d.sampleCount : UINT64_MAX;
  const uint8_t* bytes = d.data.data();
  const size_t size = d.data.size();
  switch (SoundFormat(d.format)) {
    case SoundFormat::kUncompressedNative:
    case SoundFormat::kUncompressedLittleEndian:
      decodeUncompressed(bytes, size, d.is16Bit, s->channels, limit, s->samples);
      break;
    case SoundFormat::kAdpcm:
      decodeAdpcm(bytes, size, s->channels, limit, s->samples);
      break;
    case SoundFormat::kG711ALaw:
    case SoundFormat::kG711MuLaw:
      decodeG711(bytes, size, d.format == 7, s->channels, limit, s->samples);
      break;
    case SoundFormat::kMp3: {
      if (size < 2) break;
      // The count is signed, low byte first; a negative one, such as ff ff for -1, skips nothing.
      int seek = int16_t(uint16_t(bytes[0] | (bytes[1] << 8)));
      decodeMp3Into(*s, bytes + 2, size - 2, seek > 0 ? uint64_t(seek) : 0, limit);
      break;
    }
    default: {
      logLine(std::string("sound format ") + std::to_string(d.format) + " (" +
              soundFormatName(d.format) + ") cannot be decoded; it plays as silence");
      // 100 bytes allow at most 1600 frames, however many are declared. The early return matters:
      // the common ending would set the length to zero, as there are no samples.
      s->frames = std::min<uint64_t>(d.sampleCount, uint64_t(size) * kSilentFramesPerByte);
      return s;
    }
  }
  s->frames = s->framesWithData();
  return s;
}

SoundHandle decodeMp3File(const uint8_t* data, size_t size) {
  auto s = std::make_shared<PcmSound>();
  s->sampleRate = 44100;
  s->channels = 1;
  size_t skip = id3v2Length(data, size);
  decodeMp3Into(*s, data + skip, size - skip, 0, UINT64_MAX);
  return s;
}

}  // namespace audio
