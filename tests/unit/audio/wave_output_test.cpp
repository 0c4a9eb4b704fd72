// Windows only: the wave-out thread asks for buffers without anyone driving it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "audio/mixer.h"
#include "platform/wave_out/wave_output.h"

TEST(WaveOutput, FeedsItselfFromTheMixerUntilStopped) {
  audio::Mixer mixer;
  std::mutex m;
  std::condition_variable cv;
  int buffers = 0;
  platform::WaveOutput out;
  bool opened = out.start([&](int16_t* samples, size_t frames) {
    mixer.render(samples, frames);
    std::lock_guard<std::mutex> lock(m);
    ++buffers;
    cv.notify_all();
  });
  if (!opened) GTEST_SKIP() << "no wave device";
  EXPECT_TRUE(out.isOpen());
  EXPECT_TRUE(out.start(nullptr));  // already open: nothing changes
  {
    std::unique_lock<std::mutex> lock(m);
    // The first four fill the queue; more can only come from the device finishing buffers.
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return buffers >= 8; }));
  }
  out.stop();
  EXPECT_FALSE(out.isOpen());
  int after = buffers;
  out.stop();  // twice is fine
  EXPECT_EQ(buffers, after);
}
