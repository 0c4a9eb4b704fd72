/*
 * Silences and restores the wave output through a replaceable pair of calls. The flag and volume
 * obtained when silencing must both be handed back when restoring.
 */
#include "show/wave_volume.h"

namespace show {

namespace {
HWAVEOUT WaveMapper() { return reinterpret_cast<HWAVEOUT>(static_cast<UINT_PTR>(WAVE_MAPPER)); }
}  // namespace

WaveVolumeCalls& WaveVolume() {
  static WaveVolumeCalls calls = {&waveOutGetVolume, &waveOutSetVolume};
  return calls;
}

bool SilenceWaveOutput(const std::string& mute_setting, DWORD* saved) {
  if (mute_setting != "1") return false;
  if (WaveVolume().get(WaveMapper(), saved) != MMSYSERR_NOERROR) return false;
  WaveVolume().set(WaveMapper(), 0);
  return true;
}

void RestoreWaveOutput(bool silenced, DWORD saved) {
  // Without a successful silencing, `saved` holds no volume that was read.
  if (silenced) WaveVolume().set(WaveMapper(), saved);
}

}  // namespace show
