/*
 * Mixes event sounds and fed streams into 16-bit stereo at 44.1 kHz. Each voice walks through its
 * source with a fixed-point position and step; render adds the voices into a float buffer with
 * their group's and the global gains, then clips and rounds. Stopping a voice only sets done, and
 * the next render removes it. Shared state is guarded by mutex_; find, addVoice and gainsFor do
 * not lock, so their caller must hold it. Decoding in feedStream runs outside that lock, under the
 * stream's own decodeMutex.
 */
#include "audio/mixer.h"

#include <algorithm>
#include <cmath>

#include "audio/stream_decoder.h"

namespace audio {
namespace {

constexpr uint64_t kOne = uint64_t(1) << 32;  // positions are 32.32 fixed-point source frames
constexpr float kFraction = 1.0f / 4294967296.0f;
// Bounds the list when takeCompleted is not called; completions beyond it are not recorded.
constexpr size_t kMaxCompleted = 1024;
// A stream nobody plays (no output consuming the mix) keeps at most this much.
constexpr uint64_t kMaxStreamBufferSeconds = 30;

// Source frames to advance per output frame: 22050 Hz gives 0.5, stored as 2147483648. Written as
// !(rate > 0), the test catches NaN as well as zero and negative rates. The cap limits the step to
// 8 frames.
uint64_t stepFor(double rate) {
  if (!(rate > 0)) rate = 44100.0;
  rate = std::min(rate, 8.0 * 44100.0);
  return uint64_t(rate / 44100.0 * 4294967296.0 + 0.5);
}

// 4-point cubic (Catmull-Rom) interpolation between x0 and x1; exact at t = 0, keeps a
// constant signal constant, and images far less than linear interpolation when a 5.5 or
// 11 kHz sound is stretched to 44.1 kHz.
inline float cubic(float xm1, float x0, float x1, float x2, float t) {
  // At t = 1 the terms add up to x1, so neighbouring segments join without a jump.
  float c1 = 0.5f * (x1 - xm1);
  float c2 = xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
  float c3 = 0.5f * (x2 - xm1) + 1.5f * (x0 - x1);
  return ((c3 * t + c2) * t + c1) * t + x0;
}

// 32768 is full level and gives 1.0; larger values are cut to it, so an envelope never amplifies.
inline float level(uint16_t v) { return float(std::min<uint16_t>(v, 32768)) * (1.0f / 32768.0f); }

// The common case, kept free of bounds tests: every tap lies inside `data`, whose first frame
// is `first`. Mixes while pos < limit; returns the frames mixed. `env` (when not null) holds
// per-output-frame left and right envelope levels.
template <int Ch>
size_t mixInterior(const int16_t* data, uint64_t first, uint64_t& pos, uint64_t step, uint64_t limit,
                   float* mix, const float* env, size_t frames, const StereoGains& g) {
  size_t n = 0;
  // With a whole step and no fraction to begin with, the fraction stays zero for the entire run.
  if (step == kOne && uint32_t(pos) == 0) {
    // Same rate as the output: no interpolation.
    for (; n < frames && pos < limit; ++n) {
      const int16_t* p = data + size_t((pos >> 32) - first) * Ch;
      float left = p[0], right = Ch == 2 ? p[1] : p[0];
      if (env) {
        left *= env[2 * n];
        right *= env[2 * n + 1];
      }
      mix[2 * n] += g.ll * left + g.lr * right;
      mix[2 * n + 1] += g.rl * left + g.rr * right;
      pos += step;
    }
    return n;
  }
  for (; n < frames && pos < limit; ++n) {
    // p is the frame before the position, so the four taps reach from one frame behind to two
    // ahead. The caller must therefore pass a pos at least one frame past first and a limit two
    // frames before the end of data.
    const int16_t* p = data + size_t((pos >> 32) - first - 1) * Ch;
    const float t = float(uint32_t(pos)) * kFraction;
    float left = cubic(p[0], p[Ch], p[2 * Ch], p[3 * Ch], t);
    float right = Ch == 2 ? cubic(p[1], p[Ch + 1], p[2 * Ch + 1], p[3 * Ch + 1], t) : left;
    if (env) {
      left *= env[2 * n];
      right *= env[2 * n + 1];
    }
    mix[2 * n] += g.ll * left + g.lr * right;
    mix[2 * n + 1] += g.rl * left + g.rr * right;
    pos += step;
  }
  return n;
}

}  // namespace

// Holds a stream's decoded samples between feedStream and renderStream. Frame numbers are
// absolute; base rises when old samples are dropped, so a voice's pos stays valid. The queue is
// shared so that a feeder can finish decoding after the voice has been removed.
struct Mixer::StreamQueue {
  explicit StreamQueue(const StreamHead& head) : decoder(head) {
    channels = decoder.channels();
    rate = decoder.sampleRate();
  }
  std::mutex decodeMutex;  // serialises feeders; the decoder is used outside the mixer's lock
  StreamDecoder decoder;
  // The rest is guarded by the mixer's lock.
  std::vector<int16_t> samples;
  uint64_t base = 0;  // absolute frame index of samples[0]
  std::vector<std::pair<uint64_t, int32_t>> blocks;  // (first frame, tag), oldest first
  int channels = 1;
  double rate = 44100;
  bool ended = false;

  uint64_t endFrame() const { return base + samples.size() / size_t(channels); }
};

// State of one playing voice: if stream is set it is rendered from the queue, otherwise from
// sound. completed is set only for an event voice that reaches its end, not for stopped voices or
// streams.
struct Mixer::Voice {
  VoiceId id = 0;
  GroupId group = 0;
  bool done = false;
  bool completed = false;  // done by playing to the end
  uint64_t step = kOne;
  uint64_t pos = 0;
  // event voice
  SoundHandle sound;
  uint64_t segStart = 0, segEnd = 0;
  uint32_t loopsLeft = 1;
  uint64_t elapsed = 0;
  std::vector<EnvelopePoint> envelope;
  size_t envCursor = 0;
  std::vector<float> envLevels;  // left, right per output frame of the current render
  // stream voice
  std::shared_ptr<StreamQueue> stream;
  bool starved = false;
  uint64_t played = 0;

  // Needs a non-empty envelope sorted by position, and an elapsed that does not go back between
  // calls, because envCursor only moves forward. Levels hold before the first point and after the
  // last. In between they are linear: points at 0 with level 0 and at 100 with level 32768 give
  // 0.25 at 25.
  void envelopeLevels(float& l, float& r) {
    while (envCursor + 1 < envelope.size() && envelope[envCursor + 1].position44 <= elapsed) ++envCursor;
    const EnvelopePoint& a = envelope[envCursor];
    if (elapsed <= a.position44 || envCursor + 1 >= envelope.size()) {
      l = level(a.leftLevel);
      r = level(a.rightLevel);
      return;
    }
    // The cursor has passed the points at or before elapsed, so b lies after a and the divisor is
    // above zero.
    const EnvelopePoint& b = envelope[envCursor + 1];
    float f = float(elapsed - a.position44) / float(b.position44 - a.position44);
    l = level(a.leftLevel) + (level(b.leftLevel) - level(a.leftLevel)) * f;
    r = level(a.rightLevel) + (level(b.rightLevel) - level(a.rightLevel)) * f;
  }

  void renderEvent(float* mix, size_t frames, const StereoGains& g);
  void renderStream(float* mix, size_t frames, const StereoGains& g);
};

// Adds the sound to mix, using mixInterior where all taps exist and the clamping at() near the
// ends. elapsed counts output frames and is not reset by a loop, so the envelope runs on across
// loops.
void Mixer::Voice::renderEvent(float* mix, size_t frames, const StereoGains& g) {
  const PcmSound& s = *sound;
  const int ch = s.channels;
  const int16_t* data = s.samples.data();
  const int64_t dataFrames = int64_t(s.framesWithData());
  // A sound that declares more frames than it has samples for plays silence there instead of
  // holding its last sample.
  const bool silentTail = s.frames > uint64_t(dataFrames);
  auto at = [&](int64_t i, int c) -> float {
    if (i < 0) i = 0;
    if (i >= dataFrames) {
      if (silentTail || dataFrames == 0) return 0.0f;
      i = dataFrames - 1;  // hold the last sample while interpolating towards the end
    }
    return float(data[size_t(i) * size_t(ch) + size_t(c)]);
  };
  // The envelope depends only on the time since the start: work it out for the whole call.
  const float* env = nullptr;
  if (!envelope.empty()) {
    envLevels.resize(frames * 2);
    const uint64_t start = elapsed;
    for (size_t n = 0; n < frames; ++n) {
      elapsed = start + n;
      envelopeLevels(envLevels[2 * n], envLevels[2 * n + 1]);
    }
    // Put back, because the loop below advances elapsed by the frames it really mixes.
    elapsed = start;
    env = envLevels.data();
  }
  // At the out point: loop back to the in point, or end. False when the voice has ended.
  auto wrap = [&]() {
    if (pos < segEnd) return true;
    // loopsLeft includes the pass now playing, so 1 means no further pass.
    if (loopsLeft <= 1) {
      done = completed = true;  // the last sample has been heard
      return false;
    }
    --loopsLeft;
    // The overshoot is carried over so that loops keep time: with an in point of 10 and an out
    // point of 100, position 100.5 becomes 10.5. A segment shorter than the overshoot restarts at
    // its in point.
    pos = segStart + (pos - segEnd);
    if (pos >= segEnd) pos = segStart;
    return true;
  };
  for (size_t n = 0; n < frames; ++n) {
    // Frame 0 has no left neighbour and the last two lack a right one, so they take the slower
    // path. Requiring three frames also keeps dataFrames - 2 positive before it becomes unsigned.
    if (pos >= kOne && dataFrames >= 3) {
      const uint64_t limit = std::min(segEnd, uint64_t(dataFrames - 2) << 32);
      if (pos < limit) {
        const float* e = env ? env + 2 * n : nullptr;
        size_t k = ch == 2 ? mixInterior<2>(data, 0, pos, step, limit, mix + 2 * n, e, frames - n, g)
                           : mixInterior<1>(data, 0, pos, step, limit, mix + 2 * n, e, frames - n, g);
        elapsed += k;
        n += k;
        // wrap comes before the test for a full buffer, so a voice that reaches its out point
        // exactly at the buffer's end still loops or ends in this call.
        if (!wrap()) return;
        if (n >= frames) return;
      }
    }
    const int64_t i = int64_t(pos >> 32);
    const uint32_t fracBits = uint32_t(pos);
    float left, right;
    if (fracBits == 0) {
      left = at(i, 0);
      right = ch == 2 ? at(i, 1) : left;
    } else {
      const float t = float(fracBits) * kFraction;
      left = cubic(at(i - 1, 0), at(i, 0), at(i + 1, 0), at(i + 2, 0), t);
      right = ch == 2 ? cubic(at(i - 1, 1), at(i, 1), at(i + 1, 1), at(i + 2, 1), t) : left;
    }
    if (env) {
      left *= env[2 * n];
      right *= env[2 * n + 1];
    }
    mix[2 * n] += g.ll * left + g.lr * right;
    mix[2 * n + 1] += g.rl * left + g.rr * right;
    pos += step;
    ++elapsed;
    if (!wrap()) return;
  }
}

// Mixes what the queue holds, then drops what has been heard. When frames run out, the rest of the
// buffer gets nothing from this voice: an ended stream is done, while any other is marked starved
// and resumes from the same pos once feedStream adds more.
void Mixer::Voice::renderStream(float* mix, size_t frames, const StereoGains& g) {
  StreamQueue& q = *stream;
  const int ch = q.channels;
  const uint64_t end = q.endFrame();
  const int16_t* data = q.samples.data();
  const int64_t count = int64_t(end - q.base);
  auto at = [&](int64_t absolute, int c) -> float {
    int64_t i = absolute - int64_t(q.base);
    if (i < 0) i = 0;
    if (i >= count) i = count - 1;
    return float(data[size_t(i) * size_t(ch) + size_t(c)]);
  };
  for (size_t n = 0; n < frames; ++n) {
    // The bounds used for event sounds, shifted by base: one frame behind the position and two
    // after it must be in the queue.
    if (count >= 4 && pos >= (q.base + 1) << 32) {
      const uint64_t limit = (end - 2) << 32;
      if (pos < limit) {
        size_t k = ch == 2 ? mixInterior<2>(data, q.base, pos, step, limit, mix + 2 * n, nullptr, frames - n, g)
                           : mixInterior<1>(data, q.base, pos, step, limit, mix + 2 * n, nullptr, frames - n, g);
        played += k;
        n += k;
        starved = false;
        if (n >= frames) break;
      }
    }
    const uint64_t i = pos >> 32;
    // Interpolation past the newest frame holds it: waiting for the next block instead would
    // put a gap into the sound at every block.
    if (i >= end) {
      if (q.ended) {
        done = true;
      } else {
        starved = true;
      }
      break;
    }
    starved = false;
    const uint32_t fracBits = uint32_t(pos);
    float left, right;
    if (fracBits == 0) {
      left = at(int64_t(i), 0);
      right = ch == 2 ? at(int64_t(i), 1) : left;
    } else {
      const float t = float(fracBits) * kFraction;
      const int64_t k = int64_t(i);
      left = cubic(at(k - 1, 0), at(k, 0), at(k + 1, 0), at(k + 2, 0), t);
      right = ch == 2 ? cubic(at(k - 1, 1), at(k, 1), at(k + 1, 1), at(k + 2, 1), t) : left;
    }
    mix[2 * n] += g.ll * left + g.lr * right;
    mix[2 * n + 1] += g.rl * left + g.rr * right;
    pos += step;
    ++played;
  }
  // Drop what has been played, keeping one frame behind the read position for interpolation.
  const uint64_t keepFrom = (pos >> 32) > 0 ? (pos >> 32) - 1 : 0;
  // Erasing moves all the remaining samples, so it waits until more than 4096 frames can go at
  // once.
  if (keepFrom > q.base + 4096) {
    // With a step above one, pos may have run past the newest frame, so the drop is limited to
    // what the queue holds.
    uint64_t drop = std::min<uint64_t>(keepFrom - q.base, q.endFrame() - q.base);
    q.samples.erase(q.samples.begin(), q.samples.begin() + long(drop * uint64_t(ch)));
    q.base += drop;
  }
  while (q.blocks.size() > 1 && q.blocks[1].first <= (pos >> 32)) q.blocks.erase(q.blocks.begin());
}

Mixer::Mixer() = default;
Mixer::~Mixer() = default;

// A voice that is done but not yet removed counts as gone. The pointer is good only while mutex_
// is held, since render may delete the voice afterwards.
Mixer::Voice* Mixer::find(VoiceId id) const {
  if (id == 0) return nullptr;
  for (const auto& v : voices_)
    if (v->id == id && !v->done) return v.get();
  return nullptr;
}

// Gives 0 when kMaxVoices voices are live; those already done do not count. Ids skip 0 when the
// counter wraps round, because 0 means no voice.
VoiceId Mixer::addVoice(std::unique_ptr<Voice> voice) {
  size_t live = 0;
  for (const auto& v : voices_) live += !v->done;
  if (live >= kMaxVoices) return 0;
  voice->id = nextId_++;
  if (nextId_ == 0) nextId_ = 1;
  VoiceId id = voice->id;
  voices_.push_back(std::move(voice));
  return id;
}

// Returns 0 whenever nothing starts: no sound, a syncStop request, a syncNoMultiple sound that is
// still playing, an empty segment or a full mixer. Sounds are matched by pointer, whatever their
// group.
VoiceId Mixer::startSound(const SoundHandle& sound, const SoundInfo& info, GroupId group) {
  if (!sound) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  if (info.syncStop) {
    for (auto& v : voices_)
      if (v->sound.get() == sound.get()) v->done = true;
    return 0;
  }
  if (info.syncNoMultiple) {
    for (auto& v : voices_)
      if (!v->done && v->sound.get() == sound.get()) return 0;
  }
  auto v = std::make_unique<Voice>();
  v->group = group;
  v->sound = sound;
  v->step = stepFor(sound->sampleRate);
  // In and out points count 44.1 kHz samples; positions count the sound's own frames.
  const double scale = sound->sampleRate / 44100.0 * 4294967296.0;
  const double length = double(sound->frames) * 4294967296.0;
  // For a 22050 Hz sound, point 44100 becomes frame 22050. Points past the end are cut to the
  // sound's length.
  auto toPosition = [&](uint32_t point44) {
    return uint64_t(std::min(double(point44) * scale, length));
  };
  v->segStart = info.hasInPoint ? toPosition(info.inPoint44) : 0;
  v->segEnd = info.hasOutPoint ? toPosition(info.outPoint44) : uint64_t(length);
  if (v->segStart >= v->segEnd) return 0;
  v->pos = v->segStart;
  // A loop count of 0 plays the sound once, as 1 does.
  v->loopsLeft = std::max<uint32_t>(1, info.loopCount);
  v->envelope = info.envelope;
  // envelopeLevels needs ascending positions. Points sharing a position keep their order, so they
  // form a jump: the first ends one ramp and the last begins the next.
  std::stable_sort(v->envelope.begin(), v->envelope.end(),
                   [](const EnvelopePoint& a, const EnvelopePoint& b) { return a.position44 < b.position44; });
  return addVoice(std::move(v));
}

void Mixer::stopVoice(VoiceId id) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Voice* v = find(id)) v->done = true;
}

void Mixer::stopSound(const PcmSound* sound) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& v : voices_)
    if (sound && v->sound.get() == sound) v->done = true;
}

void Mixer::stopGroup(GroupId group) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& v : voices_)
    if (v->group == group) v->done = true;
}

void Mixer::stopAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& v : voices_) v->done = true;
}

bool Mixer::isPlaying(const PcmSound* sound) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& v : voices_)
    if (!v->done && sound && v->sound.get() == sound) return true;
  return false;
}

bool Mixer::isActive(VoiceId id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return find(id) != nullptr;
}

bool Mixer::groupActive(GroupId group) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& v : voices_)
    if (!v->done && v->group == group) return true;
  return false;
}

// This is the place in the sound, not the time played, so it goes back with each loop. An unknown
// id or a stream voice gives 0.
uint32_t Mixer::positionMs(VoiceId id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  Voice* v = find(id);
  if (!v || !v->sound || !(v->sound->sampleRate > 0)) return 0;
  double ms = double(v->pos) / 4294967296.0 / v->sound->sampleRate * 1000.0;
  return uint32_t(std::min(ms, 4294967295.0));
}

std::vector<VoiceId> Mixer::takeCompleted() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<VoiceId> out;
  // Swapping empties the list, so each recorded id is handed out once.
  out.swap(completed_);
  return out;
}

// The decoder is built before the lock is taken, so render does not wait for it.
VoiceId Mixer::startStream(const StreamHead& head, GroupId group) {
  auto v = std::make_unique<Voice>();
  v->group = group;
  v->stream = std::make_shared<StreamQueue>(head);
  v->step = stepFor(v->stream->rate);
  std::lock_guard<std::mutex> lock(mutex_);
  return addVoice(std::move(v));
}

// Finds the queue under the lock, decodes without it so that render is not held up, then locks
// again to append. The voice is looked up a second time because it may have stopped meanwhile; its
// block is then discarded.
void Mixer::feedStream(VoiceId id, const uint8_t* data, size_t size, int32_t tag) {
  std::shared_ptr<StreamQueue> q;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Voice* v = find(id);
    if (!v || !v->stream || v->stream->ended) return;
    q = v->stream;
  }
  std::vector<int16_t> pcm;
  double rate;
  {
    std::lock_guard<std::mutex> decodeLock(q->decodeMutex);
    q->decoder.decodeBlock(data, size, pcm);
    rate = q->decoder.sampleRate();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  Voice* v = find(id);
  if (!v) return;
  const size_t ch = size_t(q->channels);
  // Cuts off an incomplete last frame, since endFrame() counts on whole frames.
  pcm.resize(pcm.size() / ch * ch);
  // Must come before the insert, while endFrame() is still the first frame of the new block.
  q->blocks.emplace_back(q->endFrame(), tag);
  q->samples.insert(q->samples.end(), pcm.begin(), pcm.end());
  if (rate != q->rate) {
    q->rate = rate;
    v->step = stepFor(rate);
  }
  // Nobody is playing this stream: keep a bounded amount, dropping the oldest.
  const uint64_t cap = uint64_t(q->rate * double(kMaxStreamBufferSeconds));
  const uint64_t readFrame = v->pos >> 32;
  // At 44100 Hz cap is 1323000 frames. If the newest frame is further ahead than that, reading
  // jumps to cap frames before the end; one older frame stays as the left neighbour for
  // interpolation.
  if (q->endFrame() > readFrame + cap) {
    uint64_t newRead = q->endFrame() - cap;
    v->pos = newRead << 32;
    uint64_t drop = newRead > q->base + 1 ? newRead - 1 - q->base : 0;
    q->samples.erase(q->samples.begin(), q->samples.begin() + long(drop * ch));
    q->base += drop;
  }
}

// Frames already queued still play, and renderStream finishes the voice after them. Later blocks
// are ignored.
void Mixer::endStream(VoiceId id) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Voice* v = find(id))
    if (v->stream) v->stream->ended = true;
}

StreamStatus Mixer::streamStatus(VoiceId id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  StreamStatus s;
  Voice* v = find(id);
  if (!v || !v->stream) return s;
  const StreamQueue& q = *v->stream;
  s.active = true;
  s.starved = v->starved;
  s.playedFrames44 = v->played;
  uint64_t end = q.endFrame() << 32;
  // Dividing by the step turns source frames into output frames: 1000 frames left at step 0.5 give
  // 2000.
  s.bufferedFrames44 = end > v->pos && v->step ? (end - v->pos) / v->step : 0;
  const uint64_t read = v->pos >> 32;
  // Blocks are in playing order, so the last match is the one being read.
  for (const auto& b : q.blocks)
    if (b.first <= read) s.playingTag = b.second;
  return s;
}

void Mixer::setGroupTransform(GroupId group, const SoundTransform& t) {
  std::lock_guard<std::mutex> lock(mutex_);
  groupGains_[group] = StereoGains::from(t);
}

void Mixer::setGroupGains(GroupId group, const StereoGains& gains) {
  std::lock_guard<std::mutex> lock(mutex_);
  groupGains_[group] = gains;
}

void Mixer::clearGroupTransform(GroupId group) {
  std::lock_guard<std::mutex> lock(mutex_);
  groupGains_.erase(group);
}

void Mixer::setGlobalTransform(const SoundTransform& t) {
  std::lock_guard<std::mutex> lock(mutex_);
  global_ = t;
}

SoundTransform Mixer::globalTransform() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return global_;
}

size_t Mixer::activeVoiceCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t n = 0;
  for (const auto& v : voices_) n += !v->done;
  return n;
}

// A group without an entry in groupGains_ gets the global gains alone.
StereoGains Mixer::gainsFor(GroupId group) const {
  StereoGains g = StereoGains::from(global_);
  auto it = groupGains_.find(group);
  if (it != groupGains_.end()) g = StereoGains::compose(g, it->second);
  return g;
}

// Writes interleaved stereo, silent where no voice plays. The lock is held throughout, so other
// calls that need it wait.
void Mixer::render(int16_t* out, size_t frames) {
  std::lock_guard<std::mutex> lock(mutex_);
  mix_.assign(frames * 2, 0.0f);
  for (auto& v : voices_) {
    if (v->done) continue;
    const StereoGains g = gainsFor(v->group);
    if (v->stream)
      v->renderStream(mix_.data(), frames, g);
    else
      v->renderEvent(mix_.data(), frames, g);
    if (v->completed && completed_.size() < kMaxCompleted) completed_.push_back(v->id);
  }
  voices_.erase(std::remove_if(voices_.begin(), voices_.end(), [](const std::unique_ptr<Voice>& v) { return v->done; }),
                voices_.end());
  for (size_t i = 0; i < frames * 2; ++i) {
    // Clip, then round half up: truncation of a positive value is its floor.
    float x = std::min(std::max(mix_[i], -32768.0f), 32767.0f);
    // The offset makes the value positive before truncation: -1.5 becomes 32767 and then -1, and
    // 1.5 becomes 32770 and then 2.
    out[i] = int16_t(int(x + 32768.5f) - 32768);
  }
}

}  // namespace audio
