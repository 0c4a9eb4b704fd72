// Windows only: the wave-out thread opens the device and asks for buffers without anyone
// driving it. Under Wine the test environment provides an ALSA null device.
#include <gtest/gtest.h>

#include <algorithm>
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
  EXPECT_EQ(out.state(), platform::WaveOutput::State::kIdle);
  out.start([&](int16_t* samples, size_t frames) {
    mixer.render(samples, frames);
    std::lock_guard<std::mutex> lock(m);
    ++buffers;
    cv.notify_all();
  });
  ASSERT_TRUE(out.waitUntilSettled(std::chrono::seconds(10)));
  ASSERT_TRUE(out.isOpen()) << "no wave device: the test environment should provide one";
  out.start(nullptr);  // already started: nothing changes
  {
    std::unique_lock<std::mutex> lock(m);
    // The first four fill the queue; more can only come from the device finishing buffers.
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return buffers >= 8; }));
  }
  out.stop();
  EXPECT_EQ(out.state(), platform::WaveOutput::State::kIdle);
  int after = buffers;
  out.stop();  // twice is fine
  EXPECT_EQ(buffers, after);
}

TEST(WaveOutput, StopsCleanlyWhileStillOpening) {
  platform::WaveOutput out;
  out.start([](int16_t* samples, size_t frames) { std::fill(samples, samples + 2 * frames, int16_t(0)); });
  out.stop();
  EXPECT_FALSE(out.isOpen());
}
