// The player's mute through the wave-volume seam: the calls the player makes, and none more.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "show/wave_volume.h"

namespace show {
namespace {

// One recorded call. For "get" the value is always 0, because the volume is an output there.
struct Call {
  std::string name;
  UINT_PTR device;
  DWORD value;
};

// The replacements are plain function pointers with no context argument, so the record and the
// results they return live at namespace scope.
std::vector<Call> calls;
MMRESULT get_result = MMSYSERR_NOERROR;
MMRESULT set_result = MMSYSERR_NOERROR;
// The low word is the left channel and the high word the right. They differ, so a restore that
// swapped or merged the channels would be noticed.
DWORD current_volume = 0x80004000;

MMRESULT WINAPI RecordGet(HWAVEOUT device, LPDWORD volume) {
  calls.push_back({"get", reinterpret_cast<UINT_PTR>(device), 0});
  // On failure the output is left untouched, so a caller that used it anyway would show up.
  if (get_result == MMSYSERR_NOERROR) *volume = current_volume;
  return get_result;
}

MMRESULT WINAPI RecordSet(HWAVEOUT device, DWORD volume) {
  calls.push_back({"set", reinterpret_cast<UINT_PTR>(device), volume});
  return set_result;
}

class WaveVolumeTest : public testing::Test {
 protected:
  void SetUp() override {
    // WaveVolume gives access to the shared call table itself, so the real entries are kept and
    // put back after each test.
    saved_ = WaveVolume();
    WaveVolume() = {&RecordGet, &RecordSet};
    calls.clear();
    get_result = set_result = MMSYSERR_NOERROR;
  }
  void TearDown() override { WaveVolume() = saved_; }
  WaveVolumeCalls saved_;
};

TEST_F(WaveVolumeTest, MuteReadsSilencesBothChannelsAndRestoresTheValueRead) {
  DWORD saved = 0;
  ASSERT_TRUE(SilenceWaveOutput("1", &saved));
  EXPECT_EQ(saved, 0x80004000u);
  RestoreWaveOutput(true, saved);
  ASSERT_EQ(calls.size(), 3u);
  // WAVE_MAPPER is an unsigned 32-bit minus one; the cast widens it without extending the sign.
  const UINT_PTR mapper = static_cast<UINT_PTR>(WAVE_MAPPER);
  EXPECT_EQ(calls[0].name, "get");
  EXPECT_EQ(calls[0].device, mapper);
  EXPECT_EQ(calls[1].name, "set");
  EXPECT_EQ(calls[1].device, mapper);
  EXPECT_EQ(calls[1].value, 0u);  // both channels silent
  EXPECT_EQ(calls[2].name, "set");
  EXPECT_EQ(calls[2].value, 0x80004000u);
}

TEST_F(WaveVolumeTest, AnyOtherTextMakesNoCallAtAll) {
  for (const char* text : {"0", "", "yes", "1 ", "01", "true"}) {
    // A value that no volume call here supplies, so any write to saved would be seen.
    DWORD saved = 7;
    EXPECT_FALSE(SilenceWaveOutput(text, &saved)) << text;
    EXPECT_EQ(saved, 7u);
  }
  // The flag alone decides: with false, the 7 is not written to the device.
  RestoreWaveOutput(false, 7);
  EXPECT_TRUE(calls.empty());
}

TEST_F(WaveVolumeTest, AVolumeThatCannotBeReadIsLeftAlone) {
  // Without the value read there is nothing to put back, so the output is not silenced: the
  // user's volume can never be left at zero.
  get_result = MMSYSERR_NODRIVER;
  DWORD saved = 0;
  const bool silenced = SilenceWaveOutput("1", &saved);
  EXPECT_FALSE(silenced);
  RestoreWaveOutput(silenced, saved);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, "get");
}

TEST_F(WaveVolumeTest, AFailingSetStillRestoresTheValueRead) {
  set_result = MMSYSERR_NOTSUPPORTED;
  DWORD saved = 0;
  const bool silenced = SilenceWaveOutput("1", &saved);
  // True means that a value was read and must be put back, not that silencing worked. The calls
  // are therefore get, set to 0, and set to the value read, even though both sets fail.
  EXPECT_TRUE(silenced);
  RestoreWaveOutput(silenced, saved);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2].value, 0x80004000u);
}

}  // namespace
}  // namespace show
