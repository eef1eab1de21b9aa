#include "engine/effects/bk_effects_chain.h"

#include <numbers>
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/base/rest_gate.h"
#include "engine/reso/random.h"
#include "tests/support/audio_analysis.h"

namespace BK {
namespace {

using tolvane::test::AllZero;
using tolvane::test::PeakIndex;
using tolvane::test::Rms;

constexpr float kRate = 48000.0f;
constexpr size_t kSecond = 48000;
constexpr double kHalfPi = std::numbers::pi / 2.0;

struct Stereo {
  std::vector<float> left, right;
  explicit Stereo(size_t n = 0) : left(n, 0.0f), right(n, 0.0f) {}
  size_t size() const { return left.size(); }
};

Stereo Noise(size_t n, float amplitude, uint32_t seed) {
  Stereo x(n);
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> unit(-amplitude, amplitude);
  for (size_t i = 0; i < n; ++i) {
    x.left[i] = unit(generator);
    x.right[i] = unit(generator);
  }
  return x;
}

Stereo Render(BKEffectsChain& chain, const Stereo& in) {
  Stereo out = in;
  for (size_t i = 0; i < out.size(); ++i) chain.ProcessFrame(out.left[i], out.right[i]);
  return out;
}

// A chain on the heap (it is far too large for a stack), prepared as the plug-in's reset leaves
// it, with a "Single" delay of 100 ms on the left input, no feedback, and the reverb bypassed.
std::unique_ptr<BKEffectsChain> MakeChain(double delayMixPercent) {
  auto chain = std::make_unique<BKEffectsChain>();
  chain->Prepare(kRate);
  chain->Delay().SetMode(ModeRouter::kSingle);
  chain->Delay().SetSync(false);
  chain->Delay().SetTimeLeftMs(100.0);
  chain->Delay().SetFeedbackPercent(0.0);
  chain->Delay().SetTone(0.0);
  chain->DelayMix().SetMixPercent(delayMixPercent);
  chain->Reverb().SetMixPercent(0.0);
  return chain;
}

// Dry and wet levels of the chain's answer to an impulse sent once the mix smoother has settled:
// the impulse itself, and its echo 100 ms later.
struct Levels {
  double dry, wet;
};

Levels ImpulseLevels(double mixPercent) {
  auto chain = MakeChain(mixPercent);
  Render(*chain, Stereo(kSecond / 2));  // 25 time constants of the smoother
  Stereo impulse(kSecond / 4);
  impulse.left[0] = impulse.right[0] = 0.5f;
  const Stereo out = Render(*chain, impulse);
  const long echo = PeakIndex(out.left, 4000, 6000);
  return {out.left[0], out.left[static_cast<size_t>(echo)]};
}

// Once settled, the delay's share sets the dry gain to cos and the wet gain to sin of
// share * 90 degrees: their powers add up to one at every setting.
TEST(BKEffectsChainTest, DelayMixFollowsTheEqualPowerLawOnceSettled) {
  const Levels dryOnly = ImpulseLevels(0.0);
  const Levels wetOnly = ImpulseLevels(100.0);
  EXPECT_EQ(dryOnly.dry, 0.5);
  EXPECT_EQ(dryOnly.wet, 0.0);
  EXPECT_NEAR(wetOnly.dry, 0.0, 1e-9);
  ASSERT_GT(std::fabs(wetOnly.wet), 0.1);
  for (double percent : {10.0, 25.0, 50.0, 75.0, 90.0}) {
    SCOPED_TRACE(std::to_string(percent) + " %");
    const Levels l = ImpulseLevels(percent);
    const double dryGain = l.dry / dryOnly.dry, wetGain = l.wet / wetOnly.wet;
    EXPECT_NEAR(dryGain, std::cos(percent / 100.0 * kHalfPi), 1e-6);
    EXPECT_NEAR(wetGain, std::sin(percent / 100.0 * kHalfPi), 1e-6);
    EXPECT_NEAR(dryGain * dryGain + wetGain * wetGain, 1.0, 1e-6);
  }
}

// The reset for a sample rate starts the delay fully dry and glides the wet share in over about
// 20 ms; the effects' Reset after a preset change keeps the share it had.
TEST(BKEffectsChainTest, PrepareRestartsFullyDryAndResetKeepsTheMix) {
  auto chain = MakeChain(100.0);
  Render(*chain, Stereo(kSecond / 2));

  // Fully wet before Reset; still fully wet after it, with the echo of nothing.
  chain->Reset();
  Stereo impulse(kSecond / 4);
  impulse.left[0] = impulse.right[0] = 0.5f;
  const Stereo afterReset = Render(*chain, impulse);
  EXPECT_NEAR(afterReset.left[0], 0.0, 1e-9);

  // After the rate set-up: dry at once, the dry share falling to cos(90 (1 - 1/e)) degrees, 0.55,
  // after one time constant and to nothing after ten.
  chain->Prepare(kRate);
  chain->DelayMix().SetMixPercent(100.0);
  chain->Delay().SetTimeLeftMs(1000.0);  // no echo within the measurement
  Stereo impulses(kSecond / 4);
  for (size_t at : {size_t{0}, size_t{960}, size_t{9600}}) impulses.left[at] = 0.5f;
  const Stereo out = Render(*chain, impulses);
  EXPECT_GT(out.left[0] / 0.5, 0.999);
  EXPECT_NEAR(out.left[960] / 0.5, 0.55, 0.02);
  EXPECT_LT(std::fabs(out.left[9600]) / 0.5, 1e-3);
}

// Reset silences every tail at once: with silent input the output is exactly zero from the very
// next frame, whatever the reverb character and state.
struct ResetCase {
  int32_t mode;
  bool freeze;
};

const char* ModeName(int32_t mode) {
  return mode == BKReverb::kMisty ? "Misty" : mode == BKReverb::kCloudy ? "Cloudy" : "Stormy";
}

class ChainResetTest : public ::testing::TestWithParam<ResetCase> {};

TEST_P(ChainResetTest, ResetGivesExactSilenceAtOnce) {
  const ResetCase c = GetParam();
  auto chain = std::make_unique<BKEffectsChain>();
  chain->Prepare(kRate);
  chain->Delay().SetTimeLeftMs(250.0);
  chain->Delay().SetTimeRightMs(330.0);
  chain->Delay().SetLinkLR(false);
  chain->Delay().SetFeedbackPercent(70.0);
  chain->DelayMix().SetMixPercent(50.0);
  BKReverb& reverb = chain->Reverb();
  reverb.SetMode(c.mode);
  reverb.SetSize(0.9);
  reverb.SetPreDelayMs(30.0);
  reverb.SetTone(-30.0);
  reverb.SetShimmer(1.0);
  reverb.SetMixPercent(60.0);

  Stereo loud = Noise(kSecond, 0.5f, 7);
  for (size_t i = 0; i < loud.size(); ++i) {
    if (c.freeze && i == kSecond / 2) reverb.SetFreeze(true);
    chain->ProcessFrame(loud.left[i], loud.right[i]);
  }
  // Still ringing: the tails are loud without Reset.
  Stereo tail = Render(*chain, Stereo(kSecond / 10));
  ASSERT_GT(Rms(tail.left), 1e-2);

  chain->Reset();
  const Stereo out = Render(*chain, Stereo(kSecond));
  EXPECT_TRUE(AllZero(out.left));
  EXPECT_TRUE(AllZero(out.right));
}

INSTANTIATE_TEST_SUITE_P(Characters, ChainResetTest,
                         ::testing::Values(ResetCase{BKReverb::kMisty, false}, ResetCase{BKReverb::kCloudy, false},
                                           ResetCase{BKReverb::kCloudy, true}, ResetCase{BKReverb::kStormy, false},
                                           ResetCase{BKReverb::kStormy, true}),
                         [](const auto& info) {
                           return std::string(ModeName(info.param.mode)) + (info.param.freeze ? "Frozen" : "");
                         });

// Before the reverb is prepared, Reset clears the delay alone: the reverb engines are not
// touched (the shared random source, which clearing "Stormy" draws from, does not move) and
// frames still pass the reverb unchanged.
TEST(BKEffectsChainTest, ResetBeforeTheReverbIsPreparedClearsOnlyTheDelay) {
  auto chain = std::make_unique<BKEffectsChain>();
  chain->Delay().Prepare(kRate, 2.5);
  chain->Delay().SetFiltersOn(true);
  chain->Delay().SetFeedbackPercent(70.0);
  chain->DelayMix().Prepare(kRate);
  chain->DelayMix().SetMixPercent(100.0);
  chain->Delay().Reset();
  Render(*chain, Noise(kSecond / 2, 0.5f, 8));

  const uint32_t randomState = dsp::Random::state();
  chain->Reset();
  EXPECT_EQ(dsp::Random::state(), randomState);
  EXPECT_FALSE(chain->Reverb().IsReady());
  const Stereo out = Render(*chain, Stereo(kSecond));
  EXPECT_TRUE(AllZero(out.left));
  EXPECT_TRUE(AllZero(out.right));
}

// The chain on `out` in place, in blocks of `block` frames or frame by frame; before(start) runs
// before each block, or before the frames it would hold.
template <typename Before>
void RenderInPlace(BKEffectsChain& chain, Stereo& out, size_t block, bool inBlocks, Before before) {
  for (size_t start = 0; start < out.size(); start += block) {
    before(start);
    const size_t n = std::min(block, out.size() - start);
    if (inBlocks) {
      chain.ProcessBlock(&out.left[start], &out.right[start], static_cast<int32_t>(n));
    } else {
      for (size_t i = start; i < start + n; ++i) chain.ProcessFrame(out.left[i], out.right[i]);
    }
  }
}

void ExpectSameBits(const Stereo& a, const Stereo& b) {
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(0, std::memcmp(a.left.data(), b.left.data(), a.size() * sizeof(float)));
  EXPECT_EQ(0, std::memcmp(a.right.data(), b.right.data(), a.size() * sizeof(float)));
}

// The block path through delay, mix and reverb gives the frame-by-frame bits, through a rising
// mix, a "Dual" delay with feedback, and a mix that falls to dry and rises again.
TEST(BKEffectsChainTest, BlocksGiveTheBitsOfSingleFrames) {
  auto render = [](bool inBlocks) {
    auto chain = std::make_unique<BKEffectsChain>();
    chain->Prepare(kRate);
    chain->Delay().SetMode(ModeRouter::kDual);
    chain->Delay().SetSync(false);
    chain->Delay().SetTimeLeftMs(500.0);
    chain->Delay().SetTimeRightMs(750.0);
    chain->Delay().SetFeedbackPercent(40.0);
    chain->Delay().SetSaturationPercent(15.0);
    chain->DelayMix().SetMixPercent(15.0);
    chain->Reverb().SetMixPercent(30.0);
    Stereo out = Noise(3 * kSecond, 0.5f, 11);
    RenderInPlace(*chain, out, 96, inBlocks, [&](size_t start) {
      if (start == 2 * kSecond) chain->DelayMix().SetMixPercent(0.0);
      if (start == 2 * kSecond + kSecond / 2) chain->DelayMix().SetMixPercent(50.0);
    });
    return out;
  };
  ExpectSameBits(render(false), render(true));
}

// Through a rest of the delay and the "Misty" network: a phrase, silence of exactly +0 long enough
// for the echoes and the tail to die away to exact zero and both to rest (with the mix standing,
// or moving while they rest, or the feedback raised above unity), then sound again. The block
// path gives the frame-by-frame bits, and the bits of a chain that never rests.
struct RestCase {
  const char* name;
  int32_t mode;
  double mixPercent;
  double mixDuringRest;       // set 10 s into the silence
  double feedbackDuringRest;  // percent, likewise
};

// Denormals flushed, as on the plug-in's audio thread: only so do the echoes die away to zero.
class FlushDenormals {
 public:
  FlushDenormals() { _mm_setcsr(mSaved | kFlushBits); }
  ~FlushDenormals() { _mm_setcsr(mSaved); }
  FlushDenormals(const FlushDenormals&) = delete;
  FlushDenormals& operator=(const FlushDenormals&) = delete;

 private:
  static constexpr unsigned kFlushBits = 0x8040;  // flush to zero, denormals are zero
  const unsigned mSaved = _mm_getcsr();
};

class ChainRestTest : public ::testing::TestWithParam<RestCase> {};

TEST_P(ChainRestTest, BlocksThroughARestGiveTheBitsOfSingleFramesAndOfAChainThatNeverRests) {
  const RestCase& c = GetParam();
  bool rested = false;
  const FlushDenormals flush;
  auto render = [&](bool inBlocks, bool mayRest) {
    gRestingAllowed.store(mayRest);
    auto chain = std::make_unique<BKEffectsChain>();
    chain->Prepare(kRate);
    chain->Delay().SetMode(c.mode);
    chain->Delay().SetSync(false);
    chain->Delay().SetTimeLeftMs(200.0);
    chain->Delay().SetTimeRightMs(300.0);
    chain->Delay().SetFeedbackPercent(5.0);
    chain->DelayMix().SetMixPercent(c.mixPercent);
    chain->Reverb().SetMixPercent(30.0);
    chain->Reverb().SetSize(0.0);
    Stereo out(13 * kSecond);
    const Stereo phrase = Noise(kSecond, 0.5f, 5);
    for (size_t i = 0; i < kSecond; ++i) {
      out.left[i] = out.left[12 * kSecond + i] = phrase.left[i];
      out.right[i] = out.right[12 * kSecond + i] = phrase.right[i];
    }
    RenderInPlace(*chain, out, 64, inBlocks, [&](size_t start) {
      if (start == 11 * kSecond) {
        chain->DelayMix().SetMixPercent(c.mixDuringRest);
        chain->Delay().SetFeedbackPercent(c.feedbackDuringRest);
      }
      if (start == 12 * kSecond && inBlocks && mayRest)
        rested = chain->Delay().Resting() && chain->Reverb().Misty().Resting();
    });
    gRestingAllowed.store(true);
    return out;
  };
  const Stereo frames = render(false, true);
  const Stereo blocks = render(true, true);
  const Stereo neverResting = render(true, false);
  EXPECT_TRUE(rested);
  EXPECT_GT(Rms(blocks.left), 1e-3);
  ExpectSameBits(frames, blocks);
  ExpectSameBits(neverResting, blocks);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChainRestTest,
                         ::testing::Values(RestCase{"SingleSteady", ModeRouter::kSingle, 30.0, 30.0, 5.0},
                                           RestCase{"DualDry", ModeRouter::kDual, 0.0, 0.0, 5.0},
                                           RestCase{"PingPongMixRisesAtRest", ModeRouter::kPingPong, 0.0, 60.0, 5.0},
                                           RestCase{"PingPongFeedbackAboveUnityAtRest", ModeRouter::kPingPong, 50.0,
                                                    50.0, 110.0},
                                           RestCase{"CascadeFullWet", ModeRouter::kCascade, 100.0, 100.0, 5.0}),
                         [](const ::testing::TestParamInfo<RestCase>& info) { return info.param.name; });

}  // namespace
}  // namespace BK
