/*
 * Converts the Sound object's integer percentages to float gains, and gains to one combined map.
 * The integers keep their wrapping arithmetic; limits apply only on conversion.
 */
#include "audio/sound_transform.h"

#include <algorithm>

namespace audio {
namespace {

int32_t wrap32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }
// Widened first, since the lowest 32-bit value has no positive 32-bit counterpart.
int64_t magnitude(int32_t v) { return v < 0 ? -int64_t(v) : int64_t(v); }

// Percentages far outside 0..100 only clip; ten times full scale is plenty.
float percent(int32_t v) { return float(std::clamp<int32_t>(v, -1000, 1000)) / 100.0f; }

}  // namespace

void SoundTransform::setPan(int32_t p) {
  if (p >= 0) {
    leftToLeft = wrap32(int64_t(100) - p);
    rightToRight = 100;
  } else {
    leftToLeft = 100;
    rightToRight = wrap32(int64_t(100) + p);
  }
}

// After setPan(-30) the levels are 100 and 70, giving -30 back. A pan of 150 stores -50 on the
// left and reads back as 50.
int32_t SoundTransform::pan() const {
  if (leftToLeft == 100) return wrap32(magnitude(rightToRight) - 100);
  return wrap32(100 - magnitude(leftToLeft));
}

StereoGains StereoGains::from(const SoundTransform& t) {
  float v = percent(t.volume);
  StereoGains g;
  g.ll = v * percent(t.leftToLeft);
  g.lr = v * percent(t.leftToRight);
  g.rl = v * percent(t.rightToLeft);
  g.rr = v * percent(t.rightToRight);
  return g;
}

// A matrix product with b applied first, so swapping the arguments can change the result.
StereoGains StereoGains::compose(const StereoGains& a, const StereoGains& b) {
  StereoGains g;
  g.ll = a.ll * b.ll + a.lr * b.rl;
  g.lr = a.ll * b.lr + a.lr * b.rr;
  g.rl = a.rl * b.ll + a.rr * b.rl;
  g.rr = a.rl * b.lr + a.rr * b.rr;
  return g;
}

}  // namespace audio
