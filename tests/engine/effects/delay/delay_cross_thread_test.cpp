// Settings changed from another thread while the audio thread processes: the audio thread applies
// each change whole at a frame boundary and ends up with the last values set.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "engine/effects/delay/bk_delay.h"
#include "tests/engine/effects/delay/delay_test_rig.h"

namespace {

TEST(DelayCrossThread, SettersWhileProcessing) {
  constexpr double kRate = 48000.0;
  BK::BKDelay delay;
  delay_test::Prepare(delay, kRate, 1, 300, 200, false, 50.0);

  std::atomic<bool> done{false};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    double phase = 0.0;
    bool finite = true;
    while (!done.load(std::memory_order_acquire)) {
      for (int i = 0; i < 64; ++i) {
        phase += 0.05;
        const double x = 0.5 * std::sin(phase);
        const BK::DelayFrame wet = delay.Process(x, -x);
        finite = finite && std::isfinite(wet.left) && std::isfinite(wet.right);
      }
      delay.SetTempo(90.0f);  // the host tempo, written by the audio thread each block
      blocks.fetch_add(1, std::memory_order_relaxed);
    }
    EXPECT_TRUE(finite);
  });

  while (blocks.load(std::memory_order_relaxed) < 10) std::this_thread::yield();
  for (int round = 0; round < 2000; ++round) {
    delay.SetTimeLeftMs(100.0 + round % 500);
    delay.SetTimeRightMs(600.0 - round % 400);
    delay.SetSync(round % 7 == 0);
    delay.SetLinkLR(round % 5 == 0);
    delay.SetTone(-100.0 + round % 200);
    delay.SetFeedbackPercent(round % 100);
    delay.SetSaturationPercent(round % 50);
    delay.SetMode(round % 4);
    delay.SetLoop(round % 3 == 0);
    delay.SetTimeModeFade(round % 2 == 0);
    if (round % 64 == 0) std::this_thread::yield();
  }
  // The last values of the loop above, then a few more frames on the audio thread.
  delay.SetSync(false);
  delay.SetLinkLR(false);
  delay.SetTimeLeftMs(250.0);
  delay.SetTimeRightMs(125.0);
  delay.SetTone(100.0);
  delay.SetMode(3);
  const int seen = blocks.load(std::memory_order_relaxed);
  while (blocks.load(std::memory_order_relaxed) < seen + 10) std::this_thread::yield();
  done.store(true, std::memory_order_release);
  audio.join();
  delay.Process(0.0, 0.0);

  const BK::ModeRouter& router = delay.Router();
  EXPECT_EQ(router.mMode, 3);
  EXPECT_EQ(router.mTime1.targetDelay, 12000.0);
  EXPECT_EQ(router.mTime3.targetDelay, 12000.0);
  EXPECT_EQ(router.mTime2.targetDelay, 6000.0);
  EXPECT_EQ(router.mTime4.targetDelay, 6000.0);
  for (const BK::DelayChannel* channel : {&router.mChannel1, &router.mChannel2, &router.mChannel3}) {
    EXPECT_EQ(channel->lowPassHz, 20000.0);
    EXPECT_EQ(channel->highPassHz, 2000.0);
    EXPECT_EQ(channel->highPass.a1, router.mChannel1.highPass.a1);
    EXPECT_EQ(channel->feedbackGain, BK::BKDelay::FeedbackGainForPercent(1999 % 100));
  }
}

}  // namespace
