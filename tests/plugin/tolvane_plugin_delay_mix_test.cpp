// The delay through the plug-in: it takes its input at every "Delay Mix", 0 included, so raising
// the mix brings in the echoes (or the held loop) of what was played dry, a dip of the mix keeps
// every echo. The reference for "never rested, always listened" is a second instance rendered with
// resting turned off and whose mix stands a hair above 0 (1e-7 %, a wet gain of -176 dB) where the
// subject's is 0: the mix weights only what is heard of the delay, so from the raise on both
// should agree.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "plugin/tolvane_plugin.h"
#include "engine/base/rest_gate.h"
#include "tests/plugin/tolvane_plugin_test_support.h"
#include "tests/support/audio_analysis.h"

namespace {

using tolvane::test::MakeTolvane;
using tolvane::test::NoteOff;
using tolvane::test::NoteOn;
using tolvane::test::SetParam;

constexpr double kRate = 48000.0;
constexpr double kHair = 1e-7;  // percent

int Frames(double seconds) { return static_cast<int>(seconds * kRate); }

const char* ModeName(int mode) {
  static const char* const kNames[] = {"Dual", "PingPong", "Single", "Cascade"};
  return kNames[mode];
}

// Two instances driven alike: the subject, and the reference whose stages never rest.
struct Pair {
  std::unique_ptr<TolvanePlugin> subject = MakeTolvane(kRate);
  std::unique_ptr<TolvanePlugin> reference = MakeTolvane(kRate);
  std::vector<float> a, b, aRight, bRight;

  Pair(int mode, double leftMs, double rightMs) {
    Both(kParamDelayMode, mode);
    Both(kParamDelayLinkLR, 0);
    Both(kParamDelayTimeL, leftMs);
    Both(kParamDelayTimeR, rightMs);
    Both(kParamDelayFeedback, 60.0);
  }
  void Both(int param, double value) {
    SetParam(*subject, param, value);
    SetParam(*reference, param, value);
  }
  void Note(int note, int velocity) {
    const frame::MidiMsg msg = velocity > 0 ? NoteOn(note, velocity) : NoteOff(note);
    subject->ProcessMidiMsg(msg);
    reference->ProcessMidiMsg(msg);
  }
  void Render(double seconds) {
    tolvane::test::Render(*subject, Frames(seconds), &a, &aRight);
    BK::gRestingAllowed.store(false);
    tolvane::test::Render(*reference, Frames(seconds), &b, &bRight);
    BK::gRestingAllowed.store(true);
  }
  // A short phrase: two notes, released.
  void Phrase() {
    Note(60, 110);
    Render(0.15);
    Note(67, 100);
    Render(0.15);
    Note(60, 0);
    Note(67, 0);
    Render(0.2);
  }
  // The largest difference between the two outputs from frame `from` on.
  double LargestDifference(size_t from) const {
    double worst = 0.0;
    for (size_t i = from; i < a.size(); ++i)
      worst = std::fmax(worst, std::fmax(std::fabs(a[i] - b[i]), std::fabs(aRight[i] - bRight[i])));
    return worst;
  }
  // RMS of the reference's left output over [from, to) seconds.
  double ReferenceRms(double from, double to) const {
    return tolvane::test::Rms(std::vector<float>(b.begin() + Frames(from), b.begin() + Frames(to)));
  }
};

struct RaiseCase {
  int mode;
  bool loop;   // the loop switched on after the phrase, while dry
  bool sweep;  // the mix swept from 0 to 100 % over a second, else stepped
};

class DelayMixRaiseTest : public ::testing::TestWithParam<RaiseCase> {};

// A phrase played at a mix of 0, the mix then raised: from the raise on the output is that of the
// delay that listened all along, within -120 dB; with the loop on, the held loop plays.
TEST_P(DelayMixRaiseTest, RaisingTheMixBringsInWhatWasPlayedDry) {
  const RaiseCase c = GetParam();
  Pair pair(c.mode, 230.0, 340.0);
  pair.Both(kParamDelayMix, 0.0);
  tolvane::test::SetParam(*pair.reference, kParamDelayMix, kHair);
  pair.Phrase();
  if (c.loop) pair.Both(kParamDelayLoop, 1);
  pair.Render(0.3);

  const size_t raise = pair.a.size();
  if (c.sweep) {
    constexpr int kSteps = 750;  // blocks of 64 frames: one second
    for (int k = 1; k <= kSteps; ++k) {
      pair.Both(kParamDelayMix, 100.0 * k / kSteps);
      pair.Render(64.0 / kRate);
    }
    pair.Render(1.0);
  } else {
    pair.Both(kParamDelayMix, 100.0);
    pair.Render(2.0);
  }
  EXPECT_LE(pair.LargestDifference(raise), 1e-6);
  // The wet sound is there: the echoes, or the held loop at full strength to the end.
  const double end = static_cast<double>(pair.b.size()) / kRate;
  EXPECT_GT(pair.ReferenceRms(0.8, 1.8), 1e-3);
  if (c.loop) {
    EXPECT_GT(pair.ReferenceRms(end - 0.5, end), 1e-2);
  }
}

std::vector<RaiseCase> RaiseCases() {
  std::vector<RaiseCase> cases;
  for (int mode = 0; mode < 4; ++mode)
    for (bool loop : {false, true})
      for (bool sweep : {false, true}) cases.push_back(RaiseCase{mode, loop, sweep});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Modes, DelayMixRaiseTest, ::testing::ValuesIn(RaiseCases()), [](const auto& info) {
  return std::string(ModeName(info.param.mode)) + (info.param.loop ? "Loop" : "") +
         (info.param.sweep ? "Swept" : "Stepped");
});

struct DipCase {
  int mode;
  double leftMs, rightMs;
};

class DelayMixDipTest : public ::testing::TestWithParam<DipCase> {};

// A note played while the mix dips to 0 for a moment keeps every echo: once the mix has glided
// back, the output is that of an instance whose mix never dipped. "Cascade" at 1.5 + 1.5 s puts
// the whole tail beyond a line length.
TEST_P(DelayMixDipTest, ANotePlayedDuringADipKeepsEveryEcho) {
  const DipCase c = GetParam();
  Pair pair(c.mode, c.leftMs, c.rightMs);
  pair.Both(kParamDelayMix, 60.0);
  pair.Render(0.3);
  tolvane::test::SetParam(*pair.subject, kParamDelayMix, 0.0);
  pair.Render(0.05);
  pair.Note(64, 120);
  pair.Render(0.15);
  tolvane::test::SetParam(*pair.subject, kParamDelayMix, 60.0);
  pair.Render(0.5);  // 25 time constants of the mix's glide
  const size_t settled = pair.a.size();
  pair.Note(64, 0);
  pair.Render(c.mode == 3 ? 4.0 : 2.0);
  EXPECT_LE(pair.LargestDifference(settled), 1e-6);
  const double end = static_cast<double>(pair.b.size()) / kRate;
  EXPECT_GT(pair.ReferenceRms(end - 1.0, end), 1e-4);  // the late echoes sound
}

INSTANTIATE_TEST_SUITE_P(Modes, DelayMixDipTest,
                         ::testing::Values(DipCase{0, 230.0, 340.0}, DipCase{1, 230.0, 340.0}, DipCase{2, 230.0, 340.0},
                                           DipCase{3, 1500.0, 1500.0}),
                         [](const auto& info) { return std::string(ModeName(info.param.mode)); });

}  // namespace
