#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>
#include <utility>

#include "frame/param.h"
#include "plugin/tolvane_plugin.h"
#include "tests/plugin/tolvane_plugin_test_support.h"

namespace {

using tolvane::test::MakeTolvane;
using tolvane::test::NoteOff;
using tolvane::test::NoteOn;
using tolvane::test::SetParam;

// What the output may reach in any state. The delay's lines hold at most the input plus the
// soft-limited feedback, below 3, and its wet output, through the tone pass, stays below 8; a loop
// at its limit (a feedback near or above the top) holds a sustained signal, which a long reverb
// tail raises about fourfold, and its limit sets in low enough to keep that signal near full
// scale. Ordinary playing stays far below.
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

  // Takes the first n frames of a block into the peak.
  void Take(tolvane::test::StereoOut& out, int n) {
    for (int i = 0; i < n; ++i) {
      for (const double x : {out.left[static_cast<size_t>(i)], out.right[static_cast<size_t>(i)]}) {
        finite = finite && std::isfinite(x);
        peak = std::max(peak, std::fabs(x));
      }
    }
  }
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
    soak.Take(out, 64);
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

// The top of the delay's feedback: "Delay Feedback" 110 %, no saturation, almost fully wet and
// synced, into the reverb fully wet, with loud notes every 120 ms. The loop runs at its limit
// throughout; with "Misty" at its longest, brightest and widest tail the reverb raises it most.
struct RunawayCase {
  double rate;
  double reverbSize;
  double reverbDamping;
  double reverbWidth;
};

const RunawayCase kRunawayCases[] = {
    {22050.0, 0.4, 0.5, 0.8},  // the reverb at its defaults
    {22050.0, 1.0, 0.0, 1.0},
    {48000.0, 0.4, 0.5, 0.8},
    {48000.0, 1.0, 0.0, 1.0},
};

TEST(TolvanePluginLevelSoak, DelayAtTheTopOfItsFeedbackIntoALongReverbStaysWithinTheOutputBound) {
  for (const RunawayCase& c : kRunawayCases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, reverb size " << c.reverbSize);
    const auto plugin = MakeTolvane(c.rate);
    const std::pair<int, double> settings[] = {{kParamDelayFeedback, 110.0},
                                               {kParamDelaySaturation, 0.0},
                                               {kParamDelayMix, 97.0},
                                               {kParamDelaySync, 1.0},
                                               {kParamReverbMix, 100.0},
                                               {kParamReverbShimmer, 1.0},
                                               {kParamLevel, 0.35},
                                               {kParamReverbSize, c.reverbSize},
                                               {kParamReverbDamping, c.reverbDamping},
                                               {kParamReverbWidth, c.reverbWidth}};
    for (const auto& [param, value] : settings) SetParam(*plugin, param, value);
    constexpr int kNotes[] = {36, 48, 55, 60, 43, 67, 72, 52, 40, 64};
    tolvane::test::StereoOut out(64);
    const int period = static_cast<int>(0.12 * c.rate);
    const int frames = static_cast<int>(8.0 * c.rate);
    Soak soak;
    int next = 0, played = 0;
    for (int done = 0; done < frames; done += 64) {
      for (; next < done + 64; next += period)
        plugin->ProcessMidiMsg(NoteOn(kNotes[played++ % std::size(kNotes)], 127));
      plugin->ProcessBlock(nullptr, out.Pointers(), 64);
      soak.Take(out, 64);
    }
    EXPECT_TRUE(soak.finite);
    EXPECT_GT(soak.peak, 1.0);  // the loop did run at its limit
    EXPECT_LT(soak.peak, kOutputBound);
  }
}

}  // namespace
