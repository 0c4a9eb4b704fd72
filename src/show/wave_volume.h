// The wave output's volume on WAVE_MAPPER, which the player silences when asked. The two system
// calls go through one small table so that tests can see them; the program sends them to winmm.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <string>

namespace show {

struct WaveVolumeCalls {
  MMRESULT(WINAPI* get)(HWAVEOUT device, LPDWORD volume);
  MMRESULT(WINAPI* set)(HWAVEOUT device, DWORD volume);
};

// The calls in force; winmm's unless a test replaced them.
WaveVolumeCalls& WaveVolume();

// When `mute_setting` is exactly "1": reads the volume into `saved`, then sets both channels
// to 0. Any other text touches nothing. When the volume cannot be read it is left alone too,
// since it could not be put back afterwards; returns whether the output was silenced.
bool SilenceWaveOutput(const std::string& mute_setting, DWORD* saved);
// When the output was silenced: sets the volume back to `saved`.
void RestoreWaveOutput(bool silenced, DWORD saved);

}  // namespace show
