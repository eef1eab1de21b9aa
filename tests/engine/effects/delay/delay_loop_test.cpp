// The loop switch: once its 5 ms fade has run, every line repeats what it holds, with no decay,
// and new input no longer enters; switched off, input and feedback return.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "engine/effects/delay/bk_delay.h"
#include "tests/engine/effects/delay/delay_test_rig.h"

namespace {

constexpr double kRate = 48000.0;
constexpr size_t kPeriod = 2400;  // 50 ms on both sides

struct LoopCase {
  const char* name;
  int mode;
};

const LoopCase kLoopCases[] = {{"Dual", 0}, {"PingPong", 1}, {"Single", 2}, {"Cascade", 3}};

class LoopTest : public ::testing::TestWithParam<LoopCase> {};

std::vector<double> Noise(size_t length, double amplitude, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> noise(-amplitude, amplitude);
  std::vector<double> signal(length);
  for (double& x : signal) x = noise(random);
  return signal;
}

// Largest difference between the signal and itself one period earlier, over [begin, end).
double PeriodicError(const std::vector<double>& signal, size_t begin, size_t end) {
  double worst = 0.0;
  for (size_t i = begin; i < end; ++i) worst = std::fmax(worst, std::fabs(signal[i] - signal[i - kPeriod]));
  return worst;
}

TEST_P(LoopTest, HoldsTheLineContentsAndIgnoresNewInput) {
  BK::BKDelay delay;
  delay_test::Prepare(delay, kRate, GetParam().mode, 50, 50, true, 35.0);

  // Fill the lines with quiet noise, then loop them while loud, different noise arrives.
  const size_t fill = 9600;
  delay_test::Run(delay, Noise(fill, 0.2, 1), Noise(fill, 0.2, 2));
  delay.SetLoop(true);
  const size_t held = static_cast<size_t>(kRate);
  const delay_test::Stereo out = delay_test::Run(delay, Noise(held, 0.9, 3), Noise(held, 0.9, 4));

  // After the fade and the filters' settling, each output repeats with the line period exactly
  // enough that no input, feedback gain or filter reaches the held contents.
  const size_t settled = held / 2;
  for (const std::vector<double>* side : {&out.left, &out.right}) {
    SCOPED_TRACE(side == &out.left ? "left" : "right");
    const double level = delay_test::Rms(*side, settled, held);
    EXPECT_GT(level, 0.02);
    EXPECT_LT(PeriodicError(*side, settled, held), 1e-9 * (1.0 + level));
    // No decay: the first and the last held period carry the same level.
    const double early = delay_test::Rms(*side, settled, settled + kPeriod);
    const double late = delay_test::Rms(*side, held - kPeriod, held);
    EXPECT_NEAR(late, early, 1e-9);
  }

  // Switched off, new input enters again within a fade and a line period.
  delay.SetLoop(false);
  const delay_test::Stereo after = delay_test::Run(delay, Noise(held, 0.9, 5), Noise(held, 0.9, 6));
  EXPECT_GT(PeriodicError(after.left, 3 * kPeriod, 6 * kPeriod) + PeriodicError(after.right, 3 * kPeriod, 6 * kPeriod),
            0.1);
}

INSTANTIATE_TEST_SUITE_P(Modes, LoopTest, ::testing::ValuesIn(kLoopCases),
                         [](const ::testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

// The loop fade takes 5 ms in every routing mode: one step per frame, 240 of them at 48 kHz, so
// the 240th frame (index 239) is fully held. An input impulse that arrives once the fade is
// complete never comes out; two frames earlier a trace gets in. ("Cascade" is left out of the
// second half: its second line is held before the trace reaches it.)
TEST(LoopFadeTest, CompletesAfterFiveMillisecondsInEveryMode) {
  const struct {
    int mode;
    size_t framesToHold;
  } kCases[] = {{0, 239}, {1, 239}, {2, 239}, {3, 239}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.mode);
    BK::BKDelay delay;
    delay_test::Prepare(delay, kRate, c.mode, 50, 50, true, 0.0);
    delay.SetLoop(true);
    const size_t length = c.framesToHold + 4 * kPeriod;
    std::vector<double> late(length, 0.0);
    late[c.framesToHold] = 1.0;
    const delay_test::Stereo held = delay_test::Run(delay, late, late);
    EXPECT_TRUE(delay_test::AllZero(held.left));

    if (c.mode == 3) continue;
    // Two frames earlier a trace of the impulse still gets in.
    BK::BKDelay fading;
    delay_test::Prepare(fading, kRate, c.mode, 50, 50, true, 0.0);
    fading.SetLoop(true);
    std::vector<double> early(length, 0.0);
    early[c.framesToHold - 2] = 1.0;
    const delay_test::Stereo leaked = delay_test::Run(fading, early, early);
    EXPECT_FALSE(delay_test::AllZero(leaked.left));
  }
}

}  // namespace
