/*
 * Checks that parameter values reach the engine objects with their mapped values, whether they
 * arrive through a gesture's OnParamChange or through OnReset. A table of cases pairs a parameter
 * index and value with a check on the delay router, the reverb or the voice, and the first test
 * runs every case on a fresh plug-in for both paths. The remaining tests compare the shimmer
 * against a reference curve and check the exciter settings in each mode. They also record which
 * controls the plug-in refreshes in the editor, and confirm that a modulation sum going back to
 * zero restores the plain value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "frame/param.h"
#include "plugin/tolvane_plugin.h"
#include "tests/plugin/tolvane_plugin_test_support.h"

namespace {

using tolvane::test::MakeTolvane;
using tolvane::test::Render;
using tolvane::test::SetParam;

// How a value reaches the engine: a gesture's OnParamChange, or the reset at the audio set-up.
enum class Path { kParamChange, kReset };

// On the reset path the value is written into the parameter and OnReset is called, so a passing
// case shows that the reset pass alone carries the value across. The one rendered frame is needed
// on both paths before delay fields can be read.
void Apply(TolvanePlugin& plugin, Path path, int index, double value) {
  if (path == Path::kParamChange) {
    SetParam(plugin, index, value);
  } else {
    plugin.GetParam(index)->Set(value);
    plugin.OnReset();
  }
  // Delay settings are taken over by the audio thread at its next frame.
  Render(plugin, 1);
}

// One mapping case: the trace label, the parameter index and its plain value, and a check that
// reads the engine after Apply.
struct MappingCase {
  const char* name;
  int index;
  double value;
  std::function<void(const TolvanePlugin&)> check;
};

// All three delay channels must hold the same gain; the tolerance only absorbs rounding.
void ExpectDelayFeedback(const TolvanePlugin& plugin, double gain) {
  const BK::ModeRouter& router = plugin.Effects().Delay().Router();
  for (const BK::DelayChannel* channel : {&router.mChannel1, &router.mChannel2, &router.mChannel3})
    EXPECT_NEAR(channel->feedbackGain, gain, 1e-12);
}

// Both filter corners are compared on all three channels, because a tone value moves one corner
// and must leave the other at its open end.
void ExpectDelayTone(const TolvanePlugin& plugin, double lowPassHz, double highPassHz) {
  const BK::ModeRouter& router = plugin.Effects().Delay().Router();
  for (const BK::DelayChannel* channel : {&router.mChannel1, &router.mChannel2, &router.mChannel3}) {
    EXPECT_NEAR(channel->lowPassHz, lowPassHz, 1e-9);
    EXPECT_NEAR(channel->highPassHz, highPassHz, 1e-9);
  }
}

// The reverb's pitch shift for a "Reverb Shimmer" value: a dead zone of 0.08 around the middle,
// then a smoothstep raised to 1.75, out to 12 semitones at both ends.
double ShimmerSemitones(double v) {
  // Maps the 0 to 1 control onto -1 to 1, so the middle (v = 0.5) is x = 0.
  const double x = 2.0 * v - 1.0;
  // Values from 0.46 to 0.54 give |x| no larger than 0.08, up to rounding, and so no shift.
  if (std::abs(x) <= 0.08) return 0.0;
  // Rescales what is left of the range to 0..1 so that the ends still reach the full 12. For v =
  // 0.75: x = 0.5, t = 0.42 / 0.92 ≈ 0.4565, smoothstep ≈ 0.4349, raised to 1.75 ≈ 0.233, giving
  // about 2.80 semitones.
  const double t = (std::abs(x) - 0.08) / 0.92;
  // copysign makes the lower half shift downward: v = 0 gives x = -1, t = 1 and -12 semitones.
  return std::copysign(12.0 * std::pow((3.0 - 2.0 * t) * t * t, 1.75), x);
}

// The expected feedback gains fit 0.8 · (percent / 100)²: 0.35² · 0.8 = 0.098 and 1.1² · 0.8 =
// 0.968. A negative tone lowers the low-pass linearly from 20000 Hz toward 800 Hz: -10 gives 20000
// − 0.1 · 19200 = 18080. A positive tone raises the high-pass toward 2000 Hz instead.
const std::vector<MappingCase>& MappingCases() {
  static const std::vector<MappingCase> cases = {
      {"feedback 35 %", kParamDelayFeedback, 35.0, [](const TolvanePlugin& p) { ExpectDelayFeedback(p, 0.098); }},
      {"feedback 110 %", kParamDelayFeedback, 110.0, [](const TolvanePlugin& p) { ExpectDelayFeedback(p, 0.968); }},
      {"feedback 0 %", kParamDelayFeedback, 0.0, [](const TolvanePlugin& p) { ExpectDelayFeedback(p, 0.0); }},
      {"tone -100", kParamDelayTone, -100.0, [](const TolvanePlugin& p) { ExpectDelayTone(p, 800.0, 20.0); }},
      {"tone 0", kParamDelayTone, 0.0, [](const TolvanePlugin& p) { ExpectDelayTone(p, 20000.0, 20.0); }},
      {"tone 100", kParamDelayTone, 100.0, [](const TolvanePlugin& p) { ExpectDelayTone(p, 20000.0, 2000.0); }},
      {"tone -10", kParamDelayTone, -10.0, [](const TolvanePlugin& p) { ExpectDelayTone(p, 18080.0, 20.0); }},
      {"reverb mix 35", kParamReverbMix, 35.0,
       [](const TolvanePlugin& p) { EXPECT_FLOAT_EQ(p.Effects().Reverb().Mix(), 0.35f); }},
      {"reverb mix 100", kParamReverbMix, 100.0,
       [](const TolvanePlugin& p) { EXPECT_EQ(p.Effects().Reverb().Mix(), 1.0f); }},
      {"exciter External", kParamExciterMode, 6.0,
       [](const TolvanePlugin& p) {
         // The list value 6 ("External") becomes engine mode 0 with the internal exciter off, so
         // list index and engine mode differ here.
         EXPECT_EQ(p.Voice().exciter_mode(), 0);
         EXPECT_FALSE(p.Voice().internal_exciter());
       }},
      {"exciter Noise", kParamExciterMode, 5.0,
       [](const TolvanePlugin& p) {
         // Noise (5) passes through unchanged and keeps the internal exciter on.
         EXPECT_EQ(p.Voice().exciter_mode(), 5);
         EXPECT_TRUE(p.Voice().internal_exciter());
       }},
      {"polyphony 4", kParamPolyphony, 2.0, [](const TolvanePlugin& p) { EXPECT_EQ(p.Voice().polyphony(), 4); }},
      {"frequency +1 octave", kParamFrequency, 1.0,
       [](const TolvanePlugin& p) { EXPECT_FLOAT_EQ(p.Voice().performance_state().note - p.Voice().note(), 12.0f); }},
      {"delay mode Cascade", kParamDelayMode, 3.0,
       [](const TolvanePlugin& p) { EXPECT_EQ(p.Effects().Delay().Router().mMode, BK::ModeRouter::kCascade); }},
  };
  return cases;
}

// Each case gets a new plug-in, so no earlier case can leave its value behind.
TEST(TolvanePluginMapping, ValuesReachTheEngineThroughParamChangeAndReset) {
  for (const Path path : {Path::kParamChange, Path::kReset}) {
    for (const MappingCase& c : MappingCases()) {
      SCOPED_TRACE(std::string(c.name) + (path == Path::kReset ? " (reset)" : " (param change)"));
      auto plugin = MakeTolvane();
      Apply(*plugin, path, c.index, c.value);
      c.check(*plugin);
    }
  }
}

TEST(TolvanePluginMapping, ShimmerFollowsItsCurve) {
  auto plugin = MakeTolvane();
  for (const double v : {0.0, 0.25, 0.46, 0.5, 0.54, 0.6, 0.75, 1.0}) {
    SCOPED_TRACE(v);
    SetParam(*plugin, kParamReverbShimmer, v);
    EXPECT_NEAR(plugin->Effects().Reverb().Shimmer(), ShimmerSemitones(v), 1e-4);
  }
  // The endpoints are checked exactly as floats, independent of the reference helper.
  SetParam(*plugin, kParamReverbShimmer, 0.0);
  EXPECT_FLOAT_EQ(plugin->Effects().Reverb().Shimmer(), -12.0f);
  SetParam(*plugin, kParamReverbShimmer, 1.0);
  EXPECT_FLOAT_EQ(plugin->Effects().Reverb().Shimmer(), 12.0f);
}

TEST(TolvanePluginMapping, ExciterSettingsFollowFrictionAndHardnessInEveryMode) {
  auto plugin = MakeTolvane();
  // Friction is moved away from zero first so that setting 0.0 is a real change.
  SetParam(*plugin, kParamFriction, 0.3);
  SetParam(*plugin, kParamFriction, 0.0);
  EXPECT_EQ(plugin->Voice().exciter_timbre(), 0.0f);
  // Hardness must land in exciter_parameter after each mode index from 0 to 6 has been selected.
  for (int mode = 0; mode <= 6; ++mode) {
    SCOPED_TRACE(mode);
    SetParam(*plugin, kParamExciterMode, mode);
    SetParam(*plugin, kParamImpactHardness, 0.5);
    EXPECT_FLOAT_EQ(plugin->Voice().exciter_parameter(), 0.5f);
  }
}

// Records what the plug-in sends to the editor's controls.
class RecordingPlugin : public TolvanePlugin {
 public:
  using TolvanePlugin::TolvanePlugin;
  // Records the index and then forwards to the base class, so the plug-in behaves as it would
  // without the recorder.
  void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) override {
    mSent.push_back(paramIdx);
    TolvanePlugin::SendParameterValueFromDelegate(paramIdx, value, normalized);
  }
  std::vector<int> mSent;
};

TEST(TolvanePluginMapping, SyncSwitchesRefreshTheirTextsOnlyOnTheMainThread) {
  auto plugin = tolvane::test::MakeTolvaneAs<RecordingPlugin>();
  plugin->mSent.clear();  // the host's start-up pass refreshed them all
  const double timeL = plugin->GetParam(kParamDelayTimeL)->Value();
  // Switching delay sync on refreshes the texts of both delay times while leaving their stored
  // values alone.
  SetParam(*plugin, kParamDelaySync, 1.0);
  EXPECT_EQ(plugin->mSent, (std::vector<int>{kParamDelayTimeL, kParamDelayTimeR}));
  EXPECT_EQ(plugin->GetParam(kParamDelayTimeL)->Value(), timeL);
  EXPECT_TRUE(plugin->mDelaySyncOn.load());

  // Second slot: LFO Rate is index 49, its sync switch 97.
  plugin->mSent.clear();
  SetParam(*plugin, 49, 2.0);
  EXPECT_FLOAT_EQ(plugin->ModMatrix().mSlots[1].lfoRate, 2.0f);
  Render(*plugin, 1);  // the audio thread derives the slot's running settings
  EXPECT_FLOAT_EQ(plugin->ModMatrix().mLFOs[1].rate, 2.0f);
  // The sync switch refreshes only the rate's text. The value stays 2.0, and after the next block
  // the running LFO uses SyncedLFORate(2.0) instead.
  SetParam(*plugin, 97, 1.0);
  EXPECT_EQ(plugin->mSent, std::vector<int>{49});
  EXPECT_EQ(plugin->GetParam(49)->Value(), 2.0);
  Render(*plugin, 1);
  EXPECT_FLOAT_EQ(plugin->ModMatrix().mLFOs[1].rate, plugin->ModMatrix().SyncedLFORate(2.0f));
  EXPECT_NE(plugin->ModMatrix().mLFOs[1].rate, 2.0f);

  // A preset applied by the audio thread reaches the editor through the idle refresh only.
  Render(*plugin, 64);
  plugin->mSent.clear();
  // Three presets applied by the audio thread, each given 4800 frames, must not push anything to
  // the editor.
  for (int preset = 0; preset < 3; ++preset) {
    plugin->ApplyFactoryPreset(preset);
    Render(*plugin, 4800);
    ASSERT_EQ(plugin->mCurrentFactoryPreset.load(), preset);
  }
  EXPECT_TRUE(plugin->mSent.empty());
  plugin->OnIdle();
  // A single idle pass refreshes every control: 104, one per parameter.
  EXPECT_EQ(plugin->mSent.size(), 104u);
}

// Slot 1 aims the note velocity at one destination; a full-velocity note makes the sum `amount`.
void AimVelocityAt(TolvanePlugin& plugin, int destination, double amount) {
  SetParam(plugin, ModSlotParam(0, kModSource), BK::BKModMatrix::kVelocity);
  SetParam(plugin, ModSlotParam(0, kModDest), destination);
  SetParam(plugin, ModSlotParam(0, kModAmount), amount);
}

// A sum that returns to exactly zero gives the destination back its plain value.
TEST(TolvanePluginMapping, ModulationEndingRestoresThePlainValue) {
  // read returns the modulated quantity; plain and modulated are its expected values without and
  // with the sum.
  struct Case {
    const char* name;
    int destination;
    int switchOffParam;  // set to 0 to end the modulation
    std::function<float(const TolvanePlugin&)> read;
    float plain;
    float modulated;
  };
  // A full-velocity note with amount 0.5 gives a sum of 0.5. That is +6 semitones on frequency,
  // and FM moving from 0.5 to 1.0.
  const Case cases[] = {
      {"frequency, amount to 0", kParamFrequency, ModSlotParam(0, kModAmount),
       [](const TolvanePlugin& p) { return p.Voice().performance_state().note - p.Voice().note(); }, 0.0f, 6.0f},
      {"FM, slot off", kParamFM, ModSlotParam(0, kModSource), [](const TolvanePlugin& p) { return p.Voice().fm(); },
       0.5f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto plugin = MakeTolvane();
    AimVelocityAt(*plugin, c.destination, 0.5);
    plugin->ProcessMidiMsg(tolvane::test::NoteOn(60, 127));
    Render(*plugin, 128);
    EXPECT_FLOAT_EQ(c.read(*plugin), c.modulated);
    // The display slot is 4 for frequency and 5 for FM, and it shows the sum itself, 0.5.
    EXPECT_FLOAT_EQ(plugin->mModDisplayValues[c.destination == kParamFrequency ? 4 : 5].load(), 0.5f);
    // The frequency case ends its modulation by setting the amount to 0; the FM case sets the
    // slot's source to 0.
    SetParam(*plugin, c.switchOffParam, 0.0);
    Render(*plugin, 128);
    EXPECT_FLOAT_EQ(c.read(*plugin), c.plain);
  }
}

}  // namespace
