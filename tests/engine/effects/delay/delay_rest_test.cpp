// A delay rests only where nothing can be heard: after its input and output have stayed below
// -140 dB for a line length, with the loop off. Whatever happens while it rests (time changes,
// crossfades, another mode, the loop switched on), it wakes with the output of a delay that never
// rested, within -140 dB, and it does not run while it rests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/effects/delay/bk_delay.h"
#include "tests/engine/effects/delay/bk_delay_test_access.h"
#include "tests/engine/effects/delay/delay_test_rig.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int32_t kBlock = 64;
constexpr double kSilence = 1e-7;  // -140 dB

struct RestCase {
  const char* name;
  int mode;
  bool fade;                                 // "Fade" followers instead of "Tape"
  std::function<void(BK::BKDelay&)> change;  // applied to both delays while the subject rests
};

// A noise burst into the delay, its echoes dying away, silence until the subject rests, the
// change, then more silence and a second burst: both delays see the same input and settings.
class DelayRestTest : public ::testing::TestWithParam<RestCase> {};

TEST_P(DelayRestTest, WakesWithTheOutputOfADelayThatNeverRested) {
  const RestCase& c = GetParam();
  BK::BKDelay subject, reference;
  for (BK::BKDelay* delay : {&subject, &reference}) {
    delay_test::Prepare(*delay, kRate, c.mode, 180.0, 260.0, false, 60.0);
    delay->SetTimeModeFade(c.fade);
  }
  BK::BKDelayTestAccess::NeverRest(reference);

  std::mt19937 random(5);
  std::uniform_real_distribution<double> unit(-0.5, 0.5);
  double worst = 0.0;
  int64_t frames = 0;
  // One block through both; the input is a burst while `loud`, else silence.
  const auto block = [&](bool loud) {
    double left[kBlock], right[kBlock];
    for (int32_t i = 0; i < kBlock; ++i) {
      left[i] = loud ? unit(random) : 0.0;
      right[i] = loud ? unit(random) : 0.0;
    }
    BK::DelayFrame a[kBlock], b[kBlock];
    subject.ProcessBlock(left, right, a, kBlock);
    reference.ProcessBlock(left, right, b, kBlock);
    for (int32_t i = 0; i < kBlock; ++i)
      worst = std::fmax(worst, std::fmax(std::fabs(a[i].left - b[i].left), std::fabs(a[i].right - b[i].right)));
    frames += kBlock;
  };

  for (int k = 0; k < 150; ++k) block(true);  // 0.2 s of noise
  EXPECT_FALSE(subject.Resting());
  const int64_t burstEnd = frames;
  while (!subject.Resting() && frames < burstEnd + static_cast<int64_t>(30 * kRate)) block(false);
  ASSERT_TRUE(subject.Resting());
  // The echoes have died away below -140 dB, and a line length (2.5 s) has passed since.
  EXPECT_GE(frames - burstEnd, static_cast<int64_t>(2.5 * kRate));

  c.change(subject);
  c.change(reference);
  const int32_t writeIndex = subject.Router().mLine1.writeIndex;
  for (int k = 0; k < 20; ++k) block(false);
  if (subject.Resting()) {
    EXPECT_EQ(subject.Router().mLine1.writeIndex, writeIndex);  // it did not run
  }

  for (int k = 0; k < 100; ++k) block(true);
  EXPECT_FALSE(subject.Resting());
  for (int k = 0; k < 3000; ++k) block(false);  // 4 s of echoes
  EXPECT_LE(worst, kSilence);
}

void Nothing(BK::BKDelay&) {}
void LongerTimes(BK::BKDelay& delay) {
  delay.SetTimeLeftMs(700.0);
  delay.SetTimeRightMs(90.0);
}
void Cascade(BK::BKDelay& delay) { delay.SetMode(BK::ModeRouter::kCascade); }
void LoopOn(BK::BKDelay& delay) { delay.SetLoop(true); }
void SingleWithLoop(BK::BKDelay& delay) {
  delay.SetMode(BK::ModeRouter::kSingle);
  delay.SetLoop(true);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DelayRestTest,
    ::testing::Values(RestCase{"Dual", BK::ModeRouter::kDual, false, Nothing},
                      RestCase{"PingPong", BK::ModeRouter::kPingPong, false, Nothing},
                      RestCase{"Single", BK::ModeRouter::kSingle, false, Nothing},
                      RestCase{"Cascade", BK::ModeRouter::kCascade, false, Nothing},
                      RestCase{"DualTapeTimesMoved", BK::ModeRouter::kDual, false, LongerTimes},
                      RestCase{"CascadeFadeTimesMoved", BK::ModeRouter::kCascade, true, LongerTimes},
                      RestCase{"DualThenCascade", BK::ModeRouter::kDual, false, Cascade},
                      RestCase{"PingPongLoopOn", BK::ModeRouter::kPingPong, false, LoopOn},
                      RestCase{"CascadeThenSingleWithLoop", BK::ModeRouter::kCascade, true, SingleWithLoop}),
    [](const auto& info) { return std::string(info.param.name); });

// Lines a mode does not use keep what they hold through a rest of another mode, as they do while
// it runs: switching back replays them.
TEST(DelayRestTest, LinesOfAnotherModeKeepWhatTheyHold) {
  BK::BKDelay subject, reference;
  for (BK::BKDelay* delay : {&subject, &reference}) delay_test::Prepare(*delay, kRate, BK::ModeRouter::kCascade, 900.0, 900.0);
  BK::BKDelayTestAccess::NeverRest(reference);
  std::vector<double> left(static_cast<size_t>(0.1 * kRate), 0.4), right = left;
  left.resize(static_cast<size_t>(0.5 * kRate), 0.0);
  right.resize(left.size(), 0.0);
  // The burst sits in lines 1 and 3 of "Cascade" when the mode turns to "Single", which runs on
  // line 1 alone and rests once its echoes are gone; lines 2 to 4 keep the rest of the burst.
  delay_test::Run(subject, left, right);
  delay_test::Run(reference, left, right);
  for (BK::BKDelay* delay : {&subject, &reference}) delay->SetMode(BK::ModeRouter::kSingle);
  const std::vector<double> silence(static_cast<size_t>(4 * kRate), 0.0);
  delay_test::Run(subject, silence, silence);
  delay_test::Run(reference, silence, silence);
  ASSERT_TRUE(subject.Resting());
  for (BK::BKDelay* delay : {&subject, &reference}) delay->SetMode(BK::ModeRouter::kCascade);
  const delay_test::Stereo a = delay_test::Run(subject, silence, silence);
  const delay_test::Stereo b = delay_test::Run(reference, silence, silence);
  double worst = 0.0;
  for (size_t i = 0; i < silence.size(); ++i) worst = std::fmax(worst, std::fabs(a.right[i] - b.right[i]));
  EXPECT_LE(worst, kSilence);
  EXPECT_GT(delay_test::Rms(b.right, 0, silence.size()), 1e-3);  // the old burst is heard again
}

// Echoes that grow (a feedback loop gain above 1) never let the delay rest; silent lines rest
// whatever the feedback, since nothing in them can grow.
TEST(DelayRestTest, GrowingEchoesKeepTheDelayRunning) {
  BK::BKDelay delay;
  delay_test::Prepare(delay, kRate, BK::ModeRouter::kPingPong, 100.0, 100.0, true, 110.0);
  const std::vector<double> silence(static_cast<size_t>(3 * kRate), 0.0);
  delay_test::Run(delay, silence, silence);
  EXPECT_TRUE(delay.Resting());  // silent lines after Reset: nothing can grow
  std::vector<double> tiny(100, 1e-6);
  delay_test::Run(delay, tiny, tiny);
  delay_test::Run(delay, silence, silence);
  EXPECT_FALSE(delay.Resting());
}

}  // namespace
