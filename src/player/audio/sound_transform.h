// The ActionScript Sound object's controls over a group of sounds: volume and the four
// channel levels, all integer percentages as the Sound object stores them.
#pragma once

#include <cstdint>

namespace audio {

struct SoundTransform {
  int32_t volume = 100;
  int32_t leftToLeft = 100;    // ll: left input in the left speaker
  int32_t leftToRight = 0;     // lr: right input in the left speaker
  int32_t rightToLeft = 0;     // rl: left input in the right speaker
  int32_t rightToRight = 100;  // rr: right input in the right speaker

  // Sound.setPan: a positive pan lowers the left level, a negative one the right level; the
  // cross levels stay as they are. Arithmetic wraps as 32-bit integers.
  void setPan(int32_t pan);
  // Sound.getPan, as the reference player derives it from the levels.
  int32_t pan() const;

  bool operator==(const SoundTransform& o) const {
    return volume == o.volume && leftToLeft == o.leftToLeft && leftToRight == o.leftToRight &&
           rightToLeft == o.rightToLeft && rightToRight == o.rightToRight;
  }
  bool operator!=(const SoundTransform& o) const { return !(*this == o); }
};

// The linear map a transform makes of a stereo sample: outL = ll*L + lr*R, outR = rl*L + rr*R.
struct StereoGains {
  float ll = 1, lr = 0, rl = 0, rr = 1;

  static StereoGains from(const SoundTransform& t);
  // `outer` applied after `inner` (the global transform over a group's).
  static StereoGains compose(const StereoGains& outer, const StereoGains& inner);
  bool silent() const { return ll == 0 && lr == 0 && rl == 0 && rr == 0; }
};

}  // namespace audio
