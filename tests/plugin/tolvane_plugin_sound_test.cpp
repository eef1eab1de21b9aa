// What a player hears from the whole instrument: no sound without a key, no click when an output
// gain changes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/reso/random.h"
#include "plugin/factory_presets.h"
#include "plugin/tolvane_plugin.h"
#include "tests/plugin/tolvane_plugin_test_support.h"
#include "tests/support/audio_analysis.h"

namespace {

using tolvane::test::MakeTolvane;
using tolvane::test::NoteOn;
using tolvane::test::Render;
using tolvane::test::SetParam;

constexpr double kRate = 48000.0;
constexpr int kC3 = 60;  // middle C, named C3 by the instrument

struct Stereo {
  std::vector<float> left, right;
};

Stereo RenderStereo(TolvanePlugin& plugin, double seconds) {
  Stereo s;
  Render(plugin, static_cast<int>(seconds * kRate), &s.left, &s.right);
  return s;
}

void LoadFactoryPreset(TolvanePlugin& plugin, int preset) {
  plugin.ApplyFactoryPreset(preset);
  Render(plugin, 4800);  // the fade down, the change and the fade up
  ASSERT_EQ(plugin.mCurrentFactoryPreset.load(), preset);
}

TEST(TolvanePluginSound, CathedralOrganIsSilentUntilAKeyIsPressed) {
  constexpr int kCathedralOrgan = 13;
  ASSERT_STREQ(kTolvaneFactoryPresets[kCathedralOrgan].name, "Cathedral Organ");
  auto plugin = MakeTolvane();
  LoadFactoryPreset(*plugin, kCathedralOrgan);
  const Stereo quiet = RenderStereo(*plugin, 2.0);
  EXPECT_TRUE(tolvane::test::AllZero(quiet.left));
  EXPECT_TRUE(tolvane::test::AllZero(quiet.right));

  plugin->ProcessMidiMsg(NoteOn(kC3, 100));
  const Stereo played = RenderStereo(*plugin, 1.0);
  EXPECT_GT(tolvane::test::Rms(played.left), 1e-3);
}

// Largest sample-to-sample step of both channels from begin on.
float LargestStep(const Stereo& s, size_t begin) {
  float largest = 0.0f;
  for (const std::vector<float>* channel : {&s.left, &s.right}) {
    for (size_t i = std::max<size_t>(begin, 1); i < channel->size(); ++i)
      largest = std::max(largest, std::fabs((*channel)[i] - (*channel)[i - 1]));
  }
  return largest;
}

// A gain that scales the output directly glides when its setting steps: on a sounding note the
// output never moves further from one sample to the next than the sound does at either setting.
TEST(TolvanePluginSound, OutputGainsGlideWhenTheirSettingSteps) {
  struct Case {
    int param;
    double from, to;
  };
  const Case cases[] = {
      {kParamLevel, 0.2, 1.0},       {kParamLevel, 1.0, 0.2},       {kParamStereoWidth, 0.0, 1.0},
      {kParamStereoWidth, 1.0, 0.0}, {kParamReverbMix, 0.0, 100.0}, {kParamReverbMix, 100.0, 0.0},
  };
  constexpr double kChangeAt = 0.25;  // seconds after the note
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "parameter " << c.param << " from " << c.from << " to " << c.to);
    const auto play = [&](double first, double second) {
      auto plugin = MakeTolvane();
      SetParam(*plugin, kParamDamping, 0.8);
      SetParam(*plugin, kParamReverbSize, 0.3);
      SetParam(*plugin, c.param, first);
      dsp::Random::Seed(dsp::Random::kInitialState);
      plugin->ProcessMidiMsg(NoteOn(kC3, 127));
      Stereo s = RenderStereo(*plugin, kChangeAt);
      SetParam(*plugin, c.param, second);
      const Stereo rest = RenderStereo(*plugin, 0.05);
      s.left.insert(s.left.end(), rest.left.begin(), rest.left.end());
      s.right.insert(s.right.end(), rest.right.begin(), rest.right.end());
      return s;
    };
    const size_t change = static_cast<size_t>(kChangeAt * kRate);
    const Stereo stepped = play(c.from, c.to);
    const float own = std::max(LargestStep(play(c.from, c.from), change), LargestStep(play(c.to, c.to), change));
    ASSERT_GT(own, 1e-4f);
    EXPECT_LE(LargestStep(stepped, change), 1.05f * own);
  }
}

}  // namespace
