#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>

#include "frame/param.h"
#include "plugin/tolvane_plugin.h"
#include "tests/plugin/tolvane_plugin_test_support.h"

namespace {

using tolvane::test::MakeTolvane;
using tolvane::test::NoteOff;
using tolvane::test::NoteOn;
using tolvane::test::SetParam;

// What the output may reach in any state: the delay's own bound (its lines hold at most the input
// plus the soft-limited feedback, below 3; its wet output, through the tone pass, stays below 8)
// plus the dry share beside it. Ordinary playing stays far below.
constexpr double kOutputBound = 10.0;

// The delay and reverb settings.
constexpr int kEffectParams[] = {kParamDelayTimeL,       kParamDelayTimeR,     kParamDelayFeedback, kParamDelayTone,
                                 kParamDelaySaturation,  kParamDelayStereo,    kParamDelayMix,      kParamReverbSize,
                                 kParamReverbDamping,    kParamReverbPreDelay, kParamReverbTone,    kParamReverbWidth,
                                 kParamReverbModulation, kParamReverbMix,      kParamReverbMode,    kParamReverbShimmer,
                                 kParamReverbFreeze,     kParamDelaySync,      kParamDelayLoop,     kParamDelayMode,
                                 kParamDelayLinkLR,      kParamDelayModMode};

struct Soak {
  double peak = 0.0;
  bool finite = true;
};

// Random use of the effects for some seconds, in 64-frame blocks: every quarter second a note and
// three delay or reverb settings at random values, every second all of them; the ends of each
// range come up often.
Soak PlayAtRandom(double rate, unsigned seed, double seconds) {
  const auto plugin = MakeTolvane(rate);
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto randomize = [&](int p) {
    const frame::Param* param = plugin->GetParam(p);
    const double u = unit(random);
    const double x = u < 0.2 ? 0.0 : (u > 0.8 ? 1.0 : unit(random));  // the ends often
    SetParam(*plugin, p, param->GetMin() + x * param->GetRange());
  };
  tolvane::test::StereoOut out(64);
  const int quarter = static_cast<int>(rate / 4 / 64);
  const int blocks = static_cast<int>(seconds * rate / 64);
  Soak soak;
  for (int b = 0; b < blocks; ++b) {
    if (b % (4 * quarter) == 0) {
      for (const int p : kEffectParams) randomize(p);
    }
    if (b % quarter == 0) {
      for (int k = 0; k < 3; ++k)
        randomize(kEffectParams[static_cast<size_t>(unit(random) * std::size(kEffectParams))]);
      plugin->ProcessMidiMsg(
          NoteOn(24 + static_cast<int>(unit(random) * 72), 1 + static_cast<int>(unit(random) * 126)));
      if (unit(random) < 0.3) plugin->ProcessMidiMsg(NoteOff(24 + static_cast<int>(unit(random) * 72)));
    }
    plugin->ProcessBlock(nullptr, out.Pointers(), 64);
    for (int i = 0; i < 64; ++i) {
      for (const double x : {out.left[static_cast<size_t>(i)], out.right[static_cast<size_t>(i)]}) {
        soak.finite = soak.finite && std::isfinite(x);
        soak.peak = std::max(soak.peak, std::fabs(x));
      }
    }
  }
  return soak;
}

// Also at the rates where the "Misty" high cut passes Nyquist (below 36 kHz); these seeds change
// its damping across that corner while it is loud.
TEST(TolvanePluginLevelSoak, RandomEffectSettingsStayWithinTheOutputBound) {
  for (const double rate : {22050.0, 32000.0, 48000.0}) {
    for (const unsigned seed : {5u, 16u, 40u}) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, seed " << seed);
      const Soak soak = PlayAtRandom(rate, seed, 4.0);
      EXPECT_TRUE(soak.finite);
      EXPECT_LT(soak.peak, kOutputBound);
    }
  }
}

}  // namespace
