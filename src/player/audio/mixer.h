// The sound engine's mixer: event voices (StartSound, button sounds, Sound.start) and stream
// voices (a timeline's SoundStreamBlocks), resampled to 44,100 Hz with 4-point cubic
// interpolation, scaled by envelopes, group and global transforms, summed and clipped to
// 16-bit stereo.
//
// render() is called by whoever consumes the sound (the WAV writer's loop in swfplay, the
// wave-out thread on Windows); everything else by the timeline. All calls are thread-safe, and
// none of them waits for anything but a short internal lock: a stream that has no data yet
// plays silence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "audio/pcm_sound.h"
#include "audio/sound_records.h"
#include "audio/sound_transform.h"

namespace audio {

using VoiceId = uint32_t;  // 0 is "no voice"
using GroupId = uint64_t;  // who owns a voice (a clip); 0 is the movie itself

struct StreamStatus {
  bool active = false;            // the voice exists (it may be starved)
  bool starved = false;           // the last render ran out of decoded samples
  uint64_t playedFrames44 = 0;    // output frames played so far
  uint64_t bufferedFrames44 = 0;  // decoded and not yet played, in output frames
  int32_t playingTag = -1;        // tag of the block being played (see feedStream); -1 before
};

class Mixer {
 public:
  static constexpr int kOutputRate = 44100;
  static constexpr size_t kMaxVoices = 64;

  Mixer();
  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  // --- event sounds ---
  // Plays `sound` as `info` says. Returns 0 when nothing starts: a stop request (which stops
  // the sound's instances), no-multiple with the sound already playing, no sound, an empty
  // in..out range, or all voices busy.
  VoiceId startSound(const SoundHandle& sound, const SoundInfo& info, GroupId group = 0);
  void stopVoice(VoiceId voice);
  void stopSound(const PcmSound* sound);  // every instance of one sound
  void stopGroup(GroupId group);          // every voice, streams included, of one owner
  void stopAll();
  bool isPlaying(const PcmSound* sound) const;
  bool isActive(VoiceId voice) const;
  bool groupActive(GroupId group) const;  // any voice of the group still playing
  // Sound.position: milliseconds into the current loop of the sound; 0 for an ended voice.
  uint32_t positionMs(VoiceId voice) const;
  // Event voices that played to their end since the last call, oldest first
  // (for onSoundComplete). Stopped voices are not reported.
  std::vector<VoiceId> takeCompleted();

  // --- stream sounds ---
  VoiceId startStream(const StreamHead& head, GroupId group = 0);
  // Decodes one block (on the caller's thread) and queues its samples. `tag` is the caller's
  // name for the block, typically the timeline frame that holds it; streamStatus reports the
  // tag of the block being heard, so that the timeline can follow the sound.
  void feedStream(VoiceId stream, const uint8_t* data, size_t size, int32_t tag);
  // No more blocks will come: the voice ends once its queue is played.
  void endStream(VoiceId stream);
  StreamStatus streamStatus(VoiceId stream) const;

  // --- transforms ---
  void setGroupTransform(GroupId group, const SoundTransform& transform);
  // The map a group's sounds go through before the global transform (the levels of a clip
  // and of its parents, composed by the caller).
  void setGroupGains(GroupId group, const StereoGains& gains);
  void clearGroupTransform(GroupId group);
  void setGlobalTransform(const SoundTransform& transform);
  SoundTransform globalTransform() const;

  size_t activeVoiceCount() const;

  // Mixes the next `frames` stereo frames (2 * frames samples) into `out`.
  void render(int16_t* out, size_t frames);

 private:
  struct Voice;
  struct StreamQueue;
  Voice* find(VoiceId id) const;
  VoiceId addVoice(std::unique_ptr<Voice> voice);
  StereoGains gainsFor(GroupId group) const;

  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Voice>> voices_;
  std::unordered_map<GroupId, StereoGains> groupGains_;
  SoundTransform global_;
  std::vector<VoiceId> completed_;
  std::vector<float> mix_;
  VoiceId nextId_ = 1;
};

}  // namespace audio
