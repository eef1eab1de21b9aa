// The delay mix's equal-power gains: exactly cos and sin of the smoothed share every frame, also
// while the share stands still and its gains come from the last frame; and the share does come
// to rest after a change.
#include "engine/effects/delay_mix_smoother.h"

#include <numbers>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace {

constexpr double kHalfPi = std::numbers::pi / 2.0;

TEST(DelayMixSmootherTest, GainsAreExactlyTheEqualPowerLawOfTheShare) {
  BK::DelayMixSmoother mix;
  mix.Prepare(48000.0);
  const struct {
    double percent;
    int frames;
  } kSteps[] = {{30.0, 48000}, {70.0, 100}, {70.0, 48000}, {0.0, 48000}, {100.0, 48000}};
  for (const auto& step : kSteps) {
    mix.SetMixPercent(step.percent);
    for (int i = 0; i < step.frames; ++i) {
      const BK::DelayMixSmoother::Gains gains = mix.AdvanceGains();
      const double theta = mix.value * kHalfPi;
      ASSERT_EQ(std::bit_cast<uint64_t>(gains.dry), std::bit_cast<uint64_t>(std::cos(theta)))
          << step.percent << " % frame " << i;
      ASSERT_EQ(std::bit_cast<uint64_t>(gains.wet), std::bit_cast<uint64_t>(std::sin(theta)))
          << step.percent << " % frame " << i;
    }
  }
}

TEST(DelayMixSmootherTest, ShareComesToRestWithinASecond) {
  for (const double rate : {44100.0, 48000.0, 96000.0}) {
    for (const double percent : {10.0, 33.3, 50.0, 100.0}) {
      SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(percent) + " %");
      BK::DelayMixSmoother mix;
      mix.Prepare(rate);
      mix.SetMixPercent(percent);
      for (int i = 0; i < static_cast<int>(rate); ++i) mix.Advance();
      const double settled = mix.value;
      EXPECT_EQ(mix.Advance(), settled);
      EXPECT_NEAR(settled, percent / 100.0, 1e-12);
    }
  }
}

}  // namespace
